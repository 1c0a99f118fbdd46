// The drives' motion program as the drive layer drives it: a command table written at 944,
// the mask cleared axis by axis as parts end, registers and positions read back.

#include "platform/tml/SimulatedDrives.h"
#include "platform/tml/TML_lib.h"

#include "tests/platform/tml/DriveHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace motion_program_test {

using tmltest::AxisMove;
using tmltest::Command;
using tmltest::Gripper;
using tmltest::box;
using tmltest::single;

namespace {

// Time of a trapezoid (or triangle) profile over distance d.
double profileSeconds(double d, double v, double a)
{
    d = std::fabs(d);
    // v * v / a is the distance speeding up and braking take together: 80 mm at 400 mm/s and 2000
    // mm/s^2. So 100 mm takes 0.25 + 0.2 = 0.45 s, while 50 mm never reaches full speed and takes
    // 2 * sqrt(0.025) = 0.316 s. v and a must be positive.
    return d >= v * v / a ? d / v + v / a : 2 * std::sqrt(d / a);
}

} // namespace

TEST(TmlMotion, MovesReachTheirTargetInTheProfileTime)
{
    struct Case {
        const char* name;
        int axis;
        std::int16_t code;
        AxisMove move;
        double end;      // mm in the count frame
        double distance; // mm travelled
    };
    // Each case gets a new rig, so belt and fingers start from 0 and the clamps from an opening of
    // 100, which is why clamp 1 travels 40 mm to 60. Relative moves carry their distance, with its
    // sign, in the last field.
    const Case cases[] = {
        {"finger 1 absolute, trapezoid", 2, 5, {100, 400, 2000, 1, 3, 0}, 100, 100},
        {"belt relative, triangle", 1, 7, {0, 400, 2000, 1, 3, 50}, 50, 50},
        {"clamp 1 absolute, closing", 4, 5, {60, 200, 2000, 1, 2.5, 0}, 60, 40},
        {"finger 2 relative, current-controlled", 3, 8, {0, 500, 2000, 1, 3, -30}, -30, 30},
        {"belt absolute backwards, long", 1, 6, {-600, 600, 3000, 1, 3, 0}, -600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gripper rig;
        ASSERT_TRUE(rig.host.send(single(c.axis, c.code, c.move)));
        const double expectedMs = 1000 * profileSeconds(c.distance, c.move.vel, c.move.acc);
        rig.clock.advance(static_cast<std::int64_t>(expectedMs / 2));
        EXPECT_FALSE(rig.host.reg(c.axis, TML_REG_SRL) & 0x0400) << "moving: motion not completed";
        EXPECT_FALSE(rig.host.reg(c.axis, TML_REG_SRH) & 0x0200) << "target not reached yet";

        const std::int64_t took = rig.host.waitDone(5000);
        EXPECT_GE(static_cast<double>(took), expectedMs - 2);
        EXPECT_LE(static_cast<double>(took), expectedMs + 6);
        EXPECT_NEAR(rig.host.position(c.axis), c.end, 0.003);
        EXPECT_TRUE(rig.host.reg(c.axis, TML_REG_SRL) & 0x0400);
        EXPECT_TRUE(rig.host.reg(c.axis, TML_REG_SRH) & 0x0200);
        EXPECT_LT(std::fabs(rig.host.current(c.axis)), 0.1) << "holding on target";
    }
}

// The first field of the move is the longest way allowed and the sign of the velocity gives the
// direction; the last field is a further move once the barrier sees the box.
TEST(TmlMotion, MoveUntilStopsWhereTheBarrierInFrontSeesABoxThenGoesOn)
{
    struct Case {
        const char* name;
        bool withBox;
        double boxCentre;
        double vel; // sign = direction
        double maxTravel;
        double after; // MoveD
        double travel;
    };
    // A 90 mm box centred on the belt; barriers at +-250.
    const Case cases[] = {
        {"towards LSM, stops where the box meets it", true, 0, -200, 800, 0, -205},
        {"towards LSP, then 4 mm back", true, 0, 200, 800, -4, 201},
        {"towards LSP, then 30 mm on", true, 0, 200, 800, 30, 235},
        {"barrier covered already: stops at once", true, 250, 200, 800, 0, 0},
        {"no box: the whole travel", false, 0, 200, 300, -4, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gripper rig;
        if (c.withBox)
            rig.drives.addBoxOnBelt(box(50, 90), c.boxCentre);
        ASSERT_TRUE(rig.host.send(single(1, 9, {c.maxTravel, c.vel, 1200, 2.0, 2.2, c.after}, 20)));
        EXPECT_GT(rig.host.waitDone(20000), 0);
        // The box reaches from -45 to 45, so its front meets the barrier after 250 - 45 = 205 mm;
        // -4 then gives 201 and 30 gives 235. With no box the further move is left out and the
        // travel stays 300.
        EXPECT_NEAR(rig.host.position(1), c.travel, 0.01);
    }
}

TEST(TmlMotion, AMoveThatCannotFinishKeepsItsBitUntilTheHostEndsIt)
{
    Gripper rig;
    rig.drives.blockFinger(2, 50);
    ASSERT_TRUE(rig.host.send(single(2, 5, {100, 400, 2000, 1.0, 3.0, 0}, 2.0)));
    // The limit is 100 ms beyond the 2 s in the command, so a drive that gave up at its own
    // time-out would show.
    EXPECT_EQ(rig.host.waitDone(2100), -1) << "past the command's time-out the drive still works on it";
    EXPECT_EQ(rig.host.mask(), 2);
    EXPECT_NEAR(rig.host.position(2), 50, 0.004);
    EXPECT_NEAR(rig.host.current(2), 3.0, 0.01) << "pressing at its current limit";

    ASSERT_TRUE(rig.host.clearMask());
    rig.clock.advance(100);
    EXPECT_EQ(rig.host.mask(), 0);
    EXPECT_LT(std::fabs(rig.host.current(2)), 0.1) << "stopped where it stood";
    // Freeing the finger is what shows a target still standing at 100: it would pull the finger
    // away from 50.
    rig.drives.clearFingerBlocks();
    rig.clock.advance(500);
    EXPECT_NEAR(rig.host.position(2), 50, 0.004) << "no leftover target";
}

TEST(TmlMotion, TorqueModeEndsAtItsTimeOutWithTheTorqueClampStillPressing)
{
    Gripper rig;
    rig.drives.addBoxOnBelt(box(50, 100), 0);
    // Clamp 1 goes to 60, clear of the 50 mm box, while clamp 2 aims at 40 and meets it. Under
    // torque control it presses with its reference, 1.8 A, not its limit, 2.5 A.
    Command torque = tmltest::pair(24, 10, {60, 200, 2000, 1.0, 2.5, 0}, {40, 200, 2000, 1.8, 2.5, 0}, 0.2);
    torque.controlMode = 256; // clamp 2 under torque control
    ASSERT_TRUE(rig.host.send(torque));
    const std::int64_t took = rig.host.waitDone(1000);
    EXPECT_GE(took, 199);
    EXPECT_LE(took, 203);
    rig.clock.advance(500);
    EXPECT_NEAR(rig.host.position(4), 60, 0.005);
    EXPECT_LT(std::fabs(rig.host.current(4)), 0.1);
    EXPECT_NEAR(rig.host.position(5), 50, 0.005) << "on the box";
    EXPECT_NEAR(std::fabs(rig.host.current(5)), 1.8, 0.01) << "at its current reference";

    ASSERT_TRUE(rig.host.select(5));
    ASSERT_TRUE(TS_SetTargetPositionToActual());
    rig.clock.advance(50);
    EXPECT_LT(std::fabs(rig.host.current(5)), 0.1) << "target where it stands: no more pressing";
    EXPECT_NEAR(rig.host.position(5), 50, 0.005);
}

// Axes 3 and 5 are sent 0 but don't end there: finger 2 mirrors finger 1 with the 2 mm added, -100
// + 2 = -98, and clamp 2 takes clamp 1's 60 + 5 = 65.
TEST(TmlMotion, PositionDifferenceModeKeepsTheSecondAxisOnTheFirst)
{
    Gripper rig;
    Command diff;
    diff.mask = 2 | 4 | 8 | 16;
    diff.code = 4;
    diff.clampDiff = 5;
    diff.fingerDiff = 2;
    diff.axis(2) = {100, 400, 2000, 1.5, 3, 0};
    diff.axis(3) = {0, 400, 2000, 1.5, 3, 0};
    diff.axis(4) = {60, 200, 2000, 1.5, 2.5, 0};
    diff.axis(5) = {0, 200, 2000, 1.5, 2.5, 0};
    ASSERT_TRUE(rig.host.send(diff));
    EXPECT_GT(rig.host.waitDone(2000), 0);
    rig.clock.advance(300);
    EXPECT_NEAR(rig.host.position(2), 100, 0.004);
    EXPECT_NEAR(rig.host.position(3), -98, 0.004);
    EXPECT_NEAR(rig.host.position(4), 60, 0.006);
    EXPECT_NEAR(rig.host.position(5), 65, 0.006);
}

TEST(TmlMotion, FingerHomingLeavesTheSwitchFindsItsEdgeAndEndsOnZero)
{
    Gripper rig;
    // Finger 1 stands on its home switch with a count frame from elsewhere.
    ASSERT_TRUE(rig.host.send(single(2, 5, {-60, 400, 2000, 1, 3, 0})));
    ASSERT_GT(rig.host.waitDone(2000), 0);
    // With this false count a plain move to count 0 would end at -60 - 37 = -97 physically, so
    // checking count and true position together shows that the homing set the count anew.
    ASSERT_TRUE(rig.host.placeCounts(2, 37.0));
    // The switch inputs are active low: the bit reads 0 while the switch is met.
    ASSERT_EQ(rig.host.inputs(2) & 0x4000, 0) << "LSM active";

    const AxisMove search{0, 50, 1000, 1.0, 3.0, 450};
    ASSERT_TRUE(rig.host.send(tmltest::pair(6, 1, search, search, 20)));
    rig.clock.advance(50);
    EXPECT_TRUE(rig.host.reg(2, TML_REG_SRL) & 0x0100) << "homing active";
    EXPECT_GT(rig.host.waitDone(20000), 0);
    for (int axis : {2, 3}) {
        EXPECT_NEAR(rig.host.position(axis), 0, 0.004) << axis;
        EXPECT_NEAR(rig.drives.axis(axis).position, 0, 0.002) << "physically at rest, within a count";
        EXPECT_EQ(rig.host.inputs(axis), 0xFFFF) << "neither switch active";
        EXPECT_FALSE(rig.host.reg(axis, TML_REG_SRL) & 0x0100);
    }
}

TEST(TmlMotion, AHomingThatMeetsBothSwitchesNeverEnds)
{
    Gripper rig;
    rig.drives.meetBothLimitSwitchesWhileHoming(2);
    ASSERT_TRUE(rig.host.send(single(2, 1, {0, 50, 1000, 1.0, 3.0, 450}, 20)));
    rig.clock.advance(100);
    EXPECT_EQ(rig.host.inputs(2), 0xFFFF & ~0x6000) << "LSP and LSM both active";
    EXPECT_EQ(rig.host.inputs(3), 0xFFFF);
    EXPECT_EQ(rig.host.waitDone(3000), -1);

    // The reset goes to the broadcast group, not to one axis; the reads after it select a single
    // axis again.
    ASSERT_TRUE(TS_SetupBroadcast(0) && TS_SelectBroadcast() && TS_Reset());
    rig.clock.advance(1000);
    EXPECT_EQ(rig.host.inputs(2), 0xFFFF) << "the reset ended the homing";
    EXPECT_EQ(rig.host.mask(), 0);
}

// The clamps run to the open stop and call that place 150, whatever the physical opening there is,
// so count and true position are checked apart.
TEST(TmlMotion, ClampAndConveyorHomingSetTheirCounts)
{
    Gripper rig;
    const AxisMove open{150, 20, 500, 1.5, 1.6, 250};
    ASSERT_TRUE(rig.host.send(tmltest::pair(24, 2, open, open, 20)));
    EXPECT_GT(rig.host.waitDone(20000), 0);
    for (int axis : {4, 5}) {
        EXPECT_NEAR(rig.drives.axis(axis).position, rig.drives.geometry().clampOpenStop, 1e-9) << "at the open stop";
        EXPECT_NEAR(rig.host.position(axis), 150, 0.003) << "reads the homing position there";
    }

    // Moves the belt off zero first; its homing then makes the count 0 while the belt itself stays
    // at 80.
    ASSERT_TRUE(rig.host.send(single(1, 7, {0, 400, 2000, 1, 3, 80})));
    ASSERT_GT(rig.host.waitDone(2000), 0);
    ASSERT_TRUE(rig.host.send(single(1, 3, {0, 200, 1000, 3.0, 3.0, 800}, 20)));
    const std::int64_t took = rig.host.waitDone(100);
    EXPECT_GE(took, 0);
    EXPECT_LE(took, 3) << "the belt's homing only sets its count";
    EXPECT_NEAR(rig.host.position(1), 0, 0.002);
    EXPECT_NEAR(rig.drives.axis(1).position, 80, 0.002);
}

TEST(TmlMotion, LoadingModeWorksThroughTheClampTableAndEndsWithConveyorAndFingers)
{
    Gripper rig;
    ASSERT_TRUE(rig.host.send(tmltest::pair(6, 5, {300, 400, 2000, 1, 3, 0}, {-300, 400, 2000, 1, 3, 0})));
    ASSERT_GT(rig.host.waitDone(2000), 0);

    // A row takes over when finger 1, coming in from 300, gets down to the row's first value;
    // action 1 in the third row starts the belt at 140.
    ASSERT_TRUE(rig.host.sendClampTable({{{260, 60, 1.5, 60, 1.5, 0},
                                          {200, 60, 1.5, 60, 1.5, 0},
                                          {140, 55, 1.2, 55, 1.2, 1},
                                          {52, 58, 1.0, 58, 1.0, 2}}}));
    Command load;
    load.mask = 31;
    load.code = 11;
    load.controlMode = 256;
    load.axis(1) = {-180, 400, 2000, 1, 3, 100};
    load.axis(2) = {0, 400, 2000, 1, 3, 100};
    load.axis(3) = {0, 400, 2000, 1, 3, 100};
    load.axis(4) = load.axis(5) = {60, 200, 2000, 1.8, 2.5, 250};
    ASSERT_TRUE(rig.host.send(load));

    // Sample finger 1 and the belt until conveyor and fingers are done.
    double fingerWhenBeltStarts = 1e9;
    std::uint16_t mask = 31;
    // 7 is the belt and both fingers; the clamps' bits would not clear by themselves. No sleep is
    // needed because the reads themselves take virtual time, and the 5 s bound ends the loop if a
    // bit stays.
    while ((mask & 7) != 0 && rig.clock.nowMs() - rig.host.triggeredAt() < 5000) {
        if (fingerWhenBeltStarts > 1e8 && rig.host.position(1) != 0)
            fingerWhenBeltStarts = rig.host.position(2);
        mask = rig.host.mask();
    }
    EXPECT_EQ(mask, 24) << "the clamps go on until the host ends the command";
    EXPECT_LE(fingerWhenBeltStarts, 140);
    // The finger moves 0.4 mm a ms, so 10 mm allows 25 ms between the row taking over and the
    // sample that sees the belt move.
    EXPECT_GT(fingerWhenBeltStarts, 130);
    EXPECT_NEAR(rig.host.position(1), -180, 0.003);
    EXPECT_NEAR(rig.host.position(2), 0, 0.003);
    rig.clock.advance(300);
    EXPECT_NEAR(rig.host.position(4), 58, 0.006) << "last row's reference";
    EXPECT_NEAR(rig.host.position(5), 58, 0.006);
    const auto trace = rig.drives.trace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.find("clamp table row 3 action 1") != std::string::npos; }));

    ASSERT_TRUE(rig.host.clearMask());
    rig.clock.advance(10);
    EXPECT_EQ(rig.host.mask(), 0);
}

