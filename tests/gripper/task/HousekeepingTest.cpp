/*
 * Checks how the gripper task handles its service requests: acquire, release, version, reset,
 * close and the two status reports. A test puts the task into a resting state, where needed queues
 * the drive peer's answers, and then calls Run, which gives back the replies for the host. The
 * checks read those replies together with the task's end state, the shared Global_ and GSM values
 * and the commands the peer took. Answers have to be queued before Run, in the order in which the
 * operation asks for them. The last fixture takes the same requests through the drive
 * communication instead of scripted answers.
 */
#include "tests/gripper/task/TaskTestSupport.h"

namespace housekeeping_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;

class HousekeepingTest : public OperationTest {
protected:
    // INIT must not see the drives come up while a request runs.
    void Rest(std::int32_t state, bool referenced = true)
    {
        // The base call comes first, so the three values below hold whatever it sets.
        OperationTest::Rest(state, referenced);
        Global_FirstCycle = false;
        GSM.COMM_CycleCount = 0;
        GSM.CommOK = 0;
    }
};

TEST_F(HousekeepingTest, AcquireReleaseAndVersionAnswerAndGoBackWhereTheyCameFrom)
{
    Peer();
    for (std::int32_t from : {Op::INIT, Op::IDLE, Op::ERROR}) {
        SCOPED_TRACE(from);
        Rest(from);
        auto replies = Run(Op::ACQUIRE);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(task->Get_State(), from);
        EXPECT_EQ(GSM.Acquired.load(), 1);
        EXPECT_TRUE(Global_MinimizeRequest.load());
        // The two window requests exclude each other: acquiring leaves only minimize raised,
        // releasing only restore.
        EXPECT_FALSE(Global_RestoreRequest.load());

        // Coming back into ERROR asks for the drive reset, as from any operation.
        EXPECT_EQ(Global_DoDriveReset.load(), from == Op::ERROR);

        Rest(from);
        replies = Run(Op::RELEASE);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(task->Get_State(), from);
        EXPECT_EQ(GSM.Acquired.load(), 0);
        EXPECT_FALSE(Global_MinimizeRequest.load());
        EXPECT_TRUE(Global_RestoreRequest.load());
    }
    // None of the six requests above sent a drive command; acquire and release are answered
    // without the drives.
    EXPECT_TRUE(Peer().TakenSoFar().empty());
}

TEST_F(HousekeepingTest, VersionFillsTwoPacksAndLeavesTheOthers)
{
    Rest(Op::INIT);
    T_Gripper_Operation op = PackCommand(Op::SW_VERSION, 0, 0, {});
    // Five active packs with recognisable contents go in, so a pack wrongly overwritten or cleared
    // shows in the reply.
    op.Packs_OnGripper.Nactive = 5;
    for (auto& pack : op.Packs_OnGripper.Packs)
        pack = {"keep", 1, 2, 3, 4};
    const auto replies = Run(op);
    ASSERT_EQ(replies.size(), 1u);
    const T_PackList& list = replies[0].Packs_OnGripper;
    EXPECT_EQ(replies[0].Status, 0);
    EXPECT_EQ(list.Nactive, 2);
    EXPECT_EQ(list.Packs[0].Barcode, T_Barcode("Ver 1.367"));
    EXPECT_EQ(list.Packs[1].Barcode, T_Barcode("2010-05-21 0140"));
    // Packs 2 to 4 come back as the request carried them, although Nactive has dropped from 5 to
    // 2.
    for (std::size_t k = 2; k < 5; ++k)
        EXPECT_EQ(list.Packs[k], op.Packs_OnGripper.Packs[k]);
    EXPECT_EQ(task->Get_State(), Op::INIT);
}

TEST_F(HousekeepingTest, ResetSendsTheResetOfAllDrivesAndEndsByTheErrorSinceReference)
{
    Peer();
    for (std::int32_t from : {Op::IDLE, Op::ERROR}) {
        SCOPED_TRACE(from);
        Rest(from);
        const auto replies = Run(Op::RESET);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        EXPECT_EQ(task->Get_State(), from);
        // Unlike acquire and release, a reset that returns into ERROR leaves no further drive
        // reset requested.
        EXPECT_FALSE(Global_DoDriveReset.load());
    }
    const auto taken = Peer().TakenSoFar();
    // One command per pass of the loop; a reset sent twice would show up as a third.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].cmd.OperationActive, AxisMask::All);
    EXPECT_EQ(taken[0].cmd.Status, CommCode::C_RESET_ALL_AXIS_M1);
    EXPECT_EQ(taken[0].cmd.Timeout, 3.0f);
}

