// The reference of all axes and the calibration of the clamps' home positions.

#include "gripper/task/GripperTask.h"

namespace gripper {

bool T_Grevon_GripperTask::GG_REF()
{
    return GG_NOT_AVAILABLE();
}

bool T_Grevon_GripperTask::GG_CALIBRATE()
{
    return GG_NOT_AVAILABLE();
}

} // namespace gripper
