// The program itself, started as the station starts it, reached through the station's
// four mailboxes.

#include "tests/gripper/process/ProcessTestSupport.h"

#include "platform/settings/SettingsStore.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace program_test {

using namespace gripper;

class ProgramTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        const auto opSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
        ASSERT_TRUE(Open_ProcessMB(taskCmd, "MB_Grevon_Gripper_TaskCmd", 2, opSize, nullptr, false, "station"));
        ASSERT_TRUE(Open_ProcessMB(taskMsg, "MB_Grevon_Gripper_TaskMsg", 2, opSize, nullptr, false, "station"));
        ASSERT_TRUE(Open_ProcessMB(taskRequest, "MB_Grevon_Gripper_TaskRequest", 2, 4, nullptr, false, "station"));
        ASSERT_TRUE(Open_ProcessMB(taskState, "MB_Grevon_Gripper_TaskState", 2, 52, nullptr, false, "station"));
    }

    // Started as the station does, with the mailbox prefix, runtime folder and settings
    // root of the test; on the simulated drives unless "-SIM" is among the options.
    void Start(QProcess& program, const QStringList& options = {QStringLiteral("-SIM"), QStringLiteral("-AZ")})
    {
        program.start(QStringLiteral(GREVON_GRIPPER), options + QStringList{QString::fromStdString("-D" + base)});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // Started on the simulated drives, once its task has come to rest (IDLE).
    void StartOnTheDrives(QProcess& program)
    {
        Start(program, {QStringLiteral("-AZ")});
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto state = State();
                return state && state->State == GripperOp::IDLE;
            },
            std::chrono::seconds(60)));
    }

    // The parameter file holds both clamps' home positions as a calibration finds them
    // (above 100 mm: the save rule's condition).
    void ExpectHomePositionsSaved() const
    {
        T_SharedRecord<T_Gripper_Parameter> saved;
        const T_Grevon_GripperPar file(QString::fromStdString(base + "Parameter"), saved);
        EXPECT_TRUE(file.LastError().isEmpty()) << file.LastError().toStdString();
        EXPECT_GT(saved.Get().C1_HomePos, 100.0);
        EXPECT_GT(saved.Get().C2_HomePos, 100.0);
    }

    // The state record, asking again until the program answers.
    std::optional<T_GSM> State()
    {
        std::optional<T_GSM> answer;
        WaitUntil(
            [&] {
                const char request[4] = {1, 2, 3, 4};
                bool ok = false;
                taskRequest->PutTimed(request, 4, 0.1f, ok);
                T_GSM::Bytes bytes{};
                std::int32_t length = 0;
                taskState->GetTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 1.0f, ok, length);
                if (ok && length == 52)
                    answer = T_GSM::Decode(bytes);
                return answer.has_value();
            },
            std::chrono::seconds(30));
        return answer;
    }

    // One request, and its reply when it comes within the wait.
    std::optional<T_Gripper_Operation> Request(const T_Gripper_Operation& request, float waitS)
    {
        const auto out = request.Encode();
        bool ok = false;
        taskCmd->PutTimed(out.data(), static_cast<std::int32_t>(out.size()), 0.1f, ok);
        if (!ok)
            return std::nullopt;
        T_Gripper_Operation::Bytes in{};
        std::int32_t length = 0;
        taskMsg->GetTimed(in.data(), static_cast<std::int32_t>(in.size()), waitS, ok, length);
        if (!ok || length != static_cast<std::int32_t>(in.size()))
            return std::nullopt;
        return T_Gripper_Operation::Decode(in);
    }
    std::optional<T_Gripper_Operation> Request(std::int32_t opCode, float waitS)
    {
        T_Gripper_Operation request;
        request.OpCode = opCode;
        return Request(request, waitS);
    }

    // Until the program has opened the mailbox too (the station holds it already): from then
    // on a request is the program's to answer.
    static bool OpenedByProgram(MailboxRef& mailbox)
    {
        return WaitUntil([&] { return mailbox->List().GetAttachCount() >= 2; }, std::chrono::seconds(30));
    }

    // The program's report texts, as its protocol files hold them after it ended.
    std::vector<std::string> ProtocolTraces() const { return ProtocolTexts(base + "Protocol", "_Trace.txt"); }
    std::vector<std::string> ProtocolErrors() const { return ProtocolTexts(base + "Protocol", "_Error.txt"); }
    static std::string LastActive()
    {
        return platform::SettingsStore::GetSetting(QStringLiteral("Grevon-Gripper"), QString(),
                                                   QStringLiteral("LastActive"))
            .toStdString();
    }

    MailboxRef taskCmd, taskMsg, taskRequest, taskState;
};

