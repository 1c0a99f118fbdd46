#pragma once

// The requests of the gripper benchmarks that load a box from in front of the belt
// (TEST_GET) and store it again (TEST_PUTS): a box of 50 x 30 x 100 mm, the simulated
// gripper's reaches and opening for it.

#include "gripper/records/OperationRecords.h"

#include <cstdint>

namespace gripper_bench {

inline constexpr float kLoadReach = 300.0f; // mm: the fingers reach beyond the box in front
inline constexpr float kPutReach = 250.0f;  // mm: the fingers push the box off the belt
inline constexpr float kOpening = 54.0f;    // mm: the clamps open 4 mm wider than the box

inline gripper::T_Gripper_Operation Request(std::int32_t code, float reach, std::int32_t onBelt)
{
    gripper::T_Gripper_Operation op;
    op.OpCode = code;
    op.FingerPos = reach;
    op.FingerWidth = kOpening;
    op.Pack_List.Nactive = 1;
    op.Pack_List.Packs[0] = {"", 50, 30, 100, 80};
    op.Packs_OnGripper.Nactive = onBelt;
    return op;
}

} // namespace gripper_bench
