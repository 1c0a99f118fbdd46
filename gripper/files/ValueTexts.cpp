/*
 * Converts numbers, booleans and dates to the texts of the XML files and back, independent of the
 * regional settings. Both float writers first turn the value into 15 significant decimal digits
 * and an exponent, then place the point and round on that digit string, so binary remainders
 * beyond those digits do not show. The readers accept a text only as a whole and return nullopt
 * otherwise, which leaves the choice of a fallback to the caller. Dates pass through a day count
 * whose fraction is the time of day, also for days before day zero.
 */
#include "gripper/files/ValueTexts.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace gripper {

namespace {

// A finite nonzero value as 15 significant decimal digits d0.d1...d14 x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Scientific form with 14 places after the point gives the 15 digits: 12.5 becomes
// "1.25000000000000e+01", so digits is "125000000000000" and exponent is 1. Callers deal with zero
// and non-finite values beforehand.
Decimal ToDecimal(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string text(buf, res.ptr);
    Decimal d;
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const std::size_t e = text.find('e');
    for (; i < e; ++i)
        if (text[i] != '.')
            d.digits += text[i];
    d.exponent = std::atoi(text.c_str() + e + 1);
    return d;
}

QString NonFiniteText(double value)
{
    // NaN must be tested first: it compares false with 0 and would come out as INF.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    // Reached only when all digits were 9: "99" has become "00" and now turns into "100".
    digits.insert(digits.begin(), '1');
}

const QDate& DayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

constexpr std::int64_t MsPerDay = 86400000;

} // namespace

QString IntegerText(std::int64_t value)
{
    return QString::number(value);
}

QString GeneralFloatText(double value)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    // Also catches negative zero, which is therefore written without a sign.
    if (value == 0)
        return QStringLiteral("0");
    Decimal d = ToDecimal(value);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    std::string out = d.negative ? "-" : "";
    if (d.exponent < -5 || d.exponent >= 15) {
        out += d.digits[0];
        if (d.digits.size() > 1)
            out += "." + d.digits.substr(1);
        out += "E" + std::to_string(d.exponent);
    } else if (d.exponent < 0) {
        // 0.00025 has exponent -4 and digits "25": three zeros after the point, then the digits.
        out += "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    } else {
        const auto intDigits = static_cast<std::size_t>(d.exponent + 1);
        // The stripped zeros before the point have to come back: 1200 has digits "12" but four
        // integer digits.
        if (d.digits.size() <= intDigits) {
            out += d.digits + std::string(intDigits - d.digits.size(), '0');
        } else {
            out += d.digits.substr(0, intDigits) + "." + d.digits.substr(intDigits);
        }
    }
    return QString::fromStdString(out);
}

QString FixedFloatText(double value, int decimals)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    // The value times 10^decimals, rounded, as a digit string.
    std::string scaled = "0";
    bool negative = false;
    if (value != 0) {
        const Decimal d = ToDecimal(value);
        negative = d.negative;
        // For 3.14159 with 2 decimals kept is 3: "314" stays and the next digit, 1, does not round
        // up. For 0.006 kept is 0, so "0" is rounded up by the 6 to "1", which ends as "0.01". A
        // negative kept means the value is below a tenth of the last place and stays "0".
        const int kept = d.exponent + decimals + 1; // digits before the rounding point
        if (kept >= static_cast<int>(d.digits.size())) {
            scaled = d.digits + std::string(static_cast<std::size_t>(kept) - d.digits.size(), '0');
        } else if (kept >= 0) {
            scaled = kept > 0 ? d.digits.substr(0, static_cast<std::size_t>(kept)) : "0";
            if (d.digits[static_cast<std::size_t>(kept)] >= '5')
                Increment(scaled);
        }
    }
    if (scaled.find_first_not_of('0') == std::string::npos)
        negative = false; // no "-0.00"
    // At least one digit must stand before the point, so "1" with 2 decimals is padded to "001".
    const auto width = static_cast<std::size_t>(decimals) + 1;
    if (scaled.size() < width)
        scaled.insert(0, width - scaled.size(), '0');
    if (decimals > 0)
        scaled.insert(scaled.size() - static_cast<std::size_t>(decimals), ".");
    return QString::fromStdString((negative ? "-" : "") + scaled);
}

std::optional<std::int32_t> ReadInteger(const QString& text)
{
    std::string s = text.trimmed().toStdString();
    // std::from_chars does not accept a leading plus sign.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    std::int32_t value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end pointer must reach the end of the text, so "12x" is refused instead of read as 12; a
    // number too large for 32 bits fails through ec.
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<double> ReadFloat(const QString& text)
{
    std::string s = text.trimmed().toStdString();
    // Every comma becomes a point, so "12,5" reads as 12.5, while a text with thousands separators
    // such as "1.234,5" gets two points and is refused.
    for (char& c : s)
        if (c == ',')
            c = '.';
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    double value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<bool> ReadBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto n = ReadInteger(t))
        return *n != 0;
    return std::nullopt;
}

std::optional<QString> DateTimeText(double dayCount)
{
    // The limit keeps the conversions to whole days and milliseconds below well within range.
    if (!std::isfinite(dayCount) || std::fabs(dayCount) > 3.0e6)
        return std::nullopt;
    // Before day zero the whole part is the day and the fraction still the time of day.
    const double whole = std::trunc(dayCount);
    // For -1.25 the day is 29 December 1899 and the time 06:00, as the fraction counts forward
    // from midnight even here.
    std::int64_t ms = std::llround(std::fabs(dayCount - whole) * MsPerDay);
    QDate date = DayZero().addDays(static_cast<qint64>(whole));
    // Rounding to milliseconds can reach a full day, which QTime cannot hold; it becomes midnight
    // of the next day.
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        date = date.addDays(1);
    }
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
    return date.toString(QStringLiteral("dd/MM/yy")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

std::optional<double> ReadDateTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,2})[/.\-](\d{1,2})[/.\-](\d{4}|\d{2})(?:\s+(\d{1,2})[:.](\d{1,2})(?:[:.](\d{1,2})(?:[.,](\d{3}))?)?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    // 80 becomes 2080 and 81 becomes 1981, so the two-digit years DateTimeText writes read back
    // unchanged from 1981 to 2080.
    if (m.captured(3).size() == 2)
        year += year < 81 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    // Parts missing from the text are captured empty and convert to 0, so a date alone means
    // midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).toInt());
    // The pattern checks only the number of digits; 31/02 or 25:00 is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const auto days = static_cast<double>(DayZero().daysTo(date));
    const double fraction = static_cast<double>(time.msecsSinceStartOfDay()) / MsPerDay;
    // Before day zero the fraction is subtracted, matching DateTimeText: day -1 at 06:00 gives
    // -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

} // namespace gripper
