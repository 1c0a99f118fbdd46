/*
 * Tests the layer that talks to the drives, by arming faults in the simulated library and watching
 * what each method returns, counts and reports. Connecting must come first, since the other
 * accesses work on the connected axes. The tests also follow the shared state in GSM, above all
 * Referenced, which is dropped when a failure means that the positions can no longer be relied on.
 * Errors and traces are emptied by reading them, while the simulator's events keep adding up
 * through a test.
 */
#include "gripper/drives/DriveUnits.h"

#include "tests/gripper/drives/DriveTestSupport.h"

namespace drive_link_test {

using namespace gripper;

namespace {

using DriveLinkTest = DriveTest;

TEST_F(DriveLinkTest, ConnectResumesAtTheAxisThatFailed)
{
    drives->failNext(Call::SetupAxis, 1, 3);
    // The count belongs to the caller and goes into each call, so it adds up over the attempts and
    // ends at 3.
    std::int32_t tries = 0;
    EXPECT_FALSE(comm->Connect(tries));
    EXPECT_FALSE(comm->IsConnected());
    const auto errs = Errors();
    ASSERT_GE(errs.size(), 3u);
    EXPECT_EQ(errs[0], "T_TML_Communication : TS_SetupAxis(3,2)=FALSE");
    EXPECT_EQ(errs[1], "--> TS_GetLastErrorText=TS_SetupAxis: injected fault");

    // Axes 1 and 2 are done and axis 3's setup is loaded: these faults must stay unused.
    drives->failNext(Call::SetupAxis, 1, 1);
    // These faults work as tripwires: if a finished step were repeated, its fault would fire,
    // Connect would fail and the event list below would show it.
    drives->failNext(Call::SetupAxis, 1, 2);
    drives->failNext(Call::LoadSetup, 1);
    drives->failNext(Call::OpenChannel, 1);
    EXPECT_FALSE(comm->Connect(tries)); // axis 4's setup meets the LoadSetup fault
    EXPECT_EQ(Events("injected"), (std::vector<std::string>{"TS_SetupAxis: injected fault on drive 3",
                                                            "TS_LoadSetup: injected fault"}));
    EXPECT_TRUE(comm->Connect(tries));
    EXPECT_EQ(tries, 3);
    EXPECT_TRUE(Contains(Traces(), "T_TML_Communication : Connected to Drives after 3 tries"));
    EXPECT_EQ(Events("injected").size(), 2u);
    EXPECT_EQ(Events("channel").size(), 1u); // opened once
    for (const auto& ok : Global_NodeCommOK)
        EXPECT_TRUE(ok);
}

TEST_F(DriveLinkTest, ChannelOfTheCommandLine)
{
    Global_ChannelType = 16;
    Global_IP_Address.Set("192.168.1.30");
    Connect();
    const auto traces = Traces();
    EXPECT_TRUE(Contains(traces, "Connection by  CHANNEL_XPORT_IP"));
    EXPECT_TRUE(Contains(traces, "TS_OpenChannel(192.168.1.30,CHANNEL_XPORT_IP,PORT=1,BAUDRATE=115200)"));
    EXPECT_EQ(Events("channel"), std::vector<std::string>{"channel 0 open on 192.168.1.30"});

    // A second object is needed, because the first one already has its channel open. Type 3 is
    // refused with an error line instead of falling back to another channel.
    bool ok = false;
    T_Grevon_GripperComm other(ok, "other");
    Global_ChannelType = 3;
    std::int32_t tries = 0;
    EXPECT_FALSE(other.Connect(tries));
    EXPECT_TRUE(Contains(Errors(), "Connection by  invalid COMM_Chan_Type 3"));
}

TEST_F(DriveLinkTest, SelectingTheSelectedAxisCostsNoCall)
{
    Connect();
    ASSERT_TRUE(comm->SelectAxis(2, "test"));
    drives->failNext(Call::SelectAxis, 1, 2);
    EXPECT_TRUE(comm->SelectAxis(2, "test")); // no library call: the fault waits
    EXPECT_TRUE(Events("injected").empty());
    // Going to axis 1 and back makes the selection of axis 2 a real library call, which then meets
    // the fault armed above.
    ASSERT_TRUE(comm->SelectAxis(1, "test"));
    EXPECT_FALSE(comm->SelectAxis(2, "test"));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"T_Grevon_GripperComm.DO_Axis_Reset : ", "test : TS_SelectAxis(2) from 1",
                                                  "--> TS_GetLastErrorText=TS_SelectAxis: injected fault", ""}));
}

