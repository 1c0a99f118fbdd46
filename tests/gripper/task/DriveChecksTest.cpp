/*
 * Tests how the task samples the light barriers, judges drive errors, compares clamp and finger
 * positions with their targets and sets the conveyor position to zero. Most tests script the
 * replies of a drive peer first, call the task, and then look at the commands the peer took, the
 * error and trace lines and the replies to the host. Two kinds of failure are kept apart: a drive
 * command that fails ends the operation with a single host reply, while a position out of
 * tolerance is only reported to the caller. The last tests repeat some of this over simulated
 * drives.
 */
#include "gripper/drives/DriveUnits.h"
#include "tests/gripper/task/TaskTestSupport.h"

#include <cmath>
#include <limits>

namespace drive_checks_test {

using namespace gripper;

namespace {

using Replies = ScriptedDrivePeer::Replies;

// Puts the task into a running TEST_GET before each test, because the tests look at how a failure
// ends an operation and at the step number in its traces.
class DriveChecksTest : public TaskTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since the calls below already use the task.
        TaskTest::SetUp();
        task->Set_TaskState(GripperOp::TEST_GET);
        task->Start_Operation(GripperOp::TEST_GET, "GG_TEST_GET");
        task->Next_Step("CHECK");
        // Draining comes last, after the calls that start the operation, because many tests
        // compare whole lists of lines and must not find those of the start among them.
        Drain();
    }
};

// Good reads, samples with LSP active and with LSM active, as command 17 counts them.
T_AxisBlock Counts(float reads, float lsp, float lsm)
{
    // The counts travel in the motion fields of the axis block: Counts(20, 19, 0) stands for 20
    // good reads, 19 of them with LSP active and none with LSM active.
    T_AxisBlock b;
    b.Acc = reads;
    b.Pos = lsp;
    b.MoveD = lsm;
    return b;
}

TEST_F(DriveChecksTest, LimitSwitchStatesAreDecidedOnCountsOfGoodReads)
{
    // Two conditions decide a state. The good reads must reach 1 - 1/n of the samples, or all of
    // them up to n = 3; then the active share of the good reads must exceed the limit for 1, or
    // the inactive share for 0. Otherwise the state is -1. With n = 10 and 9 reads, 0.9 is just
    // enough, and 9 active of 9 read gives 1. With 8 reads both barriers stay at -1, however clear
    // their counts are.
    const struct {
        std::int32_t n;
        float reads, lsp, lsm;
        std::int32_t lspState, lsmState;
    } cases[] = {
        {20, 20, 19, 0, 1, 0},  // 0.95 beyond 0.74999
        {20, 18, 18, 0, -1, -1}, // 18 of 20 read: short of 1 - 1/20
        {10, 10, 0, 5, 0, -1},  // half active: no side beyond 0.74999
        {10, 9, 9, 0, 1, 0},    // 9 of 10 read is exactly 1 - 1/10: decided
        {10, 8, 8, 0, -1, -1},  // 8 of 10: undecided
        {4, 4, 3, 1, 1, 0},     // 0.75 > 0.74999, 0.25 inactive share also 0.75
        {4, 3, 3, 0, 1, 0},     // 3 of 4 is exactly 1 - 1/4
        {3, 3, 2, 1, -1, -1},   // 2 of 3 is not beyond 0.67
        {3, 3, 3, 0, 1, 0},
        {3, 2, 2, 0, -1, -1},   // up to 3 samples every read must succeed
        {1, 1, 1, 0, 1, 0},     // one sample decides
    };
    for (const auto& c : cases) {
        T_DigIO_Statistic stat;
        ASSERT_TRUE(task->Compute_DigIO_Statistic(stat, Counts(c.reads, c.lsp, c.lsm), c.n, "CB"));
        // Samples and reads together name the failing row, for example 20/18.
        const std::string what = std::to_string(c.n) + "/" + std::to_string(static_cast<int>(c.reads));
        EXPECT_EQ(stat.LSP_State, c.lspState) << what;
        EXPECT_EQ(stat.LSM_State, c.lsmState) << what;
        EXPECT_EQ(stat.Nsample, c.n) << what;
        EXPECT_FLOAT_EQ(stat.Succ_Read, c.reads / static_cast<float>(c.n)) << what;
        // The shares are taken of the good reads, not of the samples asked for: 9 active of 9 read
        // is 1.0 even when 10 were wanted.
        EXPECT_FLOAT_EQ(stat.LSP_Active, c.lsp / c.reads) << what;
        EXPECT_FLOAT_EQ(stat.LSP_Inactive, 1 - c.lsp / c.reads) << what;
        EXPECT_FLOAT_EQ(stat.LSM_Active, c.lsm / c.reads) << what;
    }
    // An undecided barrier is a valid result and writes no error line.
    EXPECT_TRUE(Errors().empty());

    // No good read, or no sample asked for: nothing to decide on, the statistic untouched.
    for (const auto& [reads, n] : {std::pair{0.0f, 10}, std::pair{5.0f, 0}, std::pair{std::nanf(""), 10}}) {
        T_DigIO_Statistic stat;
        // The value 7 is none of the states -1, 0 and 1, so finding it afterwards shows that the
        // failed call did not write the state.
        stat.LSP_State = 7;
        EXPECT_FALSE(task->Compute_DigIO_Statistic(stat, Counts(reads, 0, 0), n, "F1 at rest"));
        EXPECT_EQ(stat.LSP_State, 7);
        EXPECT_EQ(Errors(), (std::vector<std::string>{"Compute_DigIO_Statistic : F1 at rest"}));
    }
}

