#include "tests/gripper/task/PackWorldSupport.h"

#include <cmath>
#include <optional>
#include <utility>

namespace slot_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;
using Replies = ScriptedDrivePeer::Replies;

// Drives that go where they are sent: every masked axis of a move (code 6 or 10) ends on its
// target with a small current, unless a stop says otherwise; a read (code 13) reports where
// the axes stand. Commands a failure picks are answered with its status and move nothing.
class FakeDrives {
public:
    using Which = std::function<bool(const T_CommCmd&)>;

    // A move of the axis to this target ends `shortBy` mm below it with `current` on the axis.
    void StopShort(std::size_t axis, float target, float shortBy, float current)
    {
        stops_.push_back({axis, target, shortBy, current});
    }
    void Fail(Which which, std::int16_t status) { fails_.push_back({std::move(which), status}); }

    T_CommCmd Answer(const T_CommCmd& cmd)
    {
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        for (auto& f : fails_)
            if (f.which(cmd)) {
                reply.Status = f.status;
                return reply;
            }
        if (cmd.Status == CommCode::C_POS_CUR_REQUEST_13) {
            for (std::size_t i = 0; i < DriveAxes; ++i)
                reply.Axis[i] = {pos_[i], 0, 0, cur_[i], 0, 0};
            return reply;
        }
        if (cmd.Status != CommCode::C_MOVEABS_CC_06 && cmd.Status != CommCode::C_POS_TORQUE_MODE_10)
            return reply;
        for (std::size_t i = 0; i < DriveAxes; ++i) {
            if (!(cmd.OperationActive & (1u << i)))
                continue;
            const float target = cmd.Axis[i].Pos;
            pos_[i] = target;
            cur_[i] = 0.1f;
            for (const Stop& s : stops_)
                if (s.axis == i && std::fabs(s.target - target) < 1e-4f) {
                    pos_[i] = target - s.shortBy;
                    cur_[i] = s.current;
                }
        }
        return reply;
    }

private:
    struct Stop {
        std::size_t axis;
        float target;
        float shortBy;
        float current;
    };
    struct Failure {
        Which which;
        std::int16_t status;
    };
    std::vector<Stop> stops_;
    std::vector<Failure> fails_;
    std::array<float, DriveAxes> pos_{0, 0, 0, 100, 100};
    std::array<float, DriveAxes> cur_{};
};

// Picks the n-th command (from 1) with this code.
FakeDrives::Which Nth(std::int16_t code, int n)
{
    return [code, n, seen = 0](const T_CommCmd& cmd) mutable { return cmd.Status == code && ++seen == n; };
}

// The listed pack is 50 mm wide, the clamps open to 55. Home positions that differ, so that
// each clamp's own one shows: C1 70, C2 90.
constexpr float kWidth = 50;
constexpr float kOpening = 55;

class SlotTest : public DrainedOperationTest {
protected:
    void SetUp() override
    {
        DrainedOperationTest::SetUp();
        T_Gripper_Parameter par = Global_GripperPar_Values.Get();
        par.C1_HomePos = 70;
        par.C2_HomePos = 90;
        par.CHECK_Prepare = 5;    // 55
        par.CHECK_OpenVform = 30; // 80, C1 limited to 70
        par.CHECK_Test = 12;      // 62
        par.PUSH_Prepare = 5;     // P = 55
        par.PUSH_OpenVform = 25;  // 75: O = 70; at the test C1 70, C2 75
        par.PUSH_Test = 10;       // 60, 57, 54
        Global_GripperPar_Values.Set(par);
        G_Current_Level = CurrentLevel::MEDIUM; // L3 = 1.8 A
    }

