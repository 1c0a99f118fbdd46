/*
 * Exercises the layer between a gripper operation and its drives: one drive command with its
 * answer, the steps that wrap it, and the start and exits that frame the steps. The tests call the
 * task's methods directly in the order an operation would, while a scripted peer takes each
 * command from the mailbox and answers as the test tells it. Results are read back from the
 * returned flag, the result record, the error and trace lines, the host replies and the shared
 * globals. Because the globals outlive a call, loops over cases put them back before or after a
 * case. Waits are measured on the test's own clock, which the tests read and can move forward.
 */
#include "tests/gripper/task/TaskTestSupport.h"

#include <algorithm>
#include <thread>

namespace operation_steps_test {

using namespace gripper;

namespace {

using Replies = ScriptedDrivePeer::Replies;

class OperationStepsTest : public TaskTest {
protected:
    // Operation `number` opened by the dispatcher and advanced to step `step`.
    void OpenAtStep(std::int32_t number, const std::string& name, int step)
    {
        // The state is set to the same number as the operation because failures use both: the
        // closing error line shows the state, the reply code is built from the operation number.
        task->Set_TaskState(number);
        task->Start_Operation(number, name);
        for (int i = 1; i <= step; ++i)
            task->Next_Step("STEP " + std::to_string(i));
        Drain();
    }
    std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
    {
        // A line that is missing gives lines.size(), which is greater than any real index. A
        // "comes before" comparison therefore also holds when the later line is absent, unless
        // that line's presence is checked as well.
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
};

TEST_F(OperationStepsTest, DriveResultsAreDecodedIntoSuccessOrANamedFailure)
{
    // Answers: the peer replies with the case's status and mask. Silent: the command is taken but
    // nothing comes back. Full: no peer runs and the command mailbox has no free slot, so the send
    // itself fails.
    enum Drive { Answers, Silent, Full };
    // A negative status that matches no known result is read as -(operation * 1000 + step): -6012
    // gives operation 6, TEST_GET, step 12. -21005 gives 21 and 5, and as 21 has no name here the
    // number is printed. For the two reset results the mask decides: with no axis left active they
    // count as success and the status becomes 0, otherwise the status is passed on. The error line
    // is written in both cases.
    const struct {
        const char* what;
        Drive drive;
        std::int16_t status;
        // Goes into the OperationActive field of the answer, not of the command, which is sent
        // with mask 6 throughout.
        std::uint16_t mask;
        std::uint16_t mer; // C2's motion error register after the command
        // Success needs more than status 0: in the row with a drive in error the answer is 0, yet
        // the action fails because of the motion error register. 0x1000 is bit 12, hence
        // "C2.MER[12]".
        bool ok;
        std::int16_t resultStatus;
        // The complete list of error lines of the case, in order, so an extra line fails the test
        // too.
        std::vector<std::string> errors;
    } cases[] = {
        {"done", Answers, 0, 6, 0, true, 0, {}},
        {"reset, no axis left active", Answers, CommResult::ResetInactive, 0, 0, true, 0,
         {"===> Do_GripperAction : ResetInactive"}},
        {"reset, axes still active", Answers, CommResult::ResetInactive, 6, 0, false, CommResult::ResetInactive,
         {"===> Do_GripperAction : ResetInactive"}},
        {"reset of a move, none active", Answers, CommResult::ResetActiveMove, 0, 0, true, 0,
         {"===> Do_GripperAction : ResetActiveMove"}},
        {"reset of a move, still active", Answers, CommResult::ResetActiveMove, 24, 0, false,
         CommResult::ResetActiveMove, {"===> Do_GripperAction : ResetActiveMove"}},
        {"reset while homing", Answers, CommResult::ResetWhileHome01, 0, 0, false, CommResult::ResetWhileHome01,
         {"===> Do_GripperAction : ResetActiveMove"}},
        {"first cycle", Answers, CommResult::Reset1stCycle, 0, 0, false, CommResult::Reset1stCycle,
         {"===> Do_GripperAction : Reset1stCycle"}},
        {"table not sent", Answers, CommResult::TableSendError, 0, 0, false, CommResult::TableSendError,
         {"===> Do_GripperAction : TableSendError"}},
        {"command not converted", Answers, CommResult::CmdConvError, 0, 0, false, CommResult::CmdConvError,
         {"===> Do_GripperAction : CmdConvError"}},
        {"table not converted", Answers, CommResult::TableConvError, 0, 0, false, CommResult::TableConvError,
         {"===> Do_GripperAction : TableConvError"}},
        {"time-out code of TEST_GET", Answers, -6012, 6, 0, false, -6012,
         {"===> Do_GripperAction : Timeout : TEST_GET  iStep=12"}},
        {"time-out code of no known operation", Answers, -21005, 6, 0, false, -21005,
         {"===> Do_GripperAction : Timeout : iOperation=21  iStep=5"}},
        {"positive result", Answers, 5, 6, 0, false, 5, {"===> Do_GripperAction : Msg.Info.Status = 5"}},
        {"drive check error", Answers, -32090, 6, 0, false, -32090,
         {"===> Do_GripperAction : Msg.Info.Status = -32090"}},
        {"done, but a drive in error", Answers, 0, 6, 0x1000, false, 0,
         {"DRIVE ERROR Axis : C2", "C2.MER[12] : Over Voltage", ""}},
        {"no result: Timeout + 2 s", Silent, 0, 6, 0, false, -7003,
         {"===> Do_GripperAction : Timeout  RECV after " + Decimals("5.000") + " s",
          "===> Do_GripperAction : Failed to RECV ", "===> Do_GripperAction : Timeout : TEST_PUTS  iStep=3"}},
        {"command mailbox full", Full, 0, 6, 0, false, 0,
         {"T_Grevon_GripperTask.Send_CommCmd  MB_CommCmd.PutTimed : OpActive=6  Status=5",
          "Do_GripperAction : Failed to SEND "}},
    };
    // Operation 7 at step 3 is what makes the task's own time-out code -7003. It is opened once
    // for the whole table, since a drive action does not advance the step.
    OpenAtStep(GripperOp::TEST_PUTS, "GG_TEST_PUTS", 3);
    for (const auto& c : cases) {
        const T_CommCmd cmd = Command(CommCode::C_MOVEABS_05, 6, 5.0f);
        T_DriveStatus after{};
        // Index 4 is C2, the last of the five axes.
        after[4].MER = c.mer;
        if (c.drive == Full) {
            // The peer has to go first, or it would keep emptying the mailbox while it is being
            // filled.
            DropPeer();
            const auto bytes = cmd.Encode();
            for (int i = 0; i < CommMBSlots; ++i) {
                bool put = false;
                commCmd->PutTimed(bytes.data(), CommMBSlotSize, 0.1f, put);
                // Each put must succeed, otherwise the mailbox is not known to be full and the
                // failed send would prove nothing.
                ASSERT_TRUE(put);
            }
        } else if (c.drive == Silent) {
            Peer().Then(ScriptedDrivePeer::Silent());
        } else {
            // `c` may be captured by reference because the table lives until the test ends;
            // `after` belongs to this pass only and is copied.
            Peer().Then([&c, after](const T_CommCmd& taken) {
                T_CommCmd reply = ScriptedDrivePeer::Result(taken, c.status);
                reply.OperationActive = c.mask;
                // Published before the reply is handed back, so the task already finds the error
                // register when it evaluates the answer.
                Global_DriveStatus.Set(after);
                return Replies{reply};
            });
        }
        const std::int64_t start = clock.nowMs();
        T_CommCmd result;
        // A value that no case expects: if the action left the result untouched, the status
        // comparison below would show it.
        result.Status = 1234;
        EXPECT_EQ(task->Do_GripperAction(cmd, result), c.ok) << c.what;
        // Without a send there is no answer to judge, so only the returned flag and the error
        // lines count in that case.
        if (c.drive != Full) {
            EXPECT_EQ(result.Status, c.resultStatus) << c.what;
        }
        // Compared in each pass without a drain in between, which works because reading the lines
        // also takes them: a case sees only its own.
        EXPECT_EQ(Errors(), c.errors) << c.what;
        if (c.drive == Silent) {
            // With no answer the caller gets its own command back, with nothing but the status
            // replaced by the time-out code of operation 7, step 3.
            T_CommCmd expected = cmd;
            expected.Status = -7003;
            EXPECT_EQ(result, expected);
            EXPECT_GE(clock.nowMs() - start, 7000); // the command's 5 s and 2 s more
            // The upper bound leaves room for the polling of the wait but would catch a wait that
            // runs its time twice.
            EXPECT_LT(clock.nowMs() - start, 9000);
        }
        // Removes the filler commands, which a later peer would otherwise take as real ones.
        if (c.drive == Full)
            commCmd->Clear();
        // A motion error left standing would fail the next case even if its answer is a success.
        Global_DriveStatus.Set({});
    }
    EXPECT_TRUE(HostReplies().empty()); // a drive action never ends the operation itself
}

TEST_F(OperationStepsTest, CommandsAndResultsAreTracedWithTheirMaskAndCode)
{
    Peer().Then([](const T_CommCmd& cmd) {
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, CommResult::ResetInactive);
        reply.OperationActive = 0;
        return Replies{reply};
    });
    T_CommCmd result;
    // The two trace lines show different things under the same word "Status": on sending it is the
    // command code, -1 for this reset, and on receiving it is the result, -32022. OpActive is 31
    // on the way out, the bits of all five axes (1 + 2 + 4 + 8 + 16), and 0 on the way back, which
    // makes the reset a success.
    ASSERT_TRUE(task->Do_GripperAction(Command(CommCode::C_RESET_ALL_AXIS_M1, AxisMask::All), result));
    EXPECT_EQ(Traces(), (std::vector<std::string>{"T_Grevon_GripperTask.Send_CommCmd  : OpActive=31  Status=-1",
                                                  "T_Grevon_GripperTask.Recv_CommMsg  : OpActive=0  Status=-32022"}));
}

TEST_F(OperationStepsTest, ALateResultOfAnEarlierCommandIsNeverTakenForTheNextOne)
{
    // The stale answer is a success and the real one a failure, so taking the wrong one would
    // change both the returned flag and the status.
    const T_CommCmd stale = ScriptedDrivePeer::Result(Command(CommCode::C_MOVEABS_05, 6), 0);
    const auto bytes = stale.Encode();
    bool put = false;
    // Put into the mailbox before the action starts; this is the answer that clearing the mailbox
    // ahead of the send has to remove.
    commMsg->PutTimed(bytes.data(), CommMBSlotSize, 0.1f, put);
    ASSERT_TRUE(put);
    Peer().Then(ScriptedDrivePeer::Echo(CommResult::CmdConvError));
    T_CommCmd result;
    EXPECT_FALSE(task->Do_GripperAction(Command(CommCode::C_GET_DRIVE_STATUS_14, 1), result));
    EXPECT_EQ(result.Status, CommResult::CmdConvError);
}

// A late answer of an earlier command that comes after the mailbox was cleared for this one
// (the program was held past the earlier command's wait): it is not this command's answer,
// which follows it.
TEST_F(OperationStepsTest, ALateResultThatComesAfterTheNextCommandLeftIsPassedOver)
{
    Peer().Then([](const T_CommCmd& cmd) {
        // Here both answers arrive after the send, the foreign one first, so clearing the mailbox
        // cannot help: the task must compare the answer with its command, drop it with an error
        // line and go on waiting.
        const T_CommCmd late = ScriptedDrivePeer::Result(Command(CommCode::C_MOVEABS_05, 6, 5.0f), 0);
        return Replies{late, ScriptedDrivePeer::Result(cmd, CommResult::CmdConvError)};
    });
    T_CommCmd result;
    EXPECT_FALSE(task->Do_GripperAction(Command(CommCode::C_GET_DRIVE_STATUS_14, 1, 1.0f), result));
    EXPECT_EQ(result.Status, CommResult::CmdConvError);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "===> Do_GripperAction : answer of another command dropped : OpActive=6  Status=0",
                            "===> Do_GripperAction : CmdConvError"}));
}

