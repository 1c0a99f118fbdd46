#include "gripperlink/GripperLink.h"

#include "gripper/mailbox/ProcessMailbox.h"
#include "gripper/records/HostMailboxes.h"

#include <BrelithVersion.h>

#include <algorithm>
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
    link.taskCmd->PutTimed(record.data(), size, SendWaitS, ok);
    return ok ? 1 : 0;
}

std::int32_t Recv_Message(T_OperationBytes& record, std::int32_t& /*reserved1*/, std::int32_t& /*reserved2*/,
                          float waitS)
{
    T_Link& link = OpenLink();
    T_OperationBytes received{};
    bool ok = false;
    std::int32_t length = 0;
    link.taskMsg->GetTimed(received.data(), OperationSize, waitS, ok, length);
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
    link.taskState->GetTimed(answer.data(), StateSize, waitS, ok, length);
    if (!ok || length != StateSize)
        return 0;
    std::copy_n(answer.begin(), StationStateSize, state.begin());
    return 1;
}

std::string VersionInfo()
{
    return std::string("gripperlink ") + BRELITH_VERSION_TEXT;
}

void Close_GripperLink()
{
    Link() = T_Link{};
}

} // namespace gripperlink