    // The request from IDLE against the fake drives; every reply the host got.
    std::vector<T_Gripper_Operation> RunOn(FakeDrives& fake, const T_Gripper_Operation& op)
    {
        DropPeer();
        Rest(Op::IDLE);
        Peer().ThenAlways([&fake](const T_CommCmd& cmd) { return Replies{fake.Answer(cmd)}; });
        return Run(op);
    }
    static T_Gripper_Operation Request(std::int32_t code, float fingerPos)
    {
        return PackCommand(code, fingerPos, kOpening, {{kWidth, 30, 80, 100}});
    }
    // The commands the drives took, all or those with one code.
    std::vector<T_CommCmd> Sent(std::optional<std::int16_t> code = {}) { return Peer().Commands(code); }
    // Moves of both clamps (mask 24) or both fingers (mask 6), as C1/C2 or F1/F2 targets.
    std::vector<std::pair<float, float>> Moves(std::uint16_t mask)
    {
        const std::size_t first = mask == AxisMask::Clamps ? C1 : F1;
        std::vector<std::pair<float, float>> moves;
        for (const T_CommCmd& c : Sent(CommCode::C_MOVEABS_CC_06))
            if (c.OperationActive == mask)
                moves.emplace_back(c.Axis[first].Pos, c.Axis[first + 1].Pos);
        return moves;
    }
    // The gripper's last moves brought it back to its travel position.
    void ExpectTravelPosition()
    {
        const auto clamps = Moves(AxisMask::Clamps);
        const auto fingers = Moves(AxisMask::Fingers);
        ASSERT_FALSE(clamps.empty());
        ASSERT_FALSE(fingers.empty());
        EXPECT_EQ(clamps.back(), std::make_pair(kOpening, kOpening));
        EXPECT_EQ(fingers.back(), std::make_pair(0.0f, -0.0f));
    }
    // The operation ended for good: the state rests and a further pass runs nothing.
    void ExpectRestingIn(std::int32_t state)
    {
        EXPECT_EQ(task->Get_State(), state);
        EXPECT_FALSE(task->Operation_Open());
        if (state == Op::IDLE) {
            const std::size_t sent = Sent().size();
            EXPECT_FALSE(task->Execute());
            EXPECT_EQ(Sent().size(), sent);
            EXPECT_TRUE(HostReplies().empty());
        }
    }
};

TEST_F(SlotTest, CheckDecidesByThePositionAndCurrentOfTheSlotClamp)
{
    const struct {
        float shortBy;
        float current;
        std::int32_t status;
        const char* line;
    } cases[] = {
        {0.5f, 0.9f, 0, "CHECK : PosErr=0.50  Curr=0.90"},
        {-0.5f, 0.2f, 0, "CHECK : PosErr=0.50  Curr=0.20"}, // beyond the test position
        {0.7f, 0.2f, -2, "CHECK : PosErr=0.70  Curr=0.20"},
        {0.3f, 1.2f, -2, "CHECK : PosErr=0.30  Curr=1.20"},
        {0.3f, -1.2f, -2, "CHECK : PosErr=0.30  Curr=1.20"}, // pressing the other way
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shortBy << " mm " << c.current << " A");
        FakeDrives fake;
        fake.StopShort(C1, kWidth + 12, c.shortBy, c.current);
        const auto replies = RunOn(fake, Request(Op::SLOT_CHECK, -120));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        const auto errors = Errors();
        EXPECT_TRUE(Contains(errors, Decimals(c.line)));
        // The result's line comes last, after the reply (for -2 after the step's failure line).
        ASSERT_GE(errors.size(), 2u);
        EXPECT_EQ(errors.back(), c.status == 0 ? " CHECK Status = NO PACK (0)" : "CHECK Status = PACK FOUND (-2)");
        if (c.status != 0) {
            EXPECT_EQ(errors[errors.size() - 2].rfind("<---- (GG_SLOT_CHECK 8) ", 0), 0u);
        }
        ExpectTravelPosition();
        ExpectRestingIn(Op::IDLE);
    }
}

