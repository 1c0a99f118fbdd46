#pragma once

// The application start and stop of the gripper program, run by the main window (headless:
// by main) on the main thread: data folders, the global objects, the application's
// mailboxes, the three threads; and back in the reverse stages.

#include "gripper/base/ReportMailboxes.h"
#include "gripper/drives/CommThread.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/files/JobList.h"
#include "gripper/files/XMLDatabase.h"
#include "gripper/process/InterfaceThread.h"
#include "gripper/process/TaskThread.h"
#include "gripper/tools/MoveSection.h"

#include <functional>
#include <memory>
#include <string>

namespace gripper {

// Application objects, in creation order. Main thread only.
extern std::unique_ptr<TXMLDatabase> Global_XMLDatabase;
extern std::unique_ptr<T_Grevon_JobList> Global_JobList;
extern std::unique_ptr<T_Grevon_Counter> Global_Counter;
extern std::unique_ptr<T_Grevon_GripperPar> Global_GripperPar;
extern std::unique_ptr<T_MoveSection> Global_MoveSection;

// Application mailboxes, held from the start to the stop for the window. Main thread only.
inline constexpr const char* MeasDataMBName = "MB_Grevon_Gripper_MeasData";
inline constexpr const char* SimMBName = "MB_Grevon_Gripper_Sim";
extern MailboxRef MB_CommCmd;  // 3 x T_CommCmd::Size
extern MailboxRef MB_CommMsg;  // 3 x T_CommCmd::Size
extern MailboxRef MB_TaskCmd;  // 2 x 424
extern MailboxRef MB_TaskMsg;  // 2 x 424
extern MailboxRef MB_MeasData; // 200 x 108
extern MailboxRef MB_Sim;      // 200 x 40

// Application threads. Main thread only.
extern std::unique_ptr<T_Thread_Grevon_GripperTask> Thread_Grevon_GripperTask;
extern std::unique_ptr<T_Thread_Grevon_GripperComm> Thread_Grevon_GripperComm;
extern std::unique_ptr<T_Thread_Grevon_Interface> Thread_Grevon_Interface;

// The staged start: ForceDataFolders, then Globals, MailBoxes, Threads, Database, each
// only when every earlier one succeeded. The result of the last stage run.
bool Init_Application();
// The stop: threads, mailboxes, database, globals. The result of the thread stage.
bool Exit_Application();

bool Init_Application_Globals();
bool Init_Application_MailBoxes();
bool Init_Application_Threads();
bool Init_Application_Database();
bool Exit_Application_Threads();
bool Exit_Application_Mailboxes();
bool Exit_Application_Database();
bool Exit_Application_Globals();

bool Create_Thread_Grevon_GripperTask();
bool Create_Thread_Grevon_GripperComm();
bool Create_Thread_Grevon_Interface();
// True when no thread was assigned, or when it ended cleanly (return value 1).
bool Free_Thread_Grevon_GripperTask();
bool Free_Thread_Grevon_GripperComm();
bool Free_Thread_Grevon_Interface();

// Told of each thread started and each thread ended (its name, and whether it started),
// in the order they happen.
using T_ThreadEventObserver = std::function<void(const std::string& threadName, bool started)>;
void SetThreadEventObserver(T_ThreadEventObserver observer);

} // namespace gripper
