// The communication cycle: takes one drive command or clamp-force table from the command
// mailbox, executes it and puts the reply on the result mailbox.

#include "gripper/drives/GripperComm.h"

#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveUnits.h"
#include "gripper/drives/ReportTexts.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace gripper {

namespace {

// The length alone tells a clamp-force table from a command: a message of exactly this size is a
// table, any other size is decoded as a T_CommCmd.
constexpr std::int32_t kTableSize = static_cast<std::int32_t>(T_AGC_Table::Size);
// Least spacing of the position refreshes, shared by the idle cycles and the wait loop through
// nextRefreshMs_.
constexpr std::int64_t kRefreshMs = 500;
// Upper bound for the rounds a sampling command may ask for in Reserved.
constexpr int kMaxSamples = 100;

std::int64_t NowMs()
{
    return GripperClock().nowMs();
}

// The inputs are active low: a cleared bit means an active switch. A word left at 0 by a failed
// read would thus show both switches active, so callers must test the read's result first.
bool LimitSwitchActive(std::uint16_t inputs, std::uint16_t bit)
{
    return (inputs & bit) == 0;
}

} // namespace

// The result speaks for the link rather than for the command. On false the communication thread
// clears GSM.CommOK and goes through Connect before the next cycle, so an exception ends in a
// reconnect too.
bool T_Grevon_GripperComm::Execute(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData)
{
    try {
        return ExecuteCycle(cmd, msg, measData);
    } catch (const std::exception&) {
        Error("T_Grevon_GripperComm.Execute : Exception");
    } catch (...) {
        Error("T_Grevon_GripperComm.Execute : Exception");
    }
    return false;
}

void T_Grevon_GripperComm::PutReply(T_Mailbox* msg, const T_CommCmd& reply)
{
    // A reply that finds the result mailbox full for 0.1 s is lost; the task's own
    // time-out then applies.
    bool ok = false;
    const T_CommCmd::Bytes bytes = reply.Encode();
    if (msg)
        msg->PutTimed(bytes.data(), CommMsgSize, 0.1f, ok);
}

// Reads the two trigger words back from the drive: word 0 holds the axes still active, word 1 the
// status. Callers go on to test readBack_[0]. After a failed read the two globals keep their last
// values, which the time-out report prints.
bool T_Grevon_GripperComm::ReadCommandWords(const std::string& caller)
{
    if (!MSR_GetBuffer(DriveWord::CommandTable, readBack_.data(), 2, 1, caller))
        return false;
    Global_LastOpActive = static_cast<std::int16_t>(readBack_[0]);
    Global_LastStatus = static_cast<std::int16_t>(readBack_[1]);
    return true;
}

// Writes only the first two words of the command table, mask and code, from table_. With both at 0
// it clears the trigger, with both set it starts the command, so table_ must be set as wanted
// before the call.
bool T_Grevon_GripperComm::WriteTrigger(const std::string& caller)
{
    const std::array<std::uint16_t, 2> trigger{table_.Mask, static_cast<std::uint16_t>(table_.Code)};
    return MSR_SetBuffer(DriveWord::CommandTable, trigger.data(), 2, 1, caller);
}

// One cycle handles at most one message. The order matters: drives initialised, positions
// refreshed, drive found idle, and only then is a message taken from the mailbox, so an early
// return leaves a waiting command queued.
bool T_Grevon_GripperComm::ExecuteCycle(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData)
{
    // Cleared before any early return; a value left from the previous cycle would make the thread
    // skip its 1 ms pause.
    waitedForCommand_ = false;
    if (Global_Simulation)
        return true;
    if (Global_FirstCycle) {
        if (!FirstCycle(msg))
            return false;
        // Cleared only after full success, so a failed initialisation is repeated in the next
        // cycle.
        Global_FirstCycle = false;
    }
    if (Global_UpdateRequest)
        Process_UpdateRequest();
    if (!Refresh_ActualPosCur(measData))
        return false;
    if (!ReadCommandWords("No Drive Command Active "))
        return false;
    if (readBack_[0] != 0)
        return false; // a drive command is still active: no new one
    // The test takes the place of command handling: while it is on, commands stay in the mailbox.
    if (Global_Communication_Test)
        return CommunicationTest();

    T_CommCmd::Bytes received{};
    bool ok = false;
    std::int32_t length = 0;
    if (cmd)
        cmd->GetTimed(received.data(), CommMsgSize, 0.05f, ok, length);
    // No command within 0.05 s is the normal idle case and counts as success. The flag tells the
    // thread that this cycle has already paused; without a mailbox nothing was waited for, so it
    // stays false.
    if (!ok) {
        waitedForCommand_ = cmd != nullptr;
        return true;
    }
    if (Global_Closing)
        return false;
    if (length == kTableSize)
        return ExecuteTable(received, msg);
    // cmdRec_ serves as command and reply: the handlers overwrite its Status with the result and
    // send the same record back.
    cmdRec_ = T_CommCmd::Decode(received);
    return ExecuteCommand(cmd, msg, measData);
}

