// The loading operation: packs from a shelf place or chute onto the belt.

#include "gripper/task/GripperTask.h"

namespace gripper {

bool T_Grevon_GripperTask::GG_TEST_GET()
{
    return GG_NOT_AVAILABLE();
}

} // namespace gripper
