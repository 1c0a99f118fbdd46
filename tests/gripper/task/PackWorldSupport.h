#pragma once

// A gripper over the simulated drives that can really take and put packs: the task with the
// drive communication over a simulated gripper whose parameters, clamp frame and packs
// come from SimulatedGripperWorld.h.

#include "tests/gripper/task/TaskTestSupport.h"
#include "tests/support/SimulatedGripperWorld.h"

// The task with the drive communication over the simulated gripper, referenced and resting
// in IDLE.
class PackWorldOperationTest : public DriveThreadOperationTest {
protected:
    void SetUp() override
    {
        DriveThreadOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        UseSimulatedGripperGeometry(drives->geometry());
        Rest(gripper::GripperOp::IDLE);
    }
};

// The same with the motion presets a reference leaves in the drive command, for operations
// that move packs on fresh drives.
class PresetPackWorldOperationTest : public PackWorldOperationTest {
protected:
    void SetUp() override
    {
        PackWorldOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        PresetDriveCommandAsAfterReference(*task);
    }
};
