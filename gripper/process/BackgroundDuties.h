#pragma once

// What the gripper program does in the background while it runs, with or without its
// window: it drains the error, trace and measurement mailboxes (so that no report writer
// waits for room), keeps the reports in two lists and writes them to the hourly protocol
// files, saves the gripper parameters when the task asks for it, keeps the alive marker
// `LastActive` in the settings store up to date, and writes the shutdown line and the last
// protocol files at an orderly stop. The window drives it and shows its lists; without a
// window main() drives it.
//
// Three ticks, driven by timers or called directly, on the main thread: the report tick
// (100 ms), the measurement tick (100 ms) and the request tick (70 ms). A tick that is
// called while the same tick still runs (a message box's event loop inside it) returns at
// once; a step that fails is reported and the next step and the next tick run.

#include "gripper/mailbox/ProcessMailbox.h"

#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gripper {

// One report list as the window shows it: report lines in the order they came, and how
// many the last append brought (the window scrolls to the end when there are new ones).
class T_ReportList {
public:
    const std::vector<std::string>& Lines() const { return lines_; }
    // Lines the last Append added; 0 after an append of nothing and after Clear.
    std::size_t NewLines() const { return newLines_; }
    // How often the list was emptied; a view that saw a different number shows it anew.
    std::size_t Clears() const { return clears_; }

    void Append(const std::vector<std::string>& lines);
    void Clear();
    // Writes every line ended by CR LF at the end of the file, which is created when
    // missing; false when it cannot be written.
    bool AppendToFile(const std::string& fileName) const;
    // The same into a file that is replaced.
    bool SaveToFile(const std::string& fileName) const;

private:
    bool WriteToFile(const std::string& fileName, bool append) const;

    std::vector<std::string> lines_;
    std::size_t newLines_ = 0;
    std::size_t clears_ = 0;
};

// Whether the local minute was 0 at the last report tick (the hourly rotation's edge);
// false at start, so a start in minute 0 rotates at the first tick.
extern std::atomic<bool> Global_ProtocolHourFlag;

// Settings store application and value of the alive marker.
inline constexpr const char* GripperSettingsApplication = "Grevon-Gripper";
inline constexpr const char* LastActiveKey = "LastActive";

class T_BackgroundDuties {
public:
    // The local date and time as days since 30.12.1899; tests give a virtual one.
    using T_LocalClock = std::function<double()>;

    static constexpr int ReportTickMs = 100;
    static constexpr int MeasurementTickMs = 100;
    static constexpr int RequestTickMs = 70;
    // The alive marker is rewritten every 59.5 s.
    static constexpr double AliveStepDays = 59.5 / 86400.0;

    explicit T_BackgroundDuties(T_LocalClock localNow = NowAsDays);
    T_BackgroundDuties(const T_BackgroundDuties&) = delete;
    T_BackgroundDuties& operator=(const T_BackgroundDuties&) = delete;

    // Once, after the application start: the start lines, the report of how the last run
    // ended (its `LastActive`), the new alive marker.
    void Begin();
    // Timers on and off (they need the thread's event loop).
    void StartTimers();
    void StopTimers();

    // Report tick: trace, then error mailbox into their lists; the hourly protocol files
    // at minute 0; the alive marker every 59.5 s.
    void ReportTick();
    // Measurement tick: every record of the measurement mailbox into the measurement
    // database.
    void MeasurementTick();
    // Request tick: posted message boxes shown, the parameter save served, and once the
    // CLOSE operation has run, the close handler called (once).
    void RequestTick();

    // The orderly stop, after the timers' last tick and before the application stop: what
    // the mailboxes still hold and a pending parameter save are taken care of, then the line
    // "SHUTDOWN BY CLOSE : " (the CLOSE operation ended the program) or "SHUTDOWN BY USER : "
    // (the operator or the system did) with time and version goes into `LastActive` and into
    // both lists, and both lists into protocol files.
    void Shutdown(bool byClose);
    // The very end, after the application stop and before the report mailboxes close: the
    // lines reported since Shutdown (threads ending, files saved at the stop) go to the end
    // of the protocol files, so that nothing said at the end is lost unread.
    void FinalDrain();

    // What the request tick calls once the CLOSE operation has run.
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // The local date and time of the duties' clock.
    double LocalNow() const { return localNow_(); }
    T_ReportList& TraceList() { return trace_; }
    T_ReportList& ErrorList() { return error_; }
    double NextAliveTime() const { return nextAliveTime_; }

    // Protocol file of a list for the given local time: <protocol folder>YYMMDD_hhmm +
    // "_Grevon_Gripper_Trace.txt" or "_Grevon_Gripper_Error.txt". A list goes to the end of
    // its file: a stop in the minute of a rotation, or two runs in one minute, meet the same
    // name, and the earlier lines must stay.
    static std::string ProtocolFileName(double localTime, bool errorList);

private:
    void DrainReports();
    void RotateProtocol();
    void KeepAlive();
    void SaveParameters();
    // Adds each list to its protocol file; whether the trace and the error list were written.
    std::pair<bool, bool> SaveProtocolFiles(double traceStamp, double errorStamp);
    void WriteLastActive(const std::string& value);
    // Runs one step of a tick; an exception out of it is reported, never passed on.
    void Step(const char* name, const std::function<void()>& step);

    T_LocalClock localNow_;
    T_ReportList trace_;
    T_ReportList error_;
    double nextAliveTime_ = 0;
    bool aliveFailed_ = false;
    bool closeSignalled_ = false;
    std::function<void()> closeHandler_;
    std::atomic<bool> inReportTick_{false};
    std::atomic<bool> inMeasurementTick_{false};
    std::atomic<bool> inRequestTick_{false};
    QTimer reportTimer_;
    QTimer measurementTimer_;
    QTimer requestTimer_;
};

} // namespace gripper
