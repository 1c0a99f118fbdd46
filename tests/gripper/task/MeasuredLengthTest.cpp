// The lengths the gripper program measures over the simulated drives and their pack world:
// the demo store's boxes at the speeds the program gives them, a sample held between its two
// reads where a box's edge is about to cross the barrier, and what the program answers where
// its samples cannot back a measure or it refuses a command before any move.

#include "tests/gripper/task/PackWorldSupport.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace measured_length_test {

using namespace gripper;
using platform::tml::Call;

namespace {

namespace Op = GripperOp;

// The demo store's products (peers/store/MagasinDemo.cpp): width, height, length, weight. The
// weight sets the speeds the program loads and puts them at.
constexpr PackSize kDemoBoxes[] = {
    {45, 20, 95, 30},  {60, 25, 110, 25}, {70, 35, 120, 60}, {90, 60, 150, 400},
    {95, 55, 130, 130}, {55, 20, 105, 20}, {65, 30, 115, 90}, {40, 15, 85, 15},
};

class MeasuredLengthTest : public PresetPackWorldOperationTest {
protected:

    static float Side(int face) { return face == 1 ? -1.0f : 1.0f; }

    // The station's GET of a box at the end of a chute through `face`, onto an empty belt.
    T_Gripper_Operation Get(const PackSize& size, int face)
    {
        // A box stands at the end of its place.
        const float gap = ChuteDepth - size.length;
        AddPackInFront(*drives, size, face == 1 ? -1 : 1, gap);
        const float reach = GetReach(gap, size.length);
        return Only(Run(PackCommand(Op::TEST_GET, Side(face) * reach, size.width + 6, {size})));
    }

    // The station's PUTE of the box aboard onto the back of a shelf place through `face`.
    T_Gripper_Operation Put(const PackSize& size, int face)
    {
        const float reach = PutReach(ChuteDepth - size.length, size.length);
        T_Gripper_Operation op = PackCommand(Op::TEST_PUTS, Side(face) * reach, size.width + 5, {size});
        op.Packs_OnGripper.Nactive = 1;
        op.Packs_OnGripper.Packs[0] = op.Pack_List.Packs[0];
        return Only(Run(op));
    }

    // The station's emptying of the belt through `face`.
    T_Gripper_Operation Empty(const PackSize& size, int face)
    {
        return Only(Run(PackCommand(Op::EMPTY, Side(face) * 400, size.width + 10, {})));
    }

    static float Length(const T_Gripper_Operation& reply) { return reply.Packs_OnGripper.Packs[0].Length; }