// Every position read goes out alike (code 13, 1.0 s): the late answer of a read that timed
// out, coming once the next read left, is that earlier read's and carries its positions. Only
// the next read's own answer is taken.
TEST_F(OperationStepsTest, ALateAnswerOfAReadIsNotTakenForTheNextRead)
{
    OpenAtStep(GripperOp::TEST_GET, "GG_TEST_GET", 2);
    Peer().Then(ScriptedDrivePeer::Silent());
    T_ApplValues values;
    EXPECT_FALSE(task->GET_Task13ApplValues(values, "first"));
    // Must hold before the first command is taken by index on the next line.
    ASSERT_EQ(Peer().Commands(CommCode::C_POS_CUR_REQUEST_13).size(), 1u);
    // The late answer is later built from the command that was really sent, so it carries whatever
    // tells that read apart from the next one. A freshly built command would lack it.
    const T_CommCmd first = Peer().Commands(CommCode::C_POS_CUR_REQUEST_13)[0];

    OpenAtStep(GripperOp::TEST_GET, "GG_TEST_GET", 3);
    // Both answers are successes for the same code and mask, so the positions are the evidence: 7
    // in the late one, 9 in the read's own. `first` is copied into the closure.
    Peer().Then([first](const T_CommCmd& cmd) {
        T_CommCmd late = ScriptedDrivePeer::Result(first, 0);
        T_CommCmd own = ScriptedDrivePeer::Result(cmd, 0);
        for (std::size_t a = 0; a < DriveAxes; ++a) {
            late.Axis[a].Pos = 7;
            own.Axis[a].Pos = 9;
        }
        return Replies{late, own};
    });
    EXPECT_TRUE(task->GET_Task13ApplValues(values, "second"));
    for (std::size_t a = 0; a < DriveAxes; ++a)
        EXPECT_EQ(values.Pos[a], 9.0f) << a;
    EXPECT_TRUE(Contains(Errors(), "===> Do_GripperAction : answer of another command dropped : OpActive=1  Status=0"));
}

