/*
 * Checks the task's building blocks, axis presets, retrying clamp and finger sequences and the
 * position read, by calling them directly on the test's own thread. The fixture opens an operation
 * first, since a sequence can either leave it open or end it with a reply to the host. Tests that
 * move or read queue the drive answers before the call, in the order the commands will come.
 * Afterwards they judge the result by the commands the peer took, the host replies, and the trace
 * and error lines.
 */
#include "tests/gripper/task/TaskTestSupport.h"

#include <initializer_list>

namespace step_toolkit_test {

using namespace gripper;

namespace {

using Replies = ScriptedDrivePeer::Replies;

// Both clamps to 60 and 80 mm, at most three tries, a miss on the last answered with -32064.
T_ClampSequence ClampsTo60And80(const char* text, bool check, bool endOnLastFailure)
{
    // Motion kind 5 and current kind 0 are both clamp presets in the tables below, so a failure in
    // these tests comes from the move or its check and not from an unknown preset.
    return {.text = text,
            .currentKind = 0,
            .c1 = 60.0f,
            .c2 = 80.0f,
            .timeout = 1.0f,
            .motionKind = 5,
            .check = check,
            .endOnLastFailure = endOnLastFailure,
            .failState = GripperOp::ERROR,
            .failCode = -32064,
            .tries = 3};
}

class StepToolkitTest : public TaskTest {
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        task->Set_TaskState(GripperOp::TEST_GET);
        task->Start_Operation(GripperOp::TEST_GET, "GG_TEST_GET");
        Drain();
    }
    // One move that ends at the positions of CB, F1, F2, C1, C2; a miss is followed by the
    // drive status report.
    void MoveEndsAt(std::array<float, DriveAxes> pos, bool miss)
    {
        // Answers are used up in order: the first goes to the move, the second to the position
        // read of the check, the third to the status report. A hit takes two and a miss three, so
        // a wrong miss flag would shift the later answers onto the wrong commands.
        Peer().Then(ScriptedDrivePeer::Echo());
        Peer().Then(ScriptedDrivePeer::Positions(pos));
        if (miss)
            Peer().Then(ScriptedDrivePeer::Echo());
    }
    // The step texts begun so far.
    std::vector<std::string> StepsBegun()
    {
        return Matching(Traces(), "----> (GG_TEST_GET ");
    }
    std::vector<T_CommCmd> Moves()
    {
        // Reads and status reports between the tries are left out, so the size of the result is
        // the number of tries that sent a move.
        std::vector<T_CommCmd> moves;
        for (const auto& t : Peer().TakenSoFar())
            if (t.cmd.Status == CommCode::C_MOVEABS_CC_06)
                moves.push_back(t.cmd);
        return moves;
    }
    static T_CommCmd Filled()
    {
        // 9 occurs nowhere among the preset values, so a field still holding it was not written,
        // and a preset that writes too much or too little fails the comparison.
        T_CommCmd cmd;
        for (auto& b : cmd.Axis)
            b = {9, 9, 9, 9, 9, 9};
        return cmd;
    }
};

TEST_F(StepToolkitTest, MotionPresetsFillTheirAxesScaledByTheOverrideWhereTheTableSays)
{
    constexpr float k = 9; // kept from before
    // Kinds 0 to 5 overwrite all six values of an axis block, so a position or current set before
    // them is lost. Kinds 6 to 13 write two values and keep the rest.
    const struct {
        std::uint8_t kind;
        std::initializer_list<AxisIndex> axes;
        T_AxisBlock block;
    } table[] = {
        {0, {CB}, {0, 80, 800, 1.5f, 2.0f, 800}},     {1, {F1, F2}, {0, 50, 1000, 1.0f, 3.0f, 450}},
        {2, {C1, C2}, {0, 20, 500, 0.8f, 1.0f, 250}},  {3, {CB}, {0, 200, 1000, 1.0f, 3.0f, 0}},
        {4, {F1, F2}, {0, 400, 2500, 1.0f, 3.0f, 0}},  {5, {C1, C2}, {0, 125, 1000, 1.0f, 2.5f, 0}},
        {6, {CB}, {k, 250, 1000, k, k, k}},            {7, {F1, F2}, {k, 250, 1000, k, k, k}},
        {8, {C1, C2}, {k, 150, 1500, k, k, k}},        {9, {C1, C2}, {k, 100, 1000, k, k, k}},
        {10, {C1, C2}, {k, 100, 1000, k, k, k}},       {11, {C1, C2}, {k, 40, 500, k, k, k}},
        {12, {C1, C2}, {k, 30, 400, k, k, k}},         {13, {CB, F1, F2}, {k, 200, 1000, k, k, k}},
    };
    // Kind 10 shows the scaling: its velocity is 200 in the clamp sequence test below, and with
    // this override it is 200 x 0.5 = 100 in the table.
    Global_Override = 0.5f;
    for (const auto& row : table) {
        SCOPED_TRACE(int(row.kind));
        T_CommCmd expected = Filled();
        for (AxisIndex a : row.axes)
            expected.Axis[a] = row.block;
        T_CommCmd cmd = Filled();
        EXPECT_TRUE(task->Set_Axis_Motion_Preset(cmd, row.kind));
        EXPECT_EQ(cmd, expected);
    }
    T_CommCmd cmd = Filled();
    // 14 is the first kind past the table. An unknown motion kind must leave the command
    // untouched, whereas an unknown current kind still writes values.
    EXPECT_FALSE(task->Set_Axis_Motion_Preset(cmd, 14));
    EXPECT_EQ(cmd, Filled());
}

TEST_F(StepToolkitTest, CurrentPresetsWriteBothFingersOrBothClampsWhateverTheKind)
{
    // An unknown kind returns false but still writes the fallback 1.0, 1.2 and 3. The two methods
    // number their kinds separately: 0 is known for clamps and not for fingers, 7 the other way
    // round.
    const struct {
        bool clamps;
        std::uint8_t kind;
        float ref, lim, moveD;
        bool known;
    } table[] = {
        {false, 7, 1.8f, 2.0f, 10, true}, {false, 8, 1.2f, 2.0f, 5, true},  {false, 0, 1.0f, 1.2f, 3, false},
        {false, 255, 1.0f, 1.2f, 3, false}, {true, 1, 1.4f, 1.5f, 4, true},  {true, 0, 1.5f, 1.6f, 3, true},
        {true, 6, 1.5f, 1.6f, 3, true},   {true, 7, 1.0f, 1.2f, 3, false}, {true, 255, 1.0f, 1.2f, 3, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.clamps ? "clamps " : "fingers ") + std::to_string(row.kind));
        T_CommCmd cmd = Filled();
        const bool known = row.clamps ? task->Set_Clamp_CurrentPreset(cmd, row.kind)
                                      : task->Set_Finger_CurrentPreset(cmd, row.kind);
        EXPECT_EQ(known, row.known);
        T_CommCmd expected = Filled();
        using Pair = std::array<AxisIndex, 2>;
        const Pair pair = row.clamps ? Pair{C1, C2} : Pair{F1, F2};
        // Just these three fields change; the others keep their 9, so a current preset can follow
        // a motion preset without undoing its velocity.
        for (AxisIndex a : pair) {
            expected.Axis[a].CurRef = row.ref;
            expected.Axis[a].CurLim = row.lim;
            expected.Axis[a].MoveD = row.moveD;
        }
        EXPECT_EQ(cmd, expected);
    }
}

