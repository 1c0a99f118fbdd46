#pragma once

// The gripper program's globals back at their start values, for anything that runs parts of
// the program (or the whole of it) inside a test process, one after the other.

#include "gripper/base/GlobalState.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/files/GripperParameter.h"
#include "gripper/task/TaskGlobals.h"

#include "gripper/base/Utilities.h"

#include <algorithm>
#include <cstdint>
#include <string>

// Every global of the drive communication back to its start value.
inline void ResetDriveGlobals()
{
    using namespace gripper;
    GSM.Zero();
    Global_Simulation = false;
    Global_ChannelType = 0;
    Global_ComPort = 1;
    Global_IP_Address.Set("");
    for (int axis = 1; axis <= DriveAxes; ++axis)
        Global_SetupFile[static_cast<std::size_t>(axis - 1)].Set("ZIP/Axis" + std::to_string(axis) + ".t.zip");
    Global_Closing = false;
    Global_FirstCycle = false;
    Global_Communication_Test = false;
    Global_WhileLoopUpdate = true;
    Global_HomingFingers = false;
    Global_LastOpActive = 0;
    Global_LastStatus = 0;
    Global_DriveStatus.Set({});
    Global_DriveStatusOK = false;
    Global_VersionOK = false;
    Global_ApplValues.Set({});
    Global_ActualValuesOK = false;
    Global_UpdateRequest = false;
    Global_UpdateFile.Set("");
    Global_UpdateRunning = false;
    Global_UpdateOK = false;
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        Global_AxisOffset[i] = 0;
        Global_NodeCommOK[i] = false;
        Global_ATIME[i] = 0;
        Global_CommTestInputs[i] = 0;
        Global_MotionVersion[i] = 0;
        Global_UpdateNodeOK[i] = false;
    }
    Global_SampleMode = 0;
    Global_LS_Samples.Clear();
    Global_LS_Count = 0;
    Global_LS_BeginMs = kNoTimeMs;
    Global_LS_EndMs = kNoTimeMs;
    Global_LSP_State = false;
    Global_LSM_State = false;
    Global_LSP_State_Count = 0;
    Global_LSM_State_Count = 0;
    Global_LSP_StopLimit = 0;
    Global_LSM_StopLimit = 0;
    Global_LSP_Stop = false;
    Global_LSM_Stop = false;
}

// Every global the task reads or writes back to its start value.
inline void ResetTaskGlobals()
{
    using namespace gripper;
    ResetDriveGlobals();
    G_Current_Level = CurrentLevel::LOW;
    G_Current_L1 = 1.0f;
    G_Current_L2 = 1.2f;
    G_Current_L3 = 1.5f;
    G_Current_L4 = 1.8f;
    Global_Override = 1.0f;
    Global_WorkingMode = 0;
    Global_StepRequest = false;
    Global_StepText.Set("");
    Global_DoDriveReset = false;
    Global_RefAtStart = false;
    Global_Task13_Monitor = false;
    Global_MinimizeRequest = false;
    Global_RestoreRequest = false;
    Global_CloseRequest = false;
    Global_SaveParameterRequest = false;
    Global_ClampRefCurrent = 1.2f;
    Global_LogLimitSwitches = false;
    GripperOp_Counter = {};
    Global_GripperPar_Values.Set({});
}

// What a scripted drive side does after filling the first `count` samples of the log for the
// command it answers, as the drive communication does: the samples' times moved to the
// program clock's now (kept apart as they were) and the sampled span around them, so that the
// task reads the log as this command's.
inline void StampSampleSpan(std::int32_t count)
{
    using namespace gripper;
    const std::int64_t now = GripperClock().nowMs();
    std::int64_t end = now;
    for (std::int32_t i = 0; i < count; ++i) {
        T_LS_Sample s = Global_LS_Samples.Get(i);
        s.Ms += now;
        s.PosMs += now;
        end = std::max(end, s.Ms);
        Global_LS_Samples.Set(i, s);
    }
    Global_LS_BeginMs = now;
    Global_LS_EndMs = end;
}
