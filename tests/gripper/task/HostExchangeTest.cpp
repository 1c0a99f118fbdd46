/*
 * Tests the exchange of commands and replies between the host and the task over their mailboxes. A
 * command goes out as encoded bytes through the host's own mailbox object, Recv_TaskCmd takes and
 * traces it, and Send_TaskMsg returns the reply that the host side reads and decodes. The protocol
 * allows one command and one reply at a time, so leftovers on either side are dropped with error
 * lines. A last test checks that the shared state can be copied while two threads write to it.
 */
#include "gripper/records/LittleEndian.h"
#include "gripper/base/GlobalState.h"
#include "gripper/task/GripperTask.h"
#include "tests/gripper/task/TaskTestSupport.h"

#include "tests/gripper/records/RecordSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

namespace host_exchange_test {

using namespace gripper;

namespace {

// Without packs the rest of the record keeps its defaults, so the result can also be compared as a
// whole with a received command.
T_Gripper_Operation Command(std::int32_t opCode, float fingerPos = 0, float fingerWidth = 0)
{
    T_Gripper_Operation op;
    op.OpCode = opCode;
    op.FingerPos = fingerPos;
    op.FingerWidth = fingerWidth;
    return op;
}

// A trace lists all five slots of a pack list whatever its count, so the unused ones appear as
// blocks of five lines. Slots are numbered from 1: EmptySlots(3) gives 15 lines for slots 3 to 5.
std::vector<std::string> EmptySlots(int from)
{
    std::vector<std::string> lines;
    for (int k = from; k <= 5; ++k) {
        const std::string label = "    [" + std::to_string(k) + "]";
        for (const char* field : {".Barcode : ", ".Width   [mm] : 0", ".Height  [mm] : 0", ".Length  [mm] : 0",
                                  ".Weight  [g]  : 0"})
            lines.push_back(label + field);
    }
    return lines;
}

} // namespace

// The task with its mailboxes, and the host (the station's library) on the same queues
// through mailbox objects of its own.
class HostExchangeTest : public TaskTest {
protected:
    // The host's mailbox is opened after the base SetUp, under the name and with the slot count
    // and record size of the command mailbox, so that both objects work on one queue.
    void SetUp() override
    {
        TaskTest::SetUp();
        const auto size = static_cast<std::int32_t>(T_Gripper_Operation::Size);
        ASSERT_TRUE(Open_ProcessMB(hostCmd, TaskCmdMBName, TaskMBSlots, size, nullptr, false, "host"));
    }

    // The temporary array from Encode() lives until the whole call has returned, so its pointer
    // stays valid while the bytes are put into the mailbox.
    void HostSend(const T_Gripper_Operation& op) { HostSendBytes(op.Encode().data(), T_Gripper_Operation::Size); }
    // Takes raw bytes so that tests can send short or patched records. A failed ASSERT leaves only
    // this helper; the test itself goes on.
    void HostSendBytes(const std::uint8_t* bytes, std::size_t length)
    {
        bool ok = false;
        hostCmd->PutTimed(bytes, static_cast<std::int32_t>(length), 1.0f, ok);
        ASSERT_TRUE(ok);
    }
    std::optional<T_Gripper_Operation> HostRead()
    {
        T_Gripper_Operation::Bytes bytes{};
        bool ok = false;
        std::int32_t length = 0;
        hostMsg->GetNow(bytes.data(), static_cast<std::int32_t>(bytes.size()), ok, length);
        // An empty mailbox is a normal answer, not an error: tests use it to show that a reply was
        // dropped or never sent.
        if (!ok)
            return std::nullopt;
        EXPECT_EQ(length, static_cast<std::int32_t>(T_Gripper_Operation::Size));
        return T_Gripper_Operation::Decode(bytes);
    }
    // The trace line that starts with `label`, or "(none)".
    std::string TracedLine(const std::vector<std::string>& lines, const std::string& label)
    {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test; the first matching line wins.
        for (const auto& line : lines)
            if (line.rfind(label, 0) == 0)
                return line;
        return "(none)";
    }

