#include "gripper/process/BackgroundDuties.h"

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/TimeStamps.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/process/Application.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/task/TaskGlobals.h"
#include "platform/settings/SettingsStore.h"

#include <QFile>

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

namespace gripper {

std::atomic<bool> Global_ProtocolHourFlag{false};

namespace {

// Clears the flag when the tick ends, however it ends.
class T_TickGuard {
public:
    explicit T_TickGuard(std::atomic<bool>& running) : running_(running), entered_(!running.exchange(true)) {}
    ~T_TickGuard()
    {
        if (entered_)
            running_ = false;
    }
    T_TickGuard(const T_TickGuard&) = delete;
    T_TickGuard& operator=(const T_TickGuard&) = delete;
    // False when the same tick was running already.
    bool Entered() const { return entered_; }

private:
    std::atomic<bool>& running_;
    const bool entered_;
};

// DD.MM.YY hh:mm:ss,zzz of a local time.
std::string Stamp(double localTime)
{
    return FormatTimeStamp(DateTimeToSystemTime(localTime));
}

// The alive marker of a running program: the time to the minute.
std::string RunningMarker(double localTime)
{
    return "SHUTDOWN UNKNOWN : " + Stamp(localTime).substr(0, 14) + " : " + GripperVersionText;
}

} // namespace

// ---------------------------------------------------------------- report list

void T_ReportList::Append(const std::vector<std::string>& lines)
{
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    newLines_ = lines.size();
}

void T_ReportList::Clear()
{
    lines_.clear();
    newLines_ = 0;
    ++clears_;
}

bool T_ReportList::AppendToFile(const std::string& fileName) const
{
    return WriteToFile(fileName, true);
}

bool T_ReportList::SaveToFile(const std::string& fileName) const
{
    return WriteToFile(fileName, false);
}

bool T_ReportList::WriteToFile(const std::string& fileName, bool append) const
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return false;
    bool written = true;
    for (const std::string& line : lines_) {
        const std::string ended = line + "\r\n";
        written = written && file.write(ended.data(), static_cast<qint64>(ended.size())) ==
                                 static_cast<qint64>(ended.size());
    }
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// ---------------------------------------------------------------- duties

T_BackgroundDuties::T_BackgroundDuties(T_LocalClock localNow) : localNow_(std::move(localNow))
{
    Global_ProtocolHourFlag = false; // one set of duties per run
    reportTimer_.setInterval(ReportTickMs);
    measurementTimer_.setInterval(MeasurementTickMs);
    requestTimer_.setInterval(RequestTickMs);
    QObject::connect(&reportTimer_, &QTimer::timeout, [this] { ReportTick(); });
    QObject::connect(&measurementTimer_, &QTimer::timeout, [this] { MeasurementTick(); });
    QObject::connect(&requestTimer_, &QTimer::timeout, [this] { RequestTick(); });
}

std::string T_BackgroundDuties::ProtocolFileName(double localTime, bool errorList)
{
    return Global_ProtocolDir.Get() + FormatFileTimeStamp(localTime) +
           (errorList ? "_Grevon_Gripper_Error.txt" : "_Grevon_Gripper_Trace.txt");
}

void T_BackgroundDuties::Begin()
{
    GlobalTrace("Sizeof(T_Gripper_Operation) = " + std::to_string(T_Gripper_Operation::Size));
    GlobalTrace("Sizeof(T_PackList)          = " + std::to_string(T_PackList::Size));
    GlobalTrace(std::string("Grevon Gripper Init Application : ") + GripperVersionText);
    Step("LastActive", [this] {
        const QString last = platform::SettingsStore::GetSetting(QString::fromLatin1(GripperSettingsApplication),
                                                                 QString(), QString::fromLatin1(LastActiveKey));
        if (!last.isNull())
            GlobalError("Grevon Gripper was FINISHED : " + last.toStdString());
        const double now = localNow_();
        WriteLastActive(RunningMarker(now));
        nextAliveTime_ = now + AliveStepDays;
    });
}

void T_BackgroundDuties::StartTimers()
{
    reportTimer_.start();
    measurementTimer_.start();
    requestTimer_.start();
}

void T_BackgroundDuties::StopTimers()
{
    reportTimer_.stop();
    measurementTimer_.stop();
    requestTimer_.stop();
}

void T_BackgroundDuties::Step(const char* name, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        GlobalError(std::string("T_BackgroundDuties.") + name + " : " + e.what());
    }
}

// ---------------------------------------------------------------- ticks

void T_BackgroundDuties::ReportTick()
{
    const T_TickGuard guard(inReportTick_);
    if (!guard.Entered())
        return;
    Step("DrainReports", [this] { DrainReports(); });
    Step("RotateProtocol", [this] { RotateProtocol(); });
    Step("KeepAlive", [this] { KeepAlive(); });
}

void T_BackgroundDuties::MeasurementTick()
{
    const T_TickGuard guard(inMeasurementTick_);
    if (!guard.Entered())
        return;
    Step("Measurements", [] {
        // Without the database the records wait in the mailbox. At most what the mailbox
        // holds per tick: a writer that keeps putting cannot hold the main thread.
        if (!MB_MeasData || !Global_XMLDatabase)
            return;
        for (std::int32_t taken = 0; taken < MB_MeasData->GetSlots(); ++taken) {
            T_MeasData::Bytes bytes{};
            bool ok = false;
            std::int32_t length = 0;
            MB_MeasData->GetNow(bytes.data(), static_cast<std::int32_t>(bytes.size()), ok, length);
            if (!ok)
                return;
            Global_XMLDatabase->AddMeasurement(T_MeasData::Decode(bytes));
        }
    });
}