// Brings the drives to a known state in fixed order: axis reset, trigger words cleared, then
// version and status read. The first step that fails ends it with false.
bool T_Grevon_GripperComm::FirstCycle(T_Mailbox* msg)
{
    cmdRec_ = T_CommCmd{};
    cmdRec_.Status = CommResult::Reset1stCycle;
    if (!DO_Axis_Reset(cmdRec_, msg, "DO_Axis_Reset in first Cycle"))
        return false;
    // A mask left over in the drive's table would make every later cycle stop at its "still
    // active" check.
    table_.Mask = 0;
    table_.Code = 0;
    const std::string text = "Reset  OperationActive & Status  in first Cycle";
    if (!WriteTrigger(text)) {
        Error(text + " ...");
        return false;
    }
    Trace(text + " ...");
    if (!READ_MotionVersion()) {
        Error("GripperComm.Execute : READ_MotionVersion in Initialisation");
        return false;
    }
    if (!READ_DriveStatus(true)) {
        Error("GripperComm.Execute : READ_DriveStatus in Initialisation");
        return false;
    }
    return true;
}

// Polls each axis once and notes per axis whether it answered. It returns true even when nodes are
// silent, so a dead node shows in Global_NodeCommOK without sending the thread into a reconnect.
bool T_Grevon_GripperComm::CommunicationTest()
{
    static constexpr const char* kNames[DriveAxes] = {"ATIME  CB", "ATIME  F1", "ATIME  F2", "ATIME  C1", "ATIME  C2"};
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        const auto i = static_cast<std::size_t>(axis - 1);
        std::array<std::uint16_t, 2> words{};
        const bool ok = MSR_GetBuffer(DriveWord::ATIME, words.data(), 2, axis, kNames[i]);
        // The low word comes first: words 0x0002, 0x0001 give 0x00010002 = 65538. After a failed
        // read the old time stays.
        if (ok)
            Global_ATIME[i] = static_cast<std::int32_t>(words[0] | (static_cast<std::uint32_t>(words[1]) << 16));
        Global_NodeCommOK[i] = ok;
    }
    // Preloaded with the last values, so an entry READ_DigitalInputs does not set keeps its
    // previous state.
    std::array<std::uint16_t, DriveAxes> inputs{};
    for (std::size_t i = 0; i < DriveAxes; ++i)
        inputs[i] = Global_CommTestInputs[i];
    READ_DigitalInputs(inputs, "Global_Communication_Test");
    for (std::size_t i = 0; i < DriveAxes; ++i)
        Global_CommTestInputs[i] = inputs[i];
    return true;
}

bool T_Grevon_GripperComm::ExecuteTable(const T_CommCmd::Bytes& received, T_Mailbox* msg)
{
    // The reply is the received table in the first 96 bytes of the previous record.
    T_CommCmd::Bytes reply = cmdRec_.Encode();
    std::copy_n(received.begin(), kTableSize, reply.begin());
    T_CommCmd head = T_CommCmd::Decode(reply);

    const T_AGC_Table table = T_AGC_Table::Decode(std::span<const std::uint8_t, T_AGC_Table::Size>(received.data(), T_AGC_Table::Size));
    T_AgcDriveTable drive;
    bool result = true;
    // A table that cannot be converted is not sent. The sender learns it from the status, while
    // the result stays true because the link itself did not fail.
    if (!ConvertAgcTable(table, drive)) {
        Error("GripperComm.Execute : Convert_ApplToMemoryTable");
        head.Status = CommResult::TableConvError;
    } else {
        Report_Table(table);
        const std::vector<std::uint16_t> words = BytesToWords(drive.Encode());
        result = MSR_SetBuffer(DriveWord::ClampTable, words.data(), T_AgcDriveTable::Words, 2, "SEND Table to Node F1");
        head.Status = result ? 0 : CommResult::TableSendError;
    }
    head.OperationActive = 0;
    const T_CommCmd::Bytes patched = head.Encode();
    // Only the first four bytes come from the re-encoded record, which carry the changed status
    // and active mask; the rest of the table goes back as it was received.
    std::copy_n(patched.begin(), 4, reply.begin());
    cmdRec_ = T_CommCmd::Decode(reply);
    PutReply(msg, cmdRec_);
    return result;
}

