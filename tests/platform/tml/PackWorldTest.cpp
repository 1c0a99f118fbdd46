// The pack world seen through the library: barriers that see boxes as the belt carries them,
// clamps that stop on a box with a rising current, fingers that pull a box in, and the ways a
// load or a store goes wrong on purpose. Everything runs in virtual time.

#include "platform/tml/SimulatedDrives.h"
#include "platform/tml/TML_lib.h"

#include "tests/platform/tml/DriveHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using platform::tml::Box;
using platform::tml::Call;
using tmltest::AxisMove;
using tmltest::ClampRow;
using tmltest::Command;
using tmltest::Gripper;
using tmltest::box;
using tmltest::pair;
using tmltest::single;

namespace {

constexpr std::uint16_t Lsp = 0x2000;
constexpr std::uint16_t Lsm = 0x4000;

// One sample of the belt's barriers with a position, as the drive layer logs them.
struct Sample {
    double position;
    bool lsp;
    bool lsm;
};

// Samples (position of sampledAxis, belt barriers) until the axes of doneMask are done.
std::vector<Sample> sampleWhileRunning(Gripper& g, int sampledAxis, std::uint16_t doneMask)
{
    std::vector<Sample> log;
    while ((g.host.mask() & doneMask) != 0 && g.clock.nowMs() - g.host.triggeredAt() < 20000) {
        const std::uint16_t in = g.host.inputs(1);
        log.push_back({g.host.position(sampledAxis), (in & Lsp) == 0, (in & Lsm) == 0});
    }
    return log;
}

// Positions of the first and last samples in which the barrier was active.
std::optional<std::pair<double, double>> activeSpan(const std::vector<Sample>& log, bool plus)
{
    std::optional<std::pair<double, double>> span;
    for (const Sample& s : log) {
        if (!(plus ? s.lsp : s.lsm))
            continue;
        if (!span)
            span = std::pair{s.position, s.position};
        span->second = s.position;
    }
    return span;
}

// A load the way the gripper program does it: fingers out behind the box, clamps closing on it
// (torque test), one clamp under torque, the clamp table, then loading mode while the belt's
// position and barriers are logged. Returns the length the LSP barrier saw.
double loadFromFront(Gripper& g, double width, double length)
{
    g.drives.addBoxInFront(box(width, length), +1, 10);
    EXPECT_TRUE(g.host.send(pair(6, 5, {300, 400, 2000, 1, 3, 0}, {-300, 400, 2000, 1, 3, 0})));
    EXPECT_GT(g.host.waitDone(3000), 0);

    const AxisMove close{width - 10, 80, 1000, 1.5, 1.6, 3};
    EXPECT_TRUE(g.host.send(pair(24, 6, close, close)));
    EXPECT_GT(g.host.waitDone(4000), 0);

    Command torque = pair(24, 10, {width + 10, 200, 2000, 1.0, 2.5, 0}, {width + 10, 200, 2000, 1.8, 2.5, 0}, 0.2);
    torque.controlMode = 256;
    EXPECT_TRUE(g.host.send(torque));
    EXPECT_GT(g.host.waitDone(1000), 0);

    const double sramp = 40; // 400 mm/s at 2000 mm/s^2
    const double ref = width + 10;
    EXPECT_TRUE(g.host.sendClampTable({{{300 - sramp, ref, 1.5, ref, 1.5, 0},
                                        {(sramp + length + 300 - sramp) / 2, ref, 1.5, ref, 1.5, 0},
                                        {sramp + length, ref, 1.2, ref, 1.2, 1},
                                        {sramp + 12, ref, 1.0, ref, 1.0, 2}}}));
    Command load = torque;
    load.mask = 31;
    load.code = 11;
    load.timeout = 5;
    const double b0 = g.host.position(1);
    load.axis(1) = {b0 - (length + 2 * sramp), 400, 2000, 1, 3, 100};
    load.axis(2) = {0, 400, 2000, 1, 3, 100};
    load.axis(3) = {0, 400, 2000, 1, 3, 100};
    EXPECT_TRUE(g.host.send(load));
    const auto log = sampleWhileRunning(g, 1, 7);
    EXPECT_TRUE(g.host.clearMask());
    const auto span = activeSpan(log, true);
    return span ? std::fabs(span->second - span->first) : 0.0;
}

} // namespace

