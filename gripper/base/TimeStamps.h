#pragma once

// Time stamps of report lines and protocol file names, and the searches the main window
// makes over its report lists.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gripper {

// A broken-down local time, as report lines carry it. DayOfWeek: 0 Sunday.
struct T_SystemTime {
    int Year = 0;
    int Month = 0;
    int DayOfWeek = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Milliseconds = 0;
    bool operator==(const T_SystemTime&) const = default;
};

// The local time now, to the millisecond.
T_SystemTime LocalTimeNow();

// Date and time values are day counts since 30 December 1899, the fraction being the time
// of day (the form the program's files and lists use).
T_SystemTime DateTimeToSystemTime(double dateTime);
// False (dateTime unchanged) when a field is out of range, e.g. month 13.
bool TryEncodeDateTime(const T_SystemTime& time, double& dateTime);

// The integer modulo 100, 1000 or 10000, with leading zeros to 2, 3 or 4 characters.
std::string ZeroPad2(int value);
std::string ZeroPad3(int value);
std::string ZeroPad4(int value);

// DD.MM.YY hh:mm:ss,zzz
std::string FormatTimeStamp(const T_SystemTime& time);
// YYMMDD_hhmm
std::string FormatFileTimeStamp(double dateTime);

// Reads a time stamp "DD.MM.YY hh:mm:ss" at the start of a report line, with ",zzz"
// milliseconds when present; years below 81 are 20xx. False when the separators are not
// where a stamp has them, or when a field holds no number. Field ranges are not checked.
bool ParseTimeStamp(const std::string& text, T_SystemTime& time);

// True once per hour: when the current minute equals `minute` and did not at the
// previous call. `edge` carries that state from call to call.
bool IsNewHour(bool& edge, int minute);
// The same with the current minute given.
bool IsNewHour(bool& edge, int minute, int currentMinute);

// What the search needs of a list box of report lines and its "show new messages" box.
struct T_ReportListView {
    std::function<bool()> AutoScrollTicked;
    std::function<void()> UntickAutoScroll;
    std::function<void(int)> SelectLine;
};

// Finds the first line stamped at or after `dateTime` (lines without a stamp are passed
// over); long lists are bisected first. When found, the auto-scroll box is unticked and
// the line before it is selected (line 0 when it is the first).
bool FindLineByTime(const std::vector<std::string>& lines, const T_ReportListView& list, double dateTime);

} // namespace gripper