bool T_Grevon_GripperComm::ExecuteCommand(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData)
{
    // Kept aside because Status is about to be overwritten with the result.
    const std::int16_t code = cmdRec_.Status;
    if (code == CommCode::C_POS_CUR_REQUEST_13)
        Trace("TASK13-Call");
    else
        Report_Cmd(cmdRec_);

    // Reset and position request are served before the conversion below, so values in the record
    // that do not convert cannot block a reset.
    if (code == CommCode::C_RESET_ALL_AXIS_M1) {
        cmdRec_.Status = CommResult::ResetInactive;
        return DO_Axis_Reset(cmdRec_, msg, "User Reset in InActive State");
    }
    if (code == CommCode::C_POS_CUR_REQUEST_13) {
        const bool ok = READ_ActualPosCur(cmdRec_);
        cmdRec_.Status = ok ? 0 : CommResult::PosCurError;
        PutReply(msg, cmdRec_);
        return ok;
    }
    // Nothing that cannot be converted (a value beyond its drive word, not finite) is sent.
    if (!ConvertCommand(cmdRec_, table_)) {
        // A refused command is answered with its own error code and still returns true: the drives
        // were not touched, and a reconnect would not help.
        cmdRec_.Status = CommResult::CmdConvError;
        cmdRec_.OperationActive = 0;
        PutReply(msg, cmdRec_);
        return true;
    }

    bool ok = true;
    switch (code) {
    case CommCode::C_GET_DRIVE_STATUS_14:
        ok = READ_DriveStatus(false);
        cmdRec_.Status = ok ? 0 : CommResult::DriveStatusError;
        break;
    case CommCode::C_GET_DIGITAL_IO_15: {
        std::uint16_t word = 0;
        ok = MSR_GetMultipleInput(word, 1, "GripperComm.Execute");
        cmdRec_.Status = ok ? 0 : CommResult::DigitalIOError;
        // The word travels in a signed field: inputs 0xFFFF arrive as -1, and the receiver has to
        // cast back to unsigned to test bits.
        if (ok)
            cmdRec_.Reserved = static_cast<std::int16_t>(word);
        break;
    }
    case CommCode::C_SET_AXIS_POSITION_16:
        ok = SET_AxisPositions(cmdRec_, "GripperComm.Execute");
        cmdRec_.Status = ok ? 0 : CommResult::SetPositionError;
        break;
    case CommCode::C_SAMPLE_DIGITAL_IO_17: {
        // Reserved carries the wanted rounds: 0 gives 1, 250 gives 100. The clamped number goes
        // back in the reply.
        const int n = std::clamp<int>(cmdRec_.Reserved, 1, kMaxSamples);
        cmdRec_.Reserved = static_cast<std::int16_t>(n);
        // The axis blocks are reused as counters, so the values that came with the command must go
        // first.
        cmdRec_.Axis.fill(T_AxisBlock{});
        for (int round = 0; round < n; ++round)
            for (int axis = 1; axis <= DriveAxes; ++axis) {
                // Bit 0 selects axis 1: a mask of 0x05 samples axes 1 and 3. The mask is still
                // needed here and is cleared only after the loop.
                if (!(cmdRec_.OperationActive & (1u << (axis - 1))))
                    continue;
                std::uint16_t word = 0;
                ok = MSR_GetMultipleInput(word, axis, "GripperComm.Execute");
                if (!ok)
                    continue; // a failed read counts neither as active nor as inactive
                // In this reply Pos counts active LSP reads, MoveD active LSM reads and Acc the
                // reads that succeeded. An Acc below the number of rounds shows that reads failed.
                T_AxisBlock& block = cmdRec_.Axis[static_cast<std::size_t>(axis - 1)];
                block.Pos += LimitSwitchActive(word, InputLSP);
                block.MoveD += LimitSwitchActive(word, InputLSM);
                block.Acc += 1;
            }
        cmdRec_.OperationActive = 0;
        cmdRec_.Status = 0;
        break;
    }
    case CommCode::C_SET_REFPOS_TO_ACTPOS_18:
        ok = SET_RefToActPositions(cmdRec_.OperationActive, "GripperComm.Execute");
        cmdRec_.Status = ok ? 0 : CommResult::SetRefPosError;
        break;
    default:
        // Returns directly because ExecuteDriveCommand sends its own replies; falling through to
        // PutReply would answer twice.
        return ExecuteDriveCommand(cmd, msg, measData);
    }
    PutReply(msg, cmdRec_);
    return ok;
}

