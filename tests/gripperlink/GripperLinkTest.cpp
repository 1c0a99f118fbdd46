/*
 * Exercises the station's calls to the gripper against the gripper's end of the shared mailboxes,
 * which the test plays itself or leaves to the real interface thread. Requests travel through the
 * command mailbox, replies come back through the message mailbox, and state queries have a mailbox
 * of their own. The library opens its mailboxes on the first call that needs them and keeps them
 * until Close_GripperLink, so the fixture gives each test fresh mailbox names and closes the link
 * afterwards. The pack code test works on encoded bytes alone and needs no mailbox.
 */
#include "gripperlink/GripperLink.h"

#include "gripper/base/GlobalState.h"
#include "gripper/mailbox/ProcessMailbox.h"
#include "gripper/process/InterfaceThread.h"
#include "gripper/records/HostMailboxes.h"
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using namespace gripper;
using namespace gripperlink;

namespace {

constexpr auto OpSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);

// Slot count and slot size have to agree with the library's own, since a mailbox held with another
// slot size makes the library's calls fail.
std::unique_ptr<T_ProcessMailbox> OpenGripperSide(const char* name, std::int32_t slots, std::int32_t size)
{
    return std::make_unique<T_ProcessMailbox>(name, slots, size, false, nullptr, "gripper");
}

// Repeats a library call that waits 0.2 s until it succeeds, for at most about 10 s.
bool SucceedsWithin(const std::function<std::int32_t()>& call)
{
    // Only the low 16 bits of the result decide, so 0x10000 would count as a failure. Fifty tries
    // of 0.2 s make up the 10 s.
    for (int i = 0; i < 50; ++i)
        if ((call() & 0xFFFF) != 0)
            return true;
    return false;
}

T_Gripper_Operation SampleCommand()
{
    T_Gripper_Operation op;
    op.OpCode = GripperOp::TEST_GET;
    op.FingerPos = -30.0f;
    op.FingerWidth = 12.5f;
    op.Pack_List.Nactive = 1;
    op.Pack_List.Packs[0].Barcode = "3400930000001";
    op.Pack_List.Packs[0].Length = 120;
    return op;
}

} // namespace

class GripperLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for tests within one process: the first test of process 4711 gets "gl4711_1_". It
        // must be set before either side opens a mailbox, or the two would not meet under the same
        // names.
        static int n = 0;
        const std::string prefix = "gl" + std::to_string(getpid()) + "_" + std::to_string(++n) + "_";
        setenv("BRELITH_IPC_PREFIX", prefix.c_str(), 1);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test before its own join, and destroying a std::thread that
        // is still joinable terminates the process.
        if (gripperSide.joinable())
            gripperSide.join();
        Close_GripperLink();
    }
    std::int32_t r1 = 0, r2 = 0;
    std::thread gripperSide;
};

