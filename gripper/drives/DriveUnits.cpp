/*
 * Converts between physical values and the integers the drives work with, and turns entered texts
 * into command fields. Texts pass through the Build functions into a T_CommCmd, and ConvertCommand
 * then scales that into the table for the drives. The conversions of single values throw on a bad
 * axis, a value that is not finite or an integer overflow; the functions that fill whole records
 * catch this and return false. A record is filled field by field, so after false it may be half
 * written and must not be used. Scales and limits come from tables per axis, and the position
 * offset from Global_AxisOffset.
 */
#include "gripper/drives/DriveUnits.h"

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveGlobals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

namespace gripper {

namespace {

// Needed before the clamping in the callers, which would otherwise turn infinity into a valid
// looking limit value.
double Finite(double value, const char* what)
{
    if (!std::isfinite(value))
        throw std::range_error(std::string(what) + " : not a finite number");
    return value;
}

// Rounds first and checks the range afterwards, because casting a double that does not fit the
// integer is undefined. For 16 bits, 32767.4 gives 32767, but 32767.5 rounds to 32768 and throws.
template <class Int>
Int RoundTo(double value, const char* what)
{
    const double r = std::nearbyint(value);
    if (!std::isfinite(r) || r < static_cast<double>(std::numeric_limits<Int>::min()) ||
        r > static_cast<double>(std::numeric_limits<Int>::max()))
        throw std::range_error(std::string(what) + " : out of range");
    return static_cast<Int>(r);
}

double AxisOffset(int axis)
{
    AxisValue(Axis_PosMin, axis); // range check
    // Loaded anew for each conversion, so a changed offset applies from the next call on.
    return Global_AxisOffset[static_cast<std::size_t>(axis - 1)].load();
}

// A number from a text that must fit an f32 field.
float SingleOf(const std::string& text)
{
    // A number can be valid as a double and still be too large here: "1e39" is refused instead of
    // being cast out of range.
    const double v = TextToFloat(text);
    if (std::fabs(v) > std::numeric_limits<float>::max())
        throw std::invalid_argument("'" + text + "' does not fit a single");
    return static_cast<float>(v);
}

// Runs a conversion; false when it threw.
template <class F>
bool Converted(F&& convert)
{
    // Assignments made before the exception stay in place; nothing is rolled back.
    try {
        convert();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Axes count from 1 while the tables count from 0. Throws for any axis outside 1 to 5, which also
// guards the conversions that call it.
float AxisValue(const T_AxisTable& table, int axis)
{
    if (axis < 1 || axis > DriveAxes)
        throw std::range_error("axis " + std::to_string(axis) + " out of 1..5");
    return table[static_cast<std::size_t>(axis - 1)];
}

// A position outside the axis limits is moved to the nearest limit, not refused. With 0.5 mm per
// count and an offset of 5, position 25 gives (25 - 5) / 0.5 = 40 counts.
std::int32_t PosToCounts(int axis, double position)
{
    Finite(position, "PosToCounts");
    const double lo = AxisValue(Axis_PosMin, axis);
    const double hi = AxisValue(Axis_PosMax, axis);
    const double clamped = std::clamp(position, lo, hi);
    // Corrections up to 0.001 stay silent, so small float differences at a limit cause no warning.
    if (std::fabs(clamped - position) > 0.001)
        GlobalError("Warning : Limited  Position[" + std::to_string(axis) + "] " + FloatToText3(position) + " to " +
                    FloatToText3(clamped));
    return RoundTo<std::int32_t>((clamped - AxisOffset(axis)) / AxisValue(Axis_MmPerCount, axis), "PosToCounts");
}

// Inverse of PosToCounts without the limits: 40 counts at 0.5 with offset 5 give 25 again.
float CountsToPos(std::int32_t counts, int axis)
{
    return static_cast<float>(counts * static_cast<double>(AxisValue(Axis_MmPerCount, axis)) + AxisOffset(axis));
}

// A distance is relative, so neither offset nor position limits apply, and the sign is kept.
std::int32_t DistToCounts(int axis, double distance)
{
    Finite(distance, "DistToCounts");
    return RoundTo<std::int32_t>(distance / AxisValue(Axis_MmPerCount, axis), "DistToCounts");
}

// Limits without a warning, then expresses the speed in counts per sample times 65536, which keeps
// fractions of a count. With 0.5 mm per count and a sample time of 0.001, one count per sample is
// 500, so 250 gives 0.5 * 65536 = 32768.
std::int32_t SpeedToDrive(int axis, double speed)
{
    Finite(speed, "SpeedToDrive");
    const double max = AxisValue(Axis_VelMax, axis);
    const double perSample = static_cast<double>(AxisValue(Axis_MmPerCount, axis)) / AxisValue(Axis_SampleTime, axis);
    return RoundTo<std::int32_t>(std::clamp(speed, -max, max) / perSample * 65536.0, "SpeedToDrive");
}

// As for the speed, but divided by the sample time squared. The result is a magnitude: -250 and
// 250 give the same value.
std::int32_t AccToDrive(int axis, double acceleration)
{
    Finite(acceleration, "AccToDrive");
    const double max = AxisValue(Axis_AccMax, axis);
    const double t = AxisValue(Axis_SampleTime, axis);
    const double perSample2 = static_cast<double>(AxisValue(Axis_MmPerCount, axis)) / (t * t);
    return RoundTo<std::int32_t>(std::fabs(std::clamp(acceleration, -max, max) / perSample2) * 65536.0, "AccToDrive");
}

// One limit and one scale serve all axes, so the axis is not even checked.
std::int16_t CurrentToDrive(int /*axis*/, double current)
{
    Finite(current, "CurrentToDrive");
    return RoundTo<std::int16_t>(std::clamp(current, -CurrentMax, CurrentMax) * DriveCurrentScale, "CurrentToDrive");
}

float DriveToCurrent(std::int16_t value)
{
    return static_cast<float>(value / DriveCurrentScale);
}

// Negative times become 0 and long ones stop at 86400 before scaling. A time of 2 with a sample
// time of 0.001 gives 2000.
std::int32_t TimeToSamples(int axis, double time)
{
    Finite(time, "TimeToSamples");
    return RoundTo<std::int32_t>(std::clamp(time, 0.0, 86400.0) / AxisValue(Axis_SampleTime, axis), "TimeToSamples");
}

// Accepts the text only if all of it is one finite number; blanks and control characters around it
// are ignored. "1,5" gives 1.5, but "1.234,5" turns into "1.234.5" and throws, so thousands
// separators are not possible.
double TextToFloat(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    // Point and comma both serve as the decimal separator.
    std::string number = text.substr(first, last - first);
    std::replace(number.begin(), number.end(), ',', '.');
    const char* begin = number.data();
    const char* end = begin + number.size();
    // from_chars takes no leading plus, so it is skipped here. It stays in "+-5" and in a lone
    // "+", which makes both fail.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, hence the comparison with the end,
    // and it accepts "inf" and "nan", hence the test for a finite value.
    if (begin == end || error != std::errc() || stop != end || !std::isfinite(value))
        throw std::invalid_argument("'" + text + "' is not a valid floating point value");
    return value;
}

// Each shared value uses the scale of one axis: the timeout that of axis 1, ClampDiff that of axis
// 4 and FingerDiff that of axis 2.
bool ConvertCmdHeader(const T_CommCmd& command, T_DriveCmdTable& table)
{
    return Converted([&] {
        table.Mask = command.OperationActive;
        table.Code = command.Status;
        table.Timeout = TimeToSamples(1, command.Timeout);
        table.ClampDiff = DistToCounts(4, command.B12_PositionDiff);
        table.FingerDiff = DistToCounts(2, command.F12_PositionDiff);
        table.ControlMode = command.B12_ControlMode;
        table.Reserved = command.Reserved;
    });
}

bool ConvertAxisBlock(const T_AxisBlock& block, T_DriveAxisBlock& out, int axis)
{
    return Converted([&] {
        out.Pos = PosToCounts(axis, block.Pos);
        out.Vel = SpeedToDrive(axis, block.Vel);
        out.Acc = AccToDrive(axis, block.Acc);
        out.CurRef = CurrentToDrive(axis, block.CurRef);
        out.CurLim = CurrentToDrive(axis, block.CurLim);
        out.MoveD = DistToCounts(axis, block.MoveD);
    });
}

// Converts all five blocks whatever the mask says, so a bad value on an axis that is not active
// also fails the command.
bool ConvertCommand(const T_CommCmd& command, T_DriveCmdTable& table)
{
    if (!ConvertCmdHeader(command, table))
        return false;
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        const auto i = static_cast<std::size_t>(axis - 1);
        if (!ConvertAxisBlock(command.Axis[i], table.Axis[i], axis))
            return false;
    }
    return true;
}

bool ConvertAgcTable(const T_AGC_Table& table, T_AgcDriveTable& out)
{
    bool actionsFit = true;
    const bool converted = Converted([&] {
        for (std::size_t i = 0; i < T_AGC_Table::Rows; ++i) {
            const T_AGC_Row& row = table.Row[i];
            T_AgcDriveRow& drive = out.Row[i];
            drive.FingerPos = PosToCounts(2, row.FingerPos);
            drive.B1_Pos = PosToCounts(4, row.B1_PosRef);
            drive.B1_Cur = CurrentToDrive(4, row.B1_CurRef);
            drive.B2_Pos = PosToCounts(5, row.B2_PosRef);
            drive.B2_Cur = CurrentToDrive(5, row.B2_CurRef);
            // An action that does not fit leaves drive.Action untouched and the loop goes on, but
            // the function still returns false.
            if (row.Action >= std::numeric_limits<std::int16_t>::min() &&
                row.Action <= std::numeric_limits<std::int16_t>::max())
                drive.Action = static_cast<std::int16_t>(row.Action);
            else
                actionsFit = false;
        }
    });
    return converted && actionsFit;
}

// Checks only that the texts are numbers; the axis limits are applied later, in ConvertAxisBlock.
bool Build_AxisBlock(const std::string& position, const std::string& velocity, const std::string& acceleration,
                     const std::string& curRef, const std::string& curLim, const std::string& moveDistance,
                     T_AxisBlock& block)
{
    return Converted([&] {
        block.Pos = SingleOf(position);
        block.Vel = SingleOf(velocity);
        block.Acc = SingleOf(acceleration);
        block.CurRef = SingleOf(curRef);
        block.CurLim = SingleOf(curLim);
        block.MoveD = SingleOf(moveDistance);
    });
}

// Code and reserved are checked before the header is touched. A bad text is found only after
// Status and the mask have been set.
bool Build_CmdHeader(std::int32_t code, bool fb, bool f1, bool f2, bool b1, bool b2, const std::string& timeout,
                     const std::string& b12Diff, const std::string& f12Diff, bool b1Torque, bool b2Torque,
                     std::int32_t reserved, T_CommCmd& header, bool keepMask)
{
    constexpr auto lo = std::numeric_limits<std::int16_t>::min();
    constexpr auto hi = std::numeric_limits<std::int16_t>::max();
    if (code < lo || code > hi || reserved < lo || reserved > hi)
        return false;
    header.Status = static_cast<std::int16_t>(code);
    // One bit per box: f1 and b2 give 2 + 16 = 18.
    const auto boxes = static_cast<std::uint16_t>(fb + 2 * f1 + 4 * f2 + 8 * b1 + 16 * b2);
    // The three homing codes replace the boxes with their own mask, unless keepMask is set.
    if (keepMask)
        header.OperationActive = boxes;
    else if (code == CommCode::C_HOME_Finger_01)
        header.OperationActive = AxisMask::Fingers;
    else if (code == CommCode::C_HOME_Clamps_02)
        header.OperationActive = AxisMask::Clamps;
    else if (code == CommCode::C_HOME_Conveyor_03)
        header.OperationActive = AxisMask::CB;
    else
        header.OperationActive = boxes;
    const bool read = Converted([&] {
        header.Timeout = SingleOf(timeout);
        header.B12_PositionDiff = SingleOf(b12Diff);
        header.F12_PositionDiff = SingleOf(f12Diff);
    });
    if (!read)
        return false;
    // b1Torque goes into the low byte and b2Torque into the high byte; both together give 257,
    // which Report_Cmd shows as 0101.
    header.B12_ControlMode = static_cast<std::int16_t>(b2Torque * 256 + b1Torque);
    header.Reserved = static_cast<std::int16_t>(reserved);
    return true;
}

} // namespace gripper
