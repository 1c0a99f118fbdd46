// Work on a shelf slot in front of the gripper: check that it is free, push packs into it.

#include "gripper/task/GripperTask.h"

namespace gripper {

bool T_Grevon_GripperTask::GG_SLOT_CHECK()
{
    return GG_NOT_AVAILABLE();
}

bool T_Grevon_GripperTask::GG_SLOT_PUSH()
{
    return GG_NOT_AVAILABLE();
}

} // namespace gripper
