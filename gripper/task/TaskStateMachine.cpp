// The task's state machine: one pass per call, the handler of the current state. The three
// resting states take requests and decide by the state and the code whether a request
// starts an operation, is refused at once or is dropped; every operation runs inside one
// pass and names the next state.

#include "gripper/task/GripperTask.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <initializer_list>

namespace gripper {

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;

// Operation number of the fallback for a state without operation.
constexpr std::int32_t kElseOperation = 21;
// INIT's wait for the drives between two looks for a request: ten slices of 0.1 s.
constexpr int kInitWaitSlices = 10;
constexpr float kInitWaitSliceS = 0.1f;
// Drive communication cycles after which the drives count as up.
constexpr std::int64_t kCyclesUp = 20;

// The codes that start from INIT, and from ERROR or an unreferenced IDLE.
constexpr std::int32_t kInitCodes[] = {Op::CLOSE, Op::ACQUIRE, Op::RELEASE, Op::SW_VERSION};
constexpr std::int32_t kSafeCodes[] = {Op::REF,   Op::CLOSE,      Op::ACQUIRE,   Op::RELEASE,
                                       Op::RESET, Op::SW_VERSION, Op::IO_STATUS, Op::SRV_STATUS};

template <std::size_t N>
bool OneOf(std::int32_t code, const std::int32_t (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

bool IsOperation(std::int32_t state)
{
    return state == Op::REF || (state >= Op::EMPTY && state <= Op::Last);
}

} // namespace

bool T_Grevon_GripperTask::Execute()
{
    const std::int32_t handler = TaskState;
    try {
        GSM.State = TaskState;
        switch (TaskState) {
        case Op::ERROR:
            return GG_ERROR();
        case Op::INIT:
            return GG_INIT();
        case Op::IDLE:
            return GG_IDLE();
        default:
            return IsOperation(TaskState) ? Run_Operation() : GG_ELSE();
        }
    } catch (...) {
        // Reported below, with the end of what it interrupted.
    }
    Error("T_Grevon_GripperTask.Execute : Exception");
    if (IsOperation(handler))
        End_Interrupted_Operation();
    return false;
}

bool T_Grevon_GripperTask::Run_Operation()
{
    switch (TaskState) {
    case Op::REF:
        return GG_REF();
    case Op::EMPTY:
        return GG_EMPTY();
    case Op::TEST_GET:
        return GG_TEST_GET();
    case Op::TEST_PUTS:
        return GG_TEST_PUTS();
    case Op::SLOT_CHECK:
        return GG_SLOT_CHECK();
    case Op::SLOT_PUSH:
        return GG_SLOT_PUSH();
    case Op::CALIBRATE:
        return GG_CALIBRATE();
    case Op::IDENTIFY_P:
        return GG_IDENTIFY_PACK();
    case Op::TEST_PUTA:
        return GG_TEST_PUTA();
    case Op::MOVE_UNTIL:
        return GG_MOVE_UNTIL();
    case Op::RESET:
        return GG_RESET();
    case Op::CLOSE:
        return GG_CLOSE();
    case Op::ACQUIRE:
        return GG_ACQUIRE();
    case Op::RELEASE:
        return GG_RELEASE();
    case Op::SW_VERSION:
        return GG_SW_VERSION();
    case Op::IO_STATUS:
        return GG_IO_STATUS();
    case Op::SRV_STATUS:
        return GG_SRV_STATUS();
    default:
        return GG_ELSE();
    }
}

// --- Resting states -----------------------------------------------------------------------

bool T_Grevon_GripperTask::GG_INIT()
{
    // While the drive communication runs its first cycle (a drive reset and its restart,
    // seconds long) INIT does nothing of its own; but a request that waits is served: the
    // codes INIT takes need no drive, and the station's ACQUIRE at its start waits 5 s.
    if (Global_FirstCycle && !(TaskCmd && TaskCmd->Messages() > 0))
        return true;
    Start_Operation(Op::INIT, "GG_INIT");
    operationOpen_ = false; // INIT puts no reply of its own
    bool result = false;
    if (GSM.COMM_CycleCount > kCyclesUp && GSM.CommOK != 0) {
        Start_Unrequested(Global_RefAtStart ? Op::REF : Op::IDLE);
        result = true;
    } else {
        // A second for the drives, cut short by a request: a host that asks while the drives
        // come up (the station reads the version with a 1.5 s wait) is answered at once, not
        // after the rest of the second.
        for (int slice = 0; slice < kInitWaitSlices && !(TaskCmd && TaskCmd->Messages() > 0); ++slice)
            Delay(kInitWaitSliceS);
        if (Recv_TaskCmd(TaskCmdRec)) {
            requestAnswered_ = false;
            result = OneOf(TaskCmdRec.OpCode, kInitCodes) ? Start_Request(TaskCmdRec.OpCode)
                                                          : Refuse_Request(Result::REFUSED_IN_INIT);
        }
    }
    Trace_OperationEnd();
    return result;
}

bool T_Grevon_GripperTask::GG_IDLE()
{
    iOperation = Op::IDLE;
    OperationName = "GG_IDLE";
    Set_Step(0);
    if (!Recv_TaskCmd(TaskCmdRec))
        return false;
    requestAnswered_ = false;
    ++GripperOp_Counter.GripperOp_IDLE;

    const std::int32_t code = TaskCmdRec.OpCode;
    if (code == Op::IDLE) {
        // Answered as received, its own Status included.
        requestAnswered_ = true;
        return Send_TaskMsg(TaskCmdRec);
    }
    if (code == Op::ERROR || code == Op::INIT) {
        requestAnswered_ = true; // never answered
        return true;
    }
    if (GSM.Referenced == 0)
        return OneOf(code, kSafeCodes) ? Start_Request(code) : Refuse_Request(Result::NOT_REFERENCED);
    if (code == Op::IDENTIFY_P)
        return Global_GripperPar_Values.Get().CB_LightBarrier_Dist > 0 ? Start_Request(code)
                                                                  : Refuse_Request(Result::IDENTIFY_NOT_CALIBRATED);
    if (code >= Op::REF && code <= Op::Last)
        return Start_Request(code);
    return Refuse_Request(Result::UNKNOWN_OPERATION);
}

bool T_Grevon_GripperTask::GG_ERROR()
{
    Set_Step(0);
    if (Global_DoDriveReset) {
        GSM.ErrorSinceRef = 1;
        // Cleared here, not only by a reset that succeeds: a reset that fails enters ERROR
        // again and must not start another one.
        Global_DoDriveReset = false;
        Start_Unrequested(Op::RESET);
        return true;
    }
    const bool received = Recv_TaskCmd(TaskCmdRec);
    GSM.ErrorSinceRef = 1;
    if (!received)
        return false;
    requestAnswered_ = false;
    return OneOf(TaskCmdRec.OpCode, kSafeCodes) ? Start_Request(TaskCmdRec.OpCode)
                                                 : Refuse_Request(Result::REFUSED_IN_ERROR);
}

bool T_Grevon_GripperTask::GG_ELSE()
{
    Start_Operation(kElseOperation, "GG_ELSE");
    Error("Entered Undefined State : --> Fallback to State GG_ERROR");
    // No reply here: the drive reset that ERROR runs next answers the request.
    operationOpen_ = false;
    Set_TaskState(Op::ERROR);
    Trace_OperationEnd();
    return false;
}

// --- Requests and replies -------------------------------------------------------------------

bool T_Grevon_GripperTask::Start_Request(std::int32_t code)
{
    unrequested_ = false;
    Set_TaskState(code);
    return true;
}

bool T_Grevon_GripperTask::Refuse_Request(std::int32_t status)
{
    TaskCmdRec.Status = status;
    requestAnswered_ = true;
    return Send_TaskMsg(TaskCmdRec);
}

void T_Grevon_GripperTask::Start_Unrequested(std::int32_t state)
{
    // A request the task has not answered yet (one of the codes without operation) gets
    // the reply of this operation; otherwise its host already has its one reply, and a
    // second one could be taken for the answer to its next request.
    unrequested_ = requestAnswered_;
    Set_TaskState(state);
}

void T_Grevon_GripperTask::Put_OperationReply()
{
    if (unrequested_) {
        Trace("  " + OperationName + " : no request waits for a reply");
    } else {
        Send_TaskMsg(TaskCmdRec);
        requestAnswered_ = true;
    }
    unrequested_ = false;
}

void T_Grevon_GripperTask::End_Interrupted_Operation()
{
    try {
        if (operationOpen_) {
            Exit_Operation_Error(Op::ERROR, Timeout_Code());
            return;
        }
        // An operation that has already ended keeps the state it named.
        if (!IsOperation(TaskState))
            return;
        if (!unrequested_ && !requestAnswered_) {
            // Not begun: the code names the operation of the state, step 0.
            const std::int32_t number = TaskState == Op::TEST_PUTA ? Op::PUTA : TaskState;
            TaskCmdRec.Status = -1000 * number;
            Send_TaskMsg(TaskCmdRec);
            requestAnswered_ = true;
        }
        unrequested_ = false;
        Set_TaskState(Op::ERROR);
    } catch (...) {
        // Whatever else failed, the operation is not begun again.
        Set_TaskState(Op::ERROR);
    }
}

} // namespace gripper
