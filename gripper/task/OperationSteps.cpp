// The frame of every gripper operation: the drive exchange with the drive communication
// thread, the task state and step, the numbered steps and the operation's exits.

#include "gripper/task/GripperTask.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gripper {

namespace {

constexpr float kSendWaitS = 0.1f;
constexpr float kPollS = 0.01f;
constexpr double kResultGraceS = 2.0;
// The drive communication counts no time-out beyond a day either.
constexpr double kLongestTimeoutS = 86400.0;

std::string StateName(std::int32_t state)
{
    if (state >= GripperOp::First && state <= GripperOp::Last)
        return "Gripper_" + std::string(GripperOpName(state));
    return "UNDEF[" + std::to_string(state) + "]";
}

// The counter an operation number adds to, or none.
std::int32_t* OperationCounter(std::int32_t number)
{
    static constexpr std::int32_t T_GripperOp_Counter::*kByCode[] = {
        &T_GripperOp_Counter::GripperOp_REF,        &T_GripperOp_Counter::GripperOp_GET,
        &T_GripperOp_Counter::GripperOp_PUTA,       &T_GripperOp_Counter::GripperOp_PUTS,
        &T_GripperOp_Counter::GripperOp_Empty,      &T_GripperOp_Counter::GripperOp_TEST_GET,
        &T_GripperOp_Counter::GripperOp_TEST_PUTS,  &T_GripperOp_Counter::GripperOp_SLOT_CHECK,
        &T_GripperOp_Counter::GripperOp_SLOT_PUSH,  &T_GripperOp_Counter::GripperOp_CALIBRATE,
        &T_GripperOp_Counter::GripperOp_CLOSE,      &T_GripperOp_Counter::GripperOp_ACQUIRE,
        &T_GripperOp_Counter::GripperOp_RELEASE,    &T_GripperOp_Counter::GripperOp_RESET,
        &T_GripperOp_Counter::GripperOp_IDENTIFY_P,
    };
    if (number == GripperOp::INIT)
        return &GripperOp_Counter.GripperOp_INIT;
    if (number == 21)
        return &GripperOp_Counter.GripperOp_ELSE;
    if (number >= GripperOp::REF && number <= GripperOp::IDENTIFY_P)
        return &(GripperOp_Counter.*kByCode[number - GripperOp::REF]);
    return nullptr;
}

// Drive results that are failures with a line of their own.
struct NamedResult {
    std::int16_t code;
    const char* text;
};
constexpr NamedResult kNamedFailures[] = {
    {CommResult::ResetWhileHome01, "ResetActiveMove"}, // reported like the reset of a move
    {CommResult::Reset1stCycle, "Reset1stCycle"},
    {CommResult::TableSendError, "TableSendError"},
    {CommResult::CmdConvError, "CmdConvError"},
    {CommResult::TableConvError, "TableConvError"},
};

// The text of a result code in the time-out range: the operation and step it names.
std::string TimeoutText(std::int32_t status)
{
    const std::int32_t v = -status;
    const std::int32_t operation = v / 1000;
    const std::int32_t step = v % 1000;
    const std::string name = std::string(GripperOpName(operation));
    const std::string what = name.empty() ? "iOperation=" + std::to_string(operation) : name;
    return what + "  iStep=" + std::to_string(step);
}

} // namespace

// --- Drive exchange ---------------------------------------------------------------------

namespace {

// The drive communication answers a command with the command itself, its Sequence as sent:
// an answer with another is a late answer of an earlier command (or a reset's own scratch
// record, numbered 0), which the mailbox's clear before the send cannot catch when it comes
// after. Two reads alike (every status and position read has the same code and time-out) are
// told apart only so.
bool AnswersCommand(const T_CommCmd& answer, std::uint32_t sequence)
{
    return answer.Sequence == sequence;
}

} // namespace