// Starts a new sampled span. The end time is set to kNoTimeMs until the command finishes, and the
// stop limits are left alone, so limits set beforehand apply to this span.
void T_Grevon_GripperComm::ResetSampling(std::int64_t beginMs)
{
    Global_LS_BeginMs = beginMs;
    Global_LS_EndMs = kNoTimeMs;
    Global_LS_Count = 0;
    Global_LS_Samples.Clear();
    Global_LSP_State_Count = 0;
    Global_LSM_State_Count = 0;
    Global_LSP_State = false;
    Global_LSM_State = false;
    Global_LSP_Stop = false;
    Global_LSM_Stop = false;
}

// Compares the totals of active samples since ResetSampling, not unbroken runs, with the limits; a
// limit of 0 or less is off. With an LSP limit of 3, the third active sample raises the stop flag.
void T_Grevon_GripperComm::CheckStopLimits()
{
    const auto check = [this](std::atomic<std::int32_t>& limit, std::atomic<std::int32_t>& count,
                              std::atomic<bool>& stop, const char* name) {
        const std::int32_t l = limit;
        if (l > 0 && count >= l) {
            stop = true;
            Error(std::string(">>>> STOP CB : unexpected ") + name + " Violation");
            // Both limits are switched off, so the error is reported once and the LSM check that
            // follows a tripped LSP check finds nothing to test.
            Global_LSP_StopLimit = 0;
            Global_LSM_StopLimit = 0;
        }
    };
    check(Global_LSP_StopLimit, Global_LSP_State_Count, Global_LSP_Stop, "LSP");
    check(Global_LSM_StopLimit, Global_LSM_State_Count, Global_LSM_Stop, "LSM");
}

// Called before the trigger words are cleared, so that the status and positions read here still
// show the drives as the time-out found them. "Init" is what was sent, "Last" what
// ReadCommandWords read most recently.
void T_Grevon_GripperComm::ReportTimeout(std::int16_t code, std::uint16_t mask)
{
    Error("Clear OperationActive after Timeout  :  Init State = " + std::to_string(code) + "  Init OpCode = 0x" +
          HexText(mask, 2));
    Error("Clear OperationActive after Timeout  :  Last State = " + std::to_string(Global_LastStatus.load()) +
          "  Last OpCode = 0x" + HexText(static_cast<std::uint32_t>(Global_LastOpActive.load()), 2));
    if (!READ_DriveStatus(true))
        Error("GripperComm.Execute : TIMEOUT Case : READ_DriveStatus in Error-Handling");
    T_CommCmd actual;
    if (READ_ActualPosCur(actual))
        Report_ActualValues(actual);
    else
        Error("GripperComm.Execute : : TIMEOUT Case : READ_ActualPosCur in Error-Handling");
}

