/*
 * Runs the drive communication's cycle against simulated drives and a virtual clock. A test puts
 * requests into the command mailbox, runs a cycle and then compares the replies, the error and
 * trace lines, and the events and memory words of the simulator. Settings and results that are not
 * part of a message, such as sampling, stop limits and closing, pass through the Global_
 * variables. Reading errors or traces empties their list, which is why some tests call these
 * readers and drop the result. The priority test and the last test use real threads instead of
 * single cycles.
 */
#include "gripper/drives/DriveUnits.h"

#include "tests/gripper/drives/DriveTestSupport.h"

#include "gripper/drives/CommThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace comm_cycle_test {

using namespace gripper;

namespace {

class CommCycleTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        Ready();
    }
};

// The conveyor belt sent far away, slowly: it runs for minutes.
T_CommCmd LongMove(float timeout)
{
    // The time-outs passed by the tests, 0.1 to 10 s, run out long before the belt arrives, so
    // this move does not complete by itself within a cycle.
    T_CommCmd c = Command(CommCode::C_MOVEABS_05, AxisMask::CB, timeout);
    c.Axis[0] = {1000, 10, 100, 1.0f, 3.0f, 0};
    return c;
}

platform::tml::Box BoxAt(double centre, platform::tml::SimulatedDrives& drives)
{
    // The centre is a position along the belt measured from its middle: plus half the barrier
    // distance is on the LSP barrier, minus half is on the LSM barrier.
    platform::tml::Box box;
    box.width = 50;
    box.height = 30;
    box.length = 100;
    drives.addBoxOnBelt(box, centre);
    return box;
}

TEST_F(DriveTest, FirstCycleResetsTheDrivesAndAnswersUnprompted)
{
    Connect();
    // Two failures are needed because a buffer read is tried twice; a single one would be absorbed
    // by the second try. C1 is drive 4.
    drives->failNext(Call::GetBuffer, 2, 4); // C1's version cannot be read
    EXPECT_FALSE(Cycle());
    // The flag stays up after the failure, and that is what makes the next cycle start the
    // sequence from the beginning instead of serving commands.
    EXPECT_TRUE(Global_FirstCycle.load());
    EXPECT_TRUE(Contains(Errors(), "GripperComm.Execute : READ_MotionVersion in Initialisation"));

    // The next cycle runs the whole first-cycle sequence again.
    EXPECT_TRUE(Cycle());
    EXPECT_FALSE(Global_FirstCycle.load());
    // Nothing was read from the mailbox between the two cycles, so the two replies, like the two
    // resets of drive 1 below, are counted over the failed run and the repeated one.
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    for (const T_CommCmd& r : replies) {
        EXPECT_EQ(r.Status, CommResult::Reset1stCycle);
        EXPECT_EQ(r.OperationActive, 0);
    }
    EXPECT_EQ(Events("drive 1 reset").size(), 2u);
    EXPECT_TRUE(Global_VersionOK.load());
    EXPECT_TRUE(Global_DriveStatusOK.load());
    EXPECT_TRUE(Contains(Traces(), "Reset  OperationActive & Status  in first Cycle ..."));
}