TEST_F(StepToolkitTest, TheClampSequenceTriesAgainUntilBothClampsAreWithin1mm)
{
    // C1 ends 1.5 mm from 60 and misses although C2 is exact, so one clamp out of range is enough
    // for another try. The second try ends 0.4 mm away and passes.
    MoveEndsAt({0, 0, 0, 61.5f, 80.0f}, true);
    MoveEndsAt({0, 0, 0, 60.4f, 80.0f}, false);
    EXPECT_TRUE(task->Do_Gripper_Sequence({.text = "OPEN",
                                           .currentKind = 1,
                                           .c1 = 60.0f,
                                           .c2 = 80.0f,
                                           .timeout = 2.5f,
                                           .motionKind = 10,
                                           .check = true,
                                           .endOnLastFailure = true,
                                           .failCode = -32064,
                                           .tries = 3}));
    // Every try is a step of its own, with the try number in brackets. Two steps out of three
    // allowed tries show that the sequence stops at the first hit.
    EXPECT_EQ(StepsBegun(), (std::vector<std::string>{"----> (GG_TEST_GET 1) Do_Gripper_Sequence [1]: OPEN",
                                                      "----> (GG_TEST_GET 2) Do_Gripper_Sequence [2]: OPEN"}));
    const auto moves = Moves();
    ASSERT_EQ(moves.size(), 2u);
    const T_CommCmd& m = moves[0];
    EXPECT_EQ(m.OperationActive, AxisMask::Clamps);
    EXPECT_FLOAT_EQ(m.Timeout, 2.5f);
    EXPECT_EQ(m.B12_ControlMode, 0);
    EXPECT_EQ(m.Axis[C1].Pos, 60.0f);
    EXPECT_EQ(m.Axis[C2].Pos, 80.0f);
    EXPECT_EQ(m.Axis[C1].Vel, 200.0f); // motion kind 10
    EXPECT_EQ(m.Axis[C2].CurRef, 1.4f); // clamp current kind 1
    EXPECT_EQ(m.Axis[C2].MoveD, 4.0f);
    // The request to end on the last failure has no effect once a try hits: no reply goes out and
    // the operation stays open for further steps.
    EXPECT_TRUE(HostReplies().empty());
    EXPECT_TRUE(task->Operation_Open());
}

