#pragma once

// The gripper program's parameters for the simulated gripper of platform/tml: what its
// Parameter/GripperParameter.XML holds in the demo installation and in the tests that run the
// program over the simulated drives.

#include "gripper/files/GripperParameter.h"
#include "platform/tml/SimulatedDrives.h"

// The parameters the operations plan with, as the simulated gripper is built: fingers as
// long as the belt (hook to hook), the belt barriers' distance, clamps that open up to their
// stop, and a clamp opening that reads the pack width as it is (the identification then reads
// the world's box sizes). The other fields come from `par`.
inline gripper::T_Gripper_Parameter SimulatedGripperParameters(const platform::tml::WorldGeometry& g,
                                                               gripper::T_Gripper_Parameter par = {})
{
    par.Finger_Length = 2 * g.beltHalfLength;
    par.CB_LightBarrier_Dist = g.barrierDistance;
    par.Half_Finger_LB_Dist = (par.Finger_Length - par.CB_LightBarrier_Dist) * 0.5;
    par.C1_HomePos = g.clampOpenStop;
    par.C2_HomePos = g.clampOpenStop;
    par.IDENTIFY_Offset_Width = 0;
    return par;
}