    MailboxRef hostCmd;
};

TEST_F(HostExchangeTest, TheTaskWorksOnlyWithAllFourMailboxes)
{
    // A missing mailbox on either side makes the assignment fail; the full set comes last and is
    // accepted after the two refusals.
    EXPECT_FALSE(task->Assign_Mailboxes(taskCmd.get(), taskMsg.get(), nullptr, nullptr));
    EXPECT_FALSE(task->Assign_Mailboxes(nullptr, taskMsg.get(), commCmd.get(), commMsg.get()));
    EXPECT_TRUE(task->Assign_Mailboxes(taskCmd.get(), taskMsg.get(), commCmd.get(), commMsg.get()));
}

TEST_F(HostExchangeTest, ACommandIsTakenAndTracedAsOneBlock)
{
    HostSend(TwoPackCommand());
    ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));
    EXPECT_EQ(task->TaskCmdRec, TwoPackCommand());

    std::vector<std::string> expected = {
        "",
        ">>>> NEW CMD------------------",
        "  OpCode : 6",
        "  Status : 0",
        "",
        "  Pack_List.Nactive : 2",
        "    [1].Barcode : 3400930000001",
        "    [1].Width   [mm] : 30", // 30.5: halves go to the even neighbour
        "    [1].Height  [mm] : 20",
        "    [1].Length  [mm] : 100",
        "    [1].Weight  [g]  : 0",
        "    [2].Barcode : ABC-23",
        "    [2].Width   [mm] : 25",
        "    [2].Height  [mm] : 15",
        "    [2].Length  [mm] : 80",
        "    [2].Weight  [g]  : 0",
    };
    // The command has two packs in its list and one on the gripper, so empty slots start at 3 here
    // and at 2 in the second list.
    for (const auto& line : EmptySlots(3))
        expected.push_back(line);
    // The weight of 55.5 becomes 56, because 56 is the even neighbour; by the same rule -12.5 for
    // FingerPos becomes -12 below.
    for (const char* line : {"  Packs_OnGripper.Nactive : 1", "    [1].Barcode : 12345678901234567890123",
                             "    [1].Width   [mm] : 40", "    [1].Height  [mm] : 30", "    [1].Length  [mm] : 120",
                             "    [1].Weight  [g]  : 56"})
        expected.push_back(line);
    for (const auto& line : EmptySlots(2))
        expected.push_back(line);
    for (const char* line :
         {"", "  FingerPos   : -12", "  FingerWidth : 48", ">>>> -------------------------", ""})
        expected.push_back(line);

    EXPECT_EQ(DrainTexts(*traces), expected);
    EXPECT_TRUE(DrainTexts(*errors).empty());
}

TEST_F(HostExchangeTest, NoCommandWithinTheWaitIsFalseAndSilent)
{
    // The record is filled beforehand to show that a wait without a command leaves it as it was.
    T_Gripper_Operation rec = TwoPackCommand();
    EXPECT_FALSE(task->Recv_TaskCmd(rec));
    EXPECT_EQ(rec, TwoPackCommand());
    EXPECT_TRUE(DrainTexts(*traces).empty());
    EXPECT_TRUE(DrainTexts(*errors).empty());
}

TEST_F(HostExchangeTest, AReplyTheHostNeverReadIsDroppedWhenTheNextCommandIsTaken)
{
    HostSend(Command(GripperOp::REF));
    ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));
    // This reply stays unread in the mailbox on purpose; the next command has to find it there.
    ASSERT_TRUE(task->Send_TaskMsg(task->TaskCmdRec));
    HostSend(Command(GripperOp::EMPTY));
    // Removes the traces of the first command and its reply, so that the OpCode line found at the
    // end belongs to EMPTY.
    DrainTexts(*traces);

    ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));
    EXPECT_EQ(task->TaskCmdRec.OpCode, GripperOp::EMPTY);
    EXPECT_EQ(DrainTexts(*errors), (std::vector<std::string>{
                                       "====> OVERLAPPING COMMUNICATION from GRIPPER to HOST",
                                       "T_Grevon_GripperTask.Send_TaskMsg : MB_TaskMsg.Messages=1",
                                       "  Mailbox TaskCmd Cleared",
                                   }));
    // The old reply is gone, so the host cannot take it for the answer to EMPTY.
    EXPECT_FALSE(HostRead().has_value());
    EXPECT_EQ(TracedLine(DrainTexts(*traces), "  OpCode"), "  OpCode : 5");
}

