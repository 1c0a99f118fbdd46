#pragma once

// Number texts of the drive reports.

#include <cstdint>
#include <string>

namespace gripper {

// Fixed-point with `decimals` decimals after rounding to `precision` significant digits;
// scientific when the integer part has more digits than that. Decimal separator of the
// user's locale, as FloatToText3.
std::string FixedText(double value, int precision, int decimals);
// The report lines' millimetres (one decimal) and currents (two), on 15 significant digits.
inline std::string OneDecimal(double value) { return FixedText(value, 15, 1); }
inline std::string TwoDecimals(double value) { return FixedText(value, 15, 2); }
// Upper-case hexadecimal, at least `digits` digits, of the value's low 32 bits.
std::string HexText(std::uint32_t value, int digits);
// The text with blanks added on the left up to the width; unchanged when not shorter.
std::string PadLeft(const std::string& text, std::size_t width);

// The meaning of one bit (0..15) of a drive's status register, as its reports name it:
// for example "SRL[15] : Axis is ON".
enum class StatusRegister { SRL, SRH, MER };
std::string StatusBitText(StatusRegister reg, int bit);

} // namespace gripper
