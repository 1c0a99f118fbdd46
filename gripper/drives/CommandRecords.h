#pragma once

// Drive commands in two forms: the T_CommCmd that the task and the service window put on
// "MB_Grevon_Gripper_CommCmd" (physical units), and the tables of integers in drive units
// that the communication thread writes into drive memory. Also the clamp-force table in
// both forms. Every layout is little-endian and packed; the structs are the decoded form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace gripper {

inline constexpr int DriveAxes = 5; // 1 conveyor belt CB, 2 finger F1, 3 finger F2, 4 clamp C1, 5 clamp C2
// The drives' names in the reports, in axis order.
inline constexpr const char* kDriveNames[DriveAxes] = {"CB", "F1", "F2", "C1", "C2"};
// Index of an axis in every five-element array: axis blocks of a command, positions,
// currents, drive status (axis number - 1).
enum AxisIndex : std::size_t { CB, F1, F2, C1, C2 };

// Axis masks of OperationActive.
namespace AxisMask {
inline constexpr std::uint16_t CB = 1;
inline constexpr std::uint16_t F1 = 2;
inline constexpr std::uint16_t F2 = 4;
inline constexpr std::uint16_t C1 = 8;
inline constexpr std::uint16_t C2 = 16;
inline constexpr std::uint16_t Fingers = 6;
inline constexpr std::uint16_t Clamps = 24;
inline constexpr std::uint16_t All = 31;
} // namespace AxisMask

// Command codes (Status of a request).
namespace CommCode {
inline constexpr std::int16_t C_RESET_ALL_AXIS_M1 = -1;
inline constexpr std::int16_t C_STOP_OPERATION_00 = 0;
inline constexpr std::int16_t C_HOME_Finger_01 = 1;
inline constexpr std::int16_t C_HOME_Clamps_02 = 2;
inline constexpr std::int16_t C_HOME_Conveyor_03 = 3;
inline constexpr std::int16_t C_POSDIFF_FORCEMODE_04 = 4;
inline constexpr std::int16_t C_MOVEABS_05 = 5;
inline constexpr std::int16_t C_MOVEABS_CC_06 = 6;
inline constexpr std::int16_t C_MOVEREL_07 = 7;
inline constexpr std::int16_t C_MOVEREL_CC_08 = 8;
inline constexpr std::int16_t C_MOVE_UNTIL_09 = 9;
inline constexpr std::int16_t C_POS_TORQUE_MODE_10 = 10;
inline constexpr std::int16_t C_LOADING_MODE_11 = 11;
inline constexpr std::int16_t C_POS_CUR_REQUEST_13 = 13;
inline constexpr std::int16_t C_GET_DRIVE_STATUS_14 = 14;
inline constexpr std::int16_t C_GET_DIGITAL_IO_15 = 15;
inline constexpr std::int16_t C_SET_AXIS_POSITION_16 = 16;
inline constexpr std::int16_t C_SAMPLE_DIGITAL_IO_17 = 17;
inline constexpr std::int16_t C_SET_REFPOS_TO_ACTPOS_18 = 18;
} // namespace CommCode

// Report name of a command code, "UNKNOWN" for the codes the drives' program runs as others.
std::string_view CommCmdName(std::int32_t code);

// Result codes (Status of a reply). Besides these: 0 done, -1 the first of the two replies
// to a reset during a command, -13 positions or currents not read, minus the code for a
// drive command that ran past its time-out.
namespace CommResult {
inline constexpr std::int16_t TableConvError = -32000;
inline constexpr std::int16_t CmdConvError = -32001;
inline constexpr std::int16_t TableSendError = -32002;
inline constexpr std::int16_t Reset1stCycle = -32021;
inline constexpr std::int16_t ResetInactive = -32022;
inline constexpr std::int16_t ResetActiveMove = -32023;
inline constexpr std::int16_t ResetWhileHome01 = -32024;
inline constexpr std::int16_t DriveStatusError = -32080;
inline constexpr std::int16_t DigitalIOError = -32081;
inline constexpr std::int16_t SetPositionError = -32082;
inline constexpr std::int16_t SetRefPosError = -32084;
inline constexpr std::int16_t DRIVE_CHECK_ERROR = -32090;
inline constexpr std::int16_t PosCurError = -13;
} // namespace CommResult

// One axis of a command, physical units.
struct T_AxisBlock {
    float Pos = 0;    // mm, target position
    float Vel = 0;    // mm/s
    float Acc = 0;    // mm/s²
    float CurRef = 0; // A, current reference
    float CurLim = 0; // A, current limit
    float MoveD = 0;  // mm, move distance

    static constexpr std::size_t Size = 24;
    bool operator==(const T_AxisBlock&) const = default;
};

// A drive command and its reply (144 bytes, the slot size of the command and result
// mailboxes):
//   0 OperationActive u16 | 2 Status i16 | 4 Timeout f32 s | 8 B12_PositionDiff f32 mm
//  12 F12_PositionDiff f32 mm | 16 B12_ControlMode i16 | 18 Reserved i16
//  20 five T_AxisBlock, axes 1..5, each Pos Vel Acc CurRef CurLim MoveD (f32)
// 140 Sequence u32
// The record stays inside the program (task, window and drive communication threads).
struct T_CommCmd {
    std::uint16_t OperationActive = 0; // axis mask
    std::int16_t Status = 0;           // command code in a request, result code in a reply
    float Timeout = 0;
    float B12_PositionDiff = 0;
    float F12_PositionDiff = 0;
    std::int16_t B12_ControlMode = 0; // low byte clamp 1 torque flag, high byte clamp 2
    std::int16_t Reserved = 0;        // sample count of code 17, input word in the reply of 15
    std::array<T_AxisBlock, DriveAxes> Axis{}; // axis n is Axis[n - 1]
    // The sender's number of the command, which its reply carries back: the task matches each
    // reply to its own command by it (0: none given, as the window's service commands and a
    // reset's own replies).
    std::uint32_t Sequence = 0;

