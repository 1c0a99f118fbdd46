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
    // a busy machine it keeps their pace only ahead of the other work. Raised where the system
    // permits, said once in the log where it does not; on a clock of virtual time (a test's)
    // its pace means nothing, and it is left as it is.
    void RaisePriority();

    std::int32_t tries_ = 0;
    bool enabled_ = true;
    float idleDelay_ = 0.01f; // s
};

} // namespace gripper
