// The pack world seen through the library: barriers that see boxes as the belt carries them,
// clamps that stop on a box with a rising current, fingers that pull a box in, and the ways a
// load or a store goes wrong on purpose. Everything runs in virtual time.

#include "platform/tml/PackWorld.h"
#include "platform/tml/SimulatedDrives.h"
#include "platform/tml/TML_lib.h"

#include "tests/platform/tml/DriveHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pack_world_test {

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

// The pack world alone, stepped as the rig steps it: the belt in 1 mm steps, the jaws as the
// rig reports them (pressing only while the fingers stand still).
TEST(TmlPackWorld, JawsHoldWhatTheyPressAndBoxesStopAgainstBoxesInTheirWay)
{
    using platform::tml::PackWorld;
    using platform::tml::WorldGeometry;
    const WorldGeometry geometry; // belt ends at +-280, barriers at +-250
    const double e = geometry.beltHalfLength;
    auto at = [](double width, double length, double start, double slip = 0) {
        Box b = box(width, length);
        b.start = start;
        b.slip = slip;
        return b;
    };
    // Each clamp's opening, whether it presses by position, whether it is under torque.
    auto jaws = [](double c1, bool p1, double c2, bool p2, bool t1 = false, bool t2 = false) {
        PackWorld::Jaws j;
        j.at = {c1, c2};
        j.pressing = {p1, p2};
        j.torque = {t1, t2};
        return j;
    };
    const PackWorld::Jaws open = jaws(100, false, 100, false);
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        PackWorld::Jaws jaws;
        double travel; // belt, mm
        std::vector<double> starts; // where the boxes end
    };
    const Case cases[] = {
        {"a lone box rides the belt", {at(45, 95, -100)}, open, 100, {0}},
        {"a jaw pressing on the box holds it", {at(45, 95, -100)}, jaws(45, true, 55, false), 100, {-100}},
        {"clamp 2 pressing holds it too", {at(45, 95, -100)}, jaws(55, false, 45, true), -100, {-100}},
        {"a jaw on the box that does not press lets it ride", {at(45, 95, -100)}, jaws(45, false, 45, false), 100, {0}},
        {"a pressing jaw that stands wider than the box does not touch it", {at(45, 95, -100)},
         jaws(55, true, 55, true), 100, {0}},
        {"a clamp under torque on the box holds it", {at(45, 95, -100)}, jaws(45, false, 55, false, true), 100, {-100}},
        // GET, step 20: the new box held at the loading end, the one aboard pressed against it.
        {"a box carried towards a held box stops against it", {at(55, 95, -240), at(45, 95, 0)},
         jaws(55, false, 65, false, true), -150, {-240, -145}},
        {"clamp 1 under torque holds only the box nearest the LSM end, of equal width too",
         {at(45, 95, -240), at(45, 95, 0)}, jaws(45, false, 55, false, true), -150, {-240, -145}},
        {"clamp 2 under torque holds only the box nearest the LSP end", {at(45, 95, e - 95), at(45, 95, e - 190)},
         jaws(55, false, 45, false, false, true), -100, {e - 95, e - 290}},
        {"a clamp pressing by position holds every box of its width", {at(45, 95, -240), at(45, 95, 0)},
         jaws(45, true, 55, false), -150, {-240, 0}},
        {"a chain of boxes closes up against the held one", {at(60, 95, 150), at(45, 95, -50), at(50, 80, -200)},
         jaws(60, true, 100, false), 200, {150, 55, -25}},
        // PUT, step 15.5: the box to put held at the put end, the others pulled away from it.
        {"the boxes behind a held box move away from it freely", {at(60, 95, -e), at(45, 95, -e + 95)},
         jaws(60, true, 60, true), 100, {-e, -e + 195}},
        {"a box catches up with a slipping one and stops against it", {at(45, 95, 0, 0.5), at(45, 95, -120)}, open,
         100, {50, -45}},
        {"boxes riding together keep their gap", {at(45, 95, 0), at(45, 95, -120)}, open, 100, {100, -20}},
        {"a box wholly off the belt is in nobody's way", {at(45, 95, e + 5), at(45, 95, 100)}, open, 100,
         {e + 5, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackWorld world(geometry);
        for (const Box& b : c.boxes)
            world.add(b);
        const int steps = static_cast<int>(std::fabs(c.travel));
        for (int i = 0; i < steps; ++i)
            world.carry(c.travel / steps, c.jaws);
        ASSERT_EQ(world.boxes().size(), c.starts.size());
        for (std::size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_NEAR(world.boxes()[i].start, c.starts[i], 1e-6) << "box " << i;
        // Never two boxes on the belt over each other.
        for (std::size_t i = 0; i < world.boxes().size(); ++i)
            for (std::size_t j = i + 1; j < world.boxes().size(); ++j) {
                const Box& a = world.boxes()[i];
                const Box& b = world.boxes()[j];
                if (world.overlapsBelt(a) && world.overlapsBelt(b)) {
                    EXPECT_TRUE(a.start + a.length <= b.start + 1e-6 || b.start + b.length <= a.start + 1e-6)
                        << i << " and " << j;
                }
            }
    }
}

// A column of boxes in front, taken by a hook that passed beyond its last box: that box,
// pulled in, pushes the ones before it along, and the column comes onto the belt closed up.
TEST(TmlPackWorld, AHookPullsAColumnInBehindItsLastBox)
{
    using platform::tml::PackWorld;
    const platform::tml::WorldGeometry geometry;
    const double e = geometry.beltHalfLength;
    for (const int side : {+1, -1}) {
        SCOPED_TRACE(side);
        PackWorld world(geometry);
        // 10 and 95 mm in front of the belt end, 80 long: 5 mm apart.
        Box front = box(50, 80);
        Box back = box(50, 80);
        front.start = side > 0 ? e + 10 : -e - 10 - 80;
        back.start = side > 0 ? e + 95 : -e - 95 - 80;
        world.add(front);
        world.add(back);
        // Out to 185, beyond the back box's far end at 175, and back.
        for (int i = 1; i <= 185; ++i)
            world.pull(side * i, side * i);
        for (int i = 184; i >= 0; --i)
            world.pull(side * i, side * i);
        const Box& f = world.boxes()[0];
        const Box& b = world.boxes()[1];
        EXPECT_TRUE(world.wholeOnBelt(f));
        EXPECT_TRUE(world.wholeOnBelt(b));
        if (side > 0) {
            EXPECT_NEAR(b.start + b.length, e, 1e-6) << "the last box at the hook, at rest at the belt end";
            EXPECT_NEAR(f.start + f.length, b.start, 1e-6) << "the first one pushed before it";
        } else {
            EXPECT_NEAR(b.start, -e, 1e-6);
            EXPECT_NEAR(f.start, b.start + b.length, 1e-6);
        }
    }
}

// A store: the belt carries the boxes off one end while the fingers go out there to the stroke
// the station sends (depth + length + clearance); the outermost box ends at that depth, the
// next one closed up behind it, and both stay when the fingers come back. A box that stood in
// front of the belt is not pushed: the hook passing beyond it still takes it.
TEST(TmlPackWorld, FingersPushTheBoxesTheyStoreToTheDepthTheirStrokeSays)
{
    using platform::tml::PackWorld;
    const platform::tml::WorldGeometry geometry;
    const double e = geometry.beltHalfLength;
    struct Case {
        int side;
        double depth;
        int boxes; // put at once, in a column
    };
    for (const Case c : {Case{+1, 105, 1}, Case{-1, 105, 1}, Case{+1, 0, 1}, Case{-1, 130, 2}, Case{+1, 100, 2}}) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " depth " << c.depth << " boxes " << c.boxes);
        PackWorld world(geometry);
        for (int k = 0; k < c.boxes; ++k) {
            Box b = box(45, 95);
            // At the end they leave by, the first one outermost.
            const double inner = 250 - 95 * (k + 1) - 2 * k;
            b.start = c.side > 0 ? inner : -inner - 95;
            world.add(b);
        }
        const double stroke = c.depth + 95 + geometry.pushClearance;
        // Fingers out first, then the belt runs the boxes off, then the fingers come back.
        for (int i = 1; i <= static_cast<int>(stroke); ++i)
            world.pull(c.side * i, c.side * i);
        for (int i = 0; i < 400; ++i) {
            world.carry(c.side * 1.0);
            world.pull(c.side * stroke, c.side * stroke);
        }
        for (int i = static_cast<int>(stroke); i >= 0; --i)
            world.pull(c.side * i, c.side * i);
        for (int k = 0; k < c.boxes; ++k) {
            const Box& b = world.boxes()[static_cast<std::size_t>(k)];
            const double gap = c.side > 0 ? b.start - e : -e - (b.start + b.length);
            EXPECT_NEAR(gap, c.depth - k * 95.0, 1.0) << "box " << k;
        }
    }

    PackWorld world(geometry);
    Box inFront = box(45, 95);
    inFront.start = e + 20;
    world.add(inFront);
    for (int i = 1; i <= 125; ++i)
        world.pull(i, i);
    EXPECT_NEAR(world.boxes()[0].start, e + 20, 1e-9) << "not pushed";
    for (int i = 124; i >= 0; --i)
        world.pull(i, i);
    EXPECT_TRUE(world.wholeOnBelt(world.boxes()[0])) << "taken by the hook";
}