TEST_F(StepToolkitTest, AClampSequenceThatMissesOnEveryTryEndsTheOperationOnlyWhenAskedTo)
{
    for (const bool endOnLastFailure : {true, false}) {
        SCOPED_TRACE(endOnLastFailure);
        // Both clamps stop 2 mm off on all three tries, which uses up nine queued answers in each
        // pass.
        for (int i = 0; i < 3; ++i)
            MoveEndsAt({0, 0, 0, 62.0f, 82.0f}, true);
        EXPECT_FALSE(task->Do_Gripper_Sequence(ClampsTo60And80("CLOSE", true, endOnLastFailure)));
        const auto replies = HostReplies();
        if (endOnLastFailure) {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0].Status, -32064);
            EXPECT_EQ(task->Get_State(), GripperOp::ERROR);
            EXPECT_FALSE(task->Operation_Open());
            // Again with an open operation.
            task->Set_TaskState(GripperOp::TEST_GET);
            task->Start_Operation(GripperOp::TEST_GET, "GG_TEST_GET");
            // Ending in ERROR also requests a drive reset; clearing the flag lets the second pass
            // begin like the first.
            Global_DoDriveReset = false;
        } else {
            EXPECT_TRUE(replies.empty());
            EXPECT_TRUE(task->Operation_Open());
            EXPECT_EQ(task->Get_State(), GripperOp::TEST_GET);
        }
        // Three again in the second pass, not six: reading the traces must not hand out those of
        // the pass before.
        EXPECT_EQ(StepsBegun().size(), 3u);
    }
}

TEST_F(StepToolkitTest, TheFingerSequenceAlwaysEndsTheOperationAfterItsLastMissWithCheck)
{
    // First finger 1 is 1.5 mm off with finger 2 exact, then the reverse, so each finger is shown
    // to fail the check by itself.
    MoveEndsAt({0, 101.5f, -100.0f, 0, 0}, true);
    MoveEndsAt({0, 100.0f, -98.5f, 0, 0}, true);
    EXPECT_FALSE(task->Do_Gripper_Sequence_Fingers({.text = "PUSH",
                                                    .currentKind = 7,
                                                    .f1 = 100.0f,
                                                    .f2 = -100.0f,
                                                    .timeout = 3.0f,
                                                    .motionKind = 4,
                                                    .check = true,
                                                    .failState = GripperOp::ERROR,
                                                    .failCode = -32072,
                                                    .tries = 2}));
    // Unlike the clamp sequence, this text has no try number; the step counter alone tells the
    // tries apart.
    const std::string step = "----> (GG_TEST_GET 1) Do_Gripper_Sequence : PUSH";
    const auto steps = StepsBegun();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], step);
    EXPECT_EQ(steps[1], "----> (GG_TEST_GET 2) Do_Gripper_Sequence : PUSH");
    const auto moves = Moves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].OperationActive, AxisMask::Fingers);
    EXPECT_EQ(moves[0].Axis[F1].Pos, 100.0f);
    EXPECT_EQ(moves[0].Axis[F2].Pos, -100.0f);
    EXPECT_EQ(moves[0].Axis[F1].CurRef, 1.8f); // finger current kind 7
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -32072);
    EXPECT_EQ(task->Get_State(), GripperOp::ERROR);
}

