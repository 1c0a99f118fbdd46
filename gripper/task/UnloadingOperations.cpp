// Putting packs off the belt: emptying it, and putting all or the first packs into a chute.

#include "gripper/task/GripperTask.h"

namespace gripper {

bool T_Grevon_GripperTask::GG_EMPTY()
{
    return GG_NOT_AVAILABLE();
}

bool T_Grevon_GripperTask::GG_TEST_PUTA()
{
    return GG_NOT_AVAILABLE();
}

} // namespace gripper
