#include "tests/gripper/task/TaskTestSupport.h"

#include <stdexcept>

namespace state_machine_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;
namespace Result = GripperResult;

class StateMachineTest : public TaskTest {
protected:
    enum Resting { Init, IdleUnreferenced, IdleReferenced, Error };

    void Rest(Resting where)
    {
        GSM.Referenced = where == IdleReferenced ? 1 : 0;
        task->Set_TaskState(where == Init ? Op::INIT : where == Error ? Op::ERROR : Op::IDLE);
        Global_DoDriveReset = false;
        Global_FirstCycle = false;
        GSM.COMM_CycleCount = 0;
        GSM.CommOK = 0;
        Drain();
    }
    static T_Gripper_Operation Request(std::int32_t code)
    {
        T_Gripper_Operation op = PackCommand(code, 7.5f, 40.0f, {{30, 20, 100, 50}});
        op.Status = 5; // hosts send 0; code 0 comes back with whatever was sent
        return op;
    }
    void Send(std::int32_t code) { Send(Request(code)); }
    void Send(const T_Gripper_Operation& op)
    {
        const auto bytes = op.Encode();
        bool ok = false;
        taskCmd->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
        ASSERT_TRUE(ok);
    }
    // Accepts the code in IDLE while referenced; the operation waits for the next pass.
    void Accept(std::int32_t code)
    {
        Rest(IdleReferenced);
        Send(code);
        ASSERT_TRUE(task->Execute());
        ASSERT_EQ(task->Get_State(), code);
    }
};

// What a resting state does with a request: it starts the operation, drops the request,
// answers it as received, or refuses it with a status.
constexpr std::int32_t S = 1;
constexpr std::int32_t D = 2;
constexpr std::int32_t E = 3;
constexpr std::int32_t I = Result::REFUSED_IN_INIT;
constexpr std::int32_t N = Result::NOT_REFERENCED;
constexpr std::int32_t U = Result::UNKNOWN_OPERATION;
constexpr std::int32_t R = Result::REFUSED_IN_ERROR;
constexpr std::int32_t C = Result::IDENTIFY_NOT_CALIBRATED;

TEST_F(StateMachineTest, EachRestingStateAcceptsDropsOrRefusesEachCode)
{
    const struct {
        std::int32_t code;
        std::int32_t init, idleUnreferenced, idleReferenced, error;
    } table[] = {
        {-3, I, N, U, R}, {-2, I, D, D, R}, {-1, I, D, D, R}, {0, I, E, E, R},  {1, I, S, S, S},
        {2, I, N, S, R},  {3, I, N, S, R},  {4, I, N, S, R},  {5, I, N, S, R},  {6, I, N, S, R},
        {7, I, N, S, R},  {8, I, N, S, R},  {9, I, N, S, R},  {10, I, N, S, R}, {11, S, S, S, S},
        {12, S, S, S, S}, {13, S, S, S, S}, {14, I, S, S, S}, {15, I, N, C, R}, {16, S, S, S, S},
        {17, I, N, S, R}, {18, I, N, S, R}, {19, I, S, S, S}, {20, I, S, S, S}, {21, I, N, U, R},
    };
    const char* names[] = {"INIT", "IDLE unreferenced", "IDLE referenced", "ERROR"};
    for (const auto& row : table) {
        const std::int32_t outcomes[] = {row.init, row.idleUnreferenced, row.idleReferenced, row.error};
        for (int where = Init; where <= Error; ++where) {
            SCOPED_TRACE(std::string(names[where]) + ", code " + std::to_string(row.code));
            Rest(static_cast<Resting>(where));
            const std::int32_t before = task->Get_State();
            const T_Gripper_Operation request = Request(row.code);
            Send(request);
            task->Execute();
            const auto replies = HostReplies();
            const std::int32_t outcome = outcomes[where];
            EXPECT_EQ(taskCmd->Messages(), 0);
            if (outcome == S) {
                EXPECT_EQ(task->Get_State(), row.code);
                EXPECT_TRUE(replies.empty());
                continue;
            }
            EXPECT_EQ(task->Get_State(), before);
            if (outcome == D) {
                EXPECT_TRUE(replies.empty());
                continue;
            }
            T_Gripper_Operation expected = request;
            if (outcome != E)
                expected.Status = outcome;
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0].Encode(), expected.Encode());
        }
    }
}

