/*
 * Converts day counts to broken-down times and text, and text back to day counts. Both directions
 * meet in T_SystemTime: DateTimeToSystemTime and the formatters lead out to text, while
 * ParseTimeStamp checks the shape of a stamp and TryEncodeDateTime its ranges on the way back.
 * FindLineByTime sends the lines it looks at down that second path. No state is kept here between
 * calls; IsNewHour's belongs to its caller.
 */
#include "gripper/base/TimeStamps.h"

#include "gripper/mailbox/ProcessMailbox.h"

#include <algorithm>
#include <cmath>

namespace gripper {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Day 0 of the day counts (30.12.1899) as days before 1.1.1970.
constexpr std::int64_t kUnixEpochDay = 25569;

// Days since 1.1.1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    // The year is counted from March, so the leap day falls at its end and shifts no later month;
    // January 1970 belongs to counted year 1969.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day within the March year; the division by 5 yields the pattern of 30 and 31 days: March
    // starts at 0, April at 31, May at 61.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Moves the zero point from 1 March of year 0 to 1.1.1970, which gives 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term serves the final day of a
    // 400-year block: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::string Pad(int value, int modulo, std::size_t width)
{
    std::string s = std::to_string(value % modulo);
    if (s.size() < width)
        s.insert(0, width - s.size(), '0');
    return s;
}

// Characters `from` (1-based) to `from + count - 1`, cut to the text as a copy of a
// counted string would be.
std::string Copy(const std::string& s, int from, int count)
{
    if (from < 1)
        from = 1;
    const auto start = static_cast<std::size_t>(from - 1);
    if (start >= s.size() || count <= 0)
        return {};
    return s.substr(start, static_cast<std::size_t>(count));
}

// Callers pass fields of at most three characters, so stoi cannot overflow. Signs and blanks are
// refused, and value is then unchanged.
bool ToNumber(const std::string& field, int& value)
{
    if (field.empty() || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(field);
    return true;
}

bool IsDigit(const std::string& s, int pos)
{
    return pos >= 1 && static_cast<std::size_t>(pos) <= s.size() && s[static_cast<std::size_t>(pos - 1)] >= '0' &&
           s[static_cast<std::size_t>(pos - 1)] <= '9';
}

bool CharAt(const std::string& s, int pos, char c)
{
    return pos >= 1 && static_cast<std::size_t>(pos) <= s.size() && s[static_cast<std::size_t>(pos - 1)] == c;
}

// Encoding also drops impossible dates, which parsing lets through: a line stamped 31.02.24 counts
// as one without a stamp.
bool LineTime(const std::string& line, double& dateTime)
{
    T_SystemTime t;
    return ParseTimeStamp(line, t) && TryEncodeDateTime(t, dateTime);
}

} // namespace

T_SystemTime LocalTimeNow()
{
    return DateTimeToSystemTime(NowAsDays());
}

T_SystemTime DateTimeToSystemTime(double dateTime)
{
    T_SystemTime t;
    // Beyond year 9999 either way: no date the program writes.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
        return t;
    // Rounding the whole count before splitting it lets a carry run through: 0.4 ms before
    // midnight becomes 00:00:00,000 of the next day.
    const auto totalMs = static_cast<std::int64_t>(std::nearbyint(dateTime * static_cast<double>(kMsPerDay)));
    std::int64_t days = totalMs / kMsPerDay;
    std::int64_t msOfDay = totalMs % kMsPerDay;
    // For -0.25 the remainder is -21600000 ms; a day added makes it 64800000, 18:00 on day -1,
    // which is 29.12.1899.
    if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --days;
    }
    const std::int64_t unixDays = days - kUnixEpochDay;
    CivilFromDays(unixDays, t.Year, t.Month, t.Day);
    t.DayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7); // 1.1.1970 was a Thursday
    t.Hour = static_cast<int>(msOfDay / 3600000);
    t.Minute = static_cast<int>(msOfDay / 60000 % 60);
    t.Second = static_cast<int>(msOfDay / 1000 % 60);
    t.Milliseconds = static_cast<int>(msOfDay % 1000);
    return t;
}