TEST_F(CommCycleTest, TheCommandTableIsWrittenFrom944AndTriggeredLast)
{
    T_CommCmd c = Command(CommCode::C_MOVEREL_07, AxisMask::CB, 2.0f);
    // For a relative move the distance is the last value, 25, and the position in front stays 0;
    // the belt must therefore end near 25.
    c.Axis[0] = {0, 100, 1000, 1.0f, 3.0f, 25};
    c.Reserved = 4;
    Send(c);
    EXPECT_TRUE(Cycle());
    const auto reply = Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 0);
    EXPECT_EQ(reply->Axis, c.Axis);
    EXPECT_EQ(Events("command 7"), (std::vector<std::string>{"command 7 mask 1", "command 7 done"}));
    EXPECT_NEAR(drives->axis(1).position, 25.0, 0.05);

    // Drive 1's memory: the trigger words back at 0, the parameters, then 16 zero words.
    T_DriveCmdTable expected;
    // The expected words come from ConvertCommand itself, so this part checks where and in which
    // order they land in the drive, not the arithmetic of the conversion.
    ASSERT_TRUE(ConvertCommand(c, expected));
    expected.Mask = 0;
    expected.Code = 0;
    const auto words = expected.ParameterBlock();
    for (int i = 0; i < T_DriveCmdTable::ParameterWords; ++i)
        EXPECT_EQ(drives->word(1, static_cast<std::uint16_t>(944 + i)), words[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(Global_LastOpActive.load(), 0);
}

// One way for a command to end: the request, the status its reply must carry, and whether the
// error lines must hold the dump of actual values that goes with a real time-out.
struct Ending {
    const char* what;
    T_CommCmd command;
    std::int16_t status;
    bool timeoutReport;
};

TEST_F(CommCycleTest, ACommandEndsDoneOrAtItsTimeout)
{
    // Code 10 has no target to arrive at, so running out of its time is its normal end: status 0
    // and no report, where a move that runs out of time gets -5.
    T_CommCmd torque = Command(CommCode::C_POS_TORQUE_MODE_10, AxisMask::Clamps, 0.5f);
    torque.Axis[3] = torque.Axis[4] = {50, 100, 1000, 1.0f, 2.0f, 0};
    T_CommCmd shortMove = LongMove(2.0f);
    shortMove.Axis[0] = {20, 100, 1000, 1.0f, 3.0f, 0};
    const Ending cases[] = {
        {"stuck past its time-out", LongMove(2.0f), -5, true},
        {"code 10 ends at its time-out", torque, 0, false},
        {"done", shortMove, 0, false},
    };
    for (const Ending& e : cases) {
        SCOPED_TRACE(e.what);
        Send(e.command);
        const std::int64_t start = clock.nowMs();
        EXPECT_TRUE(Cycle());
        // The clock is the simulated one, so this is the time the cycle waited by the program's
        // own reckoning and does not depend on how fast the machine runs.
        const std::int64_t took = clock.nowMs() - start;
        const auto replies = Replies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].Status, e.status);
        EXPECT_EQ(replies[0].OperationActive, e.command.OperationActive);
        const auto errs = Errors();
        EXPECT_EQ(Contains(errs, "Actual Values after Timeout"), e.timeoutReport);
        if (e.timeoutReport) {
            // The time-out is 2.0 s, and the cycle goes on for at least 100 ms more before it has
            // given up, reported and cleared the command; the upper bound keeps that tail below
            // 400 ms.
            EXPECT_GE(took, 2100);
            EXPECT_LT(took, 2400);
            EXPECT_TRUE(Contains(errs, "Clear OperationActive after Timeout  :  Init State = 5  Init OpCode = 0x01"));
            EXPECT_TRUE(Contains(errs, "Clear OperationActive after Timeout  :  Last State = 5  Last OpCode = 0x01"));
        }
        // However the command ended, the trigger word must be back at 0, or the drive would still
        // hold the old command when the next one is written.
        EXPECT_EQ(drives->word(1, 944), 0);
        Traces();
    }
}

