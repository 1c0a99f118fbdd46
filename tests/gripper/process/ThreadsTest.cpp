/*
 * Runs the two worker threads inside the test process while the test plays the station at the
 * other end of the mailboxes. The interface thread answers each 4-byte request with a 52-byte copy
 * of GSM; the task thread clears what an earlier run left and then answers operations. When a
 * mailbox cannot be opened, a thread reports it pass after pass and does no work. The mailboxes,
 * including those opened with a wrong layout on purpose, are therefore set up before the thread
 * starts.
 */
#include "tests/gripper/process/ProcessTestSupport.h"

#include <array>
#include <memory>

namespace threads_test {

using namespace gripper;

namespace {

// Compared as a whole line, so it must match the thread's text to the last dot.
constexpr const char* kPutErrorLine = "T_Thread_Grevon_Interface.Execute : Msg.PutTimed(@GSMcopy,...";

} // namespace

class InterfaceThreadTest : public ProcessTest {
protected:
    void TearDown() override
    {
        // Some tests leave the thread running, and a failed ASSERT skips their Terminate. It is
        // destroyed first so that it no longer uses the report mailboxes when the base class takes
        // them down.
        thread.reset();
        ProcessTest::TearDown();
    }
    // A failed ASSERT returns from this helper only; the test that called it goes on.
    void OpenStationSide()
    {
        ASSERT_TRUE(Open_ProcessMB(request, TaskRequestMBName, 2, 4, nullptr, false, "station"));
        ASSERT_TRUE(Open_ProcessMB(state, TaskStateMBName, 2, 52, nullptr, false, "station"));
    }
    void StartThread()
    {
        bool ok = false;
        thread = std::make_unique<T_Thread_Grevon_Interface>(ok);
        ASSERT_TRUE(ok);
        thread->Start();
    }
    // The array size admits only literals of four characters: four bytes to send and the closing
    // zero, which is not sent. That is also why "\0\0\0\0" fits.
    void Ask(const char (&content)[5])
    {
        bool ok = false;
        request->PutTimed(content, 4, 0.1f, ok);
        ASSERT_TRUE(ok);
    }
    // Empty when no answer comes within 5 s. A wrong length fails the test but does not stop it.
    std::optional<T_GSM> Answer()
    {
        T_GSM::Bytes bytes{};
        bool ok = false;
        std::int32_t length = 0;
        state->GetTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 5.0f, ok, length);
        if (!ok)
            return std::nullopt;
        EXPECT_EQ(length, 52);
        return T_GSM::Decode(bytes);
    }

    MailboxRef request, state;
    std::unique_ptr<T_Thread_Grevon_Interface> thread;
};

TEST_F(InterfaceThreadTest, EachRequestIsAnsweredWithOneCopyOfTheStateRecord)
{
    OpenStationSide();
    GSM.State = GripperOp::INIT;
    GSM.Step = 4;
    GSM.Referenced = 1;
    GSM.Acquired = 1;
    GSM.CommOK = 1;
    // Needs 33 bits: cut to 32 it would come back as 0x23456789, so a shortened counter fails the
    // comparison.
    GSM.COMM_CycleCount = 0x123456789LL;
    GSM.Send_CommError = 2;
    GSM.Recv_CommError = 3;
    StartThread();

    Ask("wxyz");
    const auto first = Answer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Encode(), GSM.Copy().Encode());

    // The content of a request is never read.
    GSM.State = GripperOp::IDLE;
    Ask("\0\0\0\0");
    const auto second = Answer();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->State, GripperOp::IDLE);
    // Two requests, two answers taken: a further copy would still be waiting here.
    EXPECT_EQ(state->Messages(), 0);
    EXPECT_TRUE(Traces.Has("Thread_Grevon_Interface started ..."));

    thread->Terminate();
    EXPECT_EQ(thread->WaitFor(), 1);
}