TEST_F(DriveChecksTest, SamplingAsksTheMaskedAxesAndComputesTheirStatisticsOnly)
{
    // The reply is scripted before the call, because the task waits for the peer's answer inside
    // GET_Task17_DigitalIO.
    Peer().Then([](const T_CommCmd& cmd) {
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        reply.OperationActive = 0;
        reply.Axis[0] = Counts(20, 20, 0);
        reply.Axis[2] = Counts(20, 0, 20);
        // These counts would make both barriers of the axis active, so a statistic wrongly
        // computed from them could not pass for an untouched one.
        reply.Axis[4] = Counts(20, 20, 20); // not asked for
        return Replies{reply};
    });
    T_DigIO_Statistics stats;
    ASSERT_TRUE(task->GET_Task17_DigitalIO(stats, 0x25, 20, "LS"));
    const auto taken = Peer().TakenSoFar();
    ASSERT_EQ(taken.size(), 1u);
    // 0x25 has bits 0, 2 and 5 set. The limit to the five low bits leaves 5, that is bits 0 and 2,
    // which select the axes with index 0 and 2.
    EXPECT_EQ(taken[0].cmd.OperationActive, 5); // 0x25 and 31
    EXPECT_EQ(taken[0].cmd.Status, CommCode::C_SAMPLE_DIGITAL_IO_17);
    EXPECT_EQ(taken[0].cmd.Timeout, 5.0f);
    // The number of samples travels in the Reserved field of the command.
    EXPECT_EQ(taken[0].cmd.Reserved, 20);
    EXPECT_EQ(stats[0].LSP_State, 1);
    EXPECT_EQ(stats[0].LSM_State, 0);
    EXPECT_EQ(stats[2].LSP_State, 0);
    EXPECT_EQ(stats[2].LSM_State, 1);
    EXPECT_EQ(stats[1], T_DigIO_Statistic{});
    EXPECT_EQ(stats[4], T_DigIO_Statistic{});

    task->Report_DigIO_Statistics(stats, "LS");
    // One line appears for each of the two sampled axes, in index order, and none for the entries
    // left at their defaults.
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "LS : LSP_Active=" + Decimals("1.000") + "  LSM_Active=" + Decimals("0.000") +
                                "  Succ_Read=" + Decimals("1.000") + "  Nsample=20",
                            "LS : LSP_Active=" + Decimals("0.000") + "  LSM_Active=" + Decimals("1.000") +
                                "  Succ_Read=" + Decimals("1.000") + "  Nsample=20",
                        }));
}

