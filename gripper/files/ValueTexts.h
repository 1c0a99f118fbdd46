#pragma once

// Value texts of the gripper program's XML files. Numbers are written with a point as
// decimal separator and read back whichever separator (point or comma) a file carries:
// the program no longer depends on the regional settings of the PC that wrote the file,
// and a number is never read as 0 because of its separator.

#include <QString>

#include <cstdint>
#include <optional>

namespace gripper {

// Decimal digits, leading minus for negative values.
QString IntegerText(std::int64_t value);
// General format with 15 significant digits: shortest form, no trailing zeros, exponent
// form ("1.5E-6", "1E20") below 0.00001 or with more than 15 digits before the point,
// zero written 0. A f32 widened to double gives the text that reads back to the same f32.
QString GeneralFloatText(double value);
// Fixed-point with the given number of decimals, rounded half away from zero on the
// value's 15 significant digits (12.5 -> "12.50", 3.14159 -> "3.14", 0 -> "0.00").
QString FixedFloatText(double value, int decimals);

// Strict conversions: surrounding blanks are allowed, anything else that is not part of
// the number makes the text unreadable (nullopt).
std::optional<std::int32_t> ReadInteger(const QString& text);
std::optional<double> ReadFloat(const QString& text);
// "-1" (or any other nonzero integer) and "true" are true, "0" and "false" false.
std::optional<bool> ReadBoolean(const QString& text);

// Date and time as a day count from 30 December 1899, the fraction being the time of day.
// Written "dd/mm/yy hh:mm:ss.zzz"; nullopt when the value is no date the text can hold.
std::optional<QString> DateTimeText(double dayCount);
// Reads that text; the date may also be separated by "." or "-", the time by ".", the
// milliseconds by ",", and may be absent; a four-digit year is taken as it is, a
// two-digit one below 81 as 20yy, else as 19yy.
std::optional<double> ReadDateTime(const QString& text);

} // namespace gripper