bool T_Grevon_GripperTask::PutDriveMessage(const std::uint8_t* bytes, std::size_t length)
{
    // A late result of an earlier command is never taken for this one's.
    if (CommMsg)
        CommMsg->Clear();
    bool ok = false;
    if (CommCmd)
        CommCmd->PutTimed(bytes, static_cast<std::int32_t>(length), kSendWaitS, ok);
    return ok;
}

bool T_Grevon_GripperTask::Send_CommCmd(const T_CommCmd& cmd, std::uint32_t& sequence)
{
    T_CommCmd numbered = cmd;
    if (++commSequence_ == 0)
        ++commSequence_;
    numbered.Sequence = commSequence_;
    sequence = commSequence_;
    const auto bytes = numbered.Encode();
    const bool ok = PutDriveMessage(bytes.data(), bytes.size());
    const std::string values =
        "OpActive=" + std::to_string(cmd.OperationActive) + "  Status=" + std::to_string(cmd.Status);
    if (ok)
        Trace("T_Grevon_GripperTask.Send_CommCmd  : " + values);
    else
        Error("T_Grevon_GripperTask.Send_CommCmd  MB_CommCmd.PutTimed : " + values);
    return ok;
}

bool T_Grevon_GripperTask::Send_AGC_Table(const T_AGC_Table& table)
{
    const auto bytes = table.Encode();
    const bool ok = PutDriveMessage(bytes.data(), bytes.size());
    if (!ok)
        Error("T_Grevon_GripperTask.Send_AGC_Table : MB_CommCmd.PutTimed");
    return ok;
}

bool T_Grevon_GripperTask::Recv_CommMsg(T_CommCmd& msg, float waitS)
{
    if (!CommMsg)
        return false;
    T_CommCmd::Bytes bytes{};
    bool ok = false;
    std::int32_t length = 0;
    CommMsg->GetTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), waitS, ok, length);
    if (!ok)
        return false;
    msg = T_CommCmd::Decode(bytes);
    Trace("T_Grevon_GripperTask.Recv_CommMsg  : OpActive=" + std::to_string(msg.OperationActive) +
          "  Status=" + std::to_string(msg.Status));
    return true;
}