TEST_F(DriveChecksTest, MoreSamplesThanTheDrivesTakeAreCountedAsTaken)
{
    // The drive communication samples 100 times at most; counted against 500 every
    // barrier would stay undecided.
    Peer().Then([](const T_CommCmd& cmd) {
        T_CommCmd reply = ScriptedDrivePeer::Result(cmd, 0);
        reply.Axis[0] = Counts(100, 100, 0);
        return Replies{reply};
    });
    T_DigIO_Statistics stats;
    ASSERT_TRUE(task->GET_Task17_DigitalIO(stats, AxisMask::CB, 500, "LS"));
    EXPECT_EQ(Peer().TakenSoFar().at(0).cmd.Reserved, 100);
    // Judged against 500, the 100 good reads would be a share of 0.2, far short of 1 - 1/500 =
    // 0.998, and LSP_State would be -1 in spite of 100 active samples.
    EXPECT_EQ(stats[0].Nsample, 100);
    EXPECT_EQ(stats[0].LSP_State, 1);
}

TEST_F(DriveChecksTest, AFailedSamplingEndsTheOperation)
{
    // The peer answers with an error result and no counts of its own, so the call fails before
    // there is a statistic to compute.
    Peer().Then(ScriptedDrivePeer::Echo(CommResult::DigitalIOError));
    T_DigIO_Statistics stats;
    EXPECT_FALSE(task->GET_Task17_DigitalIO(stats, AxisMask::CB, 10, "LS"));
    const auto errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "GripperTask.GET_Task17_DigitalIO : LS");
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -6001);
    // The failure has done all that ends the operation: the host has its one reply and the task
    // state is ERROR.
    EXPECT_EQ(task->Get_State(), GripperOp::ERROR);
}

// Builds the lines expected when all sixteen bits are set and none is masked: a heading with the
// axis name, the bits from 15 down to 0, and an empty line as the end of the block.
std::vector<std::string> AllBitTexts(const std::string& name)
{
    const char* texts[] = {"Enable Input is inactive",
                           "Command Error",
                           "Under Voltage",
                           "Over Voltage",
                           "Over temperature - Drive",
                           "Over temperature - Motor",
                           "I2t",
                           "Over current",
                           "LSN active",
                           "LSP active",
                           "Hall Sensor Missing or Position wraparound",
                           "Serial comm. error",
                           "Control error",
                           "Invalid data setup",
                           "Short curcuit",
                           "CAN bus error"};
    std::vector<std::string> lines{"DRIVE ERROR Axis : " + name};
    for (int bit = 15; bit >= 0; --bit) {
        const std::string digits = (bit < 10 ? "0" : "") + std::to_string(bit);
        // The texts start with bit 15, so the index runs against the bit number: bit 13 takes
        // texts[2], "Under Voltage".
        lines.push_back(name + ".MER[" + digits + "] : " + texts[15 - bit]);
    }
    lines.push_back("");
    return lines;
}

TEST_F(DriveChecksTest, MotionErrorBitsAreCheckedUnderTheirMaskAndNamedInWords)
{
    // 0x01C0 is bits 8, 7 and 6, which DriveErrorMask leaves out, so the check passes without a
    // line. 0x2001 is bits 13 and 0, named from the highest down. In 0x8040 bit 6 is masked away
    // and only bit 15 is reported. Mask 0 ignores even 0xFFFF.
    const struct {
        std::uint16_t mer;
        std::int32_t mask;
        std::vector<std::string> lines;
        std::string report;
    } cases[] = {
        {0x01C0, DriveErrorMask, {}, ""}, // over current, LSN and LSP do not count
        {0x0000, DriveErrorMask, {}, ""},
        {0xFFFF, 0, {}, ""},
        {0x2001,
         DriveErrorMask,
         {"DRIVE ERROR Axis : C1", "C1.MER[13] : Under Voltage", "C1.MER[00] : CAN bus error", ""},
         "DRIVE ERROR : C1 :  : Under Voltage : CAN bus error"},
        {0x8040, DriveErrorMask, {"DRIVE ERROR Axis : C1", "C1.MER[15] : Enable Input is inactive", ""},
         "DRIVE ERROR : C1 :  : Enable Input is inactive"},
        {0xFFFF, 0xFFFF, AllBitTexts("C1"), ""},
    };
    for (const auto& c : cases) {
        // The first two words hold arbitrary bits to show that only MER, the third, takes part in
        // the check.
        const T_NodeStatus status{0x1234, 0x5678, c.mer};
        EXPECT_EQ(task->CHECK_Drive_MER(status, "C1", c.mask), c.lines.empty()) << c.mer;
        EXPECT_EQ(Errors(), c.lines) << c.mer;
        // The table gives a report text only for DriveErrorMask; for the unmasked row its empty
        // string is no expectation.
        if (c.mask == DriveErrorMask) {
            // The old content shows that the report replaces the text, also with an empty one when
            // no bit counts.
            std::string text = "stale";
            T_Grevon_GripperTask::Report_DriveError(status, "C1", text, c.mask);
            EXPECT_EQ(text, c.report) << c.mer;
        }
    }
}

