#pragma once

#include "gripperlink/GripperLink.h"
#include "station/core/Station.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QString>

// A station on the real clock beside the real gripper program on its simulated drives: the
// program is started for each test and stopped after it, with the station's link closed.
class StationGripperReel : public ::testing::Test {
protected:
    StationGripperReel()
    {
        st().Traduction().InitMessages();
        EXPECT_TRUE(st().Params().LectureParametres().ok());
    }
    void SetUp() override { ASSERT_TRUE(programme.Start()); }
    void TearDown() override
    {
        gripperlink::Close_GripperLink();
        programme.Stop();
    }

    Station& st() { return *ts.station; }
    QString zone() const { return ts.op.zone; }

    GripperProgram programme;
    TestStation ts{1, TestStation::Temps::Reel};
};