// The command's own answer found by the poll in which its wait ends is its answer, not a
// time-out: the drive side answers, then the program clock passes the deadline.
TEST_F(OperationStepsTest, AnAnswerFoundByThePollWhereTheWaitEndsIsTaken)
{
    OpenAtStep(GripperOp::TEST_GET, "GG_TEST_GET", 2);
    Peer().Then([this](const T_CommCmd& cmd) {
        const T_CommCmd own = ScriptedDrivePeer::Result(cmd, 0);
        const auto bytes = own.Encode();
        bool put = false;
        // The answer is put here rather than returned, because it must be in the mailbox before
        // the clock jumps. Returned in the usual way, it would arrive after the deadline had
        // already passed.
        commMsg->PutTimed(bytes.data(), CommMBSlotSize, 0.1f, put);
        clock.advance(5000); // past the command's 1 s and the 2 s grace
        // Nothing more to send, the answer is already in the mailbox.
        return Replies{};
    });
    T_CommCmd result;
    EXPECT_TRUE(task->Do_GripperAction(Command(CommCode::C_GET_DRIVE_STATUS_14, 1, 1.0f), result));
    EXPECT_EQ(result.Status, 0);
    // A success alone would not exclude that the wait was also reported as failed, so the error
    // line is checked too.
    EXPECT_FALSE(Contains(Errors(), "===> Do_GripperAction : Failed to RECV "));
}

