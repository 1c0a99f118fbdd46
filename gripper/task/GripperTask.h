#pragma once

// The gripper task: the object the task thread runs. Here its exchange with the host:
// a command record taken from TaskCmd, the reply put into TaskMsg.

#include "gripper/base/BasicClass.h"
#include "gripper/records/OperationRecords.h"

#include <cstdint>
#include <string>

namespace gripper {

// The task thread's mailboxes: the host's commands and the replies (2 slots of one
// operation record each), the drive commands and their results (3 slots of 140 bytes).
inline constexpr const char* TaskCmdMBName = "MB_Grevon_Gripper_TaskCmd";
inline constexpr const char* TaskMsgMBName = "MB_Grevon_Gripper_TaskMsg";
inline constexpr const char* CommCmdMBName = "MB_Grevon_Gripper_CommCmd";
inline constexpr const char* CommMsgMBName = "MB_Grevon_Gripper_CommMsg";
inline constexpr std::int32_t TaskMBSlots = 2;
inline constexpr std::int32_t CommMBSlots = 3;
inline constexpr std::int32_t CommMBSlotSize = 140;

class T_Grevon_GripperTask : public T_BasicThreadMB {
public:
    T_Grevon_GripperTask(bool& ok, const std::string& name);

    // Keeps the four mailboxes, which stay owned by the thread; true when all are given.
    bool Assign_Mailboxes(T_Mailbox* taskCmd, T_Mailbox* taskMsg, T_Mailbox* commCmd, T_Mailbox* commMsg);

    // Takes one command from TaskCmd (waiting at most 0.1 s) into rec and traces it. A
    // reply the host has not read yet is dropped first. False when none came, or when
    // tracing it failed (the command is then not executed).
    bool Recv_TaskCmd(T_Gripper_Operation& rec);
    // Drops the commands the host sent while the operation ran, then puts the reply into
    // TaskMsg (waiting at most 0.1 s for a slot). True when the reply was put.
    bool Send_TaskMsg(const T_Gripper_Operation& rec);

    // Traces the count and all five slots of a pack list; false when that failed.
    bool Report_PackList(const T_PackList& list, const std::string& name);

    T_Gripper_Operation TaskCmdRec; // the command being carried out, answered from
    std::int32_t iOperation = 0;    // number of the running operation

protected:
    // Clears what waits in a mailbox the other side should have emptied, with the
    // overlap lines.
    void DropOverlap(T_Mailbox* mailbox, const std::string& direction, const std::string& mailboxName);

    T_Mailbox* TaskCmd = nullptr;
    T_Mailbox* TaskMsg = nullptr;
    T_Mailbox* CommCmd = nullptr;
    T_Mailbox* CommMsg = nullptr;
};

} // namespace gripper