TEST_F(StateMachineTest, IdentifyStartsOnceTheLightBarrierDistanceIsKnown)
{
    Global_GripperPar_Values.Update([](T_Gripper_Parameter& par) { par.CB_LightBarrier_Dist = 12.0; });
    Rest(IdleReferenced);
    Send(Op::IDENTIFY_P);
    EXPECT_TRUE(task->Execute());
    EXPECT_EQ(task->Get_State(), Op::IDENTIFY_P);
    EXPECT_TRUE(HostReplies().empty());
}

// While the drives run their first cycle (a reset and its restart: seconds) INIT does
// nothing of its own, but a request that needs no drive is served at once: the station's
// ACQUIRE at its start waits 5 s, and the drives' first cycle alone takes 3.
TEST_F(StateMachineTest, WhileTheDrivesRunTheirFirstCycleInitOnlyServesAWaitingRequest)
{
    Rest(Init);
    Global_FirstCycle = true;
    EXPECT_TRUE(task->Execute());
    EXPECT_EQ(task->Get_State(), Op::INIT);
    EXPECT_TRUE(Traces().empty());
    EXPECT_TRUE(Errors().empty());

    for (const std::int32_t code : {Op::ACQUIRE, Op::SW_VERSION, Op::CLOSE, Op::RELEASE}) {
        SCOPED_TRACE(code);
        Rest(Init);
        Global_FirstCycle = true;
        Send(code);
        const std::int64_t start = clock.nowMs();
        EXPECT_TRUE(task->Execute());
        EXPECT_LT(clock.nowMs() - start, 500);
        EXPECT_EQ(task->Get_State(), code);
        EXPECT_EQ(taskCmd->Messages(), 0);
        EXPECT_TRUE(Contains(Traces(), "============> GG_INIT"));
    }

    // What needs the drives is refused as INIT refuses it.
    Rest(Init);
    Global_FirstCycle = true;
    Send(Op::TEST_GET);
    task->Execute();
    EXPECT_EQ(task->Get_State(), Op::INIT);
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, Result::REFUSED_IN_INIT);
}

TEST_F(StateMachineTest, InitLeavesOnlyOnceTheDrivesAreUp)
{
    const struct {
        std::int64_t cycles;
        std::int32_t commOk;
        bool refAtStart;
        std::int32_t state;
    } cases[] = {
        {20, 1, false, Op::INIT},
        {21, 0, true, Op::INIT},
        {21, 1, false, Op::IDLE},
        {21, 1, true, Op::REF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycles) + " cycles, CommOK " + std::to_string(c.commOk));
        Rest(Init);
        GSM.COMM_CycleCount = c.cycles;
        GSM.CommOK = c.commOk;
        Global_RefAtStart = c.refAtStart;
        const std::int32_t counted = GripperOp_Counter.GripperOp_INIT;
        const std::int64_t start = clock.nowMs();
        task->Execute();
        EXPECT_EQ(task->Get_State(), c.state);
        EXPECT_EQ(GripperOp_Counter.GripperOp_INIT, counted + 1);
        const auto traces = Traces();
        EXPECT_TRUE(Contains(traces, "============> GG_INIT"));
        EXPECT_TRUE(Contains(traces, "<============ GG_INIT"));
        if (c.state == Op::INIT) {
            // It waited a second for the drives, then for a request.
            EXPECT_GE(clock.nowMs() - start, 1000);
        } else {
            EXPECT_TRUE(Contains(traces, "GripperTask SM : Gripper_INIT --> Gripper_" +
                                             std::string(GripperOpName(c.state))));
        }
    }
    Global_RefAtStart = false;
    EXPECT_TRUE(HostReplies().empty()); // the reference after start answers no one
}

// A request that comes while the drives are still coming up is taken at once, not after the
// rest of INIT's second: the station reads the version with a wait of 1.5 s.
TEST_F(StateMachineTest, InitTakesAWaitingRequestWithoutWaitingOutTheSecond)
{
    Rest(Init);
    GSM.COMM_CycleCount = 20;
    GSM.CommOK = 1;
    Send(Op::SW_VERSION);
    const std::int64_t start = clock.nowMs();
    task->Execute();
    EXPECT_LT(clock.nowMs() - start, 500);
    EXPECT_EQ(task->Get_State(), Op::SW_VERSION);
}