TEST_F(OperationStepsTest, ATimeOutThatIsNoNumberStillEndsTheWait)
{
    Peer().Then(ScriptedDrivePeer::Silent());
    OpenAtStep(GripperOp::REF, "GG_REF", 1);
    const std::int64_t start = clock.nowMs();
    T_CommCmd result;
    // Comparisons with NaN are false, so a wait that only asks whether the elapsed time exceeds
    // the limit would never end. The test expects the grace of 2 s to remain as the limit, and
    // -1001 for REF at step 1.
    EXPECT_FALSE(task->Do_GripperAction(Command(CommCode::C_HOME_Clamps_02, 24, std::nanf("")), result));
    EXPECT_EQ(result.Status, -1001);
    EXPECT_GE(clock.nowMs() - start, 2000);
}

TEST_F(OperationStepsTest, StateChangesAreTracedAndEnteringErrorAsksForADriveReset)
{
    // Entering ERROR counts the error and requests a drive reset, except when coming from RESET or
    // when already in ERROR. The exception for RESET matters because ERROR acts on the request by
    // going to RESET: asking again after a reset would send the task round in circles. Setting the
    // state it already has leaves no trace. Numbers without a name, such as 25 or -3, are accepted
    // and shown as UNDEF[n].
    const struct {
        std::int32_t from, to;
        std::string trace;
        // Stands for two effects that belong together here, the error counter going to 1 and
        // Global_DoDriveReset being set.
        bool counted;
        std::string error;
    } cases[] = {
        {GripperOp::IDLE, GripperOp::IDLE, "", false, ""},
        {GripperOp::IDLE, GripperOp::ERROR, "GripperTask SM : Gripper_IDLE --> Gripper_ERROR", true,
         "GripperTask SM : Set Global_DoDriveReset coming from Gripper_IDLE"},
        {GripperOp::RESET, GripperOp::ERROR, "GripperTask SM : Gripper_RESET --> Gripper_ERROR", false, ""},
        {GripperOp::ERROR, GripperOp::ERROR, "", false, ""},
        {GripperOp::IDLE, 25, "GripperTask SM : Gripper_IDLE --> UNDEF[25]", false, ""},
        {25, GripperOp::IDLE, "GripperTask SM : UNDEF[25] --> Gripper_IDLE", false, ""},
        {-3, GripperOp::ERROR, "GripperTask SM : UNDEF[-3] --> Gripper_ERROR", true,
         "GripperTask SM : Set Global_DoDriveReset coming from UNDEF[-3]"},
        {GripperOp::TEST_PUTA, GripperOp::SRV_STATUS, "GripperTask SM : Gripper_TEST_PUTA --> Gripper_SRV_STATUS",
         false, ""},
    };
    for (const auto& c : cases) {
        task->Set_TaskState(c.from);
        // Entering the `from` state leaves its own trace and error lines, and where it is ERROR it
        // can also count and request a reset. Lines, counter and flag are therefore cleared only
        // after it.
        Drain();
        GripperOp_Counter = {};
        Global_DoDriveReset = false;
        task->Set_TaskState(c.to);
        const auto traces = Traces();
        EXPECT_EQ(traces, c.trace.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.trace});
        EXPECT_EQ(Errors(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(GripperOp_Counter.GripperOp_ERROR, c.counted ? 1 : 0) << c.trace;
        EXPECT_EQ(Global_DoDriveReset.load(), c.counted) << c.trace;
        EXPECT_EQ(task->Get_State(), c.to);
        // The state is held twice, in the task and in the shared GSM record, and both must follow
        // each change.
        EXPECT_EQ(GSM.State.load(), c.to);
    }
}

TEST_F(OperationStepsTest, ANewTaskStartsInInitComingFromIdle)
{
    bool ok = false;
    // A second task besides the one of the fixture. Both write the same GSM record, so the state
    // read from it below is the one this constructor left.
    T_Grevon_GripperTask fresh(ok, "GripperTask");
    EXPECT_EQ(Traces(), (std::vector<std::string>{"GripperTask SM : Gripper_IDLE --> Gripper_INIT"}));
    EXPECT_EQ(fresh.Get_State(), GripperOp::INIT);
    EXPECT_EQ(GSM.State.load(), GripperOp::INIT);
}

TEST_F(OperationStepsTest, AnOperationIsFramedByItsStepsAndRepliesOnce)
{
    // The reply takes its OpCode from this record and not from the number given to
    // Start_Operation, so it has to be set by hand when no host command was received.
    task->TaskCmdRec.OpCode = GripperOp::REF;
    task->Set_TaskState(GripperOp::REF);
    Drain();
    task->Start_Operation(GripperOp::REF, "GG_REF");
    task->Next_Step("MOVE Fingers HOME");
    EXPECT_TRUE(task->Check_Step(true, GripperOp::ERROR, -1));
    task->Next_Step("CHECK DRIVES");
    // A silent check that passes writes no closing line, which is why step 2 has only its opening
    // line in the traces below. Step 1, checked with Check_Step, has both.
    EXPECT_TRUE(task->Check_Step_Silent(true, GripperOp::ERROR, -1));
    EXPECT_TRUE(task->Exit_Operation_OK(GripperOp::IDLE));
    EXPECT_TRUE(task->Exit_Operation_OK(GripperOp::IDLE)); // already ended: no second reply

    // The whole list is compared because the order is the point: reply, closing line, and only
    // then the change of state.
    EXPECT_EQ(Traces(), (std::vector<std::string>{
                            "",
                            "============> GG_REF",
                            "",
                            "----> (GG_REF 1) MOVE Fingers HOME",
                            "<---- (GG_REF 1) MOVE Fingers HOME",
                            "",
                            "",
                            "----> (GG_REF 2) CHECK DRIVES",
                            // the reply comes before the closing line
                            "",
                            "<<<< GRIPPER MSG--------------",
                            "  OpCode : 1",
                            "  Status : 0",
                            "<<<< -------------------------",
                            "",
                            "<============ GG_REF",
                            "",
                            "GripperTask SM : Gripper_REF --> Gripper_IDLE",
                        }));
    EXPECT_TRUE(Errors().empty());
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    // Leaving the operation does not reset the step; the number of the last one stays readable.
    EXPECT_EQ(GSM.Step.load(), 2);
}

TEST_F(OperationStepsTest, AFailingDriveStepRepliesMinusItsOperationAndStepAndEntersError)
{
    task->TaskCmdRec.OpCode = GripperOp::TEST_PUTS;
    OpenAtStep(GripperOp::TEST_PUTS, "GG_TEST_PUTS", 2);
    // The third step, after the two that OpenAtStep made; together with operation 7 it gives the
    // reply code -7003.
    task->Next_Step("MOVEABS Fingers");
    Drain();
    Peer().Then(ScriptedDrivePeer::Echo(CommResult::CmdConvError));
    // Do_Step_Action ends the operation itself when the drive reports a failure: it logs, replies
    // and enters ERROR before it returns false.
    EXPECT_FALSE(task->Do_Step_Action(Command(CommCode::C_MOVEABS_05, 6, 5.0f), task->CommMsgRec));
    // The caller's own check of the failed step finds the operation ended.
    EXPECT_FALSE(task->Check_Step_Timeout(false, GripperOp::ERROR));
    // Deliberately asks for another state and another code. Neither may have an effect: the state
    // stays ERROR and the one reply keeps -7003.
    task->Exit_Operation_Error(GripperOp::IDLE, -1);

    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].OpCode, GripperOp::TEST_PUTS);
    EXPECT_EQ(replies[0].Status, -7003);
    EXPECT_EQ(task->Get_State(), GripperOp::ERROR);
    // One error, although three calls in a row reported a failure.
    EXPECT_EQ(GripperOp_Counter.GripperOp_ERROR, 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "===> Do_GripperAction : CmdConvError",
                            "<---- (GG_TEST_PUTS 7) MOVEABS Fingers", // the state, where the trace has the step
                            "GripperTask SM : Set Global_DoDriveReset coming from Gripper_TEST_PUTS",
                        }));
    // The error exit closes the operation before it replies.
    const auto traces = Traces();
    EXPECT_LT(IndexOf(traces, "<============ GG_TEST_PUTS"), IndexOf(traces, "<<<< GRIPPER MSG--------------"));
    // Proves that the reply line is there at all; without this the comparison above would also
    // pass with the line missing.
    EXPECT_LT(IndexOf(traces, "<<<< GRIPPER MSG--------------"), traces.size());
}

