#pragma once

// The gripper program's mailboxes that a host uses: its operation requests and their
// replies (2 slots of one operation record each), and the state requests (2 slots of
// 4 bytes, content ignored) with their answers (2 slots of one state record each). The
// gripper program and the station's gripper library open them by these names and sizes.

#include "gripper/records/OperationRecords.h"

#include <cstdint>

namespace gripper {

inline constexpr const char* TaskCmdMBName = "MB_Grevon_Gripper_TaskCmd";
inline constexpr const char* TaskMsgMBName = "MB_Grevon_Gripper_TaskMsg";
inline constexpr std::int32_t TaskMBSlots = 2;

inline constexpr const char* TaskRequestMBName = "MB_Grevon_Gripper_TaskRequest";
inline constexpr const char* TaskStateMBName = "MB_Grevon_Gripper_TaskState";
inline constexpr std::int32_t TaskRequestSlots = 2;
inline constexpr std::int32_t TaskRequestSize = 4;
inline constexpr std::int32_t TaskStateSlots = 2;

} // namespace gripper