    // Holds the drive thread `holdMs` between the position read and the barrier read of the
    // first sample of a sampled move taken while the box's edge that crosses the LSP barrier first (front) or last
    // is 0 to `within` mm before it, the box going along the belt's `motion` (+1 or -1). Tells
    // whether the hold came.
    std::shared_ptr<std::atomic<bool>> HoldAtEdge(bool front, int motion, double within, std::int64_t holdMs)
    {
        const double barrier = drives->geometry().barrierDistance / 2;
        auto held = std::make_shared<std::atomic<bool>>(false);
        drives->holdOnce(Call::GetMultipleInputs, holdMs, [this, held, barrier, front, motion, within] {
            if (Global_SampleMode.load() <= 0)
                return false; // a read of the barriers that is no sample of a measure
            const auto boxes = drives->boxes();
            if (boxes.empty())
                return false;
            const platform::tml::Box& b = boxes.back();
            const double edge = (front == (motion > 0)) ? b.start + b.length : b.start;
            const double before = (barrier - edge) * motion;
            const bool now = before > 0 && before <= within;
            *held = *held || now;
            return now;
        });
        return held;
    }
};

// Each demo box through each face: the length its GET, its put onto a shelf and an emptying
// answer is the world's own within 3 mm (the station checks a box's size by the GET, counts
// what left by the emptying). The GET's pack crosses the barrier while the hooks still pull it
// faster than the belt comes up to speed; the put's box goes out with the fingers, which are
// under way before the clamp table starts the belt.
TEST_F(MeasuredLengthTest, TheDemoBoxesAreMeasuredAsTheWorldHasThem)
{
    for (const PackSize& size : kDemoBoxes) {
        for (const int face : {1, 2}) {
            SCOPED_TRACE(std::to_string(size.length) + " mm, " + std::to_string(size.weight) + " g, face " +
                         std::to_string(face));
            drives->removeBoxes();
            Rest(Op::IDLE);
            T_Gripper_Operation reply = Get(size, face);
            EXPECT_EQ(reply.Status, 0);
            EXPECT_NEAR(Length(reply), size.length, 3.0) << "GET";

            Rest(Op::IDLE);
            reply = Empty(size, face);
            EXPECT_EQ(reply.Status, 0);
            EXPECT_NEAR(Length(reply), size.length, 3.0) << "EMPTY";

            drives->removeBoxes();
            Rest(Op::IDLE);
            reply = Get(size, face);
            EXPECT_EQ(reply.Status, 0);
            Rest(Op::IDLE);
            reply = Put(size, face);
            EXPECT_EQ(reply.Status, 0);
            EXPECT_NEAR(Length(reply), size.length, 3.0) << "PUT";
        }
    }
}

// The drive thread held between a sample's position read and its barrier read while a box's
// edge is 20 mm or less before the barrier: that sample pairs an old position with a later
// barrier state. The answer is a length within the tolerance, or "measure unsure" with the
// samples' line, never a wrong length answered as done.
TEST_F(MeasuredLengthTest, ASampleHeldBetweenItsReadsAtAnEdgeNeverGivesAWrongLength)
{
    const PackSize size{70, 35, 120, 60};
    enum class Kind { Get, Put, Empty };
    const struct {
        const char* name;
        Kind kind;
        int motion; // the box's way along the belt at the barrier
        bool frontSampled; // a put's earlier steps carry its box over the barrier already
    } ops[] = {
        {"GET", Kind::Get, -1, true},
        {"PUT", Kind::Put, +1, false},
        {"EMPTY", Kind::Empty, +1, true},
    };
    for (const auto& op : ops) {
        for (const bool front : {true, false}) {
            if (front && !op.frontSampled)
                continue;
            for (const std::int64_t holdMs : {150, 450}) {
                SCOPED_TRACE(std::string(op.name) + (front ? " front" : " back") + " edge, held " +
                             std::to_string(holdMs) + " ms");
                drives->removeBoxes();
                Rest(Op::IDLE);
                if (op.kind != Kind::Get)
                    AddPackOnBelt(*drives, size, 0);
                Errors();
                const auto held = HoldAtEdge(front, op.motion, 20, holdMs);
                T_Gripper_Operation reply;
                switch (op.kind) {
                case Kind::Get:
                    reply = Get(size, 2);
                    break;
                case Kind::Put:
                    reply = Put(size, 2);
                    break;
                case Kind::Empty:
                    reply = Empty(size, 2);
                    break;
                }
                const auto lines = Errors();
                EXPECT_TRUE(held->load()) << "the hold came where it was meant to";
                if (reply.Status == 0) {
                    EXPECT_NEAR(Length(reply), size.length, LengthTolerance);
                } else {
                    EXPECT_EQ(reply.Status, GripperResult::MEASURE_UNSURE);
                    EXPECT_EQ(Length(reply), 0.0f);
                    EXPECT_EQ(Matching(lines, "SAMPLES TOO FAR APART (-19)").size(), 1u);
                    EXPECT_EQ(Matching(lines, "Limit-Switch samples too far apart").size(), 1u);
                }
                EXPECT_EQ(task->Get_State(), Op::IDLE);
                drives->holdOnce(Call::GetMultipleInputs, 0);
            }
        }
    }
}

// A measure the samples cannot back, of a move that ran to its end: a GET's loading and its
// "no pack" check by the finger barriers, a put and an emptying, the drive thread held for
// 450 ms at the measured edge (or at the fingers' first sample). Each answers "measure unsure"
// (-19, never a step's time-out code, which a refusal or a failed drive answers), rests in
// IDLE and gives no length or width, which must never be read as a measure.
TEST_F(MeasuredLengthTest, AMeasureTheSamplesCannotBackAnswersMeasureUnsureInIdleWithNoLength)
{
    const PackSize size{70, 35, 120, 60};
    enum class Kind { Get, GetNothingInFront, Put, Empty };
    const struct {
        const char* name;
        Kind kind;
        const char* line;
    } cases[] = {
        {"GET", Kind::Get, "GET-CHECK = SAMPLES TOO FAR APART (-19)"},
        {"GET, no pack at the clamps", Kind::GetNothingInFront, "GET-CHECK = SAMPLES TOO FAR APART (-19)"},
        {"PUT", Kind::Put, "PUT-CHECK = SAMPLES TOO FAR APART (-19)"},
        {"EMPTY", Kind::Empty, "EMPTY-CHECK = SAMPLES TOO FAR APART (-19)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drives->removeBoxes();
        Rest(Op::IDLE);
        if (c.kind == Kind::Put || c.kind == Kind::Empty)
            AddPackOnBelt(*drives, size, 0);
        Errors();
        std::shared_ptr<std::atomic<bool>> held;
        T_Gripper_Operation reply;
        switch (c.kind) {
        case Kind::Get:
            held = HoldAtEdge(true, -1, 5, 450);
            reply = Get(size, 2);
            break;
        case Kind::GetNothingInFront: {
            held = std::make_shared<std::atomic<bool>>(false);
            drives->holdOnce(Call::GetMultipleInputs, 450, [held] {
                const bool now = Global_SampleMode.load() == 2; // the fingers' way home
                *held = *held || now;
                return now;
            });
            const float reach = GetReach(ChuteDepth - size.length, size.length);
            reply = Only(Run(PackCommand(Op::TEST_GET, reach, size.width + 6, {size})));
            break;
        }
        case Kind::Put:
            held = HoldAtEdge(false, +1, 5, 450);
            reply = Put(size, 2);
            break;
        case Kind::Empty:
            held = HoldAtEdge(true, +1, 5, 450);
            reply = Empty(size, 2);
            break;
        }
        const auto lines = Errors();
        EXPECT_TRUE(held->load()) << "the hold came where it was meant to";
        EXPECT_EQ(reply.Status, GripperResult::MEASURE_UNSURE);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Length, 0.0f);
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Width, 0.0f);
        EXPECT_TRUE(Contains(lines, c.line));
        drives->holdOnce(Call::GetMultipleInputs, 0);
    }
}

