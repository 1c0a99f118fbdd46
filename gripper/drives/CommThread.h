#pragma once

// The drive communication thread: connects to the drives and runs one communication cycle
// after another until it is terminated; at its end it resets all drives.

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/ThreadBasic.h"
#include "gripper/drives/GripperComm.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gripper {

// Lowers the calling thread's nice value by `steps` (not below the system's floor). False
// when the system refuses it, with the reason in `refusal`; the thread then runs as it was.
bool RaiseCallingThreadPriority(int steps, std::string& refusal);

// Puts the calling thread under SCHED_FIFO at `priority`, or at the lower one RLIMIT_RTPRIO
// allows a user without CAP_SYS_NICE; `granted` gives the one it runs at. False when the
// system refuses (the errno text in `refusal`); the thread then runs as it was.
bool RunCallingThreadRealTime(int priority, int& granted, std::string& refusal);

// Locks the process's memory, present and future (mlockall), where that cannot make its later
// allocations fail: with RLIMIT_MEMLOCK unbounded or CAP_IPC_LOCK held, and not in a sanitized
// build. False with the reason in `refusal` otherwise.
bool LockProgramMemory(std::string& refusal);

class T_Thread_Grevon_GripperComm : public T_Thread_Basic {
public:
    static constexpr const char* ThreadName = "Thread_Grevon_GripperComm";
    // The drive command and result mailboxes (3 slots of one T_CommCmd each) and the
    // measurement mailbox (200 slots of one measurement record), which it only opens.
    static constexpr const char* CmdMBName = "MB_Grevon_Gripper_CommCmd";
    static constexpr const char* MsgMBName = "MB_Grevon_Gripper_CommMsg";
    static constexpr const char* MeasDataMBName = "MB_Grevon_Gripper_MeasData";
    static constexpr std::int32_t CommSlots = 3;
    static constexpr std::int32_t MeasDataSlots = 200;
    static constexpr std::int32_t MeasDataSlotSize = 108;

    // The thread starts at Start(), after construction.
    T_Thread_Grevon_GripperComm(bool& ok, const std::string& name = ThreadName);
    ~T_Thread_Grevon_GripperComm() override;

    // The communication object and both command mailboxes exist; each missing one is
    // reported.
    bool AssignedObjects();

    std::unique_ptr<T_Grevon_GripperComm> Grevon_GripperComm;

protected:
    void Execute() override;
    virtual bool Open_Mailboxes();
    virtual bool Close_Mailboxes();
    virtual bool Init_Thread();
    virtual bool Exit_Thread();

    MailboxRef Cmd;
    MailboxRef Msg;
    MailboxRef MeasData;

private:
    void Loop();
    // The barrier samples are taken by this thread, between its exchanges with the drives: on
    // a busy machine it keeps their pace only ahead of the other work. A control program's
    // sampling thread: real-time priority with the memory locked where the system allows it
    // (its sampling loop then kept to a processor budget), otherwise ten nice steps up, one
    // error line saying which and why; on a clock of virtual time (a test's) its pace means
    // nothing, and it is left as it is.
    void RaisePriority();
    std::unique_ptr<T_CpuBudget> cpuBudget_;

    std::int32_t tries_ = 0;
    bool enabled_ = true;
    float idleDelay_ = 0.01f; // s
};

} // namespace gripper