TEST_F(CommCycleTest, AResetDuringAMoveIsAnsweredTwiceAndTheMoveNotAtAll)
{
    for (const bool driveError : {false, true}) {
        SCOPED_TRACE(driveError);
        // The last argument makes the error survive a reset. The check after the reset then still
        // finds it, and the first reply changes from the reset's code to DRIVE_CHECK_ERROR.
        if (driveError)
            drives->setErrorRegister(5, 0x0010, true);
        // Both messages are queued before the one cycle runs: the move is taken first, and the
        // reset is discovered while the cycle waits for the move to end.
        Send(LongMove(10.0f));
        Send(Command(CommCode::C_RESET_ALL_AXIS_M1, AxisMask::All, 0));
        EXPECT_TRUE(Cycle());
        const auto replies = Replies();
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].Status, driveError ? CommResult::DRIVE_CHECK_ERROR : CommCode::C_RESET_ALL_AXIS_M1);
        EXPECT_EQ(replies[0].OperationActive, 0);
        EXPECT_EQ(replies[1].Status, CommResult::ResetActiveMove);
        // The second reply carries the mask of the reset request, all axes, and not the belt's
        // mask of the move; by then the request has been read in place of the move.
        EXPECT_EQ(replies[1].OperationActive, AxisMask::All);
        EXPECT_EQ(cmd->Messages(), 0);
        EXPECT_FALSE(drives->axis(1).velocity != 0);
        EXPECT_TRUE(Contains(Traces(), "CALL --->  DO_Axis_Reset :  Reset while ActiveMove"));
        Errors();
        // The error was set to outlast resets, so it has to be removed by hand before the
        // simulator is used again.
        drives->setErrorRegister(5, 0, true);
    }
}

// The command mailbox as the cycle sees it when a message it looked at cannot be taken.
class TakesOnlyOnce : public T_ProcessMailbox {
public:
    // Opened under the command mailbox's own name and sizes, so that messages put there by Send()
    // are the ones this object sees.
    TakesOnlyOnce()
        : T_ProcessMailbox(T_Thread_Grevon_GripperComm::CmdMBName, T_Thread_Grevon_GripperComm::CommSlots, CommMsgSize,
                           false, nullptr, "test")
    {
    }
    bool ReadSlot(void* buffer, std::int32_t size, std::int32_t index, std::int32_t& length) override
    {
        // The counter rises with each call, whether it succeeds or not. The first call goes to the
        // real mailbox and takes the move; from the second on the answer is false and the message
        // stays in its slot, although it can still be looked at.
        return taken_++ == 0 && T_ProcessMailbox::ReadSlot(buffer, size, index, length);
    }

private:
    int taken_ = 0;
};

TEST_F(CommCycleTest, AMoveEndedByAResetIsAnsweredAsAbortedEvenWhenTheRequestStays)
{
    TakesOnlyOnce mailbox;
    Send(LongMove(10.0f));
    Send(Command(CommCode::C_RESET_ALL_AXIS_M1, AxisMask::All, 0));
    // Execute is called directly because the cycle has to work on the substitute mailbox instead
    // of the fixture's own.
    EXPECT_TRUE(comm->Execute(&mailbox, msg.get(), nullptr));
    EXPECT_TRUE(Contains(Errors(), "Could not Read MB_Cmd after processing RESET"));
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].Status, CommCode::C_RESET_ALL_AXIS_M1);
    EXPECT_EQ(replies[1].Status, CommResult::ResetActiveMove); // the move: aborted, not done
    // The reset request could not be read over the move, so the reply keeps the move's own mask,
    // CB, unlike the case where the request is taken.
    EXPECT_EQ(replies[1].OperationActive, AxisMask::CB);
    EXPECT_EQ(drives->word(1, 944), 0);
    // The reset is still queued, which shows that the abort does not depend on removing the
    // request.
    EXPECT_EQ(cmd->Messages(), 1);
}

TEST_F(CommCycleTest, AResetWhileIdleIsAnsweredOnce)
{
    Send(Command(CommCode::C_RESET_ALL_AXIS_M1, AxisMask::All, 0));
    EXPECT_TRUE(Cycle());
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, CommResult::ResetInactive);
    EXPECT_EQ(replies[0].OperationActive, 0);

    // With no move running, a reset whose broadcast selection fails still gets exactly one reply.
    // The cycle returns false, and the mask of the request stays in the reply instead of being
    // cleared.
    drives->failNext(Call::SelectBroadcast);
    Send(Command(CommCode::C_RESET_ALL_AXIS_M1, AxisMask::All, 0));
    EXPECT_FALSE(Cycle());
    const auto failed = Reply();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Status, CommResult::DriveStatusError);
    EXPECT_EQ(failed->OperationActive, AxisMask::All);
}