// A put in loading mode: the fingers going out take the box at their end, which goes out with
// them before the clamp table starts the belt and with the belt where the belt runs faster,
// until it leaves the belt; the box behind it rides the belt throughout, also once the first
// one is off.
TEST(TmlPackWorld, FingersGoingOutInLoadingModeTakeTheBoxAtTheirEnd)
{
    using platform::tml::PackWorld;
    const platform::tml::WorldGeometry geometry;
    const double e = geometry.beltHalfLength;
    for (const int side : {+1, -1}) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        PackWorld world(geometry);
        // Faces measured outwards at `side`.
        auto add = [&](double outer) {
            Box b = box(45, 95);
            b.start = side > 0 ? outer - 95 : -outer;
            return static_cast<std::size_t>(world.add(b));
        };
        auto outer = [&](std::size_t i) {
            const Box& b = world.boxes()[i];
            return side > 0 ? b.start + b.length : -b.start;
        };
        const std::size_t put = add(e);
        const std::size_t stays = add(e - 195); // separated 100 mm from it
        struct Phase {
            int steps;
            double fingers;
            double belt;
        };
        // The belt still, then faster than the fingers, then slower until the box is off.
        for (const Phase p : {Phase{10, 1, 0}, Phase{20, 1, 1.5}, Phase{100, 1, 0.5}})
            for (int i = 0; i < p.steps; ++i)
                world.carry(side * p.belt, PackWorld::Jaws{}, side * p.fingers);
        EXPECT_NEAR(outer(put), e + 95, 1e-9) << "off the belt once its inner face reached the end";
        EXPECT_NEAR(outer(stays), e - 195 + 30 + 50, 1e-9) << "rode the belt";
        // The fingers stop: the belt alone carries what is on it.
        for (int i = 0; i < 10; ++i)
            world.carry(side * 1.0);
        EXPECT_NEAR(outer(put), e + 95, 1e-9);
        EXPECT_NEAR(outer(stays), e - 195 + 90, 1e-9);
    }
}