TEST_F(InterfaceThreadTest, ACopyThatFindsNoFreeSlotIsDroppedWithItsErrorLine)
{
    OpenStationSide();
    StartThread();
    Ask("aaaa");
    Ask("bbbb");
    // Nobody takes the answers, so these two copies fill both slots. Only then may the third
    // request go in, or its copy could still find room.
    ASSERT_TRUE(WaitUntil([&] { return state->Messages() == 2; }));
    Ask("cccc");
    ASSERT_TRUE(Errors.WaitFor(kPutErrorLine));
    EXPECT_EQ(state->Messages(), 2);
    // The third request was used up although its copy was dropped; the thread does not keep it for
    // another try.
    EXPECT_EQ(request->Messages(), 0);
}

TEST_F(InterfaceThreadTest, WithoutItsStateMailboxTheThreadReportsItAndNeverAnswers)
{
    MailboxRef squatter;
    // Slots of 60 bytes instead of 52 make the thread's own opening of this name fail.
    ASSERT_TRUE(Open_ProcessMB(squatter, TaskStateMBName, 2, 60, nullptr, false, "other"));
    ASSERT_TRUE(Open_ProcessMB(request, TaskRequestMBName, 2, 4, nullptr, false, "station"));
    StartThread();
    Ask("aaaa");
    const std::string line = "T_Thread_Grevon_Interface.AssignedObjects : Msg";
    // Three lines show that the report comes again on later passes, not just once.
    ASSERT_TRUE(WaitUntil([&] { return Errors.Count(line) >= 3; }));
    EXPECT_FALSE(Errors.Has("T_Thread_Grevon_Interface.AssignedObjects : Cmd"));
    // The request mailbox is fine, yet its message stays unread: the thread takes nothing until
    // both are there.
    EXPECT_EQ(request->Messages(), 1);
    thread->Terminate();
    EXPECT_EQ(thread->WaitFor(), 1);
}

class TaskThreadTest : public ProcessTest {
protected:
    void TearDown() override
    {
        thread.reset();
        ProcessTest::TearDown();
    }
    void StartThread()
    {
        CreateThread();
        thread->Start();
    }
    // Kept apart from Start so that a test can change globals between the two, as the one with the
    // missing mailbox does with GSM.State.
    void CreateThread()
    {
        bool ok = false;
        thread = std::make_unique<T_Thread_Grevon_GripperTask>(ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(thread->Grevon_GripperTask);
    }
    static void PutBytes(MailboxRef& mailbox, std::int32_t length)
    {
        // Zeros will do, because these messages are to be thrown away unread; only the length has
        // to fit the slot.
        const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length), 0);
        bool ok = false;
        mailbox->PutTimed(bytes.data(), length, 0.1f, ok);
        ASSERT_TRUE(ok);
    }

    std::unique_ptr<T_Thread_Grevon_GripperTask> thread;
};

TEST_F(TaskThreadTest, LeftoversOfAnEarlierRunAreClearedAtStart)
{
    // The task reads nothing while the drives' first cycle runs, so only the clearing can
    // empty the mailboxes.
    Global_FirstCycle = true;
    const auto opSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
    MailboxRef taskCmd, taskMsg, commCmd, commMsg;
    ASSERT_TRUE(Open_ProcessMB(taskCmd, TaskCmdMBName, TaskMBSlots, opSize, nullptr, false, "station"));
    ASSERT_TRUE(Open_ProcessMB(taskMsg, TaskMsgMBName, TaskMBSlots, opSize, nullptr, false, "station"));
    ASSERT_TRUE(Open_ProcessMB(commCmd, CommCmdMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "drives"));
    ASSERT_TRUE(Open_ProcessMB(commMsg, CommMsgMBName, CommMBSlots, CommMBSlotSize, nullptr, false, "drives"));
    PutBytes(taskCmd, opSize);
    PutBytes(taskMsg, opSize);
    PutBytes(commCmd, CommMBSlotSize);
    PutBytes(commMsg, CommMBSlotSize);

    StartThread();
    ASSERT_TRUE(Traces.WaitFor("Thread_Grevon_GripperTask started ..."));
    // The trace line proves only that the thread runs, so the clearing is waited for rather than
    // checked at once.
    EXPECT_TRUE(WaitUntil([&] {
        return taskCmd->Messages() == 0 && taskMsg->Messages() == 0 && commCmd->Messages() == 0 &&
               commMsg->Messages() == 0;
    }));
    thread->Terminate();
    EXPECT_EQ(thread->WaitFor(), 1);
}