TEST_F(HostExchangeTest, ACommandSentWhileAnOperationRunsIsDroppedWithTheReply)
{
    HostSend(Command(GripperOp::TEST_GET));
    ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));
    HostSend(Command(GripperOp::EMPTY)); // arrives while TEST_GET runs

    task->TaskCmdRec.Status = GripperResult::GET_NOPACK;
    // Sending the reply also clears the command mailbox. A command that arrived before its
    // predecessor was answered is dropped, not queued.
    ASSERT_TRUE(task->Send_TaskMsg(task->TaskCmdRec));
    EXPECT_EQ(DrainTexts(*errors), (std::vector<std::string>{
                                       "====> OVERLAPPING COMMUNICATION from HOST to GRIPPER",
                                       "T_Grevon_GripperTask.Send_TaskMsg : MB_TaskCmd.Messages=1",
                                       "  Mailbox TaskCmd Cleared",
                                   }));

    // The reply itself is not affected by the dropped command: it still carries TEST_GET and its
    // status.
    const auto reply = HostRead();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->OpCode, GripperOp::TEST_GET);
    EXPECT_EQ(reply->Status, GripperResult::GET_NOPACK);
    EXPECT_FALSE(HostRead().has_value());
    EXPECT_FALSE(task->Recv_TaskCmd(task->TaskCmdRec)); // EMPTY is never executed
}

TEST_F(HostExchangeTest, FingerValuesAreTracedRoundedHalvesToEven)
{
    // 2.5 and 3.5 are both halfway and go to 2 and 4; rounding halves away from zero would give 3
    // for the first. 0.49 and -7.6 simply go to the nearest whole number.
    const std::pair<float, std::string> cases[] = {
        {2.5f, "2"}, {3.5f, "4"}, {-2.5f, "-2"}, {0.49f, "0"}, {-7.6f, "-8"}};
    for (const auto& [value, text] : cases) {
        HostSend(Command(GripperOp::TEST_PUTS, value, value));
        ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));
        // Draining empties the trace mailbox, so the lines are kept for both lookups.
        const auto lines = DrainTexts(*traces);
        EXPECT_EQ(TracedLine(lines, "  FingerPos"), "  FingerPos   : " + text) << value;
        EXPECT_EQ(TracedLine(lines, "  FingerWidth"), "  FingerWidth : " + text) << value;
    }
}

TEST_F(HostExchangeTest, TheIdentifyReplyTracesTheMeasuredWidthAndLength)
{
    T_Gripper_Operation reply = Command(GripperOp::IDENTIFY_P);
    reply.Packs_OnGripper.Packs[0].Width = 12.3456f;
    reply.Packs_OnGripper.Packs[0].Length = 80.0f;

    // The running operation selects the width and length lines, not the code in the reply. The
    // second half sends the same IDENTIFY_P reply with iOperation set to TEST_GET, and the lines
    // are absent.
    task->iOperation = GripperOp::IDENTIFY_P;
    ASSERT_TRUE(task->Send_TaskMsg(reply));
    EXPECT_EQ(DrainTexts(*traces), (std::vector<std::string>{
                                       "",
                                       "<<<< GRIPPER MSG--------------",
                                       "  OpCode : 15",
                                       "  Status : 0",
                                       "  Width   : " + Decimals("12.346"),
                                       "  Length  : " + Decimals("80.000"),
                                       "<<<< -------------------------",
                                       "",
                                   }));

    task->iOperation = GripperOp::TEST_GET;
    ASSERT_TRUE(task->Send_TaskMsg(reply));
    EXPECT_EQ(TracedLine(DrainTexts(*traces), "  Width"), "(none)");
}

TEST_F(HostExchangeTest, AReplyThatFindsNoSlotIsLostWithAnErrorLine)
{
    T_Gripper_Operation reply = Command(GripperOp::TEST_GET);
    reply.Status = GripperResult::IDENTIFY_NO_PACK;
    // Nobody reads on the host side, so these replies take all slots. They are accepted without an
    // error line, as the single line expected below shows.
    for (int i = 0; i < TaskMBSlots; ++i)
        ASSERT_TRUE(task->Send_TaskMsg(reply));
    // With the traces of the accepted replies removed, the empty list at the end shows that the
    // lost reply is not traced as sent.
    DrainTexts(*traces);

    EXPECT_FALSE(task->Send_TaskMsg(reply));
    EXPECT_EQ(DrainTexts(*errors),
              (std::vector<std::string>{"T_Grevon_GripperTask.Send_TaskMsg : MB_TaskMsg.PutTimed : Opcode=6  Status=-5"}));
    EXPECT_TRUE(DrainTexts(*traces).empty());
}

