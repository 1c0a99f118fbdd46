/*
 * Follows a start from its arguments to the held lock: Read_CommandLine turns options into globals
 * and report lines, UnknownArgument finds the first argument that no option begins, Init_Paths
 * derives the folders from the base folder, and Init_Process takes the single-instance lock or
 * shows a box and returns false. Results land in process-wide globals, so the tests read them back
 * there. ProcessTest sets start values before each test, but the cases inside one test run one
 * after another on the same globals.
 */
#include "tests/gripper/process/ProcessTestSupport.h"

#include <filesystem>

namespace process_start_test {

using namespace gripper;

namespace {

// The arguments of one start and the globals expected after it; a row may leave out simulation,
// which then means false.
struct OptionCase {
    std::vector<std::string> args;
    std::int32_t comPort;
    std::int32_t channelType;
    std::string ip;
    std::int32_t level;
    bool simulation = false;
};

} // namespace

TEST_F(ProcessTest, OptionsMatchByTheirFirstCharactersAndTheChannelFallsBackToSerialPort1)
{
    const OptionCase cases[] = {
        {{}, 1, 0, "", CurrentLevel::LOW},
        {{"-AZ", "-COM9"}, 9, 0, "", CurrentLevel::LOW},
        {{"-COMX"}, 1, 0, "", CurrentLevel::LOW},
        {{"-COM0"}, 1, 0, "", CurrentLevel::LOW},
        {{"-IP192.168.10.7"}, 0, 16, "192.168.10.7", CurrentLevel::LOW},
        {{"-IP"}, 1, 0, "", CurrentLevel::LOW},
        {{"-COM3", "-IP10.0.0.1"}, 3, 16, "10.0.0.1", CurrentLevel::LOW},
        {{"-IP10.0.0.1", "-COM3"}, 3, 0, "10.0.0.1", CurrentLevel::LOW},
        // "-COM" hands its remainder to the later tests of the same argument.
        {{"-COM-IP1.2.3.4"}, 1, 16, "1.2.3.4", CurrentLevel::LOW},
        {{"-SIMULATION"}, 1, 0, "", CurrentLevel::LOW, true},
        {{"-sim"}, 1, 0, "", CurrentLevel::LOW, false},
        {{"-CURM"}, 1, 0, "", CurrentLevel::MEDIUM},
        {{"-CURH"}, 1, 0, "", CurrentLevel::HIGH},
        {{"-CURM", "-CURL"}, 1, 0, "", CurrentLevel::LOW},
    };
    for (const OptionCase& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Global_Simulation = false;
        Read_CommandLine(c.args);
        EXPECT_EQ(Global_ComPort.load(), c.comPort);
        EXPECT_EQ(Global_ChannelType.load(), c.channelType);
        EXPECT_EQ(Global_IP_Address.Get(), c.ip);
        EXPECT_EQ(G_Current_Level.load(), c.level);
        EXPECT_EQ(Global_Simulation.load(), c.simulation);
    }
}

// An argument no option begins (in capitals) is the one the program refuses before it starts.
TEST_F(ProcessTest, AnArgumentNoOptionBeginsIsUnknown)
{
    const struct {
        std::vector<std::string> args;
        // Optional because an empty argument is itself unknown: "" means one was found, nullopt
        // that there is none.
        std::optional<std::string> unknown;
    } cases[] = {
        {{}, std::nullopt},
        {{"-AZ", "-COM9", "-SIMULATION", "-D/some folder/", "-IP10.0.0.1", "-REF", "-NWLUP", "-CURH"}, std::nullopt},
        {{"-COM9", "-sim"}, "-sim"},
        {{"--help"}, "--help"},
        {{"SIM", "-SIM"}, "SIM"},
        {{""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string() : c.args.front());
        EXPECT_EQ(UnknownArgument(c.args), c.unknown);
    }
}

TEST_F(ProcessTest, CurrentLevelsOfEachOption)
{
    // The rows overlap, shifted by one place: 1.5 is L3 of "-CURL", L2 of "-CURM" and L1 of
    // "-CURH". All four values are compared, so one stored in the wrong place shows.
    const struct {
        const char* option;
        float l1, l2, l3, l4;
    } cases[] = {{"-CURL", 1.0f, 1.2f, 1.5f, 1.8f}, {"-CURM", 1.3f, 1.5f, 1.8f, 2.1f}, {"-CURH", 1.5f, 1.8f, 2.1f, 2.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Read_CommandLine({c.option});
        EXPECT_FLOAT_EQ(G_Current_L1.load(), c.l1);
        EXPECT_FLOAT_EQ(G_Current_L2.load(), c.l2);
        EXPECT_FLOAT_EQ(G_Current_L3.load(), c.l3);
        EXPECT_FLOAT_EQ(G_Current_L4.load(), c.l4);
    }
}

TEST_F(ProcessTest, EveryOptionIsTracedAndABadPortNumberIsReported)
{
    Read_CommandLine({"-SIM", "-REF", "-COMX", "-IP10.1.2.3", "-D/srv/gripper", "-NWLUP", "-CURH"});
    // The whole list is compared, so order counts: lines come in argument order, and an option
    // with a value traces its meaning first, then the value in use. For "-COMX" that is the
    // fallback 1; the rejected X appears in the error lines only.
    EXPECT_EQ(Traces.Lines(), (std::vector<std::string>{"OPTION -SIM : Simulationsmodus",
                                                        "OPTION -REF : Referenceing after Program Start",
                                                        "-COM : ComPort communication to gripper",
                                                        "-COM : 1",
                                                        "-IP : Ethernet communication to gripper",
                                                        "-IP : 10.1.2.3",
                                                        "-D : Directory",
                                                        "-D : /srv/gripper",
                                                        "-NWLUP : Supress Position and Current Update in Move Tasks ",
                                                        "-CURH : Current HIGH"}));
    EXPECT_EQ(Errors.Lines(), (std::vector<std::string>{"-COM : Conversion Error : X", "-COM : Set to 1 (default) "}));
    EXPECT_TRUE(Global_Simulation.load());
    EXPECT_TRUE(Global_RefAtStart.load());
    EXPECT_FALSE(Global_WhileLoopUpdate.load());
    // Still without its closing slash, which Init_Paths adds.
    EXPECT_EQ(Global_BaseDir.Get(), "/srv/gripper");
}

TEST_F(ProcessTest, TheBaseFolderGetsItsSlashAndEveryPathLiesUnderIt)
{
    Read_CommandLine({"-D/srv/gripper"});
    // Has to follow Read_CommandLine, since all the folders below are built from the base folder
    // it stored.
    Init_Paths();
    EXPECT_EQ(Global_BaseDir.Get(), "/srv/gripper/");
    EXPECT_TRUE(Traces.Has("CurrentDir : /srv/gripper/"));
    EXPECT_EQ(Global_ProtocolDir.Get(), "/srv/gripper/Protocol/");
    EXPECT_EQ(Global_ZipDir.Get(), "/srv/gripper/ZIP/");
    EXPECT_EQ(Global_StatisticsDir.Get(), "/srv/gripper/Statistics/");
    EXPECT_EQ(Global_ParameterDir.Get(), "/srv/gripper/Parameter/");
    EXPECT_EQ(Global_JobsDir.Get(), "/srv/gripper/Jobs/");
    EXPECT_EQ(Global_MeasurementsDir.Get(), "/srv/gripper/Measurements/");
    EXPECT_EQ(Global_UpdatesDir.Get(), "/srv/gripper/Updates/");
    // The array counts from 0 but the file names from 1, so index 4 belongs to Axis5.
    EXPECT_EQ(Global_SetupFile[0].Get(), "/srv/gripper/ZIP/Axis1_Conveyor_E.t.zip");
    EXPECT_EQ(Global_SetupFile[4].Get(), "/srv/gripper/ZIP/Axis5_Clamp2_EF.t.zip");

    // "-D" alone: the current folder.
    Read_CommandLine({"-D"});
    Init_Paths();
    EXPECT_EQ(Global_BaseDir.Get(), std::filesystem::current_path().string() + "/");
}

TEST_F(ProcessTest, TheGlobalDataStartsAtItsStartValues)
{
    // Each value set here differs from its start value, so a field the reset skipped would show.
    GSM.State = 7;
    GSM.COMM_CycleCount = 99;
    Global_Override = 0.4f;
    Global_Closing = true;
    G_Current_L3 = 2.1f;
    Init_Gripper_Globals();
    // Comparing the encoded records also covers the fields not touched above.
    EXPECT_EQ(GSM.Copy().Encode(), T_GSM{}.Encode());
    EXPECT_FLOAT_EQ(Global_Override.load(), 1.0f);
    EXPECT_FALSE(Global_Closing.load());
    EXPECT_FLOAT_EQ(G_Current_L3.load(), 1.5f);
    EXPECT_TRUE(Global_WhileLoopUpdate.load());
    // One entry for each axis; the loop reads up to DriveAxes, so the table must grow with it.
    const float offsets[] = {0, 0, 0, 160, 160};
    for (std::size_t i = 0; i < DriveAxes; ++i)
        EXPECT_FLOAT_EQ(Global_AxisOffset[i].load(), offsets[i]);
}

TEST_F(ProcessTest, ASecondInstanceIsRefusedWhileTheFirstHoldsTheLock)
{
    ASSERT_TRUE(Init_Process({"-SIM", "-D" + base}));
    EXPECT_TRUE(boxes.empty());

    // The lock refuses a second holder even within the same process, so no second program is
    // needed here.
    T_ProgramMutex second;
    std::string error;
    EXPECT_EQ(second.Create(ProgramMutexName, error), T_ProgramMutex::Result::AlreadyRunning);

    // Once the first lets go, a new start gets the lock.
    Global_ProgramMutex.Close();
    EXPECT_EQ(second.Create(ProgramMutexName, error), T_ProgramMutex::Result::Owned);
}

TEST_F(ProcessTest, ALockInAFolderOthersCanWriteIsRefused)
{
    // Set by chmod because the mode given to mkdir is cut by the umask, which could take the write
    // bits away again.
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    EXPECT_FALSE(Init_Process({}));
    // Must stop the test on failure, as the next line reads boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Programm_Grevon_Gripper : " + runtime), std::string::npos) << boxes[0];
}

// A report mailbox that cannot be opened ends the start before any option is read.
TEST_F(MailboxTest, AReportMailboxThatCannotBeOpenedEndsTheStartWithItsName)
{
    MailboxRef squatter;
    // Takes the trace mailbox's name with a layout of 3 slots of 16 bytes, so that the program's
    // own attempt to open it fails.
    ASSERT_TRUE(Open_ProcessMB(squatter, "Trace_Grevon_Gripper", 3, 16, nullptr, false, "other"));
    std::vector<std::string> boxes;
    SetMessageBoxHandler([&](const std::string& text) { boxes.push_back(text); });
    // A marker: reading "-COM5" would turn it into 5, and the fallback into 1, so 77 afterwards
    // proves that no option was read.
    Global_ComPort = 77;
    EXPECT_FALSE(Init_Process({"-COM5"}));
    EXPECT_EQ(boxes, std::vector<std::string>{"Trace_Grevon_Gripper"});
    EXPECT_EQ(Global_ComPort.load(), 77);
    Exit_Process();
    // The handler refers to the local boxes, so it must be gone before the test returns;
    // MailboxTest is not ProcessTest, whose tear-down would do this.
    SetMessageBoxHandler(nullptr);
}

} // namespace process_start_test