bool T_Grevon_GripperTask::Do_GripperAction(const T_CommCmd& cmd, T_CommCmd& msg)
{
    std::uint32_t sequence = 0;
    if (!Send_CommCmd(cmd, sequence)) {
        Error("Do_GripperAction : Failed to SEND ");
        return false;
    }

    // A time-out that is no number still gets a bounded wait; the drive communication
    // refuses such a command at once.
    const double timeoutS =
        std::isfinite(cmd.Timeout) ? std::clamp(static_cast<double>(cmd.Timeout), 0.0, kLongestTimeoutS) : 0.0;
    platform::Clock& clock = GripperClock();
    const std::int64_t deadline = clock.nowMs() + std::llround((timeoutS + kResultGraceS) * 1000.0);
    // The poll waits on the mailbox; the deadline is on the program clock, which in tests
    // is moved by the other side. It is judged before each poll: an answer of this command that
    // the poll finds is its answer, however late the poll ran.
    bool received = false;
    bool late = false;
    while (!received && !late) {
        const bool pastDeadline = clock.nowMs() > deadline;
        received = Recv_CommMsg(msg, kPollS);
        if (received && !AnswersCommand(msg, sequence)) {
            Error("===> Do_GripperAction : answer of another command dropped : OpActive=" +
                  std::to_string(msg.OperationActive) + "  Status=" + std::to_string(msg.Status));
            received = false;
        }
        late = !received && pastDeadline;
    }
    if (late) {
        msg = cmd;
        msg.Status = static_cast<std::int16_t>(std::clamp<std::int32_t>(
            Timeout_Code(), std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
        Error("===> Do_GripperAction : Timeout  RECV after " + FloatToText3(cmd.Timeout) + " s");
    }
    if (!received)
        Error("===> Do_GripperAction : Failed to RECV ");

    bool success = false;
    const std::int32_t status = msg.Status;
    const auto named = std::find_if(std::begin(kNamedFailures), std::end(kNamedFailures),
                                    [status](const NamedResult& r) { return r.code == status; });
    if (status == 0) {
        success = true;
    } else if (status == CommResult::ResetInactive || status == CommResult::ResetActiveMove) {
        Error(status == CommResult::ResetInactive ? "===> Do_GripperAction : ResetInactive"
                                                  : "===> Do_GripperAction : ResetActiveMove");
        // A reset that left no axis active was the command's purpose.
        if (msg.OperationActive == 0) {
            msg.Status = 0;
            success = true;
        }
    } else if (named != std::end(kNamedFailures)) {
        Error(std::string("===> Do_GripperAction : ") + named->text);
    } else if (status >= -31999 && status <= -1) {
        Error("===> Do_GripperAction : Timeout : " + TimeoutText(status));
    } else {
        Error("===> Do_GripperAction : Msg.Info.Status = " + std::to_string(status));
    }
    // Outside an operation the time-out code can be 0; a late result is a failure all the same.
    success = success && !late;
    const bool drivesOk = CHECK_Drives_MER();
    return success && drivesOk;
}

// --- State and step -----------------------------------------------------------------------

std::int32_t T_Grevon_GripperTask::Timeout_Code() const
{
    return -(1000 * iOperation + TaskStep);
}

void T_Grevon_GripperTask::Set_TaskState(std::int32_t state)
{
    if (state == TaskState)
        return;
    const std::string oldName = StateName(TaskState);
    const std::int32_t old = TaskState;
    PrevTaskState = TaskState;
    TaskState = state;
    GSM.State = state;
    Trace("GripperTask SM : " + oldName + " --> " + StateName(state));
    // A failing reset must not ask for another reset.
    if (state == GripperOp::ERROR && old != GripperOp::RESET) {
        ++GripperOp_Counter.GripperOp_ERROR;
        Error("GripperTask SM : Set Global_DoDriveReset coming from " + oldName);
        Global_DoDriveReset = true;
    }
}

void T_Grevon_GripperTask::Set_Step(std::int32_t step)
{
    TaskStep = step;
    GSM.Step = step;
}

// --- Operation frame -----------------------------------------------------------------------

void T_Grevon_GripperTask::Start_Operation(std::int32_t number, const std::string& name)
{
    iOperation = number;
    OperationName = name;
    operationOpen_ = true;
    Trace_OperationBegin();
    Set_Step(0);
    RESET_Needed_Current();
    if (std::int32_t* counter = OperationCounter(number))
        ++*counter;
}

void T_Grevon_GripperTask::Next_Step(const std::string& text)
{
    const std::int32_t mode = Global_WorkingMode;
    if (mode > 0) {
        Global_StepText.Set(text);
        if (mode == 1) {
            Delay(0.5f);
        } else if (mode == 2) {
            while (!Global_StepRequest && Global_WorkingMode == 2)
                Delay(0.01f);
            Global_StepRequest = false;
        }
    }
    Set_Step(TaskStep + 1);
    StepText = text;
    Trace_StepBegin();
}

bool T_Grevon_GripperTask::Do_Step_Action(const T_CommCmd& cmd, T_CommCmd& msg)
{
    const bool ok = Do_GripperAction(cmd, msg);
    if (ok)
        Trace_StepEnd();
    else
        Exit_Operation_Timeout();
    return ok;
}

bool T_Grevon_GripperTask::Check_Step_Timeout(bool ok, std::int32_t state)
{
    return Check_Step(ok, state, Timeout_Code());
}

bool T_Grevon_GripperTask::Check_Step(bool ok, std::int32_t state, std::int32_t code)
{
    if (ok)
        Trace_StepEnd();
    else
        Exit_Operation_Error(state, code);
    return ok;
}

bool T_Grevon_GripperTask::Check_Step_Silent(bool ok, std::int32_t state, std::int32_t code)
{
    if (!ok)
        Exit_Operation_Error(state, code);
    return ok;
}

bool T_Grevon_GripperTask::Check_Drives_Step()
{
    Next_Step("CHECK DRIVES");
    return Check_Step(CHECK_Drives(), GripperOp::ERROR, GripperResult::DRIVE_CHECK_ERROR);
}

bool T_Grevon_GripperTask::Send_Table_Step(const T_AGC_Table& table, bool traceSent)
{
    constexpr std::int32_t kTableNotSent = -32003;
    constexpr std::int32_t kTableNotAnswered = -32004;
    Next_Step("SEND_TABLE : Send_AGC_Table");
    const bool sent = Send_AGC_Table(table);
    if (!(traceSent ? Check_Step(sent, GripperOp::ERROR, kTableNotSent)
                    : Check_Step_Silent(sent, GripperOp::ERROR, kTableNotSent)))
        return false;
    StepText = "SEND_TABLE : Recv_CommMsg";
    Trace_StepBegin();
    T_CommCmd answer;
    if (!Check_Step_Silent(Recv_CommMsg(answer, 0.5f), GripperOp::ERROR, kTableNotAnswered))
        return false;
    return Check_Step(answer.Status == 0, GripperOp::ERROR, answer.Status);
}

bool T_Grevon_GripperTask::Exit_Operation_OK(std::int32_t state)
{
    if (!operationOpen_)
        return true;
    operationOpen_ = false;
    TaskCmdRec.Status = 0;
    Put_OperationReply();
    Trace_OperationEnd();
    Set_TaskState(state);
    return true;
}

void T_Grevon_GripperTask::Exit_Operation_Error(std::int32_t state, std::int32_t code)
{
    if (!operationOpen_)
        return;
    operationOpen_ = false;
    Error_StepEnd();
    Trace_OperationEnd();
    TaskCmdRec.Status = code;
    Put_OperationReply();
    Set_TaskState(state);
}

void T_Grevon_GripperTask::Exit_Operation_Timeout()
{
    Exit_Operation_Error(GripperOp::ERROR, Timeout_Code());
}

void T_Grevon_GripperTask::Trace_StepBegin()
{
    Trace("");
    Trace("----> (" + OperationName + " " + std::to_string(TaskStep) + ") " + StepText);
}

void T_Grevon_GripperTask::Trace_StepEnd()
{
    Trace("<---- (" + OperationName + " " + std::to_string(TaskStep) + ") " + StepText);
    Trace("");
}

void T_Grevon_GripperTask::Error_StepEnd()
{
    Error("<---- (" + OperationName + " " + std::to_string(TaskState) + ") " + StepText);
}

void T_Grevon_GripperTask::Trace_OperationBegin()
{
    Trace("");
    Trace("============> " + OperationName);
}

void T_Grevon_GripperTask::Trace_OperationEnd()
{
    Trace("<============ " + OperationName);
    Trace("");
}

// --- Motion presets and drive reads -------------------------------------------------------

void T_Grevon_GripperTask::Set_Finger_Speed(T_AxisBlock& block, float factor)
{
    const float ov = Global_Override;
    const float r = std::isnan(ov) ? 0.3f : std::clamp(ov, 0.3f, 1.0f);
    block.Vel = r * 300.0f * factor;
    block.Acc = r * 1500.0f;
}

bool T_Grevon_GripperTask::Set_Axis_Motion_Preset(T_CommCmd& cmd, std::uint8_t kind)
{
    constexpr std::uint8_t kLastKind = 13;
    constexpr std::uint8_t kFixedKinds[] = {0, 1, 2, 8, 9, 12}; // not scaled by the override
    if (kind > kLastKind)
        return false;
    const float ov = Global_Override;
    const bool scaled = std::find(std::begin(kFixedKinds), std::end(kFixedKinds), kind) == std::end(kFixedKinds);
    // An override of 0 or one that is no number would stop or garble every scaled move.
    if (scaled && !(std::isfinite(ov) && ov > 0.0f)) {
        Error("T_Grevon_GripperTask.Set_Axis_Motion_Preset : Global_Override=" + FloatToText3(ov));
        return false;
    }
    auto& a = cmd.Axis;
    const auto speed = [&a](std::initializer_list<AxisIndex> axes, float vel, float acc) {
        for (AxisIndex x : axes) {
            a[x].Vel = vel;
            a[x].Acc = acc;
        }
    };
    switch (kind) {
    case 0: a[CB] = {0, 80, 800, 1.5f, 2.0f, 800}; break;
    case 1: a[F1] = a[F2] = {0, 50, 1000, 1.0f, 3.0f, 450}; break;
    case 2: a[C1] = a[C2] = {0, 20, 500, 0.8f, 1.0f, 250}; break;
    case 3: a[CB] = {0, 400 * ov, 2000 * ov, 1.0f, 3.0f, 0}; break;
    case 4: a[F1] = a[F2] = {0, 800 * ov, 5000 * ov, 1.0f, 3.0f, 0}; break;
    case 5: a[C1] = a[C2] = {0, 250 * ov, 2000 * ov, 1.0f, 2.5f, 0}; break;
    case 6: speed({CB}, 500 * ov, 2000 * ov); break;
    case 7: speed({F1, F2}, 500 * ov, 2000 * ov); break;
    case 8: speed({C1, C2}, 150, 1500); break;
    case 9: speed({C1, C2}, 100, 1000); break;
    case 10: speed({C1, C2}, 200 * ov, 2000 * ov); break;
    case 11: speed({C1, C2}, 80 * ov, 1000 * ov); break;
    case 12: speed({C1, C2}, 30, 400); break;
    case 13: speed({CB, F1, F2}, 400 * ov, 2000 * ov); break;
    }
    return true;
}

namespace {

// A read by a drive command of its own, so that the operation's command in CommCmdRec
// stays as it was; a failure ends the operation and adds the caller's error line.
bool ReadByCommand(T_Grevon_GripperTask& task, std::int16_t code, std::uint16_t mask, T_CommCmd& msg,
                          const std::string& errorLine)
{
    T_CommCmd cmd;
    cmd.OperationActive = mask;
    cmd.Status = code;
    cmd.Timeout = 1.0f;
    if (task.Do_Step_Action(cmd, msg))
        return true;
    task.Error(errorLine);
    return false;
}

} // namespace

bool T_Grevon_GripperTask::GET_Task14_DriveStatus(T_DriveStatus& status, const std::string& text)
{
    status = {};
    T_CommCmd msg;
    if (!ReadByCommand(*this, CommCode::C_GET_DRIVE_STATUS_14, AxisMask::CB, msg,
                       "GripperTask.GET_Task14_DriveStatus : " + text))
        return false;
    status = Global_DriveStatus.Get();
    return true;
}

bool T_Grevon_GripperTask::GET_Task13ApplValues(T_ApplValues& values, const std::string& text)
{
    values = {};
    T_CommCmd msg;
    // The drive communication reads all five axes whatever the mask.
    if (!ReadByCommand(*this, CommCode::C_POS_CUR_REQUEST_13, AxisMask::CB, msg,
                       "GripperTask.GET_Task13ApplValues : " + text))
        return false;
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        values.Pos[i] = msg.Axis[i].Pos;
        values.Cur[i] = msg.Axis[i].CurRef;
    }
    return true;
}

bool T_Grevon_GripperTask::GET_AAV_Task13(T_ApplValues& values, const std::string& text)
{
    if (!GET_Task13ApplValues(values, text)) {
        Error("GET_AAV_Task13 : " + text);
        return false;
    }
    if (Global_Task13_Monitor)
        Report_ApplValues(values, text);
    return true;
}

bool T_Grevon_GripperTask::GET_AAV_Step(T_ApplValues& values, const std::string& suffix)
{
    return GET_AAV_Task13(values, OperationName + "[" + std::to_string(TaskStep) + "]" + suffix);
}

} // namespace gripper
