// The lengths the gripper program measures over the simulated drives and their pack world:
// the demo store's boxes at the speeds the program gives them, and a sample held between its
// two reads where a box's edge is about to cross the barrier.

#include "tests/gripper/task/PackWorldSupport.h"

#include <cmath>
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
// barrier state. The answer is a length within the tolerance, or the sampled step's time-out
// code with the samples' line, never a wrong length answered as done.
TEST_F(MeasuredLengthTest, ASampleHeldBetweenItsReadsAtAnEdgeNeverGivesAWrongLength)
{
    const PackSize size{70, 35, 120, 60};
    const double barrier = drives->geometry().barrierDistance / 2; // the LSP barrier, face 2
    enum class Kind { Get, Put, Empty };
    const struct {
        const char* name;
        Kind kind;
        int motion; // the box's way along the belt at the barrier
        std::int32_t sampledStep; // the time-out code of the sampled step, 0: not checked
        bool frontSampled; // a put's earlier steps carry its box over the barrier already
    } ops[] = {
        {"GET", Kind::Get, -1, 0, true},
        {"PUT", Kind::Put, +1, 0, false},
        {"EMPTY", Kind::Empty, +1, -5004, true},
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
                // The box's edge that crosses first (front) or last, its distance before the
                // barrier along the way it goes.
                std::atomic<bool> held{false};
                drives->holdOnce(Call::GetMultipleInputs, holdMs, [&] {
                    const auto boxes = drives->boxes();
                    if (boxes.empty())
                        return false;
                    const platform::tml::Box& b = boxes.back();
                    const bool leadingIsHigh = op.motion > 0;
                    const double edge = (front == leadingIsHigh) ? b.start + b.length : b.start;
                    const double before = (barrier - edge) * op.motion;
                    const bool now = before > 0 && before <= 20;
                    held = held || now;
                    return now;
                });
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
                EXPECT_TRUE(held.load()) << "the hold came where it was meant to";
                if (reply.Status == 0) {
                    EXPECT_NEAR(Length(reply), size.length, LengthTolerance);
                } else {
                    EXPECT_LE(reply.Status, -1000) << "a time-out code";
                    EXPECT_GT(reply.Status, -32000);
                    if (op.sampledStep != 0) {
                        EXPECT_EQ(reply.Status, op.sampledStep);
                    }
                    EXPECT_EQ(Matching(lines, "SAMPLES TOO FAR APART").size(), 1u);
                    EXPECT_EQ(Matching(lines, "Limit-Switch samples too far apart").size(), 1u);
                }
                EXPECT_EQ(task->Get_State(), Op::IDLE);
                drives->holdOnce(Call::GetMultipleInputs, 0);
            }
        }
    }
}

} // namespace

} // namespace measured_length_test