TEST_F(StateMachineTest, CodesWithoutOperationFallBackToErrorAndTheResetAnswersThem)
{
    for (std::int32_t code : {Op::GET, Op::PUTA, Op::PUTS}) {
        SCOPED_TRACE(code);
        Accept(code);
        const T_GripperOp_Counter before = GripperOp_Counter;
        EXPECT_FALSE(task->Execute());
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Contains(Errors(), "Entered Undefined State : --> Fallback to State GG_ERROR"));
        EXPECT_EQ(GripperOp_Counter.GripperOp_ELSE, before.GripperOp_ELSE + 1);
        EXPECT_EQ(GripperOp_Counter.GripperOp_ERROR, before.GripperOp_ERROR + 1);
        EXPECT_TRUE(Global_DoDriveReset.load());
        EXPECT_TRUE(HostReplies().empty());

        EXPECT_TRUE(task->Execute());
        EXPECT_EQ(task->Get_State(), Op::RESET);
        EXPECT_EQ(GSM.ErrorSinceRef.load(), 1);
        EXPECT_FALSE(Global_DoDriveReset.load());

        // The reset puts the one reply of the request, with Status 0.
        Peer();
        task->Execute();
        const auto replies = HostReplies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].OpCode, code);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_FALSE(task->Execute()); // waits for requests: no second reset
        EXPECT_EQ(task->Get_State(), Op::ERROR);
    }
}

// The reset after a failed operation answers no one: its host has its failure reply, and a
// second reply would be taken for the answer to the host's next request.
TEST_F(StateMachineTest, AFailedOperationIsFollowedByOneResetWhoseReplyIsNeverTakenForANewerRequest)
{
    Accept(Op::TEST_GET);
    task->Start_Operation(Op::TEST_GET, "GG_TEST_GET");
    task->Next_Step("CHECK DRIVES");
    task->Exit_Operation_Error(Op::ERROR, task->Timeout_Code());
    auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -6001);
    EXPECT_TRUE(Global_DoDriveReset.load());

    // The host's next request arrives while the reset runs.
    Send(Op::IDLE);
    EXPECT_TRUE(task->Execute());
    ASSERT_EQ(task->Get_State(), Op::RESET);
    task->Start_Operation(Op::RESET, "GG_RESET");
    task->Next_Step("Do_Gripper_Sequence : RESET");
    task->Exit_Operation_Error(Op::ERROR, task->Timeout_Code()); // the reset fails too
    EXPECT_TRUE(HostReplies().empty());
    EXPECT_EQ(taskCmd->Messages(), 1);
    EXPECT_FALSE(Global_DoDriveReset.load());

    // ERROR answers the new request itself, and does not reset again.
    task->Execute();
    replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].OpCode, Op::IDLE);
    EXPECT_EQ(replies[0].Status, Result::REFUSED_IN_ERROR);
    EXPECT_FALSE(task->Execute());
    EXPECT_EQ(task->Get_State(), Op::ERROR);
}

TEST_F(StateMachineTest, ARequestSentWhileAnOperationRunsIsNeverExecuted)
{
    Accept(Op::SW_VERSION);
    Send(Op::IDLE);
    task->Execute();
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].OpCode, Op::SW_VERSION);
    EXPECT_TRUE(Contains(Errors(), "====> OVERLAPPING COMMUNICATION from HOST to GRIPPER"));
    EXPECT_FALSE(task->Execute());
    EXPECT_TRUE(HostReplies().empty());
}

// An operation that throws in its second step.
class ThrowingTask : public T_Grevon_GripperTask {
public:
    using T_Grevon_GripperTask::T_Grevon_GripperTask;
    int runs = 0;

protected:
    bool Run_Operation() override
    {
        ++runs;
        Start_Operation(TaskState, "GG_" + std::string(GripperOpName(TaskState)));
        Next_Step("ONE");
        Next_Step("TWO");
        throw std::runtime_error("operation failed");
    }
};

TEST_F(StateMachineTest, AnExceptionInsideAnOperationGivesOneErrorReplyAndTheErrorState)
{
    bool ok = false;
    auto throwing = std::make_unique<ThrowingTask>(ok, "GripperTask");
    ThrowingTask& t = *throwing;
    task = std::move(throwing);
    ASSERT_TRUE(task->Assign_Mailboxes(taskCmd.get(), taskMsg.get(), commCmd.get(), commMsg.get()));
    Accept(Op::TEST_GET);

    EXPECT_FALSE(task->Execute());
    EXPECT_TRUE(Contains(Errors(), "T_Grevon_GripperTask.Execute : Exception"));
    auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -6002);
    EXPECT_EQ(task->Get_State(), Op::ERROR);

    // Next comes the drive reset, not the operation again; the reset throws as well, and
    // ends in ERROR without a reply or another reset.
    EXPECT_TRUE(task->Execute());
    EXPECT_EQ(task->Get_State(), Op::RESET);
    EXPECT_FALSE(task->Execute());
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_FALSE(task->Execute());
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_EQ(t.runs, 2);
    EXPECT_TRUE(HostReplies().empty());
}

} // namespace

} // namespace state_machine_test