TEST_F(GripperLinkTest, ARecordSentReachesTheGripperAndItsReplyComesBack)
{
    // The gripper program answers one request: the record as received, with its results.
    auto cmd = OpenGripperSide(TaskCmdMBName, TaskMBSlots, OpSize);
    auto msg = OpenGripperSide(TaskMsgMBName, TaskMBSlots, OpSize);
    T_Gripper_Operation received;
    gripperSide = std::thread([&] {
        T_Gripper_Operation::Bytes bytes{};
        bool ok = false;
        std::int32_t length = 0;
        cmd->GetTimed(bytes.data(), OpSize, 10.0f, ok, length);
        // Without a whole request the thread ends and sends no reply, so the test fails at its
        // wait for the answer instead of hanging.
        if (!ok || length != OpSize)
            return;
        received = T_Gripper_Operation::Decode(bytes);
        T_Gripper_Operation reply = received;
        reply.Status = GripperResult::PUT_SEPARATION_ERROR;
        reply.Packs_OnGripper.Nactive = 1;
        reply.Packs_OnGripper.Packs[0].Width = 2.5f;
        reply.Packs_OnGripper.Packs[0].Length = 118.0f;
        const auto out = reply.Encode();
        msg->PutTimed(out.data(), OpSize, 1.0f, ok);
    });

    const T_Gripper_Operation sent = SampleCommand();
    EXPECT_EQ(Send_Message(sent.Encode(), OpSize), 1);
    T_OperationBytes answer{};
    ASSERT_TRUE(SucceedsWithin([&] { return Recv_Message(answer, r1, r2, 0.2f); }));
    // The thread writes `received`, so it may be read only after the join.
    gripperSide.join();

    EXPECT_EQ(received, sent);
    // Built from what was sent, not from what the gripper side received, so a field lost on the
    // way there cannot cancel out.
    T_Gripper_Operation expected = sent;
    expected.Status = GripperResult::PUT_SEPARATION_ERROR;
    expected.Packs_OnGripper.Nactive = 1;
    expected.Packs_OnGripper.Packs[0].Width = 2.5f;
    expected.Packs_OnGripper.Packs[0].Length = 118.0f;
    EXPECT_EQ(T_Gripper_Operation::Decode(answer), expected);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
}

TEST_F(GripperLinkTest, ASendBeforeTheGripperProgramStartsWaitsForIt)
{
    // The first call creates the mailboxes; the gripper program attaches later and finds
    // the request.
    const T_Gripper_Operation sent = SampleCommand();
    ASSERT_EQ(Send_Message(sent.Encode(), OpSize), 1);

    auto cmd = OpenGripperSide(TaskCmdMBName, TaskMBSlots, OpSize);
    T_Gripper_Operation::Bytes bytes{};
    bool ok = false;
    std::int32_t length = 0;
    cmd->GetNow(bytes.data(), OpSize, ok, length);
    ASSERT_TRUE(ok);
    EXPECT_EQ(T_Gripper_Operation::Decode(bytes), sent);
}

TEST_F(GripperLinkTest, ASendIsRefusedWhenItsSizeIsWrongOrNobodyTakesTheRequests)
{
    const auto bytes = SampleCommand().Encode();
    // A refused size must not use up a slot: the two valid sends that follow still need both.
    for (std::int32_t size : {0, -1, OpSize + 1})
        EXPECT_EQ(Send_Message(bytes, size), 0) << size;
    // Two slots: a third request, with the gripper program not taking any, is refused.
    EXPECT_EQ(Send_Message(bytes, OpSize), 1);
    EXPECT_EQ(Send_Message(bytes, OpSize), 1);
    EXPECT_EQ(Send_Message(bytes, OpSize), 0);
}

TEST_F(GripperLinkTest, NoWholeReplyWithinTheWaitLeavesTheRecordAlone)
{
    T_OperationBytes record{};
    // A non-zero pattern also reveals a call that merely clears the buffer before it fails.
    record.fill(0x5A);
    const T_OperationBytes before = record;
    EXPECT_EQ(Recv_Message(record, r1, r2, 0.05f), 0);
    EXPECT_EQ(Recv_Message(record, r1, r2, 0.0f), 0);

    // A message that is not a whole record is not given as a reply.
    auto msg = OpenGripperSide(TaskMsgMBName, TaskMBSlots, OpSize);
    const std::uint8_t shortMessage[10] = {1, 2, 3};
    bool ok = false;
    msg->PutTimed(shortMessage, 10, 0.1f, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Recv_Message(record, r1, r2, 0.05f), 0);
    EXPECT_EQ(record, before);

    T_StationState state{};
    state.fill(0x33);
    const T_StationState stateBefore = state;
    EXPECT_EQ(Gripper_State(state, r1, r2, 0.05f), 0);
    EXPECT_EQ(state, stateBefore);
}