TEST(TmlPackWorld, ABoxOnTheBeltCrossesTheBarriersWhereItsLengthAndTheBeltTravelSay)
{
    struct Case {
        const char* name;
        Box box;
        double centre;
        double travel;
        bool plus; // which barrier it crosses
        std::optional<double> on, off; // belt positions
    };
    Box slipping = box(40, 90);
    slipping.slip = 0.5;
    const Case cases[] = {
        // Barriers at +-170 mm.
        {"90 mm box forwards", box(40, 90), 0, 400, true, 125, 215},
        {"150 mm box backwards", box(40, 150), 50, -400, false, -145, -295},
        {"half-slipping box needs twice the travel", slipping, 0, 600, true, 250, 430},
        {"a box below the beam is not seen", box(40, 90, 1.5), 0, 400, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gripper g;
        g.drives.addBoxOnBelt(c.box, c.centre);
        ASSERT_TRUE(g.host.send(single(1, 7, {0, 200, 2000, 1, 3, c.travel})));
        const auto log = sampleWhileRunning(g, 1, 1);
        const auto span = activeSpan(log, c.plus);
        EXPECT_FALSE(activeSpan(log, !c.plus)) << "the other barrier never sees it";
        if (!c.on) {
            EXPECT_FALSE(span);
            continue;
        }
        ASSERT_TRUE(span);
        // Samples come about 0.6 mm apart at 200 mm/s.
        EXPECT_NEAR(span->first, *c.on, 1.0);
        EXPECT_NEAR(span->second, *c.off, 1.0);
        EXPECT_EQ(g.host.inputs(1), 0xFFFF) << "passed through";
    }
}

TEST(TmlPackWorld, ClampsClosingOnABoxStopAtItsWidth)
{
    struct Case {
        const char* name;
        std::function<void(platform::tml::SimulatedDrives&)> place;
        double target;
        double c1, c2;
        bool held; // current above the 1.0 A a pack test looks for
    };
    const Case cases[] = {
        {"50 mm box on the belt", [](auto& d) { d.addBoxOnBelt(box(50, 100), 0); }, 40, 50, 50, true},
        {"box 2.5 mm towards clamp 1",
         [](auto& d) {
             Box b = box(50, 100);
             b.offset = 2.5;
             d.addBoxOnBelt(b, 0);
         },
         40, 55, 45, true},
        {"box in front within the jaws' reach", [](auto& d) { d.addBoxInFront(box(50, 100), -1, 20); }, 40, 50, 50, true},
        {"box in front beyond their reach", [](auto& d) { d.addBoxInFront(box(50, 100), +1, 200); }, 40, 40, 40, false},
        {"nothing between the jaws", [](auto&) {}, 40, 40, 40, false},
        {"a box wider than the opening asked for", [](auto& d) { d.addBoxOnBelt(box(70, 100), 0); }, 54, 70, 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gripper g;
        c.place(g.drives);
        // Current-controlled: ends on the target or where the clamps meet something.
        const AxisMove close{c.target, 200, 2000, 1.5, 1.6, 3};
        ASSERT_TRUE(g.host.send(pair(24, 6, close, close)));
        EXPECT_GT(g.host.waitDone(2000), 0);
        EXPECT_NEAR(g.host.position(4), c.c1, 0.006);
        EXPECT_NEAR(g.host.position(5), c.c2, 0.006);
        for (int axis : {4, 5}) {
            const double amps = std::fabs(g.host.current(axis));
            if (c.held) {
                EXPECT_GE(amps, 1.5) << axis;
            } else {
                EXPECT_LT(amps, 1.0) << axis;
            }
        }
    }
}

TEST(TmlPackWorld, TheClampCurrentRisesOnContactUpToItsLimit)
{
    Gripper g;
    g.drives.addBoxOnBelt(box(50, 100), 0);
    ASSERT_TRUE(g.host.send(single(4, 5, {30, 200, 2000, 1.0, 2.0, 0}, 2)));
    std::vector<double> onTheBox;
    while (g.clock.nowMs() - g.host.triggeredAt() < 600) {
        if (std::fabs(g.host.position(4) - 50) < 0.006)
            onTheBox.push_back(std::fabs(g.host.current(4)));
    }
    ASSERT_GE(onTheBox.size(), 5u);
    EXPECT_LT(onTheBox.front(), 1.0);
    EXPECT_TRUE(std::is_sorted(onTheBox.begin(), onTheBox.end()));
    EXPECT_NEAR(onTheBox.back(), 2.0, 0.001) << "a position move presses at its current limit";
    EXPECT_EQ(g.host.mask(), 8) << "and never reaches its target";
}

TEST(TmlPackWorld, IdentifyingMeasuresTheLengthBetweenTheTwoBarrierStops)
{
    struct Case {
        std::optional<double> length;
        double centre;
    };
    const Case cases[] = {{60, 0}, {90, -40}, {200, 30}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length ? *c.length : 0);
        Gripper g;
        if (c.length)
            g.drives.addBoxOnBelt(box(45, *c.length), c.centre);
        ASSERT_TRUE(g.host.send(single(1, 9, {800, -200, 1200, 2.0, 2.2, 0}, 20)));
        ASSERT_GT(g.host.waitDone(20000), 0);
        const double atLsm = g.host.position(1);
        ASSERT_TRUE(g.host.send(single(1, 9, {800, 200, 1200, 2.0, 2.2, 0}, 20)));
        ASSERT_GT(g.host.waitDone(20000), 0);
        const double p = std::fabs(g.host.position(1) - atLsm);
        if (c.length) {
            EXPECT_NEAR(340 - p, *c.length, 0.01) << "barrier distance minus the stops' distance";
        } else {
            EXPECT_NEAR(p, 800, 0.01) << "an empty belt runs both whole travels";
        }
    }
}

TEST(TmlPackWorld, FingersPullABoxInFrontOntoTheBeltWhileTheBarrierMeasuresIt)
{
    Gripper g;
    const double seen = loadFromFront(g, 50, 100);
    EXPECT_NEAR(seen, 100, 2.5) << "samples come 3 ms (1.2 mm) apart";
    const Box loaded = g.drives.boxes().at(0);
    EXPECT_GE(loaded.start, -200);
    EXPECT_LE(loaded.start + loaded.length, 200) << "wholly on the belt";
    EXPECT_EQ(g.host.inputs(1), 0xFFFF) << "and past the barrier";
    EXPECT_NEAR(g.host.position(1), -180, 0.003);
}

TEST(TmlPackWorld, LoadsAndStoresGoWrongOnPurpose)
{
    struct Case {
        const char* name;
        std::function<void(Gripper&)> setUp;
        Command command;
        int axis;
        double expected; // where the axis ends, count frame mm
        bool done;       // the command ends by itself
    };
    const Command fingerOut = pair(6, 6, {300, 400, 2000, 1.8, 2.0, 10}, {-300, 400, 2000, 1.8, 2.0, 10});
    Command toTheFinger = single(1, 9, {1000, 300, 1500, 2.0, 2.2, 30}, 10);
    const Case cases[] = {
        {"blocked finger stops short", [](Gripper& g) { g.drives.blockFinger(2, 120); }, fingerOut, 2, 120, true},
        {"slipping box never reaches the barrier",
         [](Gripper& g) {
             Box b = box(50, 100);
             b.slip = 1;
             g.drives.addBoxOnBelt(b, 0);
         },
         toTheFinger, 1, 1000, true},
        {"a box that follows the belt is brought to the finger",
         [](Gripper& g) { g.drives.addBoxOnBelt(box(50, 100), 0); }, toTheFinger, 1, 150, true},
        {"a clamp that cannot overcome its friction",
         [](Gripper& g) { g.drives.setFriction(5, 1.7); }, single(5, 8, {0, 30, 400, 1.2, 1.8, 2}), 5, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gripper g;
        c.setUp(g);
        ASSERT_TRUE(g.host.send(c.command));
        const std::int64_t took = g.host.waitDone(12000);
        EXPECT_EQ(took >= 0, c.done);
        EXPECT_NEAR(g.host.position(c.axis), c.expected, 0.006);
    }
}

TEST(TmlPackWorld, TheSameScriptGivesTheSameTraceTwice)
{
    auto run = [] {
        Gripper g;
        g.drives.addBoxOnBelt(box(40, 80), -60);
        g.drives.setErrorRegister(3, 0x0040);
        g.drives.failNext(Call::GetBuffer, 1);
        std::uint16_t w = 0;
        EXPECT_FALSE(TS_GetBuffer(944, &w, 1));
        loadFromFront(g, 50, 100);
        EXPECT_TRUE(g.host.send(single(1, 9, {800, 200, 1200, 2.0, 2.2, -4}, 20)));
        EXPECT_GT(g.host.waitDone(20000), 0);
        EXPECT_TRUE(TS_SetupBroadcast(0) && TS_SelectBroadcast() && TS_Reset());
        g.clock.advance(1500);
        auto trace = g.drives.trace();
        for (const Box& b : g.drives.boxes())
            trace.push_back(std::to_string(b.start));
        return trace;
    };
    const auto first = run();
    const auto second = run();
    EXPECT_GT(first.size(), 30u);
    EXPECT_EQ(first, second);
}