TEST_F(DriveChecksTest, EveryDriveIsCheckedEvenAfterAFailingOne)
{
    T_DriveStatus status{};
    status[0].MER = 0x0008; // CB control error
    status[1].MER = 0x0100; // F1 over current: ignored
    status[4].MER = 0x4000; // C2 command error
    // CHECK_Drives takes no status as an argument; it reads the shared one, which therefore has to
    // be set before the call.
    Global_DriveStatus.Set(status);
    EXPECT_FALSE(task->CHECK_Drives());
    EXPECT_EQ(Errors(), (std::vector<std::string>{"DRIVE ERROR Axis : CB", "CB.MER[03] : Control error", "",
                                                  "DRIVE ERROR Axis : C2", "C2.MER[14] : Command Error", ""}));
    // The over-current bit of F1 stays set, so the second check passes only because that bit is
    // ignored.
    status[0].MER = status[4].MER = 0;
    Global_DriveStatus.Set(status);
    EXPECT_TRUE(task->CHECK_Drives_MER());
}

TEST_F(DriveChecksTest, ClampsAndFingersPassWithinTheToleranceEitherSign)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The deviation of each axis is compared with the size of the tolerance: 60.5 against 60 is
    // 0.5 off and passes with -0.5 as with 0.5, while 60.6 fails. One axis out of range is enough
    // to fail, and so is a NaN in a target or in the tolerance.
    const struct {
        bool clamps;
        float target1, target2, tolerance;
        bool pass;
    } cases[] = {
        {true, 60.5f, 80.0f, -0.5f, true},  // exactly the tolerance off, negative tolerance
        {true, 60.0f, 80.5f, 0.5f, true},
        {true, 60.6f, 80.0f, 0.5f, false},
        {true, 60.0f, 79.4f, 0.5f, false},
        {true, nan, 80.0f, 0.5f, false},
        {true, 60.0f, 80.0f, nan, false},
        {false, 120.0f, -120.0f, 0.0f, true},
        {false, 120.0f, -119.0f, 0.9f, false},
    };
    for (const auto& c : cases) {
        // The positions are listed in axis order CB, F1, F2, C1, C2, so the clamps stand at 60 and
        // 80 and the fingers at 120 and -120.
        Peer().Then(ScriptedDrivePeer::Positions({5, 120, -120, 60, 80}));
        if (!c.pass)
            Peer().Then(ScriptedDrivePeer::Echo()); // the drive status read of the report
        const bool ok = c.clamps ? task->CHECK_Clamp_Position("GET", c.target1, c.target2, c.tolerance)
                                 : task->CHECK_Finger_Position("GET", c.target1, c.target2, c.tolerance);
        EXPECT_EQ(ok, c.pass) << c.target1 << " " << c.target2 << " " << c.tolerance;
        const auto errors = Errors();
        if (c.pass) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        const std::string check = c.clamps ? "CHECK_Clamp_Position" : "CHECK_Finger_Position";
        const std::string a = c.clamps ? "C1" : "F1";
        const std::string b = c.clamps ? "C2" : "F2";
        const float actual1 = c.clamps ? 60.0f : 120.0f;
        const float actual2 = c.clamps ? 80.0f : -120.0f;
        // Both axes are written with target and actual value even when only one of them is off.
        EXPECT_EQ(errors, (std::vector<std::string>{
                              "GET." + check + " " + a + "-Ref=" + FloatToText3(c.target1) + "  " + a +
                                  "-Act=" + FloatToText3(actual1),
                              "GET." + check + " " + b + "-Ref=" + FloatToText3(c.target2) + "  " + b +
                                  "-Act=" + FloatToText3(actual2),
                          }));
        EXPECT_TRUE(Contains(Traces(), check + " : GET"));
    }
    std::size_t reads = 0;
    std::size_t statusReads = 0;
    for (const auto& t : Peer().TakenSoFar()) {
        // The comparison yields 0 or 1, so adding it counts the matching commands.
        reads += t.cmd.Status == CommCode::C_POS_CUR_REQUEST_13;
        statusReads += t.cmd.Status == CommCode::C_GET_DRIVE_STATUS_14 && t.cmd.OperationActive == AxisMask::CB;
    }
    // One position read per check: both axes of a pair are judged from the same reply.
    EXPECT_EQ(reads, std::size(cases));
    EXPECT_EQ(statusReads, 5u); // one per failed check
    EXPECT_TRUE(HostReplies().empty()); // the checks never end the operation themselves
}

