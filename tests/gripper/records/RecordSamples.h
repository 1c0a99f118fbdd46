#pragma once

#include "gripper/records/OperationRecords.h"

// A TEST_GET command for two packs, with one pack on the gripper: halves, a full-length
// code and a weight, so that encodings and traces show their rounding and limits.
inline gripper::T_Gripper_Operation TwoPackCommand()
{
    using namespace gripper;
    T_Gripper_Operation op;
    op.OpCode = GripperOp::TEST_GET;
    op.FingerPos = -12.5f;
    op.FingerWidth = 48.0f;
    op.Pack_List.Nactive = 2;
    op.Pack_List.Packs[0] = {"3400930000001", 30.5f, 20.0f, 100.25f, 0.0f};
    op.Pack_List.Packs[1] = {"ABC-23", 25.0f, 15.0f, 80.0f, 0.0f};
    op.Packs_OnGripper.Nactive = 1;
    op.Packs_OnGripper.Packs[0] = {"12345678901234567890123", 40.0f, 30.0f, 120.0f, 55.5f};
    return op;
}
