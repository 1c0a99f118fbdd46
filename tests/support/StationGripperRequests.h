#pragma once

// The station's side of the gripper program's mailboxes, as the station fills and exchanges
// its requests, for tests that talk to the real gripper program through the station's gripper
// library: the box `count` times in Pack_List with weight 0, the boxes the gripper holds in
// Packs_OnGripper; replies left from earlier requests dropped before a send, the reply
// waited for in 0.2 s calls.

#include "gripperlink/GripperLink.h"
#include "tests/support/GripperReports.h"
#include "tests/support/SimulatedGripperWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace stationgripper {

using namespace gripper;
using namespace gripperlink;

constexpr auto OpSize = static_cast<std::int32_t>(T_Gripper_Operation::Size);
constexpr auto kOperationBound = std::chrono::seconds(60);

inline bool Done(std::int32_t result)
{
    return (result & 0xFFFF) != 0;
}

// A medicine box as the station knows it: code and size in whole mm.
struct StationBox {
    std::string code;
    PackSize size;
};

inline gripper::T_Pack PackOf(const StationBox& box)
{
    T_Pack pack;
    pack.Barcode = T_Barcode(box.code);
    pack.Width = box.size.width;
    pack.Height = box.size.height;
    pack.Length = box.size.length;
    return pack; // weight 0, as the station sends it
}

// A record as the station fills it for a command word: the box `count` times, the gripper's
// boxes in Packs_OnGripper.
inline gripper::T_Gripper_Operation StationRecord(std::int32_t opCode, float fingerPos = 0, float fingerWidth = 0,
                                                 const StationBox* box = nullptr, std::int32_t count = 0,
                                                 std::initializer_list<StationBox> onGripper = {})
{
    T_Gripper_Operation op;
    op.OpCode = opCode;
    op.FingerPos = fingerPos;
    op.FingerWidth = fingerWidth;
    op.Pack_List.Nactive = count;
    for (std::int32_t k = 0; box && k < count; ++k)
        op.Pack_List.Packs[static_cast<std::size_t>(k)] = PackOf(*box);
    for (const StationBox& held : onGripper)
        op.Packs_OnGripper.Packs[static_cast<std::size_t>(op.Packs_OnGripper.Nactive++)] = PackOf(held);
    return op;
}

// The station's side of one exchange: replies left from earlier requests are dropped, the
// record is sent, and its reply is waited for in 0.2 s calls.
inline std::optional<gripper::T_Gripper_Operation> Exchange(const T_Gripper_Operation& request)
{
    std::int32_t r1 = 0, r2 = 0;
    T_OperationBytes bytes{};
    while (Done(Recv_Message(bytes, r1, r2, 0.001f))) {
    }
    if (!Done(Send_Message(request.Encode(), OpSize)))
        return std::nullopt;
    if (!WaitUntil([&] { return Done(Recv_Message(bytes, r1, r2, 0.2f)); }, kOperationBound))
        return std::nullopt;
    return T_Gripper_Operation::Decode(bytes);
}

// The status of a request's reply; a missing reply fails the test.
inline std::int32_t StatusOf(const T_Gripper_Operation& request)
{
    const auto reply = Exchange(request);
    EXPECT_TRUE(reply) << "no reply to code " << request.OpCode;
    return reply ? reply->Status : 1;
}

// The state record as the station reads it (its 48 bytes), asked until an answer comes.
inline std::optional<gripper::T_GSM> StationState()
{
    std::int32_t r1 = 0, r2 = 0;
    T_StationState state{};
    if (!WaitUntil([&] { return Done(Gripper_State(state, r1, r2, 0.2f)); }, kOperationBound))
        return std::nullopt;
    T_GSM::Bytes bytes{};
    std::copy(state.begin(), state.end(), bytes.begin());
    return T_GSM::Decode(bytes);
}

// The state record once the task rests in `state`. The task changes its state only after
// it has put the reply, so a record asked for right after a reply may still show the
// operation; the last record read when the task never gets there.
inline std::optional<gripper::T_GSM> StateAtRest(std::int32_t state)
{
    std::optional<T_GSM> record;
    WaitUntil(
        [&] {
            record = StationState();
            return !record || record->State == state;
        },
        kOperationBound);
    return record;
}

} // namespace stationgripper