TEST_F(OperationStepsTest, ACheckThatFailsRepliesWithItsOwnCodeAndState)
{
    // The first two rows give their code explicitly and get exactly that in the reply. The last
    // uses Check_Step_Timeout, which takes no code and builds it: operation 6 at step 4 gives
    // -6004.
    const struct {
        bool silent;
        std::int32_t state;
        std::int32_t code;
        bool timeoutCode;
    } cases[] = {
        {false, GripperOp::ERROR, GripperResult::DRIVE_CHECK_ERROR, false},
        {true, GripperOp::IDLE, GripperResult::GET_NOPACK, false},
        {false, GripperOp::ERROR, 0, true},
    };
    for (const auto& c : cases) {
        task->TaskCmdRec.OpCode = GripperOp::TEST_GET;
        OpenAtStep(GripperOp::TEST_GET, "GG_TEST_GET", 4);
        if (c.timeoutCode)
            EXPECT_FALSE(task->Check_Step_Timeout(false, c.state));
        else if (c.silent)
            EXPECT_FALSE(task->Check_Step_Silent(false, c.state, c.code));
        else
            EXPECT_FALSE(task->Check_Step(false, c.state, c.code));
        const auto replies = HostReplies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.timeoutCode ? -6004 : c.code);
        EXPECT_EQ(task->Get_State(), c.state);
        // Only the first line is compared, since entering ERROR adds another about the drive
        // reset. The line appears for the silent check as well: silent concerns a passed step, not
        // a failed one. The 6 is the state, the 4 belongs to the step's text.
        EXPECT_EQ(Errors().front(), "<---- (GG_TEST_GET 6) STEP 4");
    }
}