TEST(TmlMotion, StopWrittenOverARunningMoveBrakesTheAxis)
{
    Gripper rig;
    ASSERT_TRUE(rig.host.send(single(1, 7, {0, 400, 2000, 1, 3, 2000})));
    rig.clock.advance(500); // at full speed by now
    const double at = rig.drives.axis(1).position;
    ASSERT_TRUE(rig.host.send(single(1, 0, {0, 400, 2000, 1, 3, 0})));
    // The second trigger restarts the time, so took holds the braking alone: 400 / 2000 = 0.2 s.
    const std::int64_t took = rig.host.waitDone(1000);
    EXPECT_NEAR(static_cast<double>(took), 200, 5) << "400 mm/s at 2000 mm/s^2";
    // 40 mm is 400^2 / (2 * 2000). The belt still runs 0.4 mm a ms between reading its place and
    // the stop, which the 1 mm allows for.
    EXPECT_NEAR(rig.drives.axis(1).position, at + 40, 1.0) << "braking distance v^2/2a";
}

TEST(TmlMotion, AnUnknownCodeIsACommandError)
{
    Gripper rig;
    ASSERT_TRUE(rig.host.send(single(1, 12, {0, 400, 2000, 1, 3, 100})));
    // A refused command clears its bit too, so a finished wait does not prove that a move ran; the
    // error register and the position tell.
    const std::int64_t took = rig.host.waitDone(100);
    EXPECT_GE(took, 0);
    EXPECT_LE(took, 3) << "refused at once";
    EXPECT_EQ(rig.host.reg(1, TML_REG_MER), 0x4000);
    EXPECT_TRUE(rig.host.reg(1, TML_REG_SRH) & 0x8000);
    EXPECT_EQ(rig.drives.axis(1).position, 0);
}

TEST(TmlMotion, NoCommandRunsOnceTheProgramHasEnded)
{
    Gripper rig;
    ASSERT_TRUE(rig.host.select(1));
    // Goes to axis 1, selected just before, and ends the motion program there. Words written at
    // 944 still arrive, so send succeeds, but nothing acts on them and the bit stays.
    ASSERT_TRUE(TS_Execute("END;"));
    ASSERT_TRUE(rig.host.send(single(1, 7, {0, 400, 2000, 1, 3, 100})));
    EXPECT_EQ(rig.host.waitDone(1000), -1);
    EXPECT_EQ(rig.drives.axis(1).position, 0);
}

} // namespace motion_program_test
