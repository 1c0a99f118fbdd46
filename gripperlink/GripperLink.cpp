#include "gripperlink/GripperLink.h"

#include "gripper/mailbox/ProcessMailbox.h"
#include "gripper/records/HostMailboxes.h"

#include "platform/clock/Clock.h"

#include <BrelithVersion.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

namespace gripperlink {

namespace {

using gripper::T_GSM;
using gripper::T_Gripper_Operation;
using gripper::T_ProcessMailbox;
using MailboxRef = std::unique_ptr<T_ProcessMailbox>;

constexpr const char* Owner = "GripperLink";
constexpr auto OperationSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
constexpr auto StateSize = static_cast<std::int32_t>(T_GSM::Size);
constexpr float SendWaitS = 0.2f;
static_assert(StationStateSize < T_GSM::Size);

// What a wait that finds nothing costs in real time under a virtual clock: long enough for a
// peer thread that answers at once to be seen, short enough for 35 s time-outs to pass quickly.
constexpr float VirtualSliceS = 0.005f;

std::atomic<platform::Clock*> g_clock{nullptr};

std::int64_t Milliseconds(float seconds)
{
    return seconds > 0 ? std::llround(static_cast<double>(seconds) * 1000.0) : 0;
}

// A timed mailbox operation on the library's clock: done as it is on real time; under a
// virtual clock tried for a short real slice, a miss then moving the clock on by the wait and
// trying once more: what a peer put meanwhile came within the wait.
template <class Op>
void OnClock(float waitS, Op op, bool& ok)
{
    platform::Clock* clock = g_clock.load();
    if (!clock) {
        op(waitS);
        return;
    }
    op(std::min(waitS, VirtualSliceS));
    if (ok || waitS <= 0)
        return;
    clock->sleepMs(Milliseconds(waitS));
    op(0.0f);
}

// A peer of a test that runs on the same virtual clock has something to take.
void NoteSent()
{
    if (auto* clock = g_clock.load())
        clock->noteSent();
}

void TimedPut(T_ProcessMailbox& mb, const void* data, std::int32_t size, float waitS, bool& ok)
{
    OnClock(waitS, [&](float s) { mb.PutTimed(data, size, s, ok); }, ok);
    if (ok)
        NoteSent();
}

void TimedGet(T_ProcessMailbox& mb, void* buffer, std::int32_t size, float waitS, bool& ok, std::int32_t& length)
{
    OnClock(waitS, [&](float s) { mb.GetTimed(buffer, size, s, ok, length); }, ok);
}

std::size_t PackOffset(T_PackListKind list, int pack)
{
    const std::size_t listOffset = list == T_PackListKind::Pack_List ? T_Gripper_Operation::OffPackList
                                                                      : T_Gripper_Operation::OffPacksOnGripper;
    return listOffset + gripper::T_PackList::OffPacks + static_cast<std::size_t>(pack - 1) * gripper::T_Pack::Size;
}

void BlankPadCodes(T_OperationBytes& bytes, const gripper::T_PackList& packs, T_PackListKind list)
{
    const int used = std::clamp(packs.Nactive, 0, gripper::T_PackList::MaxPacks);
    for (int k = 1; k <= used; ++k) {
        std::uint8_t* code = bytes.data() + PackOffset(list, k);
        const std::string& text = packs.Packs[static_cast<std::size_t>(k - 1)].Barcode.Text();
        const std::size_t n = std::min(text.size(), gripper::T_Barcode::MaxLength);
        code[0] = static_cast<std::uint8_t>(n);
        std::memset(code + 1, ' ', gripper::T_Barcode::MaxLength);
        std::memcpy(code + 1, text.data(), n);
    }
}

struct T_Link {
    MailboxRef taskCmd;
    MailboxRef taskMsg;
    MailboxRef taskRequest;
    MailboxRef taskState;
};

T_Link& Link()
{
    static T_Link link;
    return link;
}

MailboxRef OpenMailbox(const char* name, std::int32_t slots, std::int32_t slotSize)
{
    try {
        return std::make_unique<T_ProcessMailbox>(name, slots, slotSize, false, nullptr, Owner);
    } catch (const std::exception& e) {
        throw T_GripperLinkError(std::string("mailbox ") + name + " cannot be opened: " + e.what());
    }
}

// All four or none: a half-opened link is closed again, so that the next call retries.
T_Link& OpenLink()
{
    T_Link& link = Link();
    if (link.taskCmd)
        return link;
    T_Link opened;
    opened.taskCmd = OpenMailbox(gripper::TaskCmdMBName, gripper::TaskMBSlots, OperationSize);
    opened.taskMsg = OpenMailbox(gripper::TaskMsgMBName, gripper::TaskMBSlots, OperationSize);
    opened.taskRequest = OpenMailbox(gripper::TaskRequestMBName, gripper::TaskRequestSlots, gripper::TaskRequestSize);
    opened.taskState = OpenMailbox(gripper::TaskStateMBName, gripper::TaskStateSlots, StateSize);
    link = std::move(opened);
    return link;
}

} // namespace

std::int32_t Send_Message(const T_OperationBytes& record, std::int32_t size)
{
    T_Link& link = OpenLink();
    if (size < 1 || size > OperationSize)
        return 0;
    bool ok = false;
    TimedPut(*link.taskCmd, record.data(), size, SendWaitS, ok);
    return ok ? 1 : 0;
}

std::int32_t Recv_Message(T_OperationBytes& record, std::int32_t& /*reserved1*/, std::int32_t& /*reserved2*/,
                          float waitS)
{
    T_Link& link = OpenLink();
    T_OperationBytes received{};
    bool ok = false;
    std::int32_t length = 0;
    TimedGet(*link.taskMsg, received.data(), OperationSize, waitS, ok, length);
    if (!ok || length != OperationSize)
        return 0;
    record = received;
    return 1;
}

std::int32_t Gripper_State(T_StationState& state, std::int32_t& /*reserved1*/, std::int32_t& /*reserved2*/,
                           float waitS)
{
    T_Link& link = OpenLink();
    T_GSM::Bytes answer{};
    bool ok = true;
    std::int32_t length = 0;
    while (ok)
        link.taskState->GetNow(answer.data(), StateSize, ok, length);
    // A full request mailbox already holds requests the gripper program will answer: the
    // answer to wait for comes all the same.
    const std::array<std::uint8_t, gripper::TaskRequestSize> request{};
    link.taskRequest->PutTimed(request.data(), gripper::TaskRequestSize, 0.0f, ok);
    NoteSent();
    TimedGet(*link.taskState, answer.data(), StateSize, waitS, ok, length);
    if (!ok || length != StateSize)
        return 0;
    std::copy_n(answer.begin(), StationStateSize, state.begin());
    return 1;
}

bool GripperProgramAttached()
{
    return OpenLink().taskCmd->List().GetAttachCount() > 1;
}

std::string VersionInfo()
{
    return std::string("gripperlink ") + BRELITH_VERSION_TEXT;
}

void Close_GripperLink()
{
    Link() = T_Link{};
}

void SetClock(platform::Clock* clock)
{
    g_clock.store(dynamic_cast<platform::RealClock*>(clock) ? nullptr : clock);
}

T_OperationBytes EncodeForGripper(const T_Gripper_Operation& record)
{
    T_OperationBytes bytes = record.Encode();
    BlankPadCodes(bytes, record.Pack_List, T_PackListKind::Pack_List);
    BlankPadCodes(bytes, record.Packs_OnGripper, T_PackListKind::Packs_OnGripper);
    return bytes;
}

std::string RawPackCode(const T_OperationBytes& record, T_PackListKind list, int pack)
{
    if (pack < 1 || pack > gripper::T_PackList::MaxPacks)
        return {};
    const char* chars = reinterpret_cast<const char*>(record.data() + PackOffset(list, pack) + 1);
    return std::string(chars, strnlen(chars, gripper::T_Barcode::MaxLength));
}

} // namespace gripperlink