TEST_F(OperationStepsTest, StartingAnOperationCountsItAndRestoresTheStartLevel)
{
    const struct {
        std::int32_t number;
        // A pointer to the one member that must go up; nullptr means the number is opened but
        // counted nowhere.
        std::int32_t T_GripperOp_Counter::*counter;
    } cases[] = {
        {-1, &T_GripperOp_Counter::GripperOp_INIT},
        {1, &T_GripperOp_Counter::GripperOp_REF},
        {3, &T_GripperOp_Counter::GripperOp_PUTA}, // TEST_PUTA opens as 3
        {5, &T_GripperOp_Counter::GripperOp_Empty},
        {6, &T_GripperOp_Counter::GripperOp_TEST_GET},
        {10, &T_GripperOp_Counter::GripperOp_CALIBRATE},
        {14, &T_GripperOp_Counter::GripperOp_RESET},
        {15, &T_GripperOp_Counter::GripperOp_IDENTIFY_P},
        {21, &T_GripperOp_Counter::GripperOp_ELSE},
        {0, nullptr},
        {16, nullptr},
        {20, nullptr},
        {-2, nullptr},
    };
    for (const auto& c : cases) {
        GripperOp_Counter = {};
        // Both values are moved away from 1.0 first, so the checks below show that Start_Operation
        // really writes them.
        Global_Override = 0.4f;
        G_Current_L1 = 9.0f;
        task->Start_Operation(c.number, "GG_X");
        T_GripperOp_Counter expected{};
        if (c.counter)
            expected.*c.counter = 1;
        // Compares all counters at once, so counting a second one by mistake fails too.
        EXPECT_EQ(GripperOp_Counter, expected) << c.number;
        // Also holds for the numbers that have no counter: the operation is opened with them all
        // the same.
        EXPECT_EQ(task->iOperation, c.number);
        EXPECT_EQ(task->Get_Step(), 0);
        EXPECT_EQ(Global_Override.load(), 1.0f);
        EXPECT_EQ(G_Current_L1.load(), 1.0f);
    }
}

