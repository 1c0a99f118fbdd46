// The program itself, started as the station starts it, reached through the station's
// four mailboxes.

#include "tests/gripper/process/ProcessTestSupport.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <optional>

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

    // Started as the station does, with the mailbox prefix and runtime folder of the test.
    void Start(QProcess& program, const QString& more = QStringLiteral("-AZ"))
    {
        program.start(QStringLiteral(GREVON_GRIPPER), {QStringLiteral("-SIM"), more, QString::fromStdString("-D" + base)});
        ASSERT_TRUE(program.waitForStarted(10000));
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

    // One request and its reply; sent again when the program dropped it while starting.
    std::optional<T_Gripper_Operation> Exchange(const T_Gripper_Operation& request)
    {
        std::optional<T_Gripper_Operation> reply;
        WaitUntil(
            [&] {
                const auto out = request.Encode();
                bool ok = false;
                taskCmd->PutTimed(out.data(), static_cast<std::int32_t>(out.size()), 0.1f, ok);
                T_Gripper_Operation::Bytes in{};
                std::int32_t length = 0;
                taskMsg->GetTimed(in.data(), static_cast<std::int32_t>(in.size()), 5.0f, ok, length);
                if (ok && length == static_cast<std::int32_t>(in.size()))
                    reply = T_Gripper_Operation::Decode(in);
                return reply.has_value();
            },
            std::chrono::seconds(30));
        return reply;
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
    const auto reply = Exchange(request);
    ASSERT_TRUE(reply);
    T_Gripper_Operation expected = request;
    expected.Status = GripperResult::REFUSED_IN_INIT;
    EXPECT_EQ(reply->Encode(), expected.Encode());
    EXPECT_EQ(taskMsg->Messages(), 0);
    EXPECT_TRUE(Traces.Has("OPTION -SIM : Simulationsmodus"));

    QProcess second;
    Start(second, QStringLiteral("-COM7"));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Only one instance of this program allowed to run"));
    // Its option lines went into the running program's report mailboxes before it ended.
    EXPECT_TRUE(Traces.Has("-COM : 7"));
    ASSERT_TRUE(State()); // the first goes on

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(base + "Statistics/GripperCounter.XML"));
}