bool TryEncodeDateTime(const T_SystemTime& t, double& dateTime)
{
    // The month test must stand before DaysInMonth, which would index outside its table for month
    // 0 or 13.
    if (t.Year < 1 || t.Year > 9999 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
        t.Day > DaysInMonth(t.Year, t.Month) || t.Hour < 0 || t.Hour > 23 || t.Minute < 0 || t.Minute > 59 ||
        t.Second < 0 || t.Second > 59 || t.Milliseconds < 0 || t.Milliseconds > 999)
        return false;
    const std::int64_t days = DaysFromCivil(t.Year, t.Month, t.Day) + kUnixEpochDay;
    const std::int64_t ms = ((static_cast<std::int64_t>(t.Hour) * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Milliseconds;
    dateTime = static_cast<double>(days) + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    return true;
}

std::string ZeroPad2(int value)
{
    return Pad(value, 100, 2);
}

std::string ZeroPad3(int value)
{
    return Pad(value, 1000, 3);
}

std::string ZeroPad4(int value)
{
    return Pad(value, 10000, 4);
}

// The century is dropped, so ParseTimeStamp gives back the same year only for 1981 to 2080.
std::string FormatTimeStamp(const T_SystemTime& t)
{
    return ZeroPad2(t.Day) + "." + ZeroPad2(t.Month) + "." + ZeroPad2(t.Year) + " " + ZeroPad2(t.Hour) + ":" +
           ZeroPad2(t.Minute) + ":" + ZeroPad2(t.Second) + "," + ZeroPad3(t.Milliseconds);
}

std::string FormatFileTimeStamp(double dateTime)
{
    const T_SystemTime t = DateTimeToSystemTime(dateTime);
    return ZeroPad2(t.Year) + ZeroPad2(t.Month) + ZeroPad2(t.Day) + "_" + ZeroPad2(t.Hour) + ZeroPad2(t.Minute);
}

bool ParseTimeStamp(const std::string& s, T_SystemTime& time)
{
    const int len = static_cast<int>(s.size());
    const int p1 = static_cast<int>(s.find('.') + 1); // 0 when absent (npos + 1)
    const int p2 = static_cast<int>(s.find(':') + 1);
    // Positions are 1-based, 0 meaning absent. "05.03.24 14:07:09,123" gives p1 = 3, q1 = 6, p2 =
    // 12, q2 = 15 and c = 18.
    const int q1 = p1 > 0 && p1 + 2 < len && CharAt(s, p1 + 3, '.') ? p1 + 3 : 0;
    const int q2 = p2 > 0 && p2 + 2 < len && CharAt(s, p2 + 3, ':') ? p2 + 3 : 0;
    const int c = q2 > 0 && q2 + 2 < len && CharAt(s, q2 + 3, ',') ? q2 + 3 : 0;
    const bool withMs = c > 0 && c + 2 < len && IsDigit(s, c + 1) && IsDigit(s, c + 2) && IsDigit(s, c + 3);
    if (p1 < 1 || q1 < 1 || p2 < 1 || q2 < 1)
        return false;

    // A field that holds no number makes the line one without a stamp, so that a list
    // search passes over it.
    T_SystemTime t;
    int year = 0;
    if (!ToNumber(Copy(s, p1 - 2, 2), t.Day) || !ToNumber(Copy(s, p1 + 1, 2), t.Month) ||
        !ToNumber(Copy(s, q1 + 1, 2), year) || !ToNumber(Copy(s, p2 - 2, 2), t.Hour) ||
        !ToNumber(Copy(s, p2 + 1, 2), t.Minute) || !ToNumber(Copy(s, q2 + 1, 2), t.Second))
        return false;
    if (withMs)
        ToNumber(Copy(s, c + 1, 3), t.Milliseconds);
    t.Year = year < 81 ? 2000 + year : 1900 + year;
    t.DayOfWeek = 0;
    time = t;
    return true;
}

bool IsNewHour(bool& edge, int minute)
{
    return IsNewHour(edge, minute, LocalTimeNow().Minute);
}

// With minute 0, calls at minutes 59, 0, 0 and 1 answer false, true, false, false. If no call
// falls within the minute, that hour gives no true.
bool IsNewHour(bool& edge, int minute, int currentMinute)
{
    const bool now = currentMinute == minute;
    const bool result = now && !edge;
    edge = now;
    return result;
}

bool FindLineByTime(const std::vector<std::string>& lines, const T_ReportListView& list, double dateTime)
{
    const int n = static_cast<int>(lines.size());
    int i = 0;
    double t = 0;
    if (n > 16) {
        // Coarse halving from the middle; the scan below settles the exact line.
        int step = n / 2;
        int direction = 1;
        i = step;
        while (step > 16 && direction != 0 && i < n) {
            // A line without a usable stamp cannot steer the halving, so the next line is tried
            // with the same step.
            if (!LineTime(lines[static_cast<std::size_t>(i)], t)) {
                ++i;
                continue;
            }
            direction = t > dateTime ? -1 : (t < dateTime ? 1 : 0);
            if (direction != 0) {
                step /= 2;
                i += direction * step;
            }
        }
    }
    for (i = std::max(i - 16, 0); i < n; ++i) {
        if (LineTime(lines[static_cast<std::size_t>(i)], t) && t >= dateTime) {
            if (list.AutoScrollTicked && list.AutoScrollTicked() && list.UntickAutoScroll)
                list.UntickAutoScroll();
            if (list.SelectLine)
                list.SelectLine(i > 0 ? i - 1 : 0);
            return true;
        }
    }
    return false;
}

} // namespace gripper