TEST_F(CommCycleTest, FingerHomingOnBothSwitchesIsAbortedAndNeverAnsweredAsDone)
{
    // Drive 3 is finger F2. No reset request is sent here: the cycle itself has to notice both
    // switches and reset the axes.
    drives->meetBothLimitSwitchesWhileHoming(3);
    T_CommCmd home = Command(CommCode::C_HOME_Finger_01, AxisMask::Fingers, 5.0f);
    home.Axis[1] = home.Axis[2] = {0, 50, 1000, 1.0f, 3.0f, -450};
    Send(home);
    EXPECT_TRUE(Cycle());
    EXPECT_FALSE(Global_HomingFingers.load());
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].Status, CommResult::ResetWhileHome01); // the reset's own reply
    EXPECT_EQ(replies[0].OperationActive, 0);
    // This is the homing command's own reply. It has the same status as the reset's reply before
    // it, and only the mask, fingers against 0, tells the two apart.
    EXPECT_EQ(replies[1].Status, CommResult::ResetWhileHome01);
    EXPECT_EQ(replies[1].OperationActive, AxisMask::Fingers);
    EXPECT_TRUE(Contains(Traces(), "CALL --->  DO_Axis_Reset :  Reset while HOME01  F2"));
}

TEST_F(CommCycleTest, SamplingCountsTheReadsAndTheActiveSwitches)
{
    BoxAt(drives->geometry().barrierDistance / 2, *drives); // on the LSP barrier
    // One sampling request and its expected result: the number of samples asked for and the number
    // taken, and for the belt how many reads saw the LSP switch active out of how many reads
    // succeeded.
    struct Case {
        std::uint16_t mask;
        std::int16_t asked;
        int failures;
        std::int16_t taken;
        float lsp, reads;
    };
    // The number asked for is kept within 1 to 100, so 0 gives 1 and 500 gives 100. In the third
    // row ten samples are taken and three belt reads fail, which leaves 7 reads, and 7 active ones
    // since the box does not move.
    const Case cases[] = {
        {AxisMask::CB, 0, 0, 1, 1, 1},
        {AxisMask::CB, 500, 0, 100, 100, 100},
        {AxisMask::CB, 10, 3, 10, 7, 7}, // a failed read is neither active nor inactive
        {AxisMask::CB | AxisMask::F1, 5, 0, 5, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        T_CommCmd s = Command(CommCode::C_SAMPLE_DIGITAL_IO_17, c.mask);
        s.Reserved = c.asked;
        // A value the sampling does not produce. It must be gone from the reply, which shows that
        // the axis blocks are cleared before the counts are filled in.
        s.Axis[2].Pos = 99;
        if (c.failures)
            drives->failNext(Call::GetMultipleInputs, c.failures, 1);
        Send(s);
        Cycle();
        const auto r = Reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Status, 0);
        EXPECT_EQ(r->OperationActive, 0);
        EXPECT_EQ(r->Reserved, c.taken);
        EXPECT_EQ(r->Axis[0], (T_AxisBlock{c.lsp, 0, c.reads, 0, 0, 0}));
        // Reads are counted per axis and just for axes in the mask: F1 has its 5 when asked for
        // and 0 otherwise. Its switches are not touched, so its active counts stay 0.
        const float fingerReads = (c.mask & AxisMask::F1) ? static_cast<float>(c.taken) : 0.0f;
        EXPECT_EQ(r->Axis[1], (T_AxisBlock{0, 0, fingerReads, 0, 0, 0}));
        EXPECT_EQ(r->Axis[2], T_AxisBlock{});
        Drain();
    }
}

