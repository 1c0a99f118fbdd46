#pragma once

// The station's gripper library: the four calls through which the station reaches the
// gripper program, over the gripper program's own mailboxes. Records travel as their
// little-endian bytes (gripper/records encodes and decodes them).
//
// Each call returns 1 when it did its work and 0 when not; the station tests the low
// 16 bits. The mailboxes are opened at the first call that needs them (creating them when
// the gripper program has not yet done so); when they cannot be opened, that call raises
// T_GripperLinkError, the library's "cannot be loaded" case, and the next call tries again.
// The station uses the library from one thread.

#include "gripper/records/OperationRecords.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {
class Clock;
}

namespace gripperlink {

// The mailboxes could not be opened: the gripper link is unusable.
class T_GripperLinkError : public std::runtime_error {
public:
    // The error number shown with the description.
    static constexpr std::int32_t OpenFailure = 48;

    explicit T_GripperLinkError(const std::string& description)
        : std::runtime_error(description), description_(description)
    {
    }
    std::int32_t Number() const { return OpenFailure; }
    const std::string& Description() const { return description_; }

private:
    std::string description_;
};

// The part of the state record the station reads: the first 48 of its 52 bytes.
inline constexpr std::size_t StationStateSize = 48;
using T_StationState = std::array<std::uint8_t, StationStateSize>;
using T_OperationBytes = gripper::T_Gripper_Operation::Bytes;

// Hands the first `size` bytes of the record (424 for a whole one) to the gripper
// program's request mailbox, waiting at most 0.2 s for a free slot. 0 when the size is
// outside 1..424 or the mailbox stayed full.
std::int32_t Send_Message(const T_OperationBytes& record, std::int32_t size);

// Takes one reply from the gripper program's reply mailbox, waiting at most `waitS`
// seconds, into the record. 0 when none came or it was not a whole record: then the record
// is not to be used. The two integers are kept for the callers' sake and left unchanged.
std::int32_t Recv_Message(T_OperationBytes& record, std::int32_t& reserved1, std::int32_t& reserved2, float waitS);

// Asks the gripper program for its state and puts the first 48 bytes of the answer into
// `state`. Answers left from an earlier request that timed out are dropped first, so the
// state is one given after this call began. 0 when no answer came within `waitS` seconds.
std::int32_t Gripper_State(T_StationState& state, std::int32_t& reserved1, std::int32_t& reserved2, float waitS);

// The library's version text.
std::string VersionInfo();

// Whether another program holds the request mailbox beside this library: the gripper
// program opens it at its start and drops what it finds waiting there then, as an earlier
// run's leftover. Opens the mailboxes as the calls above do.
bool GripperProgramAttached();

// Closes the mailboxes (at the station's end); the next call opens them again.
void Close_GripperLink();

// The clock the library's waits run on; nullptr (the start value) or a real clock: plain
// timed waits. With any other clock (a test's virtual time) a wait that finds nothing costs
// only a short real slice and then moves that clock on by the whole wait, so long time-outs
// against a silent gripper program run in virtual time.
void SetClock(platform::Clock* clock);

// The two pack lists of an operation record.
enum class T_PackListKind { Pack_List, Packs_OnGripper };

// The record's bytes as the station sends them: every pack in use (1..Nactive of either
// list) carries its code left-aligned and blank-padded over the 23 character positions, the
// length byte being the code's length; packs behind Nactive are encoded as they are (an
// empty code all zero). A code is never written past its 23 positions (a longer one is cut).
T_OperationBytes EncodeForGripper(const gripper::T_Gripper_Operation& record);

// The characters of a pack's code as they stand in its 23 positions, up to the first NUL;
// the length byte is not used (the gripper program's version text is read so). pack: 1..5.
std::string RawPackCode(const T_OperationBytes& record, T_PackListKind list, int pack);

} // namespace gripperlink