void T_BackgroundDuties::RequestTick()
{
    const T_TickGuard guard(inRequestTick_);
    if (!guard.Entered())
        return;
    Step("MessageBoxes", [] { ShowPostedMessageBoxes(); });
    Step("SaveParameters", [this] { SaveParameters(); });
    if (Global_Closing && !closeSignalled_) {
        closeSignalled_ = true;
        if (closeHandler_)
            Step("Close", closeHandler_);
    }
}

void T_BackgroundDuties::Shutdown(bool byClose)
{
    Step("SaveParameters", [this] { SaveParameters(); });
    Step("DrainReports", [this] { DrainReports(); });
    Step("Shutdown", [this, byClose] {
        const std::string line = std::string(byClose ? "SHUTDOWN BY CLOSE : " : "SHUTDOWN BY USER : ") +
                                 Stamp(localNow_()) + " : " + GripperVersionText;
        WriteLastActive(line);
        trace_.Append({line});
        error_.Append({line});
        // Each file name takes its own reading of the clock.
        const double traceStamp = localNow_();
        (void)SaveProtocolFiles(traceStamp, localNow_());
    });
}

void T_BackgroundDuties::FinalDrain()
{
    Step("FinalDrain", [this] {
        T_ReportList trace, error;
        trace.Append(TakeReportLines(Global_TraceMB));
        error.Append(TakeReportLines(Global_ErrorMB));
        const double now = localNow_();
        const std::pair<const T_ReportList*, std::string> files[] = {{&trace, ProtocolFileName(now, false)},
                                                                     {&error, ProtocolFileName(now, true)}};
        for (const auto& [list, fileName] : files)
            if (!list->Lines().empty() && !list->AppendToFile(fileName))
                std::fprintf(stderr, "FAILED : SaveListToFile ( %s )\n", fileName.c_str());
        // Also in the lists, for a window that still shows them.
        trace_.Append(trace.Lines());
        error_.Append(error.Lines());
    });
}

// ---------------------------------------------------------------- steps

void T_BackgroundDuties::DrainReports()
{
    // Traces first, then errors.
    trace_.Append(TakeReportLines(Global_TraceMB));
    error_.Append(TakeReportLines(Global_ErrorMB));
}

void T_BackgroundDuties::RotateProtocol()
{
    const double now = localNow_();
    bool hourFlag = Global_ProtocolHourFlag;
    const bool newHour = IsNewHour(hourFlag, 0, DateTimeToSystemTime(now).Minute);
    Global_ProtocolHourFlag = hourFlag;
    if (!newHour)
        return;
    // Both files of one rotation carry the same stamp; each holds the hour before it. A list
    // that could not be written keeps its lines for the next rotation or the stop.
    const auto [traceSaved, errorSaved] = SaveProtocolFiles(now, now);
    if (traceSaved)
        trace_.Clear();
    if (errorSaved)
        error_.Clear();
}

std::pair<bool, bool> T_BackgroundDuties::SaveProtocolFiles(double traceStamp, double errorStamp)
{
    const auto save = [](const T_ReportList& list, const std::string& fileName) {
        if (list.AppendToFile(fileName))
            return true;
        GlobalError("FAILED : SaveListToFile ( " + fileName + ")");
        return false;
    };
    const bool traceSaved = save(trace_, ProtocolFileName(traceStamp, false));
    return {traceSaved, save(error_, ProtocolFileName(errorStamp, true))};
}

void T_BackgroundDuties::KeepAlive()
{
    const double now = localNow_();
    if (!(now > nextAliveTime_))
        return;
    // One step on, not now + step: the marker keeps its rhythm.
    nextAliveTime_ += AliveStepDays;
    WriteLastActive(RunningMarker(now));
}

void T_BackgroundDuties::WriteLastActive(const std::string& value)
{
    const bool ok = platform::SettingsStore::SaveSetting(QString::fromLatin1(GripperSettingsApplication), QString(),
                                                         QString::fromLatin1(LastActiveKey),
                                                         QString::fromStdString(value));
    // Told once, not every minute while the store stays unwritable.
    if (!ok && !aliveFailed_)
        GlobalError("FAILED : SaveSetting ( " +
                    platform::SettingsStore::fileOf(QString::fromLatin1(GripperSettingsApplication)).toStdString() +
                    " " + LastActiveKey + ")");
    aliveFailed_ = !ok;
}

void T_BackgroundDuties::SaveParameters()
{
    if (!Global_GripperPar)
        return;
    // Taken before the save: a request raised while it runs is served by the next tick.
    if (!Global_SaveParameterRequest.exchange(false))
        return;
    const std::string fileName = Global_ParameterDir.Get() + GripperParameterFileName;
    if (!Global_GripperPar->SaveToXML(QString::fromStdString(fileName)))
        GlobalError("FAILED : Global_Gripper_Parameter.SaveToXML ( " + fileName + ")");
}

} // namespace gripper