TEST_F(CommCycleTest, AClampTableIsTakenByItsLengthAlone)
{
    // A table whose first bytes read like a position request.
    T_AGC_Table table;
    std::uint32_t bits = 0x000D0005; // OperationActive 5, Status 13
    // Copied as raw bytes because a float assigned from the number would have other bits. Read as
    // a position request, these bytes would lead to the TASK13-Call trace, whose absence is
    // checked below.
    std::memcpy(&table.Row[0].FingerPos, &bits, 4);
    table.Row[1] = {100, 50, 1.5f, 60, 1.8f, 1};
    const auto bytes = table.Encode();
    bool ok = false;
    // Put into the mailbox directly, since Send() is for command messages and the length of this
    // one is what identifies it.
    cmd->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Cycle());
    T_CommCmd::Bytes reply{};
    std::int32_t length = 0;
    msg->GetNow(reply.data(), CommMsgSize, ok, length);
    ASSERT_TRUE(ok);
    EXPECT_EQ(length, CommMsgSize);
    const T_CommCmd r = T_CommCmd::Decode(reply);
    EXPECT_EQ(r.OperationActive, 0);
    EXPECT_EQ(r.Status, 0);
    // The reply overwrites the first four bytes with the mask and the status; everything after
    // them must come back as it was sent.
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.end(), reply.begin() + 4));
    EXPECT_FALSE(Contains(Traces(), "TASK13-Call"));
    T_AgcDriveTable drive;
    ASSERT_TRUE(ConvertAgcTable(table, drive));
    const auto words = BytesToWords(drive.Encode());
    for (int i = 0; i < T_AgcDriveTable::Words; ++i)
        EXPECT_EQ(drives->word(2, static_cast<std::uint16_t>(2187 + i)), words[static_cast<std::size_t>(i)]) << i;

    // One infinite value is enough to refuse the whole table. The cycle still returns true,
    // because a refused table is not a failure of the communication.
    table.Row[2].B1_CurRef = std::numeric_limits<float>::infinity();
    const auto bad = table.Encode();
    cmd->PutTimed(bad.data(), static_cast<std::int32_t>(bad.size()), 0.1f, ok);
    EXPECT_TRUE(Cycle());
    const auto refused = Reply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, CommResult::TableConvError);
    EXPECT_TRUE(Contains(Errors(), "GripperComm.Execute : Convert_ApplToMemoryTable"));
}

TEST_F(CommCycleTest, ACommandThatCannotBeConvertedNeverReachesTheDrives)
{
    // Two values that are not finite and one that is finite but too large for the drive's number
    // format must all be refused.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e9f}) {
        SCOPED_TRACE(bad);
        T_CommCmd c = LongMove(1.0f);
        // The bad value sits in the distance field, while the absolute move takes its target from
        // the position: the table is refused as a whole, whichever field is at fault.
        c.Axis[0].MoveD = bad;
        Send(c);
        EXPECT_TRUE(Cycle());
        const auto r = Reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Status, CommResult::CmdConvError);
        EXPECT_EQ(r->OperationActive, 0);
    }
    EXPECT_TRUE(Events("command 5").empty());
    // The word at 946, after the trigger words, is still 0, so the refusal comes before any part
    // of the table is written.
    EXPECT_EQ(drives->word(1, 946), 0);
}

TEST_F(CommCycleTest, TheLimitSwitchLogStopsAtItsSize)
{
    BoxAt(drives->geometry().barrierDistance / 2, *drives); // on the LSP barrier
    Global_SampleMode = 1;
    Send(LongMove(4.0f));
    EXPECT_TRUE(Cycle());
    ASSERT_EQ(Global_LS_Count.load(), T_LS_SampleLog::MaxFilled);
    // The slot after the last permitted one must still be in its default state, which shows that
    // sampling stopped before it and did not write past the limit.
    EXPECT_EQ(Global_LS_Samples.Get(T_LS_SampleLog::MaxFilled), T_LS_Sample{});
    const T_LS_Sample last = Global_LS_Samples.Get(T_LS_SampleLog::MaxFilled - 1);
    EXPECT_EQ(last.PosRead, 1);
    EXPECT_EQ(last.InputsRead, 1);
    EXPECT_GT(last.Pos, 0.0f);
    // The belt is slow enough to keep the box on the barrier throughout, so each of the logged
    // samples counts as active.
    EXPECT_EQ(Global_LSP_State_Count.load(), T_LS_SampleLog::MaxFilled);
    // A full log does not end the command; the move goes on to its normal time-out status.
    EXPECT_EQ(Reply()->Status, -5);
}