TEST_F(DriveChecksTest, AFailedPositionReadEndsTheOperationOnce)
{
    Peer().Then(ScriptedDrivePeer::Echo(CommResult::PosCurError));
    const bool ok = task->CHECK_Clamp_Position("GET", 60, 80, 0.5f);
    EXPECT_FALSE(ok);
    // The operation's own check of the step finds it ended already.
    EXPECT_FALSE(task->Check_Step(ok, GripperOp::ERROR, GripperResult::DRIVE_CHECK_ERROR));
    const auto replies = HostReplies();
    // The failed read has already replied to the host. Check_Step gets the same failure afterwards
    // and must not send a second reply with DRIVE_CHECK_ERROR.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -6001);
    EXPECT_TRUE(Contains(Errors(), "GET_AAV_Task13 : GET"));
}

TEST_F(DriveChecksTest, TheDriveReportNamesTheReadThatFailed)
{
    // The status read itself finds C1 in error: the read fails, its lines name the bits.
    Peer().Then([](const T_CommCmd& cmd) {
        T_DriveStatus status{};
        status[3].MER = 0x2001;
        // The status has to be set before the reply is returned, because the task looks at it once
        // the reply arrives. The reply itself reports success, so the failure comes from the error
        // bits alone.
        Global_DriveStatus.Set(status);
        return Replies{ScriptedDrivePeer::Result(cmd, 0)};
    });
    EXPECT_FALSE(task->CHECK_and_REPORT_Drives("after move"));
    const auto errors = Errors();
    EXPECT_TRUE(Contains(errors, "C1.MER[13] : Under Voltage"));
    // The last line names the outer check, the read that failed and the caller's text, in that
    // order.
    EXPECT_EQ(errors.back(), "CHECK_and_REPORT_Drives : GET_Task14_DriveStatus : after move");
    EXPECT_EQ(HostReplies().size(), 1u);
}

TEST_F(DriveChecksTest, TheConveyorZeroKeepsTheRestOfTheCommand)
{
    Peer(); // echoes every command as done
    task->CommCmdRec.Axis[0] = {250, 400, 2000, 1.0f, 3.0f, 12};
    task->CommCmdRec.Axis[3].Pos = 60;
    ASSERT_TRUE(task->Set_CB_Position_Zero("before GET"));
    const auto taken = Peer().TakenSoFar();
    ASSERT_EQ(taken.size(), 1u);
    // Copying the task's own record brings the fields not named below into the comparison too. In
    // Axis[0] only the first value changes, from 250 to 0; the other five must reach the drive as
    // they were.
    T_CommCmd expected = task->CommCmdRec;
    expected.OperationActive = AxisMask::CB;
    expected.Status = CommCode::C_SET_AXIS_POSITION_16;
    expected.Timeout = 1.0f;
    expected.Axis[0] = {0, 400, 2000, 1.0f, 3.0f, 12};
    expected.Axis[3].Pos = 60;
    EXPECT_EQ(taken[0].cmd, expected);
    EXPECT_EQ(task->Get_Step(), 2);
    EXPECT_TRUE(Contains(Traces(), "----> (GG_TEST_GET 2) Do_Gripper_Sequence : SET AXIS POSITION"));

    Peer().Then(ScriptedDrivePeer::Echo(CommResult::SetPositionError));
    EXPECT_FALSE(task->Set_CB_Position_Zero("before GET"));
    EXPECT_EQ(Errors().back(), "Set_CB_Position_Zero : before GET");
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    // A failed position setting has its own status, -6003, unlike the -6001 of the failed sampling
    // and reads above.
    EXPECT_EQ(replies[0].Status, -6003);
}