// Runs one drive command to its end: sends parameters and trigger, polls the trigger words until
// the active mask clears, then zeroes them and replies. Meanwhile it samples the limit switches
// and watches the mailbox for a reset. Link failures return false without a reply.
bool T_Grevon_GripperComm::ExecuteDriveCommand(T_Mailbox* cmd, T_Mailbox* msg, T_Mailbox* measData)
{
    // Parameters first with the trigger words at 0, then the trigger alone: the drive's
    // program never starts on a half-written table.
    const std::uint16_t mask = table_.Mask;
    // Kept because table_ is zeroed for the parameter block and filled again for the trigger; the
    // wait loop and the time-out report use them too.
    const std::int16_t code = table_.Code;
    table_.Mask = 0;
    table_.Code = 0;
    const auto parameters = table_.ParameterBlock();
    if (!MSR_SetBuffer(DriveWord::CommandTable, parameters.data(), T_DriveCmdTable::ParameterWords, 1,
                       "SEND Parameter with Status/OperationActive zero"))
        return false;
    table_.Mask = mask;
    table_.Code = code;
    // The sampled span starts before the trigger: a pack may move from the moment it is out.
    const std::int64_t triggerMs = NowMs();
    if (!WriteTrigger("SEND Status and OperationActive"))
        return false;

    readBack_[0] = mask;
    // The time-out counts as the drive table carries it (0 to 86400 s).
    const double timeoutS = std::clamp(static_cast<double>(cmdRec_.Timeout), 0.0, 86400.0);
    // The extra 0.1 s lets the drive's own time-out strike first: a Timeout of 2.5 s gives a
    // deadline 2600 ms from now.
    const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(std::llround((timeoutS + 0.1) * 1000.0));
    nextRefreshMs_ = NowMs() + kRefreshMs;
    if (code == CommCode::C_HOME_Finger_01)
        Global_HomingFingers = true;
    if (Global_SampleMode > 0)
        ResetSampling(triggerMs);

    bool done = false;
    bool timedOut = false;
    bool reset = false;
    while (!done && !timedOut && !reset) {
        // The loop has no pause of its own: the link's exchanges set its pace.
        if (cpuBudget_)
            cpuBudget_->Pass();
        // Refreshed only while sampling is off; its additional exchanges would otherwise widen the
        // gaps between samples.
        if (Global_SampleMode == 0 && Global_WhileLoopUpdate && !Refresh_ActualPosCur(measData))
            return false;
        // Sampling comes before the done check, so the pass that finds the command finished has
        // contributed a sample as well.
        Sample_LimitSwitches();
        CheckStopLimits();
        if (!ReadCommandWords("RECV Status and OperationActive"))
            return false;
        if (code == CommCode::C_LOADING_MODE_11) {
            // Loading mode ends once the CB, F1 and F2 bits are clear; bits of other axes are not
            // waited for. Up to 15 further samples then record what follows the end of the move,
            // none if sampling is off.
            done = (readBack_[0] & (AxisMask::CB | AxisMask::F1 | AxisMask::F2)) == 0;
            if (done)
                for (int i = 0; i < 15; ++i)
                    Sample_LimitSwitches();
        } else {
            done = readBack_[0] == 0;
        }

        if (code == CommCode::C_HOME_Finger_01 && (mask & AxisMask::Fingers)) {
            // Axis number of the finger to check: 3 for F2, otherwise 2. With both fingers in the
            // mask only F2 is looked at.
            const int finger = (mask & AxisMask::F2) ? 3 : 2;
            std::uint16_t word = 0;
            // Both switches active at once aborts the homing. The test comes before the done
            // check, so it also overrides a homing that has just ended; a failed read aborts
            // nothing.
            if (MSR_GetMultipleInput(word, finger, "HOME_01") && LimitSwitchActive(word, InputLSP) &&
                LimitSwitchActive(word, InputLSM)) {
                Global_HomingFingers = false;
                // The reset's own reply already tells the aborted homing, never a 0.
                T_CommCmd scratch;
                scratch.Status = CommResult::ResetWhileHome01;
                DO_Axis_Reset(scratch, msg, " Reset while HOME01  F" + std::to_string(finger - 1));
                cmdRec_.Status = CommResult::ResetWhileHome01;
                PutReply(msg, cmdRec_);
                return true;
            }
        }
        // A finished command skips the time-out and the mailbox, so it cannot be reported late,
        // and a waiting message is left to the next cycle.
        if (done)
            continue;
        timedOut = NowMs() > deadline;
        if (timedOut)
            continue;

        // Only peeked at: a message other than a reset stays queued until this command has ended.
        T_CommCmd::Bytes next{};
        bool waiting = false;
        std::int32_t length = 0;
        if (cmd)
            cmd->PeekNow(next.data(), CommMsgSize, waiting, length);
        // A clamp-force table is never taken for a reset, whatever its first bytes hold.
        if (!waiting || length == kTableSize)
            continue;
        T_CommCmd request = T_CommCmd::Decode(next);
        if (request.Status != CommCode::C_RESET_ALL_AXIS_M1)
            continue;
        Report_Cmd(cmdRec_);
        // The reset message is still in the mailbox here, so after a failed reset the next pass
        // finds it and tries again until the deadline.
        if (!DO_Axis_Reset(request, msg, " Reset while ActiveMove"))
            continue;
        T_CommCmd::Bytes taken{};
        bool took = false;
        // Taken out only after the reset has worked. If it cannot be fetched, the loop ends
        // through the reset flag and the common exit below answers as aborted.
        cmd->GetTimed(taken.data(), CommMsgSize, 0.005f, took, length);
        if (took) {
            T_CommCmd second = T_CommCmd::Decode(taken);
            second.Status = CommResult::ResetActiveMove;
            PutReply(msg, second);
            return true;
        }
        Error("Could not Read MB_Cmd after processing RESET");
        reset = true;
    }
    // Where the sampled span ends: the task tells from it how long the last samples were apart
    // from the command's end.
    if (Global_SampleMode > 0)
        Global_LS_EndMs = NowMs();

    // For C_POS_TORQUE_MODE_10 running out of time is a regular end: no error report, and the
    // reply's status is 0.
    const bool failedByTime = timedOut && code != CommCode::C_POS_TORQUE_MODE_10;
    if (failedByTime)
        ReportTimeout(code, mask);
    table_.Mask = 0;
    table_.Code = 0;
    // Clears the mask in the drive's table; after a time-out it would still be set and the next
    // cycle would refuse to take a command. Its success decides the return value only, not the
    // status in the reply.
    const bool result = WriteTrigger("Final Reset of Status and OperationActive");
    // A command ended by a reset is answered as aborted, never as done.
    if (failedByTime)
        cmdRec_.Status = static_cast<std::int16_t>(-code);
    else if (reset)
        cmdRec_.Status = CommResult::ResetActiveMove;
    else
        cmdRec_.Status = 0;
    // A time-out is answered with the negated command code, which tells the receiver which command
    // ran out of time.
    PutReply(msg, cmdRec_);
    return result;
}