    static constexpr std::size_t Size = 144;
    static constexpr std::size_t OffStatus = 2;
    static constexpr std::size_t OffTimeout = 4;
    static constexpr std::size_t OffB12_PositionDiff = 8;
    static constexpr std::size_t OffF12_PositionDiff = 12;
    static constexpr std::size_t OffB12_ControlMode = 16;
    static constexpr std::size_t OffReserved = 18;
    static constexpr std::size_t OffAxis = 20;
    static constexpr std::size_t OffSequence = 140;
    static_assert(OffAxis + DriveAxes * T_AxisBlock::Size == OffSequence);
    static_assert(OffSequence + 4 == Size);

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    static T_CommCmd Decode(std::span<const std::uint8_t, Size> in);
    // The same command, whatever its Sequence: the number only tells two sendings apart.
    bool operator==(const T_CommCmd& other) const;
};

// The clamp-force table that finger 1's motion program works through (96 bytes, four
// rows of 24): FingerPos, B1_PosRef, B1_CurRef, B2_PosRef, B2_CurRef (f32), Action (i32).
// It travels alone on the command mailbox, where its length tells it from a T_CommCmd.
struct T_AGC_Row {
    float FingerPos = 0; // mm
    float B1_PosRef = 0; // mm
    float B1_CurRef = 0; // A
    float B2_PosRef = 0; // mm
    float B2_CurRef = 0; // A
    std::int32_t Action = 0;

    static constexpr std::size_t Size = 24;
    bool operator==(const T_AGC_Row&) const = default;
};

struct T_AGC_Table {
    static constexpr std::size_t Rows = 4;
    std::array<T_AGC_Row, Rows> Row{};

    static constexpr std::size_t Size = 96;
    static_assert(Rows * T_AGC_Row::Size == Size);

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    static T_AGC_Table Decode(std::span<const std::uint8_t, Size> in);
    bool operator==(const T_AGC_Table&) const = default;
};

// One axis of the drive table (20 bytes): position, speed, acceleration (i32), current
// reference and limit (i16), move distance (i32).
struct T_DriveAxisBlock {
    std::int32_t Pos = 0;
    std::int32_t Vel = 0;
    std::int32_t Acc = 0;
    std::int16_t CurRef = 0;
    std::int16_t CurLim = 0;
    std::int32_t MoveD = 0;

    static constexpr std::size_t Size = 20;
    bool operator==(const T_DriveAxisBlock&) const = default;
};

// The drive form of a T_CommCmd, written from drive word 944 of axis 1 (120 bytes, 60 words):
//   0 mask u16 | 2 code i16 | 4 timeout i32 (samples of axis 1) | 8 clamp difference i32
//  (counts of axis 4) | 12 finger difference i32 (counts of axis 2) | 16 control mode i16
//  18 reserved i16 | 20 five T_DriveAxisBlock, axes 1..5
// The first two words are the command's trigger: the motion program starts when the mask
// word turns non-zero.
struct T_DriveCmdTable {
    std::uint16_t Mask = 0;
    std::int16_t Code = 0;
    std::int32_t Timeout = 0;
    std::int32_t ClampDiff = 0;
    std::int32_t FingerDiff = 0;
    std::int16_t ControlMode = 0;
    std::int16_t Reserved = 0;
    std::array<T_DriveAxisBlock, DriveAxes> Axis{};

    static constexpr std::size_t Size = 120;
    static constexpr std::size_t OffAxis = 20;
    static_assert(OffAxis + DriveAxes * T_DriveAxisBlock::Size == Size);
    static constexpr int Words = 60;
    // A parameter write covers 16 more words, always 0 (drive words 1004 to 1019).
    static constexpr int ParameterWords = 76;
    static constexpr std::uint16_t Address = 944;

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    // The 76 words of a parameter write.
    std::array<std::uint16_t, ParameterWords> ParameterBlock() const;
    bool operator==(const T_DriveCmdTable&) const = default;
};

// The drive form of a T_AGC_Table, written from drive word 2187 of axis 2 (four rows of
// 18 bytes, 36 words): finger position i32 (counts of axis 2), clamp 1 position i32
// (counts of axis 4), clamp 1 current i16, clamp 2 position i32 (counts of axis 5),
// clamp 2 current i16, action i16.
struct T_AgcDriveRow {
    std::int32_t FingerPos = 0;
    std::int32_t B1_Pos = 0;
    std::int16_t B1_Cur = 0;
    std::int32_t B2_Pos = 0;
    std::int16_t B2_Cur = 0;
    std::int16_t Action = 0;

    static constexpr std::size_t Size = 18;
    bool operator==(const T_AgcDriveRow&) const = default;
};

struct T_AgcDriveTable {
    std::array<T_AgcDriveRow, T_AGC_Table::Rows> Row{};

    static constexpr std::size_t Size = 72;
    static_assert(T_AGC_Table::Rows * T_AgcDriveRow::Size == Size);
    static constexpr int Words = 36;
    static constexpr std::uint16_t Address = 2187;

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    bool operator==(const T_AgcDriveTable&) const = default;
};

// Drive memory words of little-endian bytes (an even count), and back.
std::vector<std::uint16_t> BytesToWords(std::span<const std::uint8_t> bytes);

} // namespace gripper