// Over the real drive communication and the simulated drives.
class DriveChecksOnDrivesTest : public DriveThreadTaskTest {
protected:
    // Nothing is drained at the end; the tests below search for lines by their content instead of
    // comparing whole lists.
    void SetUp() override
    {
        DriveThreadTaskTest::SetUp();
        task->Start_Operation(GripperOp::TEST_GET, "GG_TEST_GET");
        task->Next_Step("CHECK");
    }
};

TEST_F(DriveChecksOnDrivesTest, APackInTheLspBarrierIsSeenActive)
{
    platform::tml::Box box;
    box.width = 50;
    box.height = 30;
    box.length = 100;
    // At half the barrier distance on the positive side the box is expected in the LSP barrier
    // only, and LSM must read inactive.
    drives->addBoxOnBelt(box, drives->geometry().barrierDistance / 2);
    T_DigIO_Statistics stats;
    ASSERT_TRUE(task->GET_Task17_DigitalIO(stats, AxisMask::CB, 10, "LS"));
    EXPECT_EQ(stats[0].Nsample, 10);
    EXPECT_EQ(stats[0].Succ_Read, 1.0f);
    EXPECT_EQ(stats[0].LSP_State, 1);
    EXPECT_EQ(stats[0].LSM_State, 0);
}

TEST_F(DriveChecksOnDrivesTest, ClampPositionsAreCheckedAgainstTheDrives)
{
    T_ApplValues actual;
    ASSERT_TRUE(task->GET_AAV_Task13(actual, "clamps"));
    // The values are indexed from 0 and the simulated axes numbered from 1, so Pos[3] belongs to
    // axis 4 and Pos[4] to axis 5.
    EXPECT_NEAR(actual.Pos[3], CountsToPos(drives->axis(4).counts, 4), 0.01);
    EXPECT_NEAR(actual.Pos[4], CountsToPos(drives->axis(5).counts, 5), 0.01);
    // The targets are moved 0.4 in opposite directions, both inside the 0.5 allowed. The next call
    // moves only the first clamp by 2.0, yet two lines are expected, one for each clamp.
    EXPECT_TRUE(task->CHECK_Clamp_Position("REF", actual.Pos[3] + 0.4f, actual.Pos[4] - 0.4f, 0.5f));
    EXPECT_FALSE(task->CHECK_Clamp_Position("REF", actual.Pos[3] + 2.0f, actual.Pos[4], 0.5f));
    EXPECT_EQ(Matching(Errors(), ".CHECK_Clamp_Position C").size(), 2u);
    EXPECT_TRUE(HostReplies().empty());
}

TEST_F(DriveChecksOnDrivesTest, AMotionErrorOnADriveFailsTheDriveStep)
{
    // Axis 4 is C1 in the numbering from 1, and 0x2000 is bit 13.
    drives->setErrorRegister(4, 0x2000, true);
    T_DriveStatus status;
    EXPECT_FALSE(task->GET_Task14_DriveStatus(status, "status"));
    const auto errors = Errors();
    EXPECT_TRUE(Contains(errors, "C1.MER[13] : Under Voltage"));
    EXPECT_TRUE(Contains(errors, "GripperTask.GET_Task14_DriveStatus : status"));
    // After a failure the output holds only default values; the error bits are found in the error
    // lines, not in the caller's status.
    EXPECT_EQ(status, T_DriveStatus{});
    const auto replies = HostReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Status, -6001);
}

} // namespace

} // namespace drive_checks_test
