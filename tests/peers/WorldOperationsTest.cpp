// The gripper's own operations over simulated drives linked to the store world: its GET takes
// the box the world has in front of the belt, its PUT leaves the box where the carriage stands.

#include "tests/gripper/task/PackWorldSupport.h"
#include "tests/peers/WorldTestSupport.h"

#include <string>

namespace world_operations_test {

using namespace gripper;
using peers::WorldBox;

namespace {

namespace Op = GripperOp;

class WorldOperationsTest : public PresetPackWorldOperationTest {
protected:
    void SetUp() override
    {
        PresetPackWorldOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        w.Store();
    }

    // The station's PUT of one box 50 x 30 x 100 mm.
    static T_Gripper_Operation PutRequest(float fingerPos)
    {
        T_Gripper_Operation op = PackCommand(Op::TEST_PUTS, fingerPos, 54, {});
        op.Pack_List.Nactive = 1;
        op.Packs_OnGripper.Nactive = 1;
        op.Pack_List.Packs[0] = {"", 50, 30, 100, 20};
        op.Packs_OnGripper.Packs[0] = {"", 50, 30, 100, 20};
        return op;
    }

    WorldSetup w;
};

TEST_F(WorldOperationsTest, TheGetTakesTheWorldsBoxAndThePutLeavesItWhereTheCarriageStands)
{
    const qint32 id = w.BoxRow(QStringLiteral("E"), QStringLiteral("G01"), 1200, 700, 10, 1);
    w.Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(drives->linkWorld("127.0.0.1:" + std::to_string(w.port)));

    w.CarriageAt(1200, 696);
    auto replies = Run(PackCommand(Op::TEST_GET, -300, 54, {{50, 30, 100, 80}}));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0].Status, 0);
    EXPECT_NEAR(replies[0].Packs_OnGripper.Packs[0].Length, 100, 5);
    EXPECT_NEAR(replies[0].Packs_OnGripper.Packs[0].Width, 50, 0.5);
    EXPECT_EQ(w.world->box(id)->where, WorldBox::Where::Gripper);

    // Stored on the other face's tray.
    w.CarriageAt(1500, 702);
    replies = Run(PutRequest(250));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    const WorldBox stored = *w.world->box(id);
    EXPECT_EQ(stored.where, WorldBox::Where::Store);
    EXPECT_EQ(stored.place, QStringLiteral("F01"));
    EXPECT_EQ(stored.face, 2);
    EXPECT_DOUBLE_EQ(stored.x, 1500);
}

} // namespace

} // namespace world_operations_test
