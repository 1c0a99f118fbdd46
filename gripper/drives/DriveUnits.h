#pragma once

// Per-axis constants and the conversions between physical units (mm, mm/s, mm/s², A, s)
// and drive units (encoder counts, counts per sample in 16.16 fixed point, A x 5358,
// sample periods), for single values and whole records; and the two builders with which
// the service window composes a command from its edit fields.
//
// Integer results are the nearest integer, halves to even. A result that does not fit its
// drive word, a value that is not a finite number, and an axis outside 1..5 throw
// std::range_error; the record conversions turn that into false, so that nothing
// non-finite or wrapped ever reaches a drive.

#include "gripper/drives/CommandRecords.h"

#include <array>
#include <cstdint>
#include <string>

namespace gripper {

using T_AxisTable = std::array<float, DriveAxes>; // axis n at index n - 1

inline constexpr T_AxisTable Axis_SampleTime{0.0005f, 0.001f, 0.001f, 0.001f, 0.001f}; // s
// Clamps count the other way round than their millimetres.
inline constexpr T_AxisTable Axis_MmPerCount{0.0038349f, 0.0036158f, 0.0036158f, -0.0052316f, -0.0052316f};
inline constexpr T_AxisTable Axis_PosMin{-8000.0f, -400.0f, -400.0f, 0.0f, 0.0f};  // mm
inline constexpr T_AxisTable Axis_PosMax{8000.0f, 400.0f, 400.0f, 200.0f, 200.0f}; // mm
inline constexpr T_AxisTable Axis_VelMax{600.0f, 1000.0f, 1000.0f, 500.0f, 500.0f}; // mm/s
inline constexpr T_AxisTable Axis_AccMax{3000.0f, 10000.0f, 10000.0f, 5000.0f, 5000.0f}; // mm/s²

inline constexpr double DriveCurrentScale = 5358; // drive current units per ampere
inline constexpr double CurrentMax = 6;           // A

// A table's value for an axis; range error outside 1..5.
float AxisValue(const T_AxisTable& table, int axis);

// Position in mm clamped to the axis's travel (a clamp of more than 0.001 mm is reported
// on the global error channel), minus the axis's offset, in counts.
std::int32_t PosToCounts(int axis, double position);
float CountsToPos(std::int32_t counts, int axis);
// A distance or difference in counts: no clamp, no offset.
std::int32_t DistToCounts(int axis, double distance);
// Clamped to +-Axis_VelMax; signed along the count direction.
std::int32_t SpeedToDrive(int axis, double speed);
// Clamped to +-Axis_AccMax; never negative.
std::int32_t AccToDrive(int axis, double acceleration);
// Clamped to +-6 A. The axis is not used.
std::int16_t CurrentToDrive(int axis, double current);
float DriveToCurrent(std::int16_t value);
// Clamped to 0..86400 s, in sample periods of the axis.
std::int32_t TimeToSamples(int axis, double time);

// A number text with a point or a comma as decimal separator, blanks around it allowed.
// Anything else (and a text for infinity or "not a number") throws std::invalid_argument.
double TextToFloat(const std::string& text);

// Record conversions: false when a field could not be converted; the output may then be
// partly written.
bool ConvertCmdHeader(const T_CommCmd& command, T_DriveCmdTable& table);
bool ConvertAxisBlock(const T_AxisBlock& block, T_DriveAxisBlock& out, int axis);
bool ConvertCommand(const T_CommCmd& command, T_DriveCmdTable& table);
// An Action outside 16 bits leaves that row's action word as it was and gives false once
// every row is converted; any other failure ends the conversion at once.
bool ConvertAgcTable(const T_AGC_Table& table, T_AgcDriveTable& out);

// Builders for the service window: false when a text is not a number (or does not fit an
// f32) or the code does not fit 16 bits.
bool Build_AxisBlock(const std::string& position, const std::string& velocity, const std::string& acceleration,
                     const std::string& curRef, const std::string& curLim, const std::string& moveDistance,
                     T_AxisBlock& block);
// With keepMask the mask is taken from the five boxes; otherwise codes 1, 2 and 3 choose
// their axes (6, 24, 1) and other codes take the boxes.
bool Build_CmdHeader(std::int32_t code, bool fb, bool f1, bool f2, bool b1, bool b2, const std::string& timeout,
                     const std::string& b12Diff, const std::string& f12Diff, bool b1Torque, bool b2Torque,
                     std::int32_t reserved, T_CommCmd& header, bool keepMask);

} // namespace gripper