TEST_F(OperationStepsTest, WorkingModesDelayOrHoldEachStep)
{
    task->Start_Operation(GripperOp::EMPTY, "GG_EMPTY");
    Global_WorkingMode = 1;
    std::int64_t start = clock.nowMs();
    task->Next_Step("OPEN Clamps");
    // In mode 1 a step takes 500 ms of program time before it begins.
    EXPECT_EQ(clock.nowMs() - start, 500);
    EXPECT_EQ(Global_StepText.Get(), "OPEN Clamps");

    // Step by step: the STEP button releases one step.
    Global_WorkingMode = 2;
    // In mode 2 Next_Step blocks until it is released, so it needs a thread of its own while the
    // test plays the operator.
    std::thread stepper([this] { task->Next_Step("MOVE Conveyor"); });
    ASSERT_TRUE(WaitUntil([] { return Global_StepText.Get() == "MOVE Conveyor"; }));
    // The text of the coming step is already shown but the counter still has the old step: it goes
    // up only after the release.
    EXPECT_EQ(task->Get_Step(), 1);
    Global_StepRequest = true;
    stepper.join();
    EXPECT_EQ(task->Get_Step(), 2);
    // The step uses up the request, so one press cannot release the next step as well.
    EXPECT_FALSE(Global_StepRequest.load());

    // Leaving step mode releases the waiting step and clears a request pressed meanwhile.
    std::thread waiting([this] { task->Next_Step("CLOSE Clamps"); });
    ASSERT_TRUE(WaitUntil([] { return Global_StepText.Get() == "CLOSE Clamps"; }));
    Global_WorkingMode = 0;
    waiting.join();
    EXPECT_EQ(task->Get_Step(), 3);
    EXPECT_FALSE(Global_StepRequest.load());

    start = clock.nowMs();
    task->Next_Step("DONE");
    EXPECT_EQ(clock.nowMs(), start);
    EXPECT_EQ(Global_StepText.Get(), "CLOSE Clamps"); // mode 0 leaves it
}

