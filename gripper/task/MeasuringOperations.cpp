// Measuring with the belt and its barriers: identify the one pack on it, move until a barrier.

#include "gripper/task/GripperTask.h"

namespace gripper {

bool T_Grevon_GripperTask::GG_IDENTIFY_PACK()
{
    return GG_NOT_AVAILABLE();
}

bool T_Grevon_GripperTask::GG_MOVE_UNTIL()
{
    return GG_NOT_AVAILABLE();
}

} // namespace gripper
