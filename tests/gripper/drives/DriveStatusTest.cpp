/*
 * Checks how the communication object reads status words, motion-program versions and actual
 * values from the simulated drives, and how it words its reports. The fixture connects and empties
 * the report channels; a test then changes a simulated drive or makes one of its calls fail, runs
 * a READ method, and compares the shared globals with the report lines. Taking lines from a
 * channel empties it, so each comparison covers just what was written since the last one. Drives
 * are numbered from 1 in the simulation and in failNext, while the global arrays count from 0.
 */
#include "gripper/drives/ReportTexts.h"

#include "tests/gripper/drives/DriveTestSupport.h"

namespace drive_status_test {

using namespace gripper;

namespace {

class DriveStatusTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        // Connecting writes reports of its own; they are drained next, because several tests
        // compare report lines by position or as a whole list.
        Connect();
        Drain();
    }
    // A reset that brings new motion-program versions into effect.
    void Restart()
    {
        T_CommCmd reply;
        comm->DO_Axis_Reset(reply, nullptr, "restart");
        Drain();
    }
};

TEST_F(DriveStatusTest, ErrorBitsAreReportedWhenTheyRiseAndWhenTheyFall)
{
    ASSERT_TRUE(comm->READ_DriveStatus(false)); // no report, but the words are kept
    EXPECT_TRUE(Matching(Errors(), " : _/  ").empty());
    EXPECT_TRUE(Matching(Traces(), " : _/  ").empty());
    EXPECT_NE(Global_DriveStatus.Get()[0].SRL, 0);

    // 0x0041 sets bits 6 and 0. The earlier silent read stored zero for drive 4, so both bits
    // count as rising here; without that stored word there would be nothing to compare against.
    drives->setErrorRegister(4, 0x0041);
    ASSERT_TRUE(comm->READ_DriveStatus(true));
    const auto rising = Errors();
    // Four heading lines plus one line for each of the two bits; the check stops the test before
    // the iterator arithmetic below could run past the end.
    ASSERT_GE(rising.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(rising.begin(), rising.begin() + 4),
              (std::vector<std::string>{"", "", "GripperComm.READ_DriveStatus : Ver 1.367  2010-05-21 0140", ""}));
    // Bits are listed from the highest down, so 06 comes before 00. Drive 4 appears as C1 and sits
    // at index 3.
    EXPECT_EQ(Matching(rising, ".MER["),
              (std::vector<std::string>{"C1 : _/  .MER[06] : LSP active", "C1 : _/  .MER[00] : CAN bus error"}));
    EXPECT_EQ(Global_DriveStatus.Get()[3].MER, 0x0041);
    EXPECT_TRUE(Global_DriveStatusOK.load());

    // Clearing the register makes the same two bits fall. Their texts stay the same and just the
    // edge mark changes.
    drives->setErrorRegister(4, 0);
    ASSERT_TRUE(comm->READ_DriveStatus(true));
    EXPECT_EQ(Matching(Errors(), ".MER["),
              (std::vector<std::string>{"C1 : \\_  .MER[06] : LSP active", "C1 : \\_  .MER[00] : CAN bus error"}));
}

TEST_F(DriveStatusTest, ADriveNotReadKeepsItsWordsAndIsNamed)
{
    drives->setErrorRegister(3, 0x0100);
    ASSERT_TRUE(comm->READ_DriveStatus(false));
    // Set by hand so that the failed read can be seen to clear it.
    GSM.Referenced = 1;
    drives->setErrorRegister(3, 0);
    // Two failures in a row for drive 3, so that a repeated attempt does not rescue the read. The
    // register is already 0 by now, so the 0x0100 found below can come only from the earlier read.
    drives->failNext(Call::ReadStatus, 2, 3);
    EXPECT_FALSE(comm->READ_DriveStatus(false));
    EXPECT_FALSE(Global_DriveStatusOK.load());
    EXPECT_EQ(Global_DriveStatus.Get()[2].MER, 0x0100);
    EXPECT_EQ(GSM.Referenced.load(), 0);
    const auto errs = Errors();
    // The first two lines are compared by index because the calling method must be named before
    // the library call with its arguments.
    EXPECT_EQ(errs[0], "GripperComm.MSR_GetStatus (SRL) : iRecv_CommError=1 : GripperComm.READ_DriveStatus F2");
    EXPECT_EQ(errs[1], "TS_ReadStatus ( 0x0003, 0x0000)");
    EXPECT_TRUE(Contains(errs, "GripperComm.READ_DriveStatus : Information for F2 not available"));
}

TEST_F(DriveStatusTest, VersionsAtTheLimitAreNotEnough)
{
    struct Case {
        std::int16_t version;
        bool ok;
    };
    // The limit itself fails: 1000 is refused and 1001 accepted. The value -5 shows that the
    // version is handled as a signed number and not as a large unsigned one.
    for (const Case c : {Case{1000, false}, Case{1001, true}, Case{-5, false}}) {
        SCOPED_TRACE(c.version);
        drives->setMotionVersion(3, c.version);
        Restart();
        // The return value tells only whether the versions could be read. Whether they are new
        // enough is told separately by Global_VersionOK, so an old version still returns true.
        EXPECT_TRUE(comm->READ_MotionVersion());
        EXPECT_EQ(Global_MotionVersion[2].load(), c.version);
        EXPECT_EQ(Global_VersionOK.load(), c.ok);
        EXPECT_TRUE(Contains(Traces(), "GripperComm.READ_MotionVersion : F2 = " + std::to_string(c.version)));
    }
    drives->failNext(Call::GetBuffer, 2, 5);
    EXPECT_FALSE(comm->READ_MotionVersion());
    EXPECT_TRUE(Contains(Errors(), "GripperComm.READ_MotionVersion : Information for C2 not available"));
}

