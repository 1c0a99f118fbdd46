// Several packs aboard, on the simulated drives and their pack world: GETs that take boxes from
// a chute one after the other through one face, as the station sends them (FingerPos
// -(PosY + Length + DistDoigtEtagere - 15) through face 1, + through face 2; FingerWidth the
// chute's width + 6; the packs aboard in Packs_OnGripper, face-1 end first),
// then a PUTE that stores the newest box on a shelf and keeps the others.

#include "tests/gripper/task/PackWorldSupport.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace several_packs_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;

// Demo products (peers/store/MagasinDemo.cpp): width, height, length, weight.
constexpr PackSize Doliprane{45, 20, 95, 30};
constexpr PackSize Maalox{65, 30, 115, 90};
constexpr PackSize Spasfon{60, 25, 110, 25};
constexpr PackSize Gaviscon{90, 60, 150, 400};

// A box slid to the end of a chute 200 deep stands 200 - its length in front of the belt end.
constexpr float ChuteWidth = 74; // tray B02's chutes, wide enough for both products

struct Aboard {
    PackSize size;
    int index; // in drives->boxes()
};

class SeveralPacksOnDrivesTest : public PresetPackWorldOperationTest {
protected:

    double BeltEnd() const { return drives->geometry().beltHalfLength; }
    double Barrier() const { return drives->geometry().barrierDistance / 2; }

    // The station's GET of the box at a chute's end through `face`, with `aboard` on the belt
    // (in the station's PosY order: face-1 end first); the reply.
    T_Gripper_Operation Get(int face, const PackSize& size, const std::vector<Aboard>& aboard,
                            float chuteWidth = ChuteWidth)
    {
        const float depth = GetReach(ChuteDepth - size.length, size.length);
        T_Gripper_Operation op =
            PackCommand(Op::TEST_GET, face == 1 ? -depth : depth, chuteWidth + 6, {size});
        op.Packs_OnGripper = OnGripper(aboard);
        return Only(Run(op));
    }

    // The station's PUTE of the box at the `face` end of the belt onto a shelf place 200 deep,
    // at the back of the place unless the station asks for a depth.
    T_Gripper_Operation Put(int face, const PackSize& size, const std::vector<Aboard>& aboard,
                            std::optional<float> depth = std::nullopt)
    {
        const float deltaL = PutReach(depth.value_or(ChuteDepth - size.length), size.length);
        T_Gripper_Operation op = PackCommand(Op::TEST_PUTS, face == 1 ? -deltaL : deltaL, size.width + 5, {size});
        op.Packs_OnGripper = OnGripper(aboard);
        return Only(Run(op));
    }

    static T_PackList OnGripper(const std::vector<Aboard>& aboard)
    {
        T_PackList list;
        list.Nactive = static_cast<std::int32_t>(aboard.size());
        for (std::size_t k = 0; k < aboard.size(); ++k) {
            const PackSize& p = aboard[k].size;
            list.Packs[k] = {"", p.width, p.height, p.length, p.weight};
        }
        return list;
    }

    platform::tml::Box BoxAt(int index) const { return drives->boxes().at(static_cast<std::size_t>(index)); }

    // Every box of `order` wholly on the belt, from the face-1 end to the face-2 end, none over
    // another.
    void ExpectOnBeltInOrder(const std::vector<int>& order) const
    {
        const double e = BeltEnd();
        double before = -e;
        for (const int index : order) {
            const platform::tml::Box b = BoxAt(index);
            SCOPED_TRACE("box " + std::to_string(index) + " at " + std::to_string(b.start));
            EXPECT_GE(b.start, before - 1e-6);
            EXPECT_LE(b.start + b.length, e + 1e-6) << "wholly on the belt";
            before = b.start + b.length;
        }
    }

    // The box stands at the loading-side barrier of `face`: 4 mm inside it (the GET's last
    // move: the belt runs until the barrier sees it, then 4 mm back).
    void ExpectAtLoadingBarrier(int face, int index) const
    {
        const platform::tml::Box b = BoxAt(index);
        if (face == 1)
            EXPECT_NEAR(b.start, -Barrier() + 4, 1.0);
        else
            EXPECT_NEAR(b.start + b.length, Barrier() - 4, 1.0);
    }