// The application start opens the task's mailboxes before it creates the thread: a station
// that puts its request as soon as it can is answered, and only what waited before is dropped.
TEST_F(TaskThreadTest, ARequestPutOnceTheApplicationOpenedTheMailboxesIsAnswered)
{
    const auto opSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
    MailboxRef taskCmd, taskMsg;
    ASSERT_TRUE(Open_ProcessMB(taskCmd, TaskCmdMBName, TaskMBSlots, opSize, nullptr, false, "station"));
    ASSERT_TRUE(Open_ProcessMB(taskMsg, TaskMsgMBName, TaskMBSlots, opSize, nullptr, false, "station"));
    // The reply carries the request's fields back, so fingerPos serves as a tag that tells which
    // request was answered.
    const auto put = [&](float fingerPos) {
        T_Gripper_Operation request;
        request.OpCode = GripperOp::IDLE;
        request.FingerPos = fingerPos;
        const auto bytes = request.Encode();
        bool ok = false;
        taskCmd->PutTimed(bytes.data(), opSize, 0.1f, ok);
        ASSERT_TRUE(ok);
    };
    put(1.0f); // an earlier run's, left while no program ran
    // Drops the request tagged 1.0. The thread created later must not clear again, or the one
    // tagged 2.0 would be lost with it.
    ASSERT_TRUE(Init_Application_MailBoxes());
    put(2.0f);
    StartThread();

    // Answered in the order put: the first reply is the new request's.
    T_Gripper_Operation::Bytes reply{};
    bool ok = false;
    std::int32_t length = 0;
    taskMsg->GetTimed(reply.data(), opSize, 10.0f, ok, length);
    ASSERT_TRUE(ok);
    const auto answer = T_Gripper_Operation::Decode(reply);
    EXPECT_EQ(answer.FingerPos, 2.0f);
    // A refusal still counts as an answer; with no drives running the task is in INIT.
    EXPECT_EQ(answer.Status, GripperResult::REFUSED_IN_INIT);
    EXPECT_EQ(taskCmd->Messages(), 0);
    thread->Terminate();
    EXPECT_EQ(thread->WaitFor(), 1);
    // Checked after the thread has ended, when no late second reply can arrive any more.
    EXPECT_EQ(taskMsg->Messages(), 0);
}

TEST_F(TaskThreadTest, AMissingMailboxIsReportedOnEveryPassAndTheTaskNeverRuns)
{
    MailboxRef squatter;
    // 3 slots of 100 bytes do not match what the thread asks for, so only CommMsg is missing and
    // the other mailboxes open as usual.
    ASSERT_TRUE(Open_ProcessMB(squatter, CommMsgMBName, 3, 100, nullptr, false, "other"));
    CreateThread();
    GSM.State = 42; // the first pass of the task would write its state here
    thread->Start();
    const std::string line = "T_Thread_Grevon_GripperTask.AssignedObjects : CommMsg";
    ASSERT_TRUE(WaitUntil([&] { return Errors.Count(line) >= 3; }));
    EXPECT_FALSE(Errors.Has("T_Thread_Grevon_GripperTask.AssignedObjects : TaskCmd"));
    // Read after at least three reported passes, so the task had its chances to overwrite the 42.
    EXPECT_EQ(GSM.State.load(), 42);
    thread->Terminate();
    EXPECT_EQ(thread->WaitFor(), 1);
}

} // namespace threads_test
