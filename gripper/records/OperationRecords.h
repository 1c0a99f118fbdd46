#pragma once

// Records exchanged with the station through the gripper program's mailboxes: the
// operation record (command and reply) and the global state record. Both sides read and
// write the same little-endian bytes; the structs here are the decoded form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gripper {

// Pack code text: a length byte and at most 23 characters (8-bit, as the station sends them).
class T_Barcode {
public:
    static constexpr std::size_t MaxLength = 23;
    static constexpr std::size_t Size = 1 + MaxLength;

    T_Barcode() = default;
    // Not explicit: a code is written like its text (pack.Barcode = "3400930000001").
    T_Barcode(std::string_view text) { Assign(text); }
    T_Barcode(const char* text) : T_Barcode(std::string_view(text)) {}
    // Longer text is cut to 23 characters; false tells the caller it was cut.
    bool Assign(std::string_view text);
    const std::string& Text() const { return text_; }

    void EncodeTo(std::span<std::uint8_t, Size> out) const;
    // A length byte above 23 is read as 23: the value never reaches past its field.
    static T_Barcode Decode(std::span<const std::uint8_t, Size> in);

    bool operator==(const T_Barcode&) const = default;

private:
    std::string text_;
};

// One medicine box. Lengths in mm, weight in g.
struct T_Pack {
    T_Barcode Barcode;
    float Width = 0;
    float Height = 0;
    float Length = 0;
    float Weight = 0;

    static constexpr std::size_t Size = 40;
    static constexpr std::size_t OffWidth = 24;
    static constexpr std::size_t OffHeight = 28;
    static constexpr std::size_t OffLength = 32;
    static constexpr std::size_t OffWeight = 36;
    static_assert(T_Barcode::Size == OffWidth);
    static_assert(OffWeight + 4 == Size);

    void EncodeTo(std::span<std::uint8_t, Size> out) const;
    static T_Pack Decode(std::span<const std::uint8_t, Size> in);
    bool operator==(const T_Pack&) const = default;
};

struct T_PackList {
    static constexpr std::int32_t MaxPacks = 5;
    static constexpr std::size_t Size = 204;
    static constexpr std::size_t OffPacks = 4;
    static_assert(OffPacks + MaxPacks * T_Pack::Size == Size);

    // Packs in use. A decoded list holds it within 0..5, so that every consumer can walk
    // the first Nactive slots whatever the sender wrote.
    std::int32_t Nactive = 0;
    std::array<T_Pack, MaxPacks> Packs{}; // slot 1 is Packs[0]

    void EncodeTo(std::span<std::uint8_t, Size> out) const;
    static T_PackList Decode(std::span<const std::uint8_t, Size> in);
    // The count exactly as the sender wrote it, for reporting a count out of range.
    static std::int32_t RawNactive(std::span<const std::uint8_t, Size> in);
    bool operator==(const T_PackList&) const = default;
};

// One gripper operation: the station's command, and the same record sent back as reply
// with Status and the measured results filled in.
struct T_Gripper_Operation {
    std::int32_t OpCode = 0;
    std::int32_t Status = 0;
    float FingerPos = 0;   // mm, signed: its sign chooses the side the fingers work on
    float FingerWidth = 0; // mm, clamp opening
    T_PackList Pack_List;
    T_PackList Packs_OnGripper;

    static constexpr std::size_t Size = 424;
    static constexpr std::size_t OffStatus = 4;
    static constexpr std::size_t OffFingerPos = 8;
    static constexpr std::size_t OffFingerWidth = 12;
    static constexpr std::size_t OffPackList = 16;
    static constexpr std::size_t OffPacksOnGripper = 220;
    static_assert(OffPackList + T_PackList::Size == OffPacksOnGripper);
    static_assert(OffPacksOnGripper + T_PackList::Size == Size);

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    static T_Gripper_Operation Decode(std::span<const std::uint8_t, Size> in);
    bool operator==(const T_Gripper_Operation&) const = default;
};

// The gripper program's global state as the station reads it.
struct T_GSM {
    std::int32_t State = 0;
    std::int32_t Step = 0;
    std::int32_t Referenced = 0;
    std::int32_t ErrorSinceRef = 0;
    std::int32_t Acquired = 0;
    std::int32_t CommOK = 0;
    std::int64_t COMM_CycleCount = 0;
    std::int64_t Send_CommError = 0;
    std::int64_t Recv_CommError = 0;