    // The box off the belt through `face`, at the depth the station stored it at: its length
    // short of the back of a place 200 deep unless another depth is given.
    void ExpectStoredThrough(int face, int index, std::optional<double> depth = std::nullopt) const
    {
        const platform::tml::Box b = BoxAt(index);
        const double gap = face == 1 ? -BeltEnd() - (b.start + b.length) : b.start - BeltEnd();
        EXPECT_NEAR(gap, depth.value_or(ChuteDepth - b.length), 1.0) << "stored through face " << face;
    }

    // Two boxes of `size` taken one after the other from a chute through `face` onto an empty
    // belt: their indices, and the boxes aboard in the station's order (face-1 end first).
    struct Two {
        int first = -1, second = -1;
        std::vector<Aboard> aboard;
    };
    Two TakeTwo(int face, const PackSize& size)
    {
        drives->removeBoxes();
        Rest(Op::IDLE);
        Two two;
        two.first = InChute(face, size);
        EXPECT_EQ(Get(face, size, {}).Status, 0);
        two.second = InChute(face, size);
        EXPECT_EQ(Get(face, size, {{size, two.first}}).Status, 0);
        two.aboard = face == 1 ? std::vector<Aboard>{{size, two.second}, {size, two.first}}
                               : std::vector<Aboard>{{size, two.first}, {size, two.second}};
        return two;
    }

    int InChute(int face, const PackSize& size)
    {
        return AddPackInFront(*drives, size, face == 1 ? -1 : +1, ChuteDepth - size.length);
    }

    // No belt barrier stopped the belt: the watch of the far barrier stayed quiet.
    void ExpectNoViolation(const T_Gripper_Operation& reply) const
    {
        EXPECT_EQ(reply.Packs_OnGripper.Packs[0].Height, 0) << "the far barrier saw a box during the load";
        EXPECT_FALSE(Global_LSP_Stop.load());
        EXPECT_FALSE(Global_LSM_Stop.load());
    }
};

TEST_F(SeveralPacksOnDrivesTest, TwoGetsThroughOneFaceKeepBothBoxesInOrderAndAPutStoresTheNewOne)
{
    for (const int face : {1, 2}) {
        SCOPED_TRACE("face " + std::to_string(face));
        drives->removeBoxes();
        Rest(Op::IDLE);

        const int first = InChute(face, Doliprane);
        T_Gripper_Operation reply = Get(face, Doliprane, {});
        ASSERT_EQ(reply.Status, 0);
        ExpectNoViolation(reply);
        ExpectOnBeltInOrder({first});

        // The chute's next box slid to its end; the station sends the one aboard.
        const int second = InChute(face, Doliprane);
        reply = Get(face, Doliprane, {{Doliprane, first}});
        ASSERT_EQ(reply.Status, 0);
        ExpectNoViolation(reply);
        EXPECT_NEAR(reply.Packs_OnGripper.Packs[0].Length, Doliprane.length, 5);
        ExpectOnBeltInOrder(face == 1 ? std::vector{second, first} : std::vector{first, second});
        ExpectAtLoadingBarrier(face, second);
        EXPECT_EQ(task->Get_State(), Op::IDLE);

        // PUTE of the newest box, at the end it came in by; the other one stays aboard.
        const std::vector<Aboard> aboard =
            face == 1 ? std::vector<Aboard>{{Doliprane, second}, {Doliprane, first}}
                      : std::vector<Aboard>{{Doliprane, first}, {Doliprane, second}};
        reply = Put(face, Doliprane, aboard);
        EXPECT_EQ(reply.Status, 0);
        EXPECT_NEAR(reply.Packs_OnGripper.Packs[0].Length, Doliprane.length, 3);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
        ExpectStoredThrough(face, second);
        ExpectOnBeltInOrder({first});
    }
}

