// What nearly every test program includes, compiled once for all of them.
#include "Qt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The gripper program's plain C++ (and its tests) names things "slots"; test sources declare no
// Qt slots, so Qt's keyword is not needed here and would only break those names.
#undef slots