TEST_F(DriveLinkTest, AReadTriesTwiceAndOnlyTwoFailuresLoseTheReference)
{
    Connect();
    GSM.Referenced = 1;
    std::uint16_t word = 0;
    drives->failNext(Call::GetBuffer, 1, 3);
    EXPECT_TRUE(comm->MSR_GetBuffer(DriveWord::MotionVersion, &word, 1, 3, "caller"));
    EXPECT_EQ(word, 1102);
    // The second try succeeded, but the failed first one still counts as an error; the reference
    // is kept because the caller got its data.
    EXPECT_EQ(comm->Recv_CommError(), 1);
    EXPECT_EQ(GSM.Recv_CommError.load(), 1);
    EXPECT_EQ(GSM.Referenced.load(), 1);
    const auto errs = Errors();
    ASSERT_EQ(errs.size(), 4u);
    EXPECT_EQ(errs[0], "GripperComm.MSR_GetBuffer : iRecv_CommError=1 : caller");
    EXPECT_EQ(errs[1].substr(0, 22), "TS_GetBuffer ( 0x03B9,");
    EXPECT_EQ(errs[1].substr(errs[1].size() - 3), ",1)");

    drives->failNext(Call::GetBuffer, 2, 3);
    EXPECT_FALSE(comm->MSR_GetBuffer(DriveWord::MotionVersion, &word, 1, 3, "caller"));
    // Both tries failed: 1 from before plus 2 makes 3, and the reference is lost.
    EXPECT_EQ(GSM.Recv_CommError.load(), 3);
    EXPECT_EQ(GSM.Referenced.load(), 0);

    GSM.Referenced = 1;
    // Writes follow the same rule as reads with two tries, but have a counter of their own, which
    // therefore starts from 0 here.
    drives->failNext(Call::SetBuffer, 2, 1);
    const std::uint16_t zero[2] = {0, 0};
    EXPECT_FALSE(comm->MSR_SetBuffer(DriveWord::CommandTable, zero, 2, 1, "writer"));
    EXPECT_EQ(GSM.Send_CommError.load(), 2);
    EXPECT_EQ(GSM.Referenced.load(), 0);
    EXPECT_EQ(Matching(Errors(), "iSend_CommError=").size(), 2u);
}

TEST_F(DriveLinkTest, FailedInputReadsLoseTheReferenceOnlyAsASet)
{
    Connect();
    GSM.Referenced = 1;
    std::uint16_t word = 0x1234;
    drives->failNext(Call::GetMultipleInputs, 1, 2);
    EXPECT_FALSE(comm->MSR_GetMultipleInput(word, 2, "one"));
    EXPECT_EQ(word, 0x1234); // a word that was not read is not handed out
    EXPECT_EQ(GSM.Referenced.load(), 1);
    EXPECT_EQ(Errors()[0], "GripperComm.MSR_GetMultipleInput [2] : iRecv_CommError=1 : one");

    std::array<std::uint16_t, DriveAxes> words{};
    // One failed axis makes the whole set fail and drops the reference, although the same failure
    // in a single read above did not. The loop still goes on to the axes after it.
    drives->failNext(Call::GetMultipleInputs, 1, 4);
    EXPECT_FALSE(comm->READ_DigitalInputs(words, "all"));
    EXPECT_EQ(GSM.Referenced.load(), 0);
    EXPECT_EQ(words[4] & (InputLSP | InputLSM), InputLSP | InputLSM); // axis 5 still read
}

TEST_F(DriveLinkTest, EveryThousandthLibraryCallIsTraced)
{
    Connect();
    // Empties what Connect() traced, so that the exact comparison below sees just the lines of the
    // counting loop.
    Traces();
    std::uint16_t word = 0;
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(comm->MSR_GetBuffer(DriveWord::ATIME, &word, 1, 1, "count"));
    // Exactly one call per read, with nothing from Connect() included.
    EXPECT_EQ(GSM.COMM_CycleCount.load(), 2000);
    EXPECT_EQ(Traces(), (std::vector<std::string>{"1000", "2000"}));
}

TEST_F(DriveLinkTest, PositionsAreSetForTheMaskedAxesOnly)
{
    Connect();
    T_CommCmd c = Command(CommCode::C_SET_AXIS_POSITION_16, 0);
    c.Axis[0].Pos = 10;
    c.Axis[3].Pos = 20;
    // An empty mask is a success without any counted library call, although positions are filled
    // in.
    EXPECT_TRUE(comm->SET_AxisPositions(c, "none"));
    EXPECT_EQ(comm->COMM_CycleCount(), 0);

    c.OperationActive = AxisMask::CB | AxisMask::C1;
    EXPECT_TRUE(comm->SET_AxisPositions(c, "two"));
    EXPECT_EQ(drives->axis(1).counts, DistToCounts(1, 10));
    EXPECT_EQ(drives->axis(4).counts, DistToCounts(4, 20));
    EXPECT_EQ(drives->axis(2).counts, 0);

    drives->failNext(Call::SetTargetPositionToActual, 1, 4);
    // This write is not repeated after a failure. The fault is used up by it, so the call at the
    // end succeeds.
    EXPECT_FALSE(comm->SET_AxisPositions(c, "again"));
    EXPECT_EQ(Errors()[0], "GripperComm.MSR_SetAxisPos[4].TS_SetTargetPositionToActual : iSend_CommError=1 : again");
    EXPECT_TRUE(comm->SET_RefToActPositions(AxisMask::All, "ref"));
}

