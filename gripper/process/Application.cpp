/*
 * Brings the program's global objects, mailboxes and threads up in stages and takes them down
 * again. Init_Application runs a table of stages and stops at the first that fails;
 * Exit_Application runs all of its stages whatever they return. The mailboxes are opened and freed
 * from one table, and the threads go through shared templates that report errors and tell the
 * observer. Threads are started after the mailboxes are open and have ended before these are
 * freed.
 */
#include "gripper/process/Application.h"

#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/process/WorkerThread.h"
#include "gripper/process/ProcessStart.h"

#include <QString>

#include <mutex>
#include <utility>

namespace gripper {

std::unique_ptr<TXMLDatabase> Global_XMLDatabase;
std::unique_ptr<T_Grevon_JobList> Global_JobList;
std::unique_ptr<T_Grevon_Counter> Global_Counter;
std::unique_ptr<T_Grevon_GripperPar> Global_GripperPar;
std::unique_ptr<T_MoveSection> Global_MoveSection;

MailboxRef MB_CommCmd;
MailboxRef MB_CommMsg;
MailboxRef MB_TaskCmd;
MailboxRef MB_TaskMsg;
MailboxRef MB_MeasData;
MailboxRef MB_Sim;

std::unique_ptr<T_Thread_Grevon_GripperTask> Thread_Grevon_GripperTask;
std::unique_ptr<T_Thread_Grevon_GripperComm> Thread_Grevon_GripperComm;
std::unique_ptr<T_Thread_Grevon_Interface> Thread_Grevon_Interface;

namespace {

// Guards g_observer alone; the call to the observer is made outside it.
std::mutex g_observerMutex;
T_ThreadEventObserver g_observer;

// Calls a copy after releasing the lock, so an observer may itself call SetThreadEventObserver
// without deadlock. An observer replaced at that very moment can therefore still receive one last
// event.
void NotifyThreadEvent(const std::string& name, bool started)
{
    T_ThreadEventObserver observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        observer(name, started);
}

// Holds a reference to the global MailboxRef, so opening or freeing through the table changes the
// global itself. A mailbox added to the table is covered by both start and stop.
struct T_AppMailbox {
    MailboxRef& ref;
    const char* name;
    std::int32_t slotCount;
    std::int32_t slotSize;
};

// In the order they are opened and freed.
const T_AppMailbox kAppMailboxes[] = {
    {MB_CommCmd, CommCmdMBName, CommMBSlots, CommMBSlotSize},
    {MB_CommMsg, CommMsgMBName, CommMBSlots, CommMBSlotSize},
    {MB_TaskCmd, TaskCmdMBName, TaskMBSlots, static_cast<std::int32_t>(T_Gripper_Operation::Size)},
    {MB_TaskMsg, TaskMsgMBName, TaskMBSlots, static_cast<std::int32_t>(T_Gripper_Operation::Size)},
    {MB_MeasData, MeasDataMBName, 200, static_cast<std::int32_t>(T_MeasData::Size)},
    {MB_Sim, SimMBName, 200, 40},
};

// Creates and starts the thread. ok false or no object: the error line, and false.
template <class T>
bool CreateThread(std::unique_ptr<T>& thread, const std::string& notAssignedText)
{
    // Set by the thread's constructor, and judged only after the thread has been started and
    // announced. On false the thread therefore runs and stays assigned, and still has to be freed.
    bool ok = false;
    try {
        thread = std::make_unique<T>(ok);
    } catch (const std::exception& e) {
        // A constructor that throws yields two error lines: this one with the cause, then the
        // caller's notAssignedText.
        GlobalError(std::string(T::ThreadName) + " : " + e.what());
        thread.reset();
    }
    if (thread) {
        thread->Start();
        NotifyThreadEvent(thread->Name, true);
    }
    if (!thread || !ok) {
        GlobalError(notAssignedText);
        return false;
    }
    return true;
}

// The same for a thread whose worker object must exist too.
template <class T, class Worker>
bool CreateThreadWithWorker(std::unique_ptr<T>& thread, std::unique_ptr<Worker> T::*worker, const std::string& caller,
                            const std::string& threadName, const std::string& workerName)
{
    // A thread already assigned counts as success and is not started a second time.
    if (thread)
        return true;
    if (!CreateThread(thread, caller + " : not assigned(" + threadName + ")"))
        return false;
    // The member pointer lets one template check the differently named worker of each thread
    // class. The thread is already running here, so a missing worker returns false but leaves it
    // assigned.
    if (!((*thread).*worker)) {
        GlobalError(caller + " : not assigned(" + threadName + "." + workerName + ")");
        return false;
    }
    return true;
}

// Asks the thread to end and blocks until it has, so the object is never destroyed under a running
// thread. A thread that does not return holds up the whole stop.
template <class T>
bool FreeThread(std::unique_ptr<T>& thread)
{
    if (!thread)
        return true;
    thread->Terminate();
    const int result = thread->WaitFor();
    // Copied because the name goes with the object, while the observer is told only after the
    // object is gone.
    const std::string name = thread->Name;
    thread.reset();
    NotifyThreadEvent(name, false);
    return result == 1;
}

void ReportFileError(const char* object, const QString& error)
{
    if (!error.isEmpty())
        GlobalError(std::string(object) + " : " + error.toStdString());
}

} // namespace

// An empty function switches the notification off.
void SetThreadEventObserver(T_ThreadEventObserver observer)
{
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

// ---------------------------------------------------------------- start

bool Init_Application()
{
    // Comes before the stages because the globals stage hands data directories to the counter and
    // parameter objects.
    ForceDataFolders(Global_BaseDir.Get());
    const struct {
        const char* name;
        bool (*run)();
    } stages[] = {{"Init_Application_Globals", Init_Application_Globals},
                  {"Init_Application_MailBoxes", Init_Application_MailBoxes},
                  {"Init_Application_Threads", Init_Application_Threads},
                  {"Init_Application_Database", Init_Application_Database}};
    bool result = true;
    // A failing stage ends the loop without undoing the earlier ones. If the mailboxes fail, for
    // example, the globals stay created and no thread is started; releasing them is left to
    // Exit_Application.
    for (const auto& stage : stages) {
        result = stage.run();
        if (!result) {
            GlobalError(std::string("Init_Application : Error at ") + stage.name);
            break;
        }
        GlobalTrace(std::string("Init_Application : ") + stage.name);
    }
    return result;
}

// File errors of the counters and parameters are reported but do not fail the stage, so the start
// goes on.
bool Init_Application_Globals()
{
    Global_XMLDatabase = std::make_unique<TXMLDatabase>();
    Global_JobList = std::make_unique<T_Grevon_JobList>();
    Global_Counter = std::make_unique<T_Grevon_Counter>(QString::fromStdString(Global_StatisticsDir.Get()));
    ReportFileError("T_Grevon_Counter", Global_Counter->LastError());
    Global_GripperPar = std::make_unique<T_Grevon_GripperPar>(QString::fromStdString(Global_ParameterDir.Get()));
    ReportFileError("T_Grevon_GripperPar", Global_GripperPar->LastError());
    bool ok = false;
    Global_MoveSection = std::make_unique<T_MoveSection>(ok, "INIT");
    return true;
}

bool Init_Application_MailBoxes()
{
    bool all = true;
    // The call stands left of && so that it runs even after an earlier failure: each mailbox is
    // tried, and one failure makes the result false.
    for (const T_AppMailbox& mb : kAppMailboxes)
        all = TryOpen_ProcessMB(mb.ref, mb.name, mb.slotCount, mb.slotSize, "Init_Application_MailBoxes") && all;
    return all;
}

bool Init_Application_Threads()
{
    // Separate variables, so a failing thread does not keep the next from being created; a single
    // && chain would stop at the first false.
    const bool task = Create_Thread_Grevon_GripperTask();
    // In simulation the communication thread is not created and counts as success. Its pointer
    // stays empty, which FreeThread also takes as success.
    const bool comm = Global_Simulation || Create_Thread_Grevon_GripperComm();
    const bool status = Create_Thread_Grevon_Interface();
    return task && comm && status;
}

bool Init_Application_Database()
{
    return true;
}

bool Create_Thread_Grevon_GripperTask()
{
    return CreateThreadWithWorker(Thread_Grevon_GripperTask, &T_Thread_Grevon_GripperTask::Grevon_GripperTask,
                                  "Create_Thread_Grevon_GripperTask", "Thread_Grevon_GripperTask", "Grevon_GripperTask");
}

bool Create_Thread_Grevon_GripperComm()
{
    return CreateThreadWithWorker(Thread_Grevon_GripperComm, &T_Thread_Grevon_GripperComm::Grevon_GripperComm,
                                  "Create_Thread_Grevon_GripperComm", "Thread_Grevon_GripperComm", "Grevon_GripperComm");
}

// Uses CreateThread directly because this thread has no worker object to check, so the test for an
// assigned thread is repeated here.
bool Create_Thread_Grevon_Interface()
{
    if (Thread_Grevon_Interface)
        return true;
    return CreateThread(Thread_Grevon_Interface, "T_Thread_Grevon_Interface : not assigned(T_Thread_Grevon_Interface)");
}

// ---------------------------------------------------------------- stop

bool Exit_Application()
{
    const bool threads = Exit_Application_Threads();
    Exit_Application_Mailboxes();
    Exit_Application_Database();
    Exit_Application_Globals();
    return threads;
}

bool Exit_Application_Threads()
{
    // Each thread has ended before the next is asked to.
    const bool task = Free_Thread_Grevon_GripperTask();
    const bool comm = Free_Thread_Grevon_GripperComm();
    const bool status = Free_Thread_Grevon_Interface();
    return task && comm && status;
}

bool Exit_Application_Mailboxes()
{
    bool all = true;
    // As at the start, the call stands left of && so that one failure does not leave the remaining
    // mailboxes held.
    for (const T_AppMailbox& mb : kAppMailboxes)
        all = Free_ProcessMB(mb.ref, "Exit_Application_Mailboxes") && all;
    return all;
}

bool Exit_Application_Database()
{
    return true;
}

// Resetting an empty pointer does nothing, so this also suits a start that failed early and a
// repeated stop.
bool Exit_Application_Globals()
{
    Global_XMLDatabase.reset();
    Global_JobList.reset();
    Global_Counter.reset(); // saves the counters
    Global_GripperPar.reset();
    Global_MoveSection.reset();
    return true;
}

bool Free_Thread_Grevon_GripperTask()
{
    return FreeThread(Thread_Grevon_GripperTask);
}

bool Free_Thread_Grevon_GripperComm()
{
    return FreeThread(Thread_Grevon_GripperComm);
}

bool Free_Thread_Grevon_Interface()
{
    return FreeThread(Thread_Grevon_Interface);
}

} // namespace gripper