// Each sample carries the program clock's time, and the sampled span runs from before the
// command's trigger to the end of its wait: the task tells from them how far apart the samples
// were, here with each input read held 40 ms.
TEST_F(CommCycleTest, TheSamplesCarryTheirTimesWithinTheCommandsSpan)
{
    Global_SampleMode = 1;
    drives->holdCalls(Call::GetMultipleInputs, 40);
    const std::int64_t before = clock.nowMs();
    Send(LongMove(0.5f));
    EXPECT_TRUE(Cycle());
    const std::int64_t after = clock.nowMs();
    const std::int32_t n = Global_LS_Count.load();
    // Enough samples must exist for the spacing between neighbours to mean something.
    ASSERT_GE(n, 5);
    EXPECT_LE(before, Global_LS_BeginMs.load());
    // Strictly earlier, because the held input read lets time pass between the start of the span
    // and the first sample.
    EXPECT_LT(Global_LS_BeginMs.load(), Global_LS_Samples.Get(0).Ms);
    for (std::int32_t i = 1; i < n; ++i)
        EXPECT_GE(Global_LS_Samples.Get(i).Ms - Global_LS_Samples.Get(i - 1).Ms, 40) << i;
    EXPECT_LE(Global_LS_Samples.Get(n - 1).Ms, Global_LS_EndMs.load());
    EXPECT_LE(Global_LS_EndMs.load(), after);

    // A command without sampling leaves the last span as it was.
    Global_SampleMode = 0;
    const std::int64_t end = Global_LS_EndMs.load();
    Send(LongMove(0.1f));
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(Global_LS_EndMs.load(), end);
}

// The drive communication's thread goes ahead of the machine's ordinary work where the system
// lets it; a refusal is told and changes nothing. Only the calling thread is raised.
TEST(CommThreadPriority, TheCallingThreadIsRaisedOrTheRefusalIsTold)
{
    // On Linux the nice value belongs to the single thread, so the thread id is used here and not
    // the process id.
    const int mine = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // The change is made in a thread of its own, which ends with it; the test's main thread must
    // come out with the value it had, as checked after the join.
    std::thread([] {
        const auto self = static_cast<id_t>(gettid());
        const int before = getpriority(PRIO_PROCESS, self);
        std::string refusal;
        if (RaiseCallingThreadPriority(10, refusal)) {
            // A lower nice value means a higher priority, and -20 is the lowest there is: from 0
            // the result is -10, from -15 it is -20.
            EXPECT_EQ(getpriority(PRIO_PROCESS, self), std::max(before - 10, -20));
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(getpriority(PRIO_PROCESS, self), before);
            EXPECT_NE(refusal, "");
        }
    }).join();
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), mine);

    // Real-time where the system allows it, at the priority asked or the lower one the user's
    // RLIMIT_RTPRIO gives; otherwise the thread's policy stays as it was.
    int policy = 0;
    sched_param mineParam{};
    pthread_getschedparam(pthread_self(), &policy, &mineParam);
    // A new thread takes over the policy of its creator by default, so the captured policy is what
    // a refusal must leave in place.
    std::thread([policy] {
        int granted = -1;
        std::string refusal;
        int now = 0;
        sched_param param{};
        if (RunCallingThreadRealTime(15, granted, refusal)) {
            pthread_getschedparam(pthread_self(), &now, &param);
            EXPECT_EQ(now, SCHED_FIFO);
            EXPECT_EQ(param.sched_priority, granted);
            EXPECT_GE(granted, 1);
            EXPECT_LE(granted, 15);
            EXPECT_EQ(refusal, "");
        } else {
            pthread_getschedparam(pthread_self(), &now, &param);
            EXPECT_EQ(now, policy);
            // The variable starts at -1, so the 0 shows that a refusal writes the granted priority
            // too.
            EXPECT_EQ(granted, 0);
            EXPECT_NE(refusal, "");
        }
    }).join();
    int after = 0;
    pthread_getschedparam(pthread_self(), &after, &mineParam);
    EXPECT_EQ(after, policy);
}