TEST_F(DriveStatusTest, ActualValuesGoToTheGlobalsOnlyWhenAllWereRead)
{
    T_CommCmd c;
    ASSERT_TRUE(comm->READ_ActualPosCur(c));
    EXPECT_TRUE(Global_ActualValuesOK.load());
    // A snapshot of the good values, which the failed read further down must leave as they are.
    const T_ApplValues first = Global_ApplValues.Get();
    EXPECT_EQ(first.Pos[3], c.Axis[3].Pos);
    // In a record filled by this read, CurRef holds the measured current, not a set value.
    EXPECT_EQ(first.Cur[4], c.Axis[4].CurRef);

    // The new offset makes the second read differ from the first on axis 0. If a partial result
    // reached the globals, the comparison with the snapshot would show it.
    Global_AxisOffset[0] = 5.0f;
    drives->failNext(Call::GetBuffer, 2, 2);
    EXPECT_FALSE(comm->READ_ActualPosCur(c));
    EXPECT_FALSE(Global_ActualValuesOK.load());
    EXPECT_EQ(Global_ApplValues.Get(), first);
    EXPECT_FLOAT_EQ(c.Axis[0].Pos, 5.0f); // the axes that were read are in the record
    const auto errs = Errors();
    EXPECT_TRUE(Contains(errs, "GripperComm.MSR_GetAppl_PC : Axis[2]"));
    EXPECT_EQ(errs.back(), "GripperComm.READ_ActualPosCur");
}

TEST_F(DriveStatusTest, CommandReportLayout)
{
    // F1 is 2 and C1 is 8, which gives the 10 in the report.
    T_CommCmd c = Command(CommCode::C_MOVEABS_05, AxisMask::F1 | AxisMask::C1, 2.5f);
    c.B12_PositionDiff = 1.5f;
    c.F12_PositionDiff = -0.5f;
    c.B12_ControlMode = 0x0101;
    c.Reserved = 3;
    c.Axis[0] = {100, 50, 500, 1, 2, 30};
    // Chosen for the rounding: -12.25 prints as -12.2 and 0.125 as 0.12, as ties go to the even
    // digit, and -0.04 prints as 0.0 without a minus sign.
    c.Axis[4] = {-12.25f, 1234567, 0, 0.125f, 6, -0.04f};
    comm->Report_Cmd(c);
    EXPECT_EQ(Traces(), (std::vector<std::string>{
                            "--> CMD Report",
                            "  INFO",
                            "  Cmd.Info.Status           = 5= C_MOVEABS_05",
                            "  Cmd.Info.OperationActive  = 10=   F1  B1",
                            "  Cmd.Info.Timeout          = 2.500",
                            "  Cmd.Info.B12_PositionDiff = 1.5",
                            "  Cmd.Info.F12_PositionDiff = -0.5",
                            "  Cmd.Info.B12_ControlMode  = 0101",
                            "  Cmd.Info.Reserved         = 3",
                            "",
                            "Axis   Pos     Vel     Acc  CurRef  CurLim   MoveD ",
                            "FB   100.0      50     500    1.00    2.00    30.0",
                            "F1     0.0       0       0    0.00    0.00     0.0",
                            "F2     0.0       0       0    0.00    0.00     0.0",
                            "B1     0.0       0       0    0.00    0.00     0.0",
                            "B2   -12.2 1234567       0    0.12    6.00     0.0",
                            "",
                            "<-- CMD Report",
                        }));

    T_AGC_Table t;
    t.Row[0] = {10.5f, 20, 1.25f, 30, 0.5f, 1};
    comm->Report_Table(t);
    const auto table = Traces();
    // A title, the column heading, four rows and the closing line. The command report was already
    // taken from the channel, so it is not counted.
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[1], "FingerPos  B1_PosRef  B1_CurRef   B2_PosRef   B2_CurRef   Action");
    EXPECT_EQ(table[2], "10.5  20.0  1.25  30.0  0.50  1");
    EXPECT_EQ(table[6], "<-- Table Report");

    // Unlike the two reports above, this one goes to the error channel. It reuses the command
    // record, reading Pos and CurRef of each axis.
    comm->Report_ActualValues(c);
    const auto values = Errors();
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[1], "Actual Values after Timeout");
    EXPECT_EQ(values[2], "CB : Pos[mm] = 100.000  Cur[A] = 1.000");
    EXPECT_EQ(values[6], "C2 : Pos[mm] = -12.250  Cur[A] = 0.125");
}

TEST(ReportTextsTest, FixedTexts)
{
    // The second argument is the number of significant digits, the third the decimals. 1234567
    // just fits in 7 digits; 12345678 does not and changes to exponent form, rounded to 7 digits.
    EXPECT_EQ(FixedText(1234567.0, 7, 1), "1234567.0");
    EXPECT_EQ(FixedText(12345678.0, 7, 1), "1.234568E+07");
    EXPECT_EQ(FixedText(-0.04, 7, 1), "0.0");
    EXPECT_EQ(FixedText(0.123456789, 7, 9), "0.123456800"); // rounded on its 7 digits first
    EXPECT_EQ(HexText(944, 4), "03B0");
    // The width is a minimum for both HexText and PadLeft: short values are filled up, longer ones
    // are never cut.
    EXPECT_EQ(HexText(0xFFFFFFFFu, 2), "FFFFFFFF");
    EXPECT_EQ(PadLeft("F1", 4), "  F1");
    EXPECT_EQ(PadLeft("toolong", 4), "toolong");
}

} // namespace

} // namespace drive_status_test