TEST_F(ProgramTest, TheRunningProgramAnswersOperationsAndStateRequestsAndRefusesASecondStart)
{
    QProcess program;
    Start(program);

    const auto state = State();
    ASSERT_TRUE(state);
    // Without drive communication the task stays in INIT.
    EXPECT_EQ(state->State, GripperOp::INIT);
    EXPECT_EQ(state->CommOK, 0);

    T_Gripper_Operation request;
    request.OpCode = GripperOp::IDLE;
    request.FingerPos = 12.5f;
    request.Pack_List.Nactive = 1;
    request.Pack_List.Packs[0].Width = 33.0f;
    const auto reply = Request(request, 5.0f);
    ASSERT_TRUE(reply);
    T_Gripper_Operation expected = request;
    expected.Status = GripperResult::REFUSED_IN_INIT;
    EXPECT_EQ(reply->Encode(), expected.Encode());
    EXPECT_EQ(taskMsg->Messages(), 0);

    QProcess second;
    Start(second, {QStringLiteral("-SIM"), QStringLiteral("-COM7")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Only one instance of this program allowed to run"));
    ASSERT_TRUE(State()); // the first goes on

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(base + "Statistics/GripperCounter.XML"));
    // Its own lines and the second start's option lines are in its protocol, the stop last.
    const auto traces = ProtocolTraces();
    EXPECT_TRUE(Contains(traces, "OPTION -SIM : Simulationsmodus"));
    EXPECT_TRUE(Contains(traces, "-COM : 7"));
    ASSERT_FALSE(traces.empty());
    EXPECT_TRUE(StartsWith(traces.back(), "SHUTDOWN BY USER : ")) << traces.back();
    EXPECT_TRUE(StartsWith(LastActive(), "SHUTDOWN BY USER : ")) << LastActive();
}

TEST_F(ProgramTest, TheCloseOperationEndsTheProgramAndTheNextStartTellsHowTheLastOneEnded)
{
    ASSERT_TRUE(platform::SettingsStore::SaveSetting(QStringLiteral("Grevon-Gripper"), QString(),
                                                     QStringLiteral("LastActive"),
                                                     QStringLiteral("SHUTDOWN UNKNOWN : 09.03.26 10:17 : earlier")));
    QProcess program;
    Start(program);
    // Sent once, as soon as the program can take it, with the station's wait.
    ASSERT_TRUE(OpenedByProgram(taskCmd));
    const auto reply = Request(GripperOp::CLOSE, 5.0f);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 0);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_TRUE(StartsWith(LastActive(), "SHUTDOWN BY CLOSE : ")) << LastActive();
    EXPECT_TRUE(Contains(ProtocolErrors(), "Grevon Gripper was FINISHED : SHUTDOWN UNKNOWN : 09.03.26 10:17 : earlier"));
    EXPECT_EQ(CountStarting(ProtocolTraces(), "SHUTDOWN BY CLOSE : "), 1u);

    // Once the station's side and the report channels are closed too, nothing of the two
    // programs is left in shared memory.
    for (MailboxRef* mailbox : {&taskCmd, &taskMsg, &taskRequest, &taskState})
        Free_ProcessMB(*mailbox, "station");
    Free_ProcessMB(errors, "test");
    Free_ProcessMB(traces, "test");
    ReportTest::TearDown();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    ReportTest::SetUp(); // for the fixture's own tear-down
}

// Nobody reads the program's report mailboxes: it keeps them empty itself, so that no
// report line waits for room and every reply comes within the station's wait.
TEST_F(ProgramTest, OnTheSimulatedDrivesWithNobodyReadingItsReportsItAnswersInTimeAndKeepsEveryLine)
{
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartOnTheDrives(program));

    // Generous bounds for the moves; the station's own waits are 35 s and 15 s.
    const auto ref = Request(GripperOp::REF, 60.0f);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Status, 0);
    const auto calibrate = Request(GripperOp::CALIBRATE, 60.0f);
    ASSERT_TRUE(calibrate);
    EXPECT_EQ(calibrate->Status, 0);
    // The station waits 2 s for an answer that needs no drive.
    constexpr int kVersionRequests = 30;
    for (int i = 0; i < kVersionRequests; ++i) {
        const auto version = Request(GripperOp::SW_VERSION, 2.0f);
        ASSERT_TRUE(version) << "request " << i;
        EXPECT_EQ(version->Status, 0);
    }

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);

    // The home positions the calibration found were saved.
    ExpectHomePositionsSaved();

    const auto traces = ProtocolTraces();
    EXPECT_EQ(CountStarting(traces, "============> GG_REF"), 1u);
    EXPECT_EQ(CountStarting(traces, "============> GG_CALIBRATE"), 1u);
    EXPECT_EQ(CountStarting(traces, "============> GG_SW_VERSION"), static_cast<std::size_t>(kVersionRequests));
    ASSERT_FALSE(traces.empty());
    EXPECT_TRUE(StartsWith(traces.back(), "SHUTDOWN BY USER : ")) << traces.back();
    EXPECT_EQ(CountStarting(ProtocolErrors(), "INFO : CALIBRATION : C1_HomePos = "), 1u);
}

TEST_F(ProgramTest, AStopDuringACalibrationWaitsForItsEndAndKeepsWhatItFound)
{
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartOnTheDrives(program));
    const auto ref = Request(GripperOp::REF, 60.0f);
    ASSERT_TRUE(ref);
    ASSERT_EQ(ref->Status, 0);

    // Stopped while the calibration still moves: its answer never comes, but the program
    // ends only after it, and saves the home positions it asked to be saved.
    EXPECT_FALSE(Request(GripperOp::CALIBRATE, 0.5f));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);

    ExpectHomePositionsSaved();
    // Lines written while the threads ended are in the protocol too.
    EXPECT_EQ(CountStarting(ProtocolErrors(), "INFO : CALIBRATION : C1_HomePos = "), 1u);
}

// The station's CLOSE may come while the drives are still coming up (the task in INIT):
// the program answers it and ends all the same.
TEST_F(ProgramTest, ACloseWhileTheDrivesComeUpEndsTheProgram)
{
    QProcess program;
    Start(program, {QStringLiteral("-AZ")});
    ASSERT_TRUE(OpenedByProgram(taskCmd));
    const auto reply = Request(GripperOp::CLOSE, 10.0f);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Status, 0);
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace program_test