TEST_F(CommCycleTest, AFailedSampleLeavesTheSwitchStatesAsTheyWere)
{
    BoxAt(drives->geometry().barrierDistance / 2, *drives); // on the LSP barrier
    Global_SampleMode = 1;
    comm->Sample_LimitSwitches();
    EXPECT_TRUE(Global_LSP_State.load());
    // One failure is enough, because an input read is not tried a second time.
    drives->failNext(Call::GetMultipleInputs, 1, 1);
    comm->Sample_LimitSwitches();
    // The failed sample still takes a slot in the log, with its time and its position; its
    // InputsRead of 0 is what marks the switch data as not valid.
    EXPECT_EQ(Global_LS_Count.load(), 2);
    EXPECT_TRUE(Global_LSP_State.load()); // not turned "inactive" by a read that failed
    EXPECT_EQ(Global_LSP_State_Count.load(), 1);
    const T_LS_Sample failed = Global_LS_Samples.Get(1);
    EXPECT_EQ(failed.InputsRead, 0);
    EXPECT_EQ(failed.PosRead, 1);
    EXPECT_GT(failed.T, 0.0);
}

TEST_F(CommCycleTest, ABarrierSeenTooOftenStopsTheWatch)
{
    BoxAt(drives->geometry().barrierDistance / 2, *drives); // on the LSP barrier
    Global_SampleMode = 1;
    // The box keeps LSP active, so its limit of 3 is reached; nothing stands on the LSM barrier,
    // so its limit of 50 is not.
    Global_LSP_StopLimit = 3;
    Global_LSM_StopLimit = 50;
    Send(LongMove(0.5f));
    Cycle();
    EXPECT_TRUE(Global_LSP_Stop.load());
    EXPECT_FALSE(Global_LSM_Stop.load());
    // Both limits are cleared once the command has ended, also the one that was not reached: they
    // hold for one command and must be set again for the next.
    EXPECT_EQ(Global_LSP_StopLimit.load(), 0);
    EXPECT_EQ(Global_LSM_StopLimit.load(), 0);
    // The barrier stays blocked after the limit is reached, yet the stop is reported a single
    // time.
    EXPECT_EQ(Matching(Errors(), "STOP CB"), std::vector<std::string>{">>>> STOP CB : unexpected LSP Violation"});
}

TEST_F(CommCycleTest, RequestsTheCommunicationThreadServesItself)
{
    // Index 3 is drive 4. The drive itself stands at 0, so the 10 in the reply is the offset,
    // added on the way out.
    Global_AxisOffset[3] = 10;
    Send(Command(CommCode::C_POS_CUR_REQUEST_13, 0));
    EXPECT_TRUE(Cycle());
    auto r = Reply();
    EXPECT_EQ(r->Status, 0);
    EXPECT_FLOAT_EQ(r->Axis[3].Pos, 10.0f);
    EXPECT_TRUE(Contains(Traces(), "TASK13-Call"));

    BoxAt(-drives->geometry().barrierDistance / 2, *drives); // on the LSM barrier
    Send(Command(CommCode::C_GET_DIGITAL_IO_15, 0));
    EXPECT_TRUE(Cycle());
    r = Reply();
    EXPECT_EQ(r->Status, 0);
    // A blocked barrier reads as 0. With the box on LSM, its bit is missing and the bit of the
    // free LSP barrier remains.
    EXPECT_EQ(static_cast<std::uint16_t>(r->Reserved) & (InputLSP | InputLSM), InputLSP);

    // The command's block 2 belongs to drive 3: blocks count from 0, drives from 1.
    T_CommCmd set = Command(CommCode::C_SET_AXIS_POSITION_16, AxisMask::F2);
    set.Axis[2].Pos = -12;
    Send(set);
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(Reply()->Status, 0);
    EXPECT_EQ(drives->axis(3).counts, DistToCounts(3, -12));

    drives->failNext(Call::ReadStatus, 2, 4);
    Send(Command(CommCode::C_GET_DRIVE_STATUS_14, 1));
    EXPECT_FALSE(Cycle());
    EXPECT_EQ(Reply()->Status, CommResult::DriveStatusError);

    // Here one failure is enough to fail the request, unlike the reads above that need two.
    drives->failNext(Call::SetTargetPositionToActual, 1, 5);
    Send(Command(CommCode::C_SET_REFPOS_TO_ACTPOS_18, AxisMask::Clamps));
    EXPECT_FALSE(Cycle());
    EXPECT_EQ(Reply()->Status, CommResult::SetRefPosError);
}

