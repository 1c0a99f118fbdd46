#include "gripper/process/TaskThread.h"

#include "gripper/base/Utilities.h"
#include "gripper/process/Application.h"

#include <utility>

namespace gripper {

namespace {

// What waited in a mailbox when this program first opened it. The application start opens
// the task's mailboxes before it creates this thread, and from then on the station may put
// its first request: only what was there before is an earlier run's.
const T_MB_Backlog& Leftovers(const MailboxRef& own, const MailboxRef& application)
{
    return (application ? application : own)->BacklogAtOpen();
}

} // namespace

T_Thread_Grevon_GripperTask::T_Thread_Grevon_GripperTask(bool& ok, const std::string& name)
    : T_Thread_Worker(ok, name)
{
    if (!ok)
        GlobalError("Report-Funktion : T_Thread_Grevon_GripperTask");
    SetName(ThreadName);
    bool taskOk = false;
    Grevon_GripperTask = std::make_unique<T_Grevon_GripperTask>(taskOk, Name);
    ok = ok && taskOk;
}

T_Thread_Grevon_GripperTask::~T_Thread_Grevon_GripperTask()
{
    // The task is freed only after the thread that runs it has ended.
    Terminate();
    WaitFor();
    Grevon_GripperTask.reset();
}

bool T_Thread_Grevon_GripperTask::AssignedObjects()
{
    const struct {
        bool assigned;
        const char* name;
    } objects[] = {{Grevon_GripperTask != nullptr, "Grevon_GripperTask"},
                   {TaskCmd != nullptr, "TaskCmd"},
                   {TaskMsg != nullptr, "TaskMsg"},
                   {CommCmd != nullptr, "CommCmd"},
                   {CommMsg != nullptr, "CommMsg"}};
    bool all = true;
    for (const auto& object : objects) {
        if (!object.assigned) {
            Error(std::string("T_Thread_Grevon_GripperTask.AssignedObjects : ") + object.name);
            all = false;
        }
    }
    return all;
}

bool T_Thread_Grevon_GripperTask::Open_Mailboxes()
{
    const auto opSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
    const bool taskCmd = TryOpen_ProcessMB(TaskCmd, TaskCmdMBName, TaskMBSlots, opSize, Name);
    const bool taskMsg = TryOpen_ProcessMB(TaskMsg, TaskMsgMBName, TaskMBSlots, opSize, Name);
    const bool commCmd = TryOpen_ProcessMB(CommCmd, CommCmdMBName, CommMBSlots, CommMBSlotSize, Name);
    const bool commMsg = TryOpen_ProcessMB(CommMsg, CommMsgMBName, CommMBSlots, CommMBSlotSize, Name);
    return taskCmd && taskMsg && commCmd && commMsg;
}

bool T_Thread_Grevon_GripperTask::Close_Mailboxes()
{
    const char* owner = "Thread_Grevon_GripperTask";
    Free_ProcessMB(CommCmd, owner);
    Free_ProcessMB(CommMsg, owner);
    Free_ProcessMB(TaskCmd, owner);
    return Free_ProcessMB(TaskMsg, owner);
}

void T_Thread_Grevon_GripperTask::Execute()
{
    Delay(0.005f);
    Init_Thread();
    Open_Mailboxes();
    if (Grevon_GripperTask)
        Grevon_GripperTask->Assign_Mailboxes(TaskCmd.get(), TaskMsg.get(), CommCmd.get(), CommMsg.get());
    Trace("Thread_Grevon_GripperTask started ...");
    // Requests, replies and drive messages of an earlier run are stale; a request put since
    // this run opened the mailboxes is answered.
    const std::pair<MailboxRef*, const MailboxRef*> mailboxes[] = {
        {&TaskCmd, &MB_TaskCmd}, {&TaskMsg, &MB_TaskMsg}, {&CommCmd, &MB_CommCmd}, {&CommMsg, &MB_CommMsg}};
    for (const auto& [own, application] : mailboxes)
        if (*own)
            (*own)->ClearBacklog(Leftovers(*own, *application));

    while (!Terminated()) {
        if (AssignedObjects() && Enabled) {
            // A pass that found nothing to do has already waited for a request.
            if (Grevon_GripperTask->Execute())
                Delay(0.001f);
        } else {
            Delay(IdleDelay);
        }
    }
}

} // namespace gripper
