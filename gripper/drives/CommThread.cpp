#include "gripper/drives/CommThread.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"

#include "platform/clock/Clock.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>

namespace gripper {

namespace {

// The fallback: ahead of a whole machine's ordinary work, not of the system's own.
constexpr int kPrioritySteps = 10;
// Ahead of every ordinary thread, below the system's own real-time work (its interrupt
// threads run at 50).
constexpr int kRealTimePriority = 15;
// At real-time priority a sampling loop may take half a processor over each 20 ms: waiting
// on its link it takes a small share; a link call that returns at once leaves the machine the
// other half.
constexpr std::int64_t kBudgetWindowUs = 20000;
constexpr std::int64_t kBudgetUs = 10000;

// Whether the process holds a capability in its effective set (the bit's number).
[[maybe_unused]] bool HasCapability(int bit)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0) {
            try {
                return ((std::stoull(line.substr(7), nullptr, 16) >> bit) & 1u) != 0;
            } catch (const std::exception&) {
                return false;
            }
        }
    return false;
}

[[maybe_unused]] constexpr int kCapIpcLock = 14;

} // namespace

bool RunCallingThreadRealTime(int priority, int& granted, std::string& refusal)
{
    refusal.clear();
    granted = 0;
    sched_param param{};
    param.sched_priority = priority;
    int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (rc == EPERM) {
        // A user may be allowed a lower one (RLIMIT_RTPRIO, `ulimit -r`).
        rlimit limit{};
        if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0 &&
            limit.rlim_cur < static_cast<rlim_t>(priority)) {
            param.sched_priority = static_cast<int>(limit.rlim_cur);
            rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        }
    }
    if (rc != 0) {
        refusal = std::strerror(rc);
        return false;
    }
    granted = param.sched_priority;
    return true;
}

bool LockProgramMemory(std::string& refusal)
{
    refusal.clear();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    refusal = "a sanitizer's shadow memory is not to be locked";
    return false;
#else
    // Where the lock is bounded, the program's later allocations would fail at the bound.
    rlimit limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && !HasCapability(kCapIpcLock)) {
        refusal = "RLIMIT_MEMLOCK is " + std::to_string(limit.rlim_cur / 1024) + " KiB without CAP_IPC_LOCK";
        return false;
    }
    // Pages are locked as they are first used: every library mapped and every thread's whole
    // stack are not made resident at once.
#ifdef MCL_ONFAULT
    constexpr int kFlags = MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT;
#else
    constexpr int kFlags = MCL_CURRENT | MCL_FUTURE;
#endif
    if (mlockall(kFlags) != 0) {
        refusal = std::strerror(errno);
        return false;
    }
    return true;
#endif
}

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
    const std::string name = ThreadName;
    int granted = 0;
    std::string refusal;
    if (RunCallingThreadRealTime(kRealTimePriority, granted, refusal)) {
        cpuBudget_ = std::make_unique<T_CpuBudget>(kBudgetWindowUs, kBudgetUs);
        if (Grevon_GripperComm)
            Grevon_GripperComm->SetCpuBudget(cpuBudget_.get());
        std::string notLocked;
        if (LockProgramMemory(notLocked))
            Trace(name + " : real-time priority " + std::to_string(granted) + " (SCHED_FIFO), memory locked");
        else
            Error(name + " : real-time priority " + std::to_string(granted) + " (SCHED_FIFO), memory not locked (" +
                  notLocked + "): a page the sampling needs may have to be read back in");
        return;
    }
    std::string niceRefusal;
    if (RaiseCallingThreadPriority(kPrioritySteps, niceRefusal))
        Error(name + " : real-time priority refused (" + refusal + "), " + std::to_string(kPrioritySteps) +
              " nice steps up instead: the barrier samples may come late on a busy machine");
    else
        Error(name + " : real-time priority refused (" + refusal + "), priority not raised (" + niceRefusal +
              "): the barrier samples may come late on a busy machine");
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
