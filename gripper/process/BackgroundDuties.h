#pragma once

// What the gripper program does in the background while it runs, with or without its
// window: it drains the error, trace and measurement mailboxes (so that no report writer
// waits for room), keeps the latest reports in two lists and writes every report to the
// protocol files (as drained, named hourly), saves the gripper parameters when the task asks for it, keeps the alive marker
// `LastActive` in the settings store up to date, and writes the shutdown line and the last
// protocol files at an orderly stop. The window drives it and shows its lists; without a
// window main() drives it.
//
// Three ticks, driven by timers or called directly, on the main thread: the report tick
// (100 ms), the measurement tick (100 ms) and the request tick (70 ms). A tick that is
// called while the same tick still runs (a message box's event loop inside it) returns at
// once; a step that fails is reported and the next step and the next tick run.

#include "gripper/mailbox/ProcessMailbox.h"
#include "gripper/process/ReportFiles.h"

#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gripper {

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

    // Once, after the application start: the open protocol files a killed run left named
    // by the time of their last line, the start lines, the report of how the last run ended
    // (its `LastActive`), the new alive marker.
    void Begin();
    // Timers on and off (they need the thread's event loop).
    void StartTimers();
    void StopTimers();

    // Report tick: trace, then error mailbox into their lists and open protocol files; the
    // hourly rotation at minute 0; the alive marker every 59.5 s.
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
    // (the operator or the system did) with time and version goes into `LastActive`, into
    // both lists and into both protocol files, which are named with the time of the stop.
    void Shutdown(bool byClose);
    // The very end, after the application stop and before the report mailboxes close: the
    // lines reported since Shutdown (threads ending, files saved at the stop) go to the end
    // of the protocol files, so that nothing said at the end is lost unread.
    void FinalDrain();

    // What the request tick calls once the CLOSE operation has run.
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // The local date and time of the duties' clock.
    double LocalNow() const { return localNow_(); }
    T_ReportList& TraceList() { return trace_.list; }
    T_ReportList& ErrorList() { return error_.list; }
    // Drained lines that no file holds yet, their files being unwritable.
    std::size_t LinesWaitingForFiles() const { return trace_.file.Waiting() + error_.file.Waiting(); }
    double NextAliveTime() const { return nextAliveTime_; }

    // Protocol file of a list for the given local time: <protocol folder>YYMMDD_hhmm +
    // "_Grevon_Gripper_Trace.txt" or "_Grevon_Gripper_Error.txt". An open file named so goes
    // to the end of that file: a stop in the minute of a rotation, or two runs in one minute,
    // meet the same name, and the earlier lines must stay.
    static std::string ProtocolFileName(double localTime, bool errorList);

private:
    // A report channel: its list in the window and its protocol file.
    struct T_Channel {
        explicit T_Channel(bool errorList) : file(errorList) {}
        T_ReportList list;
        T_ProtocolFile file;
        bool writeFailed = false; // told once, until a write succeeds again
    };

    void DrainReports();
    // Lines into the channel's list and to the end of its open file.
    void AddLines(T_Channel& channel, const std::vector<std::string>& lines);
    void RotateProtocol();
    void KeepAlive();
    void SaveParameters();
    // Names the channel's open file `ProtocolFileName(stamp)`; false, reported, when it could
    // not.
    bool NameProtocolFile(T_Channel& channel, double stamp);
    void WriteLastActive(const std::string& value);
    // Runs one step of a tick; an exception out of it is reported, never passed on.
    void Step(const char* name, const std::function<void()>& step);

    T_LocalClock localNow_;
    T_Channel trace_{false};
    T_Channel error_{true};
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
