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
    Step("OpenProtocolFiles", [this] {
        for (T_Channel* channel : {&trace_, &error_}) {
            const double lastLine = channel->file.OpenFileTime();
            if (lastLine > 0)
                (void)NameProtocolFile(*channel, lastLine);
        }
    });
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
        AddLines(trace_, {line});
        AddLines(error_, {line});
        // Each file name takes its own reading of the clock.
        (void)NameProtocolFile(trace_, localNow_());
        (void)NameProtocolFile(error_, localNow_());
    });
}

void T_BackgroundDuties::FinalDrain()
{
    Step("FinalDrain", [this] {
        const std::vector<std::string> traces = TakeReportLines(Global_TraceMB);
        const std::vector<std::string> errors = TakeReportLines(Global_ErrorMB);
        const double now = localNow_();
        const std::pair<T_Channel*, const std::vector<std::string>*> channels[] = {{&trace_, &traces},
                                                                                 {&error_, &errors}};
        // Nobody drains a report any more: a failure goes to standard error. Also what an
        // earlier write or naming could not place gets its chance here.
        for (const auto& [channel, lines] : channels) {
            const std::string fileName = ProtocolFileName(now, channel == &error_);
            if (!channel->file.Write(*lines))
                std::fprintf(stderr, "FAILED : SaveListToFile ( %s )\n", channel->file.OpenFileName().c_str());
            else if (channel->file.HasLines() && !channel->file.Rotate(fileName, false))
                std::fprintf(stderr, "FAILED : SaveListToFile ( %s )\n", fileName.c_str());
            // Also in the lists, for a window that still shows them.
            channel->list.Append(*lines);
        }
    });
}

// ---------------------------------------------------------------- steps

void T_BackgroundDuties::DrainReports()
{
    // Traces first, then errors.
    AddLines(trace_, TakeReportLines(Global_TraceMB));
    AddLines(error_, TakeReportLines(Global_ErrorMB));
}

void T_BackgroundDuties::AddLines(T_Channel& channel, const std::vector<std::string>& lines)
{
    channel.list.Append(lines);
    if (channel.file.Write(lines)) {
        channel.writeFailed = false;
        return;
    }
    // The lines wait for the next write; told once, not at every tick the file stays unwritable.
    if (!channel.writeFailed)
        GlobalError("FAILED : SaveListToFile ( " + channel.file.OpenFileName() + ")");
    channel.writeFailed = true;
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
    // whose file could not be named keeps its lines until the next rotation or the stop.
    for (T_Channel* channel : {&trace_, &error_})
        if (NameProtocolFile(*channel, now))
            channel->list.Clear();
}

bool T_BackgroundDuties::NameProtocolFile(T_Channel& channel, double stamp)
{
    const std::string fileName = ProtocolFileName(stamp, &channel == &error_);
    if (channel.file.Rotate(fileName, true))
        return true;
    GlobalError("FAILED : SaveListToFile ( " + fileName + ")");
    return false;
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
