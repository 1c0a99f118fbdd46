#include "gripper/drives/CommThread.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"

#include "platform/clock/Clock.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace gripper {

namespace {

// Ahead of a whole machine's ordinary work, not of the system's own.
constexpr int kPrioritySteps = 10;

} // namespace

bool RaiseCallingThreadPriority(int steps, std::string& refusal)
{
    refusal.clear();
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) {
        refusal = std::strerror(errno);
        return false;
    }
    if (setpriority(PRIO_PROCESS, self, std::max(nice - steps, -20)) != 0) {
        refusal = std::strerror(errno);
        return false;
    }
    return true;
}

T_Thread_Grevon_GripperComm::T_Thread_Grevon_GripperComm(bool& ok, const std::string& name) : T_Thread_Basic(ok, name)
{
    if (!ok)
        GlobalError("Report-Funktion : T_Thread_Vorlage");
    bool commOk = false;
    Grevon_GripperComm = std::make_unique<T_Grevon_GripperComm>(commOk, name);
    ok = ok && commOk;
}

T_Thread_Grevon_GripperComm::~T_Thread_Grevon_GripperComm()
{
    // The thread ends before the object it works with goes.
    Terminate();
    WaitFor();
    Grevon_GripperComm.reset();
}

bool T_Thread_Grevon_GripperComm::AssignedObjects()
{
    if (!Grevon_GripperComm)
        Error("T_Thread_Comm.AssignedObjects : Grevon_GripperComm");
    if (!Cmd)
        Error("T_Thread_Comm.AssignedObjects : Cmd");
    if (!Msg)
        Error("T_Thread_Comm.AssignedObjects : Msg");
    return Grevon_GripperComm && Cmd && Msg;
}

bool T_Thread_Grevon_GripperComm::Open_Mailboxes()
{
    const bool cmd = Open_ProcessMB(Cmd, CmdMBName, CommSlots, CommMsgSize, nullptr, false, Name);
    const bool msg = Open_ProcessMB(Msg, MsgMBName, CommSlots, CommMsgSize, nullptr, false, Name);
    const bool meas = Open_ProcessMB(MeasData, MeasDataMBName, MeasDataSlots, MeasDataSlotSize, nullptr, false, Name);
    return cmd && msg && meas;
}

bool T_Thread_Grevon_GripperComm::Close_Mailboxes()
{
    const bool cmd = Free_ProcessMB(Cmd, "Thread_Comm");
    const bool msg = Free_ProcessMB(Msg, "Thread_Comm");
    const bool meas = Free_ProcessMB(MeasData, "Thread_Comm");
    return cmd && msg && meas;
}

bool T_Thread_Grevon_GripperComm::Init_Thread()
{
    return true;
}

bool T_Thread_Grevon_GripperComm::Exit_Thread()
{
    return true;
}

void T_Thread_Grevon_GripperComm::RaisePriority()
{
    if (&GripperClock() != &platform::realClock())
        return;
    std::string refusal;
    if (!RaiseCallingThreadPriority(kPrioritySteps, refusal))
        Error(std::string(ThreadName) + " : priority not raised (" + refusal +
              "), the barrier samples may come late on a busy machine");
}

void T_Thread_Grevon_GripperComm::Loop()
{
    RaisePriority();
    Delay(0.2f);
    Init_Thread();
    Open_Mailboxes();
    Trace("Thread_Grevon_GripperComm Started");
    while (!Terminated()) {
        bool delay = true;
        if (AssignedObjects() && enabled_ && !Global_Closing) {
            if (GSM.CommOK) {
                // The pause between cycles keeps the loop from spinning; a cycle that waited
                // its time for a command has paused already.
                if (!Grevon_GripperComm->WaitedForCommand())
                    Delay(0.001f);
                const bool ok = Grevon_GripperComm->Execute(Cmd.get(), Msg.get(), MeasData.get());
                GSM.CommOK = ok;
                delay = !ok;
            } else {
                Grevon_GripperComm->Connect(tries_);
                GSM.CommOK = Grevon_GripperComm->IsConnected();
                if (!GSM.CommOK)
                    Delay(0.1f);
            }
        }
        if (delay) {
            Delay(idleDelay_);
            Trace("T_Thread_Grevon_GripperComm.Execute : DoDelay");
        }
    }
}

void T_Thread_Grevon_GripperComm::Execute()
{
    try {
        Loop();
    } catch (const std::exception& e) {
        Error(std::string("T_Thread_Grevon_GripperComm.Execute : Exception : ") + e.what());
    } catch (...) {
        Error("T_Thread_Grevon_GripperComm.Execute : Exception");
    }
    // The drives are left reset, also when an exception ended the loop. The extra reply
    // reads as a reset, never as a command done.
    if (Grevon_GripperComm) {
        T_CommCmd scratch;
        scratch.Status = CommCode::C_RESET_ALL_AXIS_M1;
        Grevon_GripperComm->DO_Axis_Reset(scratch, Msg.get(), "T_Thread_Grevon_GripperComm : Finalize ");
    }
    Close_Mailboxes();
    Exit_Thread();
    SetReturnValue(1);
}

} // namespace gripper
