#pragma once

// The gripper program set up for the simulated gripper and its pack world: parameters that
// match the simulated geometry, the clamps' position frame as the drive communication's
// first reset leaves it, the motion presets a reference leaves in the drive command, and
// packs put in front of the belt or onto it. No test framework here: a benchmark runs the
// same world.

#include "gripper/drives/DriveGlobals.h"
#include "gripper/files/GripperParameter.h"
#include "peers/store/ParametresGripperSimule.h"
#include "gripper/task/GripperTask.h"
#include "platform/tml/SimulatedDrives.h"

#include <cstdint>

// Width, height, length (mm) and weight (g) of one pack.
struct PackSize {
    float width = 0;
    float height = 0;
    float length = 0;
    float weight = 0;
};

// Those parameters in use, for a task that runs without a reference before it: the clamps'
// position frame as the drive communication's first reset leaves it.
inline void UseSimulatedGripperGeometry(const platform::tml::WorldGeometry& g = {})
{
    using namespace gripper;
    Global_GripperPar_Values.Set(SimulatedGripperParameters(g, Global_GripperPar_Values.Get()));
    // A drive counts from 0 where it stood at its last reset: the clamps at their start
    // opening. A later reset moves that frame, so this holds until the drives are reset.
    Global_AxisOffset[3] = static_cast<float>(g.clampStart);
    Global_AxisOffset[4] = static_cast<float>(g.clampStart);
}

// What a reference leaves in the task's drive command, the belt's current limit among it:
// an operation run on fresh drives without a reference before it needs them.
inline void PresetDriveCommandAsAfterReference(gripper::T_Grevon_GripperTask& task)
{
    for (std::uint8_t kind = 0; kind <= 2; ++kind)
        task.Set_Axis_Motion_Preset(task.CommCmdRec, kind);
}

// The box of a pack of this size, on the belt's centre line.
inline platform::tml::Box PackBox(const PackSize& size)
{
    platform::tml::Box box;
    box.width = size.width;
    box.height = size.height;
    box.length = size.length;
    return box;
}

// A pack in front of the belt end on `side` (+1 the LSP end, -1 the LSM end), `gap` mm away
// from it; its index in drives.boxes().
inline int AddPackInFront(platform::tml::SimulatedDrives& drives, const PackSize& size, int side, double gap)
{
    return drives.addBoxInFront(PackBox(size), side, gap);
}

// A pack on the belt with its middle at `centre` (mm along the belt); its index.
inline int AddPackOnBelt(platform::tml::SimulatedDrives& drives, const PackSize& size, double centre)
{
    return drives.addBoxOnBelt(PackBox(size), centre);
}
