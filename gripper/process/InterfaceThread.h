#pragma once

// The interface thread: answers each 4-byte state request on "MB_Grevon_Gripper_TaskRequest"
// with a 52-byte copy of GSM on "MB_Grevon_Gripper_TaskState". This is how the station
// reads the gripper's state.

#include "gripper/process/WorkerThread.h"
#include "gripper/records/HostMailboxes.h"

#include <cstdint>
#include <string>

namespace gripper {

class T_Thread_Grevon_Interface : public T_Thread_Worker {
public:
    static constexpr const char* ThreadName = "Thread_Grevon_Interface";

    // The creator calls Start() once construction has ended.
    T_Thread_Grevon_Interface(bool& ok, const std::string& name = ThreadName);
    ~T_Thread_Grevon_Interface() override;

    // Both mailboxes are open; each missing one is reported.
    bool AssignedObjects();

protected:
    void Execute() override;
    bool Open_Mailboxes() override;
    bool Close_Mailboxes() override;

    MailboxRef Cmd; // requests, content ignored
    MailboxRef Msg; // state copies
};

} // namespace gripper
