/*
 * Holds the start values of the settings and request flags that the program's parts share. Each
 * atomic is read and written whole on its own, but several together are not: a reader may see one
 * current level already changed and the next still old.
 */
#include "gripper/task/TaskGlobals.h"

namespace gripper {

std::atomic<std::int32_t> G_Current_Level{CurrentLevel::LOW};
std::atomic<float> G_Current_L1{1.0f};
std::atomic<float> G_Current_L2{1.2f};
// The storing operation reads this anew for each clamp torque command it adapts.
std::atomic<float> G_Current_L3{1.5f};
std::atomic<float> G_Current_L4{1.8f};
std::atomic<float> Global_Override{1.0f};
std::atomic<float> Global_GET_ForceDist{1.2f};
std::atomic<float> Global_PUT_ForceDist{2.5f};
std::atomic<float> Global_PUT_FrontDiff{1.0f};

std::atomic<std::int32_t> Global_WorkingMode{0};
std::atomic<bool> Global_StepRequest{false};
T_SharedText Global_StepText{""};

std::atomic<bool> Global_DoDriveReset{false};

std::atomic<bool> Global_RefAtStart{false};
std::atomic<bool> Global_Task13_Monitor{false};

std::atomic<bool> Global_MinimizeRequest{false};
std::atomic<bool> Global_RestoreRequest{false};
std::atomic<bool> Global_CloseRequest{false};
std::atomic<bool> Global_SaveParameterRequest{false};

std::atomic<float> Global_ClampRefCurrent{1.2f};
std::atomic<bool> Global_LogLimitSwitches{false};

std::atomic<bool> Global_PermanentTestRunning{false};
std::atomic<std::int32_t> Global_PermanentTestJobIndex{-1};

} // namespace gripper