TEST_F(SlotTest, CheckTestsWithTheClampOnTheSideOfFingerPos)
{
    const struct {
        float fingerPos;
        std::size_t slot;
        std::pair<float, float> prepare, test;
    } cases[] = {
        {-120, C1, {55, 80}, {62, 80}},
        {120, C2, {70, 55}, {70, 62}},
        {0, C2, {70, 55}, {70, 62}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        FakeDrives fake;
        fake.StopShort(c.slot, kWidth + 12, 2, 1.5f); // something in the slot
        const auto replies = RunOn(fake, Request(Op::SLOT_CHECK, c.fingerPos));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, GripperResult::SLOT_NOT_EMPTY);
        const auto clamps = Moves(AxisMask::Clamps);
        ASSERT_EQ(clamps.size(), 4u);
        EXPECT_EQ(clamps[1], c.prepare);
        EXPECT_EQ(clamps[2], c.test);
        const auto fingers = Moves(AxisMask::Fingers);
        ASSERT_EQ(fingers.size(), 2u);
        EXPECT_EQ(fingers[0], std::make_pair(c.fingerPos, -c.fingerPos));
        ExpectRestingIn(Op::IDLE);
    }
}

TEST_F(SlotTest, CheckFindsAPackWhenTheTestMoveFailsAndStillComesBack)
{
    FakeDrives fake;
    // The test move is answered as failed and leaves the clamp at its prepare position.
    fake.Fail([](const T_CommCmd& c) { return c.Status == CommCode::C_MOVEABS_CC_06 && c.Axis[C2].Pos == 62; },
              -CommCode::C_MOVEABS_CC_06);
    const auto replies = RunOn(fake, Request(Op::SLOT_CHECK, 120));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, GripperResult::SLOT_NOT_EMPTY);
    EXPECT_TRUE(Contains(Errors(), Decimals("CHECK : PosErr=7.00  Curr=0.10")));
    ExpectTravelPosition();
    ExpectRestingIn(Op::IDLE);
}

TEST_F(SlotTest, FailingStepsAnswerOnceWithTheirCodeAndRest)
{
    const auto never = [](std::size_t axis, float target) {
        return [axis, target](FakeDrives& f) { f.StopShort(axis, target, 2, 0.1f); };
    };
    const struct {
        const char* what;
        std::int32_t code;
        float opening;
        std::function<void(FakeDrives&)> arrange;
        std::int32_t status;
        std::int32_t state;
        std::size_t commands; // sent to the drives in all
    } cases[] = {
        {"check: opening narrower than the pack + 4", Op::SLOT_CHECK, kWidth + 3.5f, {}, -8002, Op::IDLE, 0},
        {"push: opening narrower than the pack + 4", Op::SLOT_PUSH, kWidth + 3.5f, {}, -9002, Op::IDLE, 0},
        // Each miss: the move, the read, the drive status report; three tries.
        {"check: clamps never at FingerWidth", Op::SLOT_CHECK, kOpening, never(C1, kOpening), -32069, Op::ERROR, 9},
        {"check: fingers never at FingerPos", Op::SLOT_CHECK, kOpening, never(F1, -30), -32073, Op::ERROR, 11},
        {"check: the read after the test fails", Op::SLOT_CHECK, kOpening,
         [](FakeDrives& f) { f.Fail(Nth(CommCode::C_POS_CUR_REQUEST_13, 3), CommResult::PosCurError); }, -8006,
         Op::ERROR, 7},
        {"push: fingers never step back", Op::SLOT_PUSH, kOpening, never(F1, 15), -32074, Op::ERROR, 9},
        {"push: clamps never at Prepare-Pos", Op::SLOT_PUSH, kOpening, never(C1, 55), -32062, Op::ERROR, 11},
        {"push: the push move fails", Op::SLOT_PUSH, kOpening,
         [](FakeDrives& f) {
             f.Fail([](const T_CommCmd& c) { return c.OperationActive == AxisMask::Fingers && c.Axis[F1].Pos == -30; },
                    -CommCode::C_MOVEABS_CC_06);
         },
         -9007, Op::ERROR, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDrives fake;
        if (c.arrange)
            c.arrange(fake);
        T_Gripper_Operation op = Request(c.code, -30);
        op.FingerWidth = c.opening;
        const auto replies = RunOn(fake, op);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(Sent().size(), c.commands);
        ExpectRestingIn(c.state);
        EXPECT_EQ(Global_DoDriveReset.load(), c.state == Op::ERROR);
    }
}

TEST_F(SlotTest, ADriveErrorStopsBothOperationsBeforeAnyMove)
{
    for (std::int32_t code : {Op::SLOT_CHECK, Op::SLOT_PUSH}) {
        SCOPED_TRACE(code);
        T_DriveStatus status{};
        status[C2].MER = 0x0008; // control error
        Global_DriveStatus.Set(status);
        FakeDrives fake;
        const auto replies = RunOn(fake, Request(code, 40));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, GripperResult::DRIVE_CHECK_ERROR);
        EXPECT_TRUE(Sent().empty());
        ExpectRestingIn(Op::ERROR);
        Global_DriveStatus.Set({});
    }
}

