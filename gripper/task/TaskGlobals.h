#pragma once

// Globals the gripper task shares with the process start and the main window: the motor
// current levels and the speed override of the running operation, the window's
// working mode and step controls, and the drive-reset request. One side writes each, the
// others read it; all are atomics, so no reader sees a torn value.

#include "gripper/base/ReportMailboxes.h"

#include <atomic>
#include <cstdint>

namespace gripper {

// Current level chosen at start ("-CURL", "-CURM", "-CURH").
namespace CurrentLevel {
inline constexpr std::int32_t LOW = 1;
inline constexpr std::int32_t MEDIUM = 2;
inline constexpr std::int32_t HIGH = 3;
} // namespace CurrentLevel

extern std::atomic<std::int32_t> G_Current_Level;
// The four current levels (A) the motion presets use; the task sets them per operation.
extern std::atomic<float> G_Current_L1;
extern std::atomic<float> G_Current_L2;
extern std::atomic<float> G_Current_L3;
extern std::atomic<float> G_Current_L4;
// Speed override of the running operation, 1.0 = nominal.
extern std::atomic<float> Global_Override;
// Force distances (mm) of GET and PUT and the front difference (mm) of PUT, set by the
// window's sliders and by each job of the permanent test (1.2, 2.5 and 1.0 at start). The
// move planning keeps its own formulas and does not read them.
extern std::atomic<float> Global_GET_ForceDist;
extern std::atomic<float> Global_PUT_ForceDist;
extern std::atomic<float> Global_PUT_FrontDiff;

// Working mode: 0 normal, 1 each step delayed by 0.5 s, 2 step by step (the window's STEP
// button sets Global_StepRequest).
extern std::atomic<std::int32_t> Global_WorkingMode;
extern std::atomic<bool> Global_StepRequest;
extern T_SharedText Global_StepText; // the step waiting in modes 1 and 2, shown by the window

// Raised when the task enters ERROR from any state but RESET; ERROR clears it when it hands
// over to RESET.
extern std::atomic<bool> Global_DoDriveReset;

// "-REF": INIT goes on to REF, not IDLE, once the drives are up.
extern std::atomic<bool> Global_RefAtStart;
// The window's "Task13 Monitor": every read of actual values writes the value table.
extern std::atomic<bool> Global_Task13_Monitor;

// Requests to the main window, which clears them: minimise while the host has acquired the
// gripper, restore when it releases it, close the program.
extern std::atomic<bool> Global_MinimizeRequest;
extern std::atomic<bool> Global_RestoreRequest;
extern std::atomic<bool> Global_CloseRequest;
// Set by a calibration that found usable home positions: the window saves the gripper
// parameters and clears it.
extern std::atomic<bool> Global_SaveParameterRequest;

// The clamp current (A) the reference's search found; 1.2 A before any search.
extern std::atomic<float> Global_ClampRefCurrent;
// The window's "LOG Limit Switches": the length estimate writes its sample log.
extern std::atomic<bool> Global_LogLimitSwitches;

// The window's permanent test: whether it runs, and the job it sends next (-1 before the
// first start).
extern std::atomic<bool> Global_PermanentTestRunning;
extern std::atomic<std::int32_t> Global_PermanentTestJobIndex;

} // namespace gripper
