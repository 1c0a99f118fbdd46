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
// that move packs on fresh drives, and the reaches the station sends for them.
class PresetPackWorldOperationTest : public PackWorldOperationTest {
protected:
    // The station's chutes and shelf places are 200 deep; the fingers stand 25 from a place.
    static constexpr float ChuteDepth = 200;
    static constexpr float DistDoigtEtagere = 25;

    void SetUp() override
    {
        PackWorldOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        PresetDriveCommandAsAfterReference(*task);
    }

    // The station's reach for a GET of a box at posY in a place, and for a PUTE leaving it there.
    static float GetReach(float posY, float length) { return posY + length + DistDoigtEtagere - 15; }
    static float PutReach(float posY, float length) { return posY + length + DistDoigtEtagere - 5; }

    // The one reply an operation gives.
    static gripper::T_Gripper_Operation Only(const std::vector<gripper::T_Gripper_Operation>& replies)
    {
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? gripper::T_Gripper_Operation{} : replies[0];
    }
};