TEST_F(HousekeepingTest, AFailedResetAnswersOnceWithItsStepCodeAndDoesNotResetAgain)
{
    Rest(Op::IDLE);
    Peer().Then(ScriptedDrivePeer::Echo(-5));
    const auto replies = Run(Op::RESET);
    ASSERT_EQ(replies.size(), 1u);
    // The host gets the operation's step code, not the -5 that the peer answered.
    EXPECT_EQ(replies[0].Status, -14001);
    EXPECT_EQ(task->Get_State(), Op::ERROR);
    EXPECT_FALSE(Global_DoDriveReset.load());
    EXPECT_FALSE(task->Execute()); // ERROR waits for requests
    EXPECT_TRUE(HostReplies().empty());
}

TEST_F(HousekeepingTest, CloseRaisesTheFlagsAndAnswersItsRequestOnlyOnce)
{
    Rest(Op::IDLE);
    const std::int64_t before = clock.nowMs();
    auto replies = Run(Op::CLOSE);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    // The run itself takes at least 150 ms on the test's clock before it is over.
    EXPECT_GE(clock.nowMs() - before, 150);
    EXPECT_EQ(task->Get_State(), Op::CLOSE);
    EXPECT_TRUE(Global_CloseRequest.load());
    EXPECT_TRUE(Global_Closing.load());

    const std::int32_t counted = GripperOp_Counter.GripperOp_CLOSE;
    // Cleared by hand, so that finding it set again proves the next Execute raised it anew and it
    // was not left over from Run.
    Global_CloseRequest = false;
    task->Execute();
    EXPECT_EQ(GripperOp_Counter.GripperOp_CLOSE, counted + 1);
    EXPECT_TRUE(Global_CloseRequest.load());
    EXPECT_EQ(task->Get_State(), Op::CLOSE);
    // Its host has its reply; another would be taken for the answer to a later request.
    EXPECT_TRUE(HostReplies().empty());
}

TEST_F(HousekeepingTest, ServiceStatusReportsRegistersAndMotionVersions)
{
    Peer();
    // Not referenced: the status report has to work, and return to IDLE, without a reference.
    Rest(Op::IDLE, false);
    T_DriveStatus status{};
    for (std::size_t k = 0; k < DriveAxes; ++k) {
        // The values differ from axis to axis, so swapped axes show. The first has its top bit
        // set: axis 3 holds 0x8003, which must be reported as 32771 and would come out as -32765
        // if read as a signed 16-bit number.
        status[k] = {static_cast<std::uint16_t>(0x8000 + k), static_cast<std::uint16_t>(10 + k),
                     static_cast<std::uint16_t>(0x40 * (k % 2))};
        // One negative version among positive ones checks that the sign survives the conversion to
        // float.
        Global_MotionVersion[k] = static_cast<std::int16_t>(k == 2 ? -3 : 100 + k);
    }
    Global_DriveStatus.Set(status);
    const auto replies = Run(Op::SRV_STATUS);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    const T_PackList& list = replies[0].Packs_OnGripper;
    EXPECT_EQ(list.Nactive, 5);
    for (std::size_t k = 0; k < DriveAxes; ++k) {
        EXPECT_EQ(list.Packs[k].Width, status[k].MER);
        EXPECT_EQ(list.Packs[k].Height, status[k].SRH);
        EXPECT_EQ(list.Packs[k].Length, static_cast<float>(0x8000 + k)); // unsigned
        EXPECT_EQ(list.Packs[k].Weight, static_cast<float>(Global_MotionVersion[k].load()));
    }
    EXPECT_EQ(task->Get_State(), Op::IDLE);
    EXPECT_EQ(Peer().TakenSoFar().at(0).cmd.Status, CommCode::C_GET_DRIVE_STATUS_14);
}

// A code-17 answer: every axis read `reads` times, LSP and LSM active as counted.
ScriptedDrivePeer::Answer Inputs(float reads, float lsp, float lsm)
{
    // Captured by value, because the peer calls this after Inputs has returned and its parameters
    // are gone.
    return [=](const T_CommCmd& cmd) {
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        for (auto& axis : reply.Axis) {
            axis.Acc = reads;
            axis.Pos = lsp;
            axis.MoveD = lsm;
        }
        return ScriptedDrivePeer::Replies{reply};
    };
}