    static constexpr std::size_t Size = 52; // the last 4 bytes are never written
    static constexpr std::size_t OffCommOK = 20;
    static constexpr std::size_t OffCOMM_CycleCount = 24;
    static constexpr std::size_t OffSend_CommError = 32;
    static constexpr std::size_t OffRecv_CommError = 40;
    static_assert(OffCommOK + 4 == OffCOMM_CycleCount);
    static_assert(OffRecv_CommError + 8 + 4 == Size);

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    static T_GSM Decode(std::span<const std::uint8_t, Size> in);
    bool operator==(const T_GSM&) const = default;
};

// Operation codes; they also name the task states.
namespace GripperOp {
inline constexpr std::int32_t ERROR = -2;
inline constexpr std::int32_t INIT = -1;
inline constexpr std::int32_t IDLE = 0;
inline constexpr std::int32_t REF = 1;
inline constexpr std::int32_t GET = 2;
inline constexpr std::int32_t PUTA = 3;
inline constexpr std::int32_t PUTS = 4;
inline constexpr std::int32_t EMPTY = 5;
inline constexpr std::int32_t TEST_GET = 6;
inline constexpr std::int32_t TEST_PUTS = 7;
inline constexpr std::int32_t SLOT_CHECK = 8;
inline constexpr std::int32_t SLOT_PUSH = 9;
inline constexpr std::int32_t CALIBRATE = 10;
inline constexpr std::int32_t CLOSE = 11;
inline constexpr std::int32_t ACQUIRE = 12;
inline constexpr std::int32_t RELEASE = 13;
inline constexpr std::int32_t RESET = 14;
inline constexpr std::int32_t IDENTIFY_P = 15;
inline constexpr std::int32_t SW_VERSION = 16;
inline constexpr std::int32_t TEST_PUTA = 17;
inline constexpr std::int32_t MOVE_UNTIL = 18;
inline constexpr std::int32_t IO_STATUS = 19;
inline constexpr std::int32_t SRV_STATUS = 20;
inline constexpr std::int32_t First = ERROR;
inline constexpr std::int32_t Last = SRV_STATUS;
} // namespace GripperOp

// Names of the codes -2..20, index = code + 2 (each at most 11 characters).
extern const std::array<std::string_view, 23> GripperOp_Names;
// The name of a code, empty outside -2..20.
std::string_view GripperOpName(std::int32_t opCode);

// Status of a reply. 0 and PUT_NOPACK_GRAB mean the operation was carried out.
namespace GripperResult {
inline constexpr std::int32_t OK = 0;
inline constexpr std::int32_t SLOT_NOT_EMPTY = -2;
inline constexpr std::int32_t NOT_REFERENCED = -3;
inline constexpr std::int32_t PUSH_FAILED = -4;
inline constexpr std::int32_t IDENTIFY_NO_PACK = -5;
inline constexpr std::int32_t GET_NOPACK = -6; // TEST_GET also answers -7 under this name
inline constexpr std::int32_t IDENTIFY_NOT_CALIBRATED = -9;
inline constexpr std::int32_t PUT_SEPARATION_ERROR = -10;
inline constexpr std::int32_t GET_UNEXPECTED_PACK_LS = -12;
inline constexpr std::int32_t PUT_NOPACK_LS = -13;
inline constexpr std::int32_t PUT_NOPACK_MU = -14;
inline constexpr std::int32_t PUT_NOPACK_GRAB = -15;
inline constexpr std::int32_t IDENTIFY_LS_NOT_FREE = -16;
inline constexpr std::int32_t IDENTIFY_DIMENSION_ERROR = -17;
inline constexpr std::int32_t FINGER_REF_ERROR = -18;
// The move ran to its end; its barrier samples were too far apart to tell a length or no pack.
inline constexpr std::int32_t MEASURE_UNSURE = -19;
inline constexpr std::int32_t REFUSED_IN_ERROR = -32033;
inline constexpr std::int32_t UNKNOWN_OPERATION = -32034;
inline constexpr std::int32_t REFUSED_IN_INIT = -32070;
inline constexpr std::int32_t DRIVE_CHECK_ERROR = -32090;
} // namespace GripperResult

} // namespace gripper