TEST_F(HostExchangeTest, APackCountAboveFiveIsKeptSoThatThePackOperationsRefuseIt)
{
    auto bytes = TwoPackCommand().Encode();
    // The two counts are treated differently. Decode alone would turn 7 into 5, but the received
    // command keeps 7 for the plausibility check to refuse, while -2 on the gripper is replaced by
    // 0.
    le::PutI32(bytes.data() + T_Gripper_Operation::OffPackList, 7);
    le::PutI32(bytes.data() + T_Gripper_Operation::OffPacksOnGripper, -2);
    HostSendBytes(bytes.data(), bytes.size());

    ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));
    EXPECT_EQ(task->TaskCmdRec.Pack_List.Nactive, 7);
    EXPECT_EQ(task->TaskCmdRec.Packs_OnGripper.Nactive, 0);
    EXPECT_EQ(DrainTexts(*errors),
              (std::vector<std::string>{"T_Grevon_GripperTask.Recv_TaskCmd : Pack_List.Nactive=7 out of 0..5",
                                        "T_Grevon_GripperTask.Recv_TaskCmd : Packs_OnGripper.Nactive=-2 out of 0..5, 0 used"}));
    const auto lines = DrainTexts(*traces);
    EXPECT_EQ(TracedLine(lines, "  Pack_List.Nactive"), "  Pack_List.Nactive : 7");
    // Ten barcode lines are five slots in each of two lists: the count of 7 must not lead the
    // trace beyond the fifth slot.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("].Barcode : ") != std::string::npos; }),
              10);
    // The opening of 48 is wide enough for the widest pack, 30.5 + 4 = 34.5, so it is the count
    // that makes the command fail.
    EXPECT_FALSE(task->CHECK_DATA_Plausibility(task->TaskCmdRec));
}

TEST_F(HostExchangeTest, ACommandThatCannotBeTracedIsNotExecuted)
{
    // NaN has no whole number to round to, so tracing FingerPos throws; the exception is caught in
    // Recv_TaskCmd and turned into one error line.
    HostSend(Command(GripperOp::TEST_GET, std::nanf(""), 40.0f));
    EXPECT_FALSE(task->Recv_TaskCmd(task->TaskCmdRec));
    EXPECT_EQ(DrainTexts(*errors), (std::vector<std::string>{"Exception in T_Grevon_GripperTask.Recv_TaskCmd"}));
    // The refused command has left the queue, so it does not come back at the next receive.
    EXPECT_EQ(hostCmd->Messages(), 0);
}

TEST_F(HostExchangeTest, AShortCommandLeavesNothingOfThePreviousOne)
{
    HostSend(TwoPackCommand());
    ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));

    // Eight bytes cover only the operation code and the status. Pack lists and finger values are
    // not sent and must read as defaults, not as the two packs received before.
    std::uint8_t shortCommand[8]{};
    le::PutI32(shortCommand, GripperOp::REF);
    HostSendBytes(shortCommand, sizeof shortCommand);
    ASSERT_TRUE(task->Recv_TaskCmd(task->TaskCmdRec));
    EXPECT_EQ(task->TaskCmdRec, Command(GripperOp::REF));
}

TEST(GlobalState, CopiesAreWholeWhileTheTaskAndTheDriveThreadWrite)
{
    // The count has to start at 0, because the test relies on it being a multiple of the
    // increment.
    GSM.Zero();
    std::atomic<bool> stop{false};
    std::thread drive([&stop] {
        // Each write adds 1 to the upper and the lower 32 bits, so a whole value is a multiple of
        // 0x100000001. A copy with a new lower and an old upper half, such as 0x200000003, leaves
        // remainder 1.
        while (!stop.load())
            GSM.COMM_CycleCount += 0x100000001; // both halves change at each write
    });
    std::thread taskThread([&stop] {
        for (std::int32_t step = 0; !stop.load(); ++step) {
            GSM.State = GripperOp::TEST_GET;
            GSM.Step = step;
        }
    });
    std::int64_t last = 0;
    for (int i = 0; i < 20000; ++i) {
        const T_GSM copy = GSM.Copy();
        // EXPECT rather than ASSERT matters in this loop: an early return would destroy threads
        // that are still joinable, and that terminates the program.
        EXPECT_EQ(copy.COMM_CycleCount % 0x100000001, 0);
        // Only one thread changes the count and it only adds, so a later copy may not be smaller
        // than an earlier one.
        EXPECT_GE(copy.COMM_CycleCount, last);
        last = copy.COMM_CycleCount;
    }
    // The flag has to be set before the joins, since both threads loop until they see it.
    stop = true;
    drive.join();
    taskThread.join();
    // Zeroing comes after both joins; a writer still running could change the state again before
    // the comparison.
    GSM.Zero();
    EXPECT_EQ(GSM.Copy(), T_GSM{});
}

} // namespace host_exchange_test