TEST_F(StepToolkitTest, WithoutCheckEveryFailedMoveIsTriedAgainAndTheOperationGoesOn)
{
    // One answer per try is enough, because without the check a refused move is followed by
    // neither a position read nor a status report.
    for (int i = 0; i < 3; ++i)
        Peer().Then(ScriptedDrivePeer::Echo(CommResult::CmdConvError));
    // The last argument asks to end on failure, yet the operation stays open: without the check
    // that request does not count.
    EXPECT_FALSE(task->Do_Gripper_Sequence(ClampsTo60And80("OPEN", false, true)));
    EXPECT_EQ(Moves().size(), 3u);
    EXPECT_TRUE(HostReplies().empty());
    EXPECT_TRUE(task->Operation_Open());
}

TEST_F(StepToolkitTest, AReadThatFailsInsideTheCheckEndsTheOperationAndNothingMoreIsSent)
{
    Peer().Then(ScriptedDrivePeer::Echo());
    Peer().Then(ScriptedDrivePeer::Echo(CommResult::PosCurError));
    EXPECT_FALSE(task->Do_Gripper_Sequence(ClampsTo60And80("OPEN", true, true)));
    // The move and the failed read are all that was sent: no status report and no second try,
    // although three are allowed.
    EXPECT_EQ(Peer().TakenSoFar().size(), 2u);
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    // The host gets the code of the read's step instead of the sequence's own -32064, so it can
    // tell a failed read from clamps out of place.
    EXPECT_EQ(replies[0].Status, -6001); // the read's step
    EXPECT_TRUE(Contains(Errors(), "GripperTask.GET_Task13ApplValues : GripperTask"));
}

TEST_F(StepToolkitTest, TheValueTableIsWrittenWhileTheMonitorIsOn)
{
    // One answer for each of the two reads below. The large third value is chosen to overflow its
    // column.
    Peer().Then(ScriptedDrivePeer::Positions({1.5f, 1234.56f, 12345678.0f, -3.25f, 0.0f}));
    Peer().Then(ScriptedDrivePeer::Positions({1.5f, 1234.56f, 12345678.0f, -3.25f, 0.0f}));
    T_ApplValues values;
    ASSERT_TRUE(task->GET_AAV_Task13(values, "monitor off"));
    // With the monitor off the read still runs and succeeds, but writes no table.
    EXPECT_TRUE(Errors().empty());

    Global_Task13_Monitor = true;
    ASSERT_TRUE(task->GET_AAV_Task13(values, "CAPTION"));
    Global_Task13_Monitor = false;
    // Columns are at least 8 characters wide and never cut a number: 12345678.00 takes 11, so it
    // touches its neighbour and pushes the later columns 3 to the right.
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "-----CAPTION------------------------------------",
                            "Axis      CB[1]   F1[2]   F2[3]   C1[4]   C2[5] ",
                            Decimals("Pos[mm]    1.50 1234.5612345678.00   -3.25    0.00"),
                            Decimals("Curr[A]    0.00    0.00    0.00    0.00    0.00"),
                            "",
                        }));
    // Both reads name just CB in the axis mask, although the answer carries the positions of all
    // five axes.
    for (const auto& t : Peer().TakenSoFar()) {
        EXPECT_EQ(t.cmd.Status, CommCode::C_POS_CUR_REQUEST_13);
        EXPECT_EQ(t.cmd.OperationActive, AxisMask::CB);
    }
}

} // namespace

} // namespace step_toolkit_test