// Cheap to call in every pass: within the interval it returns true without touching the link.
// False means closing or a failed read, and both callers then give up their cycle.
bool T_Grevon_GripperComm::Refresh_ActualPosCur(T_Mailbox* /*measData*/)
{
    if (Global_Closing)
        return false;
    const std::int64_t now = NowMs();
    if (now <= nextRefreshMs_)
        return true;
    // Set before the read, so a failed read also waits out the interval. A refresh at 10000 ms
    // allows the next one from 10501 ms.
    nextRefreshMs_ = now + kRefreshMs;
    T_CommCmd scratch;
    const bool ok = READ_ActualPosCur(scratch);
    // Asked again because closing may have begun while the read was under way.
    return ok && !Global_Closing;
}

// Adds one entry to the sample log, or does nothing when sampling is off or the log is full. Once
// it is full the switch counts stand still too, so CheckStopLimits sees no further change.
void T_Grevon_GripperComm::Sample_LimitSwitches()
{
    const std::int32_t mode = Global_SampleMode;
    const std::int32_t index = Global_LS_Count;
    if (mode <= 0 || index >= T_LS_SampleLog::MaxFilled)
        return;
    T_LS_Sample entry;
    // Each read carries its time: the position's from before it was asked, the inputs' from
    // after they came, so that whatever held the thread between them shows.
    entry.PosMs = NowMs();
    // Mode 1 logs the position of axis 1, mode 2 that of axis 2, mode 3 both, with axis 2 in
    // FingerPos. Higher modes log the inputs alone.
    if (mode >= 1 && mode <= 3) {
        const int axis = mode == 2 ? 2 : 1;
        std::int32_t counts = 0;
        const bool read =
            MSR_GetPosition(counts, axis, axis == 1 ? "CB_Measure POS WHILE-LOOP" : "F1_Measure POS WHILE-LOOP");
        entry.PosRead = read;
        if (read)
            entry.Pos = CountsToPos(counts, axis);
    }
    if (mode == 3) {
        std::int32_t counts = 0;
        const bool read = MSR_GetPosition(counts, 2, "F1_Measure POS WHILE-LOOP");
        entry.FingerRead = read;
        if (read)
            entry.FingerPos = CountsToPos(counts, 2);
    }
    std::uint16_t inputs = 0;
    // The inputs come from axis 1 in every mode, also when the logged position is that of axis 2.
    const bool read = MSR_GetMultipleInput(inputs, 1, "CB_Measure IO WHILE-LOOP");
    entry.InputsRead = read;
    // A failed read leaves the states and counts as they were: it tells nothing about the
    // switches, and must not count as "inactive".
    if (read) {
        const bool lsp = LimitSwitchActive(inputs, InputLSP);
        const bool lsm = LimitSwitchActive(inputs, InputLSM);
        entry.Inputs = inputs;
        entry.LSP = lsp;
        entry.LSM = lsm;
        Global_LSP_State = lsp;
        Global_LSM_State = lsm;
        if (lsp)
            ++Global_LSP_State_Count;
        if (lsm)
            ++Global_LSM_State_Count;
    }
    entry.T = NowAsDays();
    entry.Ms = NowMs();
    // The entry is stored before the count goes up, so a reader that goes by the count does not
    // reach an entry not yet written.
    Global_LS_Samples.Set(index, entry);
    Global_LS_Count = index + 1;
}

} // namespace gripper