TEST_F(GripperLinkTest, AStateRequestIsAnsweredWithTheFirst48BytesOfTheGripperState)
{
    // An answer left from a request that timed out must not pass for the current state.
    auto stateMB = OpenGripperSide(TaskStateMBName, TaskStateSlots, static_cast<std::int32_t>(T_GSM::Size));
    T_GSM stale;
    // ERROR differs from the IDLE set below, so the old answer cannot match the expected bytes.
    stale.State = GripperOp::ERROR;
    const auto staleBytes = stale.Encode();
    bool ok = false;
    stateMB->PutTimed(staleBytes.data(), static_cast<std::int32_t>(T_GSM::Size), 0.1f, ok);
    ASSERT_TRUE(ok);

    GSM.Zero();
    GSM.State = GripperOp::IDLE;
    GSM.Step = 3;
    GSM.Referenced = 1;
    GSM.Acquired = 1;
    GSM.CommOK = 1;
    // Wider than 32 bits on purpose: cut to 32 bits it would read 0x34567890.
    GSM.COMM_CycleCount = 0x1234567890LL;
    GSM.Send_CommError = 7;
    GSM.Recv_CommError = 9;
    // Copied before the interface thread starts, so the expected bytes do not depend on what
    // happens to GSM later.
    const T_GSM current = GSM.Copy();
    std::unique_ptr<T_Thread_Grevon_Interface> interface;
    bool started = false;
    interface = std::make_unique<T_Thread_Grevon_Interface>(started);
    ASSERT_TRUE(started);
    interface->Start();

    T_StationState state{};
    const bool answered = SucceedsWithin([&] { return Gripper_State(state, r1, r2, 0.2f); });
    // The interface goes before GSM is cleared, so it cannot answer from a zeroed state. The
    // ASSERT waits until both are done, so that a failure leaves neither behind for later tests.
    interface.reset();
    GSM.Zero();
    ASSERT_TRUE(answered);
    const auto expected = current.Encode();
    // The comparison runs over the length of `state`, so only the start of the longer encoded
    // record counts.
    EXPECT_TRUE(std::equal(state.begin(), state.end(), expected.begin()));
}

TEST_F(GripperLinkTest, MailboxesThatCannotBeOpenedMakeEveryCallFailUntilTheyCan)
{
    // Another program holds the state mailbox with another slot size.
    auto squatter = std::make_unique<T_ProcessMailbox>(TaskStateMBName, TaskStateSlots, 60, false, nullptr, "other");
    T_OperationBytes record{};
    T_StationState state{};
    // Each call needs all the mailboxes open, so even a send, which does not use the state
    // mailbox, reports that one by name.
    const std::function<void()> calls[] = {
        [&] { Send_Message(record, OpSize); },
        [&] { Recv_Message(record, r1, r2, 0.0f); },
        [&] { Gripper_State(state, r1, r2, 0.0f); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error raised";
        } catch (const T_GripperLinkError& e) {
            EXPECT_EQ(e.Number(), T_GripperLinkError::OpenFailure);
            EXPECT_NE(e.Description().find(TaskStateMBName), std::string::npos) << e.Description();
        }
    }
    // The version must be available although no mailbox could be opened; rfind from position 0
    // tests for the prefix.
    EXPECT_EQ(VersionInfo().rfind("gripperlink v", 0), 0u) << VersionInfo();

    squatter.reset();
    // A failed opening is not remembered: once the name is free, the next call opens the mailboxes
    // without a Close_GripperLink in between.
    EXPECT_EQ(Send_Message(record, OpSize), 1);
}

