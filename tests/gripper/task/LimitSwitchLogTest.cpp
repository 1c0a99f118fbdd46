#include "tests/gripper/task/TaskTestSupport.h"
