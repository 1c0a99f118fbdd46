#pragma once

// The task thread: owns the gripper task and runs one pass of its state machine after the
// other, between the task's four mailboxes.

#include "gripper/process/WorkerThread.h"
#include "gripper/task/GripperTask.h"

#include <memory>
#include <string>

namespace gripper {

class T_Thread_Grevon_GripperTask : public T_Thread_Worker {
public:
    static constexpr const char* ThreadName = "Thread_Grevon_GripperTask";

    // ok also tells whether the task object could open its reports. The creator calls
    // Start() once construction has ended.
    T_Thread_Grevon_GripperTask(bool& ok, const std::string& name = ThreadName);
    // Ends the thread, then frees the task.
    ~T_Thread_Grevon_GripperTask() override;

    // The task and the four mailboxes exist; each missing one is reported.
    bool AssignedObjects();

    std::unique_ptr<T_Grevon_GripperTask> Grevon_GripperTask;

protected:
    void Execute() override;
    bool Open_Mailboxes() override;
    bool Close_Mailboxes() override;

    MailboxRef TaskCmd;
    MailboxRef TaskMsg;
    MailboxRef CommCmd;
    MailboxRef CommMsg;
};

} // namespace gripper