// The fraction of a belt step at which a barrier first saw a box, which the move-until and
// the host's sampling rely on: a box that stops short of the barrier is not seen, one that
// reaches it within the part of the step it moved is seen at that fraction.
TEST(TmlPackWorld, ABarrierCrossingCountsOnlyThePartOfTheStepTheBoxMoved)
{
    using platform::tml::PackWorld;
    const platform::tml::WorldGeometry geometry;
    const double lsp = geometry.barrierDistance / 2;
    PackWorld::Jaws holdWide;
    holdWide.at = {60, 100};
    holdWide.pressing = {true, false};
    struct Case {
        const char* name;
        double frontGap;  // the carried box's +u end short of the LSP barrier
        double blockerGap; // the held box's -u end beyond the carried box's +u end
        double travel;
        double fraction; // -1: not seen
    };
    const Case cases[] = {
        {"free: seen where it reaches the barrier", 4, 100, 10, 0.4},
        {"stopped 2 mm short of it: not seen", 4, 2, 10, -1},
        {"stopped just on it: seen as it gets there", 4, 4, 10, 0.4},
        {"stopped beyond it: seen where it reached it", 4, 6, 10, 0.4},
        {"backwards, away from it: not seen", 4, 100, -10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackWorld world(geometry);
        Box carried = box(45, 95);
        carried.start = lsp - c.frontGap - carried.length;
        Box held = box(60, 95, 1.5); // below the beam: only the carried box is seen
        held.start = lsp - c.frontGap + c.blockerGap;
        world.add(carried);
        world.add(held);
        const PackWorld::Crossing crossing = world.carry(c.travel, holdWide);
        EXPECT_NEAR(crossing.plus, c.fraction, 1e-9);
        EXPECT_EQ(crossing.minus, -1);
        EXPECT_EQ(world.sees(+1), c.fraction >= 0);
    }
}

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
        // Barriers at +-250 mm.
        {"90 mm box forwards", box(40, 90), 0, 400, true, 205, 295},
        {"150 mm box backwards", box(40, 150), 50, -400, false, -225, -375},
        {"half-slipping box needs twice the travel", slipping, 0, 600, true, 410, 590},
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
            EXPECT_NEAR(g.drives.geometry().barrierDistance - p, *c.length, 0.01)
                << "barrier distance minus the stops' distance";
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
    const double e = g.drives.geometry().beltHalfLength;
    EXPECT_GE(loaded.start, -e);
    EXPECT_LE(loaded.start + loaded.length, e) << "wholly on the belt";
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
         [](Gripper& g) { g.drives.addBoxOnBelt(box(50, 100), 0); }, toTheFinger, 1, 230, true},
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

} // namespace pack_world_test