TEST_F(HousekeepingTest, IoStatusReportsPositionsCurrentsAndBarrierCounts)
{
    // n is the sample count expected from fingerPos: its magnitude rounded, so 2.5 gives 2 and
    // -3.5 gives 4.
    const struct {
        float fingerPos;
        std::int32_t n;
        float reads, lsp, lsm;
    } cases[] = {
        {2.5f, 2, 2, 1, 2},     // halves to even
        {-3.5f, 4, 4, 1, 3},
        {0.0f, 0, 1, 1, 1},     // no sample count: no statistic
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerPos);
        Rest(Op::IDLE);
        // The operation reads twice: this first answer supplies positions and currents, the one
        // queued after it the barrier counts. Swapping the two would put counts where positions
        // are expected.
        Peer().Then([](const T_CommCmd& cmd) {
            T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
            for (std::size_t k = 0; k < DriveAxes; ++k) {
                reply.Axis[k].Pos = 10.0f * static_cast<float>(k);
                reply.Axis[k].CurRef = 0.5f * static_cast<float>(k);
            }
            return ScriptedDrivePeer::Replies{reply};
        });
        Peer().Then(Inputs(c.reads, c.lsp, c.lsm));
        const auto replies = Run(PackCommand(Op::IO_STATUS, c.fingerPos, 0, {}));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, 0);
        const T_PackList& list = replies[0].Packs_OnGripper;
        EXPECT_EQ(list.Nactive, 5);
        // Counts are scaled from the reads made to the samples asked for. With n 4, 4 reads and
        // LSM active in 3 of them, 4 * 3 / 4 = 3. With n 0 the result is 0 although the peer still
        // reports counts.
        const float lengthWanted = c.n > 0 ? c.n * c.lsm / c.reads : 0.0f;
        const float weightWanted = c.n > 0 ? c.n * c.lsp / c.reads : 0.0f;
        for (std::size_t k = 0; k < DriveAxes; ++k) {
            EXPECT_EQ(list.Packs[k].Width, 10.0f * static_cast<float>(k));
            EXPECT_EQ(list.Packs[k].Height, 0.5f * static_cast<float>(k));
            EXPECT_FLOAT_EQ(list.Packs[k].Length, lengthWanted);
            EXPECT_FLOAT_EQ(list.Packs[k].Weight, weightWanted);
        }
        EXPECT_EQ(task->Get_State(), Op::IDLE);
    }
}

TEST_F(HousekeepingTest, AFailedStatusReadEndsInErrorWithTheStepCode)
{
    const struct {
        std::int32_t code;
        std::int32_t failAt; // answer index that fails
        std::int32_t status;
    } cases[] = {{Op::IO_STATUS, 0, -19001}, {Op::IO_STATUS, 1, -19002}, {Op::SRV_STATUS, 0, -20001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Rest(Op::IDLE);
        // Good answers for the reads before the failing one: failAt 1 queues one echo, so the
        // second read fails and the status is -19002 instead of -19001.
        for (std::int32_t i = 0; i < c.failAt; ++i)
            Peer().Then(ScriptedDrivePeer::Echo());
        Peer().Then(ScriptedDrivePeer::Echo(-32081));
        const auto replies = Run(PackCommand(c.code, 5, 0, {}));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, c.status);
        EXPECT_EQ(task->Get_State(), Op::ERROR);
        EXPECT_TRUE(Global_DoDriveReset.load());
    }
}

// Here replies follow from the state given to `drives`, not from queued answers.
class HousekeepingOnDrivesTest : public DriveThreadOperationTest {};

TEST_F(HousekeepingOnDrivesTest, StatusReportsAndResetRunThroughTheDriveCommunication)
{
    task->Set_TaskState(Op::IDLE);
    drives->setErrorRegister(4, 0x0040); // LSP: no drive error

    auto replies = Run(PackCommand(Op::SRV_STATUS, 0, 0, {}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    // Register 0x0040 is 64, and axis 4, counted from one, is pack index 3.
    EXPECT_EQ(replies[0].Packs_OnGripper.Packs[3].Width, 64.0f);
    for (std::size_t k = 0; k < DriveAxes; ++k)
        EXPECT_EQ(replies[0].Packs_OnGripper.Packs[k].Weight, static_cast<float>(Global_MotionVersion[k].load()));

    platform::tml::Box box;
    box.width = 50;
    box.height = 30;
    box.length = 100;
    drives->addBoxOnBelt(box, drives->geometry().barrierDistance / 2);
    replies = Run(PackCommand(Op::IO_STATUS, 10, 0, {}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    // Ten samples are asked for and LSP is covered in every read, so the scaled count is the full
    // 10, while LSM stays at 0.
    EXPECT_EQ(replies[0].Packs_OnGripper.Packs[0].Weight, 10.0f); // the pack lies in LSP
    EXPECT_EQ(replies[0].Packs_OnGripper.Packs[0].Length, 0.0f);
    EXPECT_EQ(task->Get_State(), Op::IDLE);

    // Zeroed before the reset, whose end state depends on it; IDLE is expected below.
    GSM.ErrorSinceRef = 0;
    replies = Run(PackCommand(Op::RESET, 0, 0, {}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, 0);
    EXPECT_EQ(task->Get_State(), Op::IDLE);
}

} // namespace

} // namespace housekeeping_test