TEST_F(CommCycleTest, NoNewCommandWhileClosingOrUnderTheCommunicationTest)
{
    // Under the communication test the cycle reads the drives and returns true, but leaves the
    // waiting command in the mailbox.
    Global_Communication_Test = true;
    Send(Command(CommCode::C_GET_DRIVE_STATUS_14, 1));
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(cmd->Messages(), 1);
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        EXPECT_TRUE(Global_NodeCommOK[i].load());
        EXPECT_GT(Global_ATIME[i].load(), 0);
    }
    // Both bits set means that both barriers are free, as there is no box on the belt.
    EXPECT_EQ(Global_CommTestInputs[0].load() & (InputLSP | InputLSM), InputLSP | InputLSM);

    Global_Communication_Test = false;
    drives->failNext(Call::GetBuffer, 2, 1);
    EXPECT_FALSE(Cycle()); // the read-back failed: nothing taken
    EXPECT_EQ(cmd->Messages(), 1);

    // Closing is checked before the mailbox is touched, so the command is still queued and no
    // reply is sent.
    Global_Closing = true;
    EXPECT_FALSE(Cycle());
    Global_Closing = false;
    EXPECT_EQ(cmd->Messages(), 1);
    EXPECT_FALSE(Reply());
}

TEST_F(DriveTest, TheThreadConnectsServesAndResetsTheDrivesAtItsEnd)
{
    bool ok = false;
    T_Thread_Grevon_GripperComm thread(ok);
    ASSERT_TRUE(ok);
    comm.reset(); // the thread's own object talks to the drives now
    thread.Start();
    std::vector<T_CommCmd> replies;
    // Taking the replies empties their mailbox, so they are gathered in a list across the polls;
    // otherwise one seen in an earlier poll would be lost.
    const auto collect = [&] {
        Drain();
        for (auto r : Replies())
            replies.push_back(r);
        return !replies.empty();
    };
    ASSERT_TRUE(WaitUntil(collect));
    EXPECT_EQ(replies[0].Status, CommResult::Reset1stCycle);
    EXPECT_EQ(GSM.CommOK.load(), 1);

    replies.clear();
    Send(Command(CommCode::C_GET_DRIVE_STATUS_14, 1));
    ASSERT_TRUE(WaitUntil(collect));
    EXPECT_EQ(replies[0].Status, 0);

    replies.clear();
    thread.Terminate();
    EXPECT_EQ(thread.WaitFor(), 1);
    // The thread has been joined, so nothing more can arrive and the count of one reply that
    // follows is final.
    collect();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, CommCode::C_RESET_ALL_AXIS_M1); // read as a reset, never as done
    EXPECT_EQ(replies[0].OperationActive, 0);
    EXPECT_GE(GSM.COMM_CycleCount.load(), 1);
}

} // namespace

} // namespace comm_cycle_test