TEST_F(OperationStepsTest, FingerSpeedFollowsTheOverrideWithinItsLimits)
{
    const struct {
        // At override 1 the speed is 300 and the acceleration 1500. The override is kept between
        // 0.3 and 1, so 1.5 acts as 1 and 0.1 as 0.3, giving 90 and 450; NaN also ends at the
        // lower limit. The factor acts on the speed alone, sign included: 0.5 with factor 2 gives
        // 300 * 0.5 * 2 = 300, but 1500 * 0.5 = 750.
        float override, factor, vel, acc;
    } cases[] = {
        {1.5f, 1, 300, 1500}, {1.5f, -1, -300, 1500}, {0.5f, 2, 300, 750},
        {0.1f, 1, 90, 450},   {0.0f, 1, 90, 450},     {std::nanf(""), -1, -90, 450},
    };
    for (const auto& c : cases) {
        Global_Override = c.override;
        // Position 12 and distance 7 are set so that the last two checks can show they are left
        // alone.
        T_AxisBlock block{12, 0, 0, 1.0f, 3.0f, 7};
        task->Set_Finger_Speed(block, c.factor);
        EXPECT_FLOAT_EQ(block.Vel, c.vel) << c.override << " x " << c.factor;
        EXPECT_FLOAT_EQ(block.Acc, c.acc) << c.override << " x " << c.factor;
        EXPECT_EQ(block.Pos, 12.0f);
        EXPECT_EQ(block.MoveD, 7.0f);
    }
}

TEST_F(OperationStepsTest, PresetsScaledByAnUnusableOverrideChangeNothing)
{
    T_CommCmd cmd = Command(CommCode::C_MOVEABS_05, 31);
    Global_Override = 0.0f;
    EXPECT_FALSE(task->Set_Axis_Motion_Preset(cmd, 3));
    // Compares the whole command, so a refused preset may not have written even one field before
    // it gave up.
    EXPECT_EQ(cmd, Command(CommCode::C_MOVEABS_05, 31));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"T_Grevon_GripperTask.Set_Axis_Motion_Preset : Global_Override=" +
                                                  Decimals("0.000")}));
    // Preset 12 does not use the override, so it is accepted while the override is still 0.
    EXPECT_TRUE(task->Set_Axis_Motion_Preset(cmd, 12)); // not scaled
    EXPECT_EQ(cmd.Axis[3].Vel, 30.0f);
    Global_Override = 0.5f;
    // Refused although the override is usable now: this refusal depends on the preset number.
    EXPECT_FALSE(task->Set_Axis_Motion_Preset(cmd, 14));
    ASSERT_TRUE(task->Set_Axis_Motion_Preset(cmd, 6));
    EXPECT_EQ(cmd.Axis[0].Vel, 250.0f);
    EXPECT_EQ(cmd.Axis[0].Acc, 1000.0f);
}

} // namespace

} // namespace operation_steps_test