TEST_F(SlotTest, PushStepsTheFingersBackAwayFromTheSlotThenPushesToFingerPos)
{
    const struct {
        float fingerPos;
        std::pair<float, float> reverse;
    } cases[] = {{40, {-15, 15}}, {10, {-10, 10}}, {-8, {8, -8}}, {-40, {15, -15}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        FakeDrives fake;
        const auto replies = RunOn(fake, Request(Op::SLOT_PUSH, c.fingerPos));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        const auto fingers = Moves(AxisMask::Fingers);
        ASSERT_EQ(fingers.size(), 3u);
        EXPECT_EQ(fingers[0], c.reverse);
        EXPECT_EQ(fingers[1], std::make_pair(c.fingerPos, -c.fingerPos));
        ExpectTravelPosition();
        ExpectRestingIn(Op::IDLE);
    }
}

TEST_F(SlotTest, PushHoldsTheSlotClampByTorqueWhenItsTestPositionWasNotCleanlyReached)
{
    const struct {
        float fingerPos;
        float shortBy, current;
        bool torque;
        const char* line;
    } cases[] = {
        {40, 0.7f, 0.7f, false, "PosErr=0.70  Curr=0.70"},
        {40, 0.9f, 0.2f, true, "PosErr=0.90  Curr=0.20"},
        {40, 0.3f, 0.9f, true, "PosErr=0.30  Curr=0.90"},
        {40, 0.3f, -0.9f, false, "PosErr=0.30  Curr=-0.90"}, // the current counts with its sign
        {-40, 0.3f, 0.9f, true, "PosErr=0.30  Curr=0.90"},
        {0, 0.3f, 0.9f, true, "PosErr=0.30  Curr=0.90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fingerPos << ": " << c.shortBy << " mm " << c.current << " A");
        const bool c1Slot = c.fingerPos < 0;
        FakeDrives fake;
        fake.StopShort(c1Slot ? C1 : C2, kWidth + 10, c.shortBy, c.current);
        const auto replies = RunOn(fake, Request(Op::SLOT_PUSH, c.fingerPos));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_TRUE(Contains(Errors(), Decimals(c.line)));

        const auto torque = Sent(CommCode::C_POS_TORQUE_MODE_10);
        ASSERT_EQ(torque.size(), c.torque ? 2u : 1u);
        // The slot clamp to P (55) under torque; after the push, position mode, P + 6.
        const std::int16_t mode = c1Slot ? 1 : 256;
        const std::pair<float, float> held = c1Slot ? std::make_pair(55.0f, 70.0f) : std::make_pair(70.0f, 55.0f);
        const std::pair<float, float> released = c1Slot ? std::make_pair(61.0f, 70.0f) : std::make_pair(70.0f, 61.0f);
        for (std::size_t k = 0; k < torque.size(); ++k) {
            const T_CommCmd& t = torque[k];
            const bool last = k + 1 == torque.size();
            EXPECT_EQ(t.OperationActive, AxisMask::Clamps);
            EXPECT_EQ(t.Timeout, 0.2f);
            EXPECT_EQ(t.B12_ControlMode, last ? 0 : mode);
            EXPECT_EQ(std::make_pair(t.Axis[C1].Pos, t.Axis[C2].Pos), last ? released : held);
            EXPECT_EQ(t.Axis[C1].CurRef, 1.8f);
            EXPECT_EQ(t.Axis[C2].CurRef, 1.8f);
        }
        ExpectRestingIn(Op::IDLE);
    }
}

TEST_F(SlotTest, PushIsJudgedByBothFingersAfterThePush)
{
    const struct {
        std::size_t finger;
        float shortBy, current;
        std::int32_t status;
        const char* line;
    } cases[] = {
        {F1, 0.7f, 0.7f, 0, "PUSH-Fingers F1 : 0.70F2 : 0.00"},
        {F2, 0.9f, 0.2f, -4, "PUSH-Fingers F1 : 0.00F2 : 0.90"},
        {F1, 0.2f, 0.9f, -4, "PUSH-Fingers F1 : 0.20F2 : 0.00"},
        {F2, 0.2f, -0.9f, -4, "PUSH-Fingers F1 : 0.00F2 : 0.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FakeDrives fake;
        fake.StopShort(c.finger, c.finger == F1 ? 40.0f : -40.0f, c.shortBy, c.current);
        const auto replies = RunOn(fake, Request(Op::SLOT_PUSH, 40));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        const auto errors = Errors();
        EXPECT_TRUE(Contains(errors, Decimals(c.line)));
        EXPECT_EQ(Contains(errors, "Status PUSH BLOCKED (-4)"), c.status != 0);
        if (c.status != 0) {
            // After the reply: the step's failure line, then the result's line.
            ASSERT_GE(errors.size(), 2u);
            EXPECT_EQ(errors.back(), "Status PUSH BLOCKED (-4)");
            EXPECT_EQ(errors[errors.size() - 2].rfind("<---- (GG_SLOT_PUSH 9) ", 0), 0u);
        }
        ExpectTravelPosition();
        ExpectRestingIn(Op::IDLE);
    }
}

TEST_F(SlotTest, PushTriesTestPositionsEachThreeMillimetresCloser)
{
    FakeDrives fake;
    fake.StopShort(C2, 60, 2, 1.5f); // the first is blocked, the second is reached
    const auto replies = RunOn(fake, Request(Op::SLOT_PUSH, 40));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    const auto clamps = Moves(AxisMask::Clamps);
    ASSERT_EQ(clamps.size(), 4u);
    EXPECT_EQ(clamps[0], std::make_pair(70.0f, 55.0f)); // Prepare-Pos
    EXPECT_EQ(clamps[1], std::make_pair(70.0f, 60.0f));
    EXPECT_EQ(clamps[2], std::make_pair(70.0f, 57.0f));
    const std::string secondTry = "----> (GG_SLOT_PUSH 7) Do_Gripper_Sequence [1]: MOVEABS Clamps to Test-Pos[2]";
    EXPECT_TRUE(Contains(Traces(), secondTry));
    // Measured against the first test position, 3 mm off: the clamp is held by torque.
    EXPECT_TRUE(Contains(Errors(), Decimals("PosErr=3.00  Curr=0.10")));
    EXPECT_EQ(Sent(CommCode::C_POS_TORQUE_MODE_10).size(), 2u);
    ExpectRestingIn(Op::IDLE);
}

TEST_F(SlotTest, PushWithNoTestPositionReachedPushesNothingAndAnswersOnceFromTheTravelPosition)
{
    FakeDrives fake;
    for (float target : {60.0f, 57.0f, 54.0f})
        fake.StopShort(C2, target, 2, 1.5f);
    const auto replies = RunOn(fake, Request(Op::SLOT_PUSH, 40));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, GripperResult::PUSH_FAILED);
    // No push: the fingers only stepped back and came home.
    const auto fingers = Moves(AxisMask::Fingers);
    ASSERT_EQ(fingers.size(), 2u);
    EXPECT_EQ(fingers[0], std::make_pair(-15.0f, 15.0f));
    EXPECT_TRUE(Sent(CommCode::C_POS_TORQUE_MODE_10).empty());
    EXPECT_EQ(Moves(AxisMask::Clamps).size(), 5u); // prepare, three tests, back to FingerWidth
    const auto errors = Errors();
    EXPECT_TRUE(Contains(errors, "PUSH : Clamp Test-Pos not reached"));
    EXPECT_TRUE(Contains(errors, "Status PUSH BLOCKED (-4)"));
    ExpectTravelPosition();
    ExpectRestingIn(Op::IDLE);
}

// --- Over the simulated drives ------------------------------------------------------------------

// Drive positions of the clamps are their openings; their home positions lie 10 mm short of
// the open stop.
class SlotOnDrivesTest : public PackWorldOperationTest {
protected:
    void SetUp() override
    {
        PackWorldOperationTest::SetUp();
        Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) { par.C1_HomePos = par.C2_HomePos = 150; });
    }
    // Clamps (drive axes 4, 5) open to the opening, fingers (2, 3) home.
    void ExpectTravelPosition(double opening)
    {
        EXPECT_NEAR(drives->axis(4).position, opening, 0.05);
        EXPECT_NEAR(drives->axis(5).position, opening, 0.05);
        EXPECT_NEAR(drives->axis(2).position, 0, 0.05);
        EXPECT_NEAR(drives->axis(3).position, 0, 0.05);
        EXPECT_EQ(task->Get_State(), Op::IDLE);
    }
};