TEST_F(GripperLinkTest, WaitsOnAVirtualClockTakeItsTimeNotRealTime)
{
    platform::VirtualClock clock(1000);
    SetClock(&clock);
    T_OperationBytes record{};
    T_StationState state{};
    // A silent gripper program: every wait runs out on the virtual clock, by its whole length.
    EXPECT_EQ(Recv_Message(record, r1, r2, 35.0f), 0);
    EXPECT_EQ(clock.nowMs(), 1000 + 35000);
    EXPECT_EQ(Gripper_State(state, r1, r2, 0.2f), 0);
    EXPECT_EQ(clock.nowMs(), 1000 + 35200);

    // What is there is taken at once, the clock left where it is.
    auto msg = OpenGripperSide(TaskMsgMBName, TaskMBSlots, OpSize);
    const auto reply = SampleCommand().Encode();
    bool ok = false;
    msg->PutTimed(reply.data(), OpSize, 0.1f, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Recv_Message(record, r1, r2, 35.0f), 1);
    EXPECT_EQ(record, reply);
    EXPECT_EQ(clock.nowMs(), 1000 + 35200);
    // The clock is a local of this test, so the library must let go of it before it is destroyed.
    SetClock(nullptr);
}

TEST(GripperLinkCodes, PackCodesGoOutBlankPaddedAndAreReadBackUpToTheirNul)
{
    T_Gripper_Operation op;
    op.Pack_List.Nactive = 1;
    op.Pack_List.Packs[0].Barcode = "3400930000001";
    // Two packs are active but the first has no code, which sets an empty code in use apart from a
    // pack not in use.
    op.Packs_OnGripper.Nactive = 2;
    const std::string x23(23, 'x');
    op.Packs_OnGripper.Packs[1].Barcode = std::string_view(x23);
    const T_OperationBytes bytes = EncodeForGripper(op);

    // Packs count from 1 here. The result is the whole 24-byte field, the length byte followed by
    // 23 characters.
    const auto code = [&](std::size_t list, int pack) {
        return std::string(reinterpret_cast<const char*>(bytes.data()) + list + T_PackList::OffPacks +
                               static_cast<std::size_t>(pack - 1) * T_Pack::Size,
                           T_Barcode::Size);
    };
    // 0x0D is the length 13, and 13 digits plus 10 blanks fill the 23 characters. The escape
    // stands in a literal of its own because the digits after it would otherwise be read as part
    // of it.
    EXPECT_EQ(code(T_Gripper_Operation::OffPackList, 1), std::string("\x0D") + "3400930000001" + std::string(10, ' '));
    // Pack 2 lies beyond Nactive = 1 and stays all NUL, with no blanks.
    EXPECT_EQ(code(T_Gripper_Operation::OffPackList, 2), std::string(24, '\0'));
    EXPECT_EQ(code(T_Gripper_Operation::OffPacksOnGripper, 1), std::string("\x00", 1) + std::string(23, ' '));
    EXPECT_EQ(code(T_Gripper_Operation::OffPacksOnGripper, 2), std::string("\x17") + std::string(23, 'x'));
    // Everything but the padding is the record's own encoding.
    EXPECT_EQ(T_Gripper_Operation::Decode(bytes), T_Gripper_Operation::Decode(op.Encode()));

    // Read up to the first NUL, whatever the length byte says.
    T_OperationBytes reply{};
    const std::string version = "Ver 1.367";
    const std::size_t at = T_Gripper_Operation::OffPacksOnGripper + T_PackList::OffPacks;
    // The length bytes claim nothing, too little and more than the field holds; the nine
    // characters must come back each time.
    for (std::uint8_t lengthByte : {0, 3, 200}) {
        reply[at] = lengthByte;
        std::copy(version.begin(), version.end(), reply.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        EXPECT_EQ(RawPackCode(reply, T_PackListKind::Packs_OnGripper, 1), version);
    }
    // A full code has no NUL within its field, so reading must also stop after 23 characters.
    EXPECT_EQ(RawPackCode(bytes, T_PackListKind::Packs_OnGripper, 2), std::string(23, 'x'));
    EXPECT_EQ(RawPackCode(bytes, T_PackListKind::Pack_List, 0), "");
    EXPECT_EQ(RawPackCode(bytes, T_PackListKind::Pack_List, 6), "");
}
