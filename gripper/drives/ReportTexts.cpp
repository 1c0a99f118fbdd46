/*
 * Turns numbers into text for the drive reports: rounded decimals, hexadecimal words and
 * left-padded columns.
 */
#include "gripper/drives/ReportTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gripper {

namespace {

std::string Printf(const char* format, int digits, double value)
{
    char buf[128];
    const int n = std::snprintf(buf, sizeof buf, format, digits, value);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

} // namespace

std::string FixedText(double value, int precision, int decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    // With precision 3, 1000 has four integer digits and becomes "1.00E+03", while 999 goes on to
    // the fixed form.
    if (std::fabs(value) >= std::pow(10.0, precision))
        return Printf("%.*E", precision - 1, value);
    // Rounding to significant digits goes through text and back, so the decimals show the rounded
    // number: 12.345 with precision 3 and 2 decimals becomes 12.3, then "12.30".
    const double rounded = std::strtod(Printf("%.*e", precision - 1, value).c_str(), nullptr);
    std::string text = Printf("%.*f", decimals, rounded);
    if (text.find_first_of("123456789") == std::string::npos && !text.empty() && text[0] == '-')
        text.erase(0, 1); // no "-0.0"
    return text;
}

std::string HexText(std::uint32_t value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string PadLeft(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

} // namespace gripper