TEST_F(SlotOnDrivesTest, CheckFindsTheSlotFreeOrTheClampStoppedByAPack)
{
    // The test position lies inside the pack's width: a clamp closing there meets the pack.
    Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) {
        par.CHECK_Prepare = 5;
        par.CHECK_OpenVform = 30;
        par.CHECK_Test = -4;
    });
    const T_Gripper_Operation op = PackCommand(Op::SLOT_CHECK, -120, 55, {{50, 30, 80, 100}});

    auto replies = Run(op);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    ExpectTravelPosition(55);

    AddPackOnBelt(*drives, {50, 30, 80}, 0);
    Drain();
    replies = Run(op);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, GripperResult::SLOT_NOT_EMPTY);
    EXPECT_EQ(Matching(drives->trace(), "C1 blocked at 50.000").size(), 1u);
    EXPECT_TRUE(Contains(Errors(), Decimals("CHECK : PosErr=4.00  Curr=1.50")));
    ExpectTravelPosition(55);
}

TEST_F(SlotOnDrivesTest, PushReachesATestPositionShortOfTheOpenStopAndPushes)
{
    // Test positions 162, 159, 156: the clamps open no further than 160.
    Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) {
        par.PUSH_Prepare = 3;
        par.PUSH_OpenVform = 25;
        par.PUSH_Test = 12;
    });
    const T_Gripper_Operation op = PackCommand(Op::SLOT_PUSH, 40, 155, {{150, 30, 80, 100}});

    auto replies = Run(op);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    EXPECT_EQ(Matching(drives->trace(), "C2 blocked at 160.000").size(), 1u);
    ExpectTravelPosition(155);

    // Something holds finger 1 in the slot: the push is blocked.
    drives->blockFinger(2, 20);
    replies = Run(op);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, GripperResult::PUSH_FAILED);
    ExpectTravelPosition(155);
    drives->clearFingerBlocks();

    // Test positions 170, 167, 164: none is reached.
    Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) { par.PUSH_Test = 20; });
    replies = Run(op);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, GripperResult::PUSH_FAILED);
    EXPECT_TRUE(Contains(Errors(), "PUSH : Clamp Test-Pos not reached"));
    ExpectTravelPosition(155);
}

} // namespace

} // namespace slot_test