// One state of the drives before a reset, with the status and mask the reply must hold afterwards
// and the value the call must return.
struct ResetCase {
    const char* what;
    std::function<void(platform::tml::SimulatedDrives&)> arrange;
    std::int16_t status;
    std::uint16_t mask;
    bool result;
};

TEST_F(DriveLinkTest, ResetAnswersWithWhatTheDrivesShowAfterIt)
{
    const ResetCase cases[] = {
        {"clean drives keep the caller's status", [](auto&) {}, 77, 0, true},
        {"an error register left set", [](auto& d) { d.setErrorRegister(2, 0x0040, true); }, CommResult::DRIVE_CHECK_ERROR, 0,
         true},
        {"a latched error goes with the reset", [](auto& d) { d.setErrorRegister(3, 0x0008); }, 77, 0, true},
        {"a failed reset call", [](auto& d) { d.failNext(Call::Reset); }, CommResult::DriveStatusError, 31, false},
        {"a failed status read", [](auto& d) { d.failNext(Call::ReadStatus, 2, 5); }, CommResult::DriveStatusError, 0,
         false},
    };
    Connect();
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*drives);
        GSM.Referenced = 1;
        // 77 and 31 are values the caller puts in, so the result shows what the reset replaced.
        // The mask goes to 0 once the reset call itself has worked and stays 31 when it has not;
        // 77 survives when the drives show no error.
        T_CommCmd reply = Command(77, 31);
        EXPECT_EQ(comm->DO_Axis_Reset(reply, msg.get(), "case"), c.result);
        // The reference is gone after each of the resets, also the failed ones.
        EXPECT_EQ(GSM.Referenced.load(), 0);
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(reply.OperationActive, c.mask);
        const auto sent = Reply();
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, reply);
        EXPECT_TRUE(Contains(Traces(), "RET  <---  DO_Axis_Reset : case"));
        Errors();
        // Unused faults and the error register that outlasts a reset would otherwise carry over
        // into the next row.
        drives->clearFaults();
        drives->setErrorRegister(2, 0, true);
    }
}

TEST_F(DriveLinkTest, AfterABroadcastTheNextAccessSelectsItsDriveAgain)
{
    Connect();
    // The reset fails after the broadcast has been selected. The axis remembered from before must
    // then count as unknown, or the next read would skip its selection and address all drives.
    drives->failNext(Call::Reset);
    T_CommCmd reply;
    EXPECT_FALSE(comm->DO_Axis_Reset(reply, nullptr, "broken"));
    // The library was left addressing every drive; a read needs one.
    std::uint16_t word = 0;
    EXPECT_TRUE(comm->MSR_GetBuffer(DriveWord::MotionVersion, &word, 1, 1, "after"));
    EXPECT_EQ(word, 1102);
}

TEST_F(DriveLinkTest, AnOpenChannelIsClosedAlsoWhenTheSetupFailed)
{
    // The fault is on the last axis: the channel is open but the connection is not complete, so
    // closing has to depend on the channel and not on the connection.
    drives->failNext(Call::SetupAxis, 1, 5);
    std::int32_t tries = 0;
    EXPECT_FALSE(comm->Connect(tries));
    comm.reset();
    EXPECT_EQ(Events("channel"), (std::vector<std::string>{"channel 0 open on COM1", "channel 0 closed"}));
}

TEST_F(DriveLinkTest, WhileClosingNoDriveAccessStartsAndNoResetIsReported)
{
    Connect();
    Global_Closing = true;
    std::uint16_t word = 0;
    EXPECT_FALSE(comm->SelectAxis(3, "closing"));
    // No selection is needed for axis 1, so the refusal comes from the access itself and not from
    // SelectAxis.
    EXPECT_FALSE(comm->MSR_GetBuffer(DriveWord::ATIME, &word, 1, 1, "closing")); // axis 1 is selected
    T_CommCmd reply = Command(-1, 31);
    EXPECT_FALSE(comm->DO_Axis_Reset(reply, msg.get(), "closing"));
    EXPECT_FALSE(Reply());
    EXPECT_EQ(Events("drive 1 reset").size(), 1u); // the drives were still reset
}

TEST_F(DriveLinkTest, DisablingRunsThreeStatementsOnEveryDrive)
{
    Connect();
    EXPECT_TRUE(comm->MSR_DisableNode("why"));
    // Three statements on each of five drives make 15.
    EXPECT_EQ(Events("executed").size(), 15u);
    EXPECT_TRUE(Contains(Traces(), "TS_Execute('AXISOFF;') [5]  why"));

    drives->failNext(Call::Execute, 1, 2);
    EXPECT_FALSE(comm->MSR_DisableNode("again"));
    // The events add up: 15 from the first call and 3 from drive 1 make 18.
    EXPECT_EQ(Events("executed").size(), 18u); // drive 1's three, then it stopped
    EXPECT_EQ(Errors()[1], "TS_Execute('END;') [2]  again");
}

} // namespace

} // namespace drive_link_test