// A refusal at CHECK DATA comes before any move: a GET from a chute narrower than its box, a
// put and an emptying whose opening is narrower than the widest box + 4 mm. Each answers its
// step's time-out code in IDLE, as the protocol has it, never "measure unsure"; no axis moved
// and the boxes are where they were.
TEST_F(MeasuredLengthTest, ARefusalAtCheckDataMovesNothingAndAnswersItsStepsCode)
{
    const PackSize size{50, 30, 100, 60};
    const float narrow = 44; // the chute's recorded width, less than the box's
    T_Gripper_Operation put = PackCommand(Op::TEST_PUTS, PutReach(ChuteDepth - size.length, size.length), narrow,
                                          {size});
    put.Packs_OnGripper.Nactive = 1;
    put.Packs_OnGripper.Packs[0] = put.Pack_List.Packs[0];
    const struct {
        const char* name;
        T_Gripper_Operation op;
        bool onBelt; // the box aboard, else in front of face 2
        std::int32_t status;
    } cases[] = {
        {"GET", PackCommand(Op::TEST_GET, GetReach(ChuteDepth - size.length, size.length), narrow, {size}), false,
         -6004},
        {"PUT", put, true, -7004},
        {"EMPTY", PackCommand(Op::EMPTY, 400, narrow, {size}), true, -5002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drives->removeBoxes();
        Rest(Op::IDLE);
        if (c.onBelt)
            AddPackOnBelt(*drives, size, 0);
        else
            AddPackInFront(*drives, size, 1, ChuteDepth - size.length);
        const auto boxes = drives->boxes();
        std::vector<double> axes;
        for (int axis = 1; axis <= DriveAxes; ++axis)
            axes.push_back(drives->axis(axis).position);
        const T_Gripper_Operation reply = Only(Run(c.op));
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        for (int axis = 1; axis <= DriveAxes; ++axis)
            EXPECT_NEAR(drives->axis(axis).position, axes[static_cast<std::size_t>(axis - 1)], 0.01) << axis;
        const auto after = drives->boxes();
        ASSERT_EQ(after.size(), boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_DOUBLE_EQ(after[i].start, boxes[i].start);
    }
}

} // namespace

} // namespace measured_length_test