// A sequence seen on the demo store: two boxes of one product, then a longer, wider one; the loading run of
// the third (its length + 2 x 40 mm) carries the two aboard towards the far barrier, which
// must not see them.
TEST_F(SeveralPacksOnDrivesTest, AThirdLongerBoxStillFindsRoomAndIsStoredFirst)
{
    for (const int face : {1, 2}) {
        SCOPED_TRACE("face " + std::to_string(face));
        const auto [first, second, two] = TakeTwo(face, Doliprane);
        ASSERT_FALSE(HasFailure());
        const int third = InChute(face, Maalox);
        const T_Gripper_Operation reply = Get(face, Maalox, two);
        ASSERT_EQ(reply.Status, 0);
        ExpectNoViolation(reply);
        ExpectOnBeltInOrder(face == 1 ? std::vector{third, second, first} : std::vector{first, second, third});
        ExpectAtLoadingBarrier(face, third);

        // The widest box leaves first, through the face it stands at.
        std::vector<Aboard> three = two;
        if (face == 1)
            three.insert(three.begin(), Aboard{Maalox, third});
        else
            three.push_back(Aboard{Maalox, third});
        const T_Gripper_Operation put = Put(face, Maalox, three);
        EXPECT_EQ(put.Status, 0);
        ExpectStoredThrough(face, third);
        ExpectOnBeltInOrder(face == 1 ? std::vector{second, first} : std::vector{first, second});
    }
}

// The longest load the demo's settings let the station plan (the fill check's 60 mm per box:
// three boxes up to 380 mm in all, each wider than those aboard): the loading run of the
// last one and the separation of the put keep every box short of the far barrier.
TEST_F(SeveralPacksOnDrivesTest, TheLongestLoadTheStationPlansStaysWithinTheBarriers)
{
    constexpr float Wide = 100; // a chute the widest of them fits
    for (const int face : {1, 2}) {
        SCOPED_TRACE("face " + std::to_string(face));
        drives->removeBoxes();
        Rest(Op::IDLE);

        std::vector<Aboard> aboard;
        for (const PackSize& size : {Spasfon, Maalox, Gaviscon}) {
            const int index = InChute(face, size);
            const T_Gripper_Operation reply = Get(face, size, aboard, Wide);
            ASSERT_EQ(reply.Status, 0);
            ExpectNoViolation(reply);
            if (face == 1)
                aboard.insert(aboard.begin(), Aboard{size, index});
            else
                aboard.push_back(Aboard{size, index});
        }
        std::vector<int> order;
        for (const Aboard& a : aboard)
            order.push_back(a.index);
        ExpectOnBeltInOrder(order);

        const int newest = face == 1 ? aboard.front().index : aboard.back().index;
        const T_Gripper_Operation put = Put(face, Gaviscon, aboard);
        EXPECT_EQ(put.Status, 0);
        ExpectStoredThrough(face, newest);
        order.erase(std::find(order.begin(), order.end(), newest));
        ExpectOnBeltInOrder(order);
    }
}

// Two boxes of one product stored in one place through one face: the first at the back, the
// next in front of it. The fingers' stroke of the second stops short of the first box, which
// stays where it stands; the second stands closed up before it.
TEST_F(SeveralPacksOnDrivesTest, ABoxStoredInFrontOfAnIdenticalOneLeavesThatOneInPlace)
{
    for (const int face : {1, 2}) {
        SCOPED_TRACE("face " + std::to_string(face));
        const auto [first, second, two] = TakeTwo(face, Doliprane);
        ASSERT_FALSE(HasFailure());

        const float back = ChuteDepth - Doliprane.length;
        ASSERT_EQ(Put(face, Doliprane, two, back).Status, 0);
        ExpectStoredThrough(face, second, back);
        ASSERT_EQ(Put(face, Doliprane, {{Doliprane, first}}, back - Doliprane.length).Status, 0);
        ExpectStoredThrough(face, first, back - Doliprane.length);
        ExpectStoredThrough(face, second, back);
    }
}

} // namespace

} // namespace several_packs_test
