// The storing operation: packs from the belt onto a shelf place.

#include "gripper/task/GripperTask.h"

namespace gripper {

bool T_Grevon_GripperTask::GG_TEST_PUTS()
{
    return GG_NOT_AVAILABLE();
}

} // namespace gripper
