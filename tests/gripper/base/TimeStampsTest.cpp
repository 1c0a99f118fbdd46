/*
 * Checks the conversions between day counts, broken-down times and stamped text, then the two
 * users of them: the once-an-hour signal and the search for a log line by its time. Moments are
 * doubles counting days, with the time of day as the fraction. The search tests build lines
 * stamped one second apart and watch, through a fake list view, which line is selected and whether
 * automatic scrolling is switched off.
 */
#include "gripper/base/TimeStamps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace time_stamps_test {

using namespace gripper;

namespace {

// 1 March 2010 as a day count.
constexpr double k1March2010 = 40238.0;

double At(double day, int h, int m, int s, int ms)
{
    // For 09:05:03,007 this is 32703.007 s / 86400, about 0.3785 of a day.
    return day + ((h * 60.0 + m) * 60.0 + s + ms / 1000.0) / 86400.0;
}

} // namespace

TEST(TimeStamps, ReportAndFileStampsOfOneMoment)
{
    // The third field is the day of the week, 1 for Monday, and the fourth the day of the month.
    const T_SystemTime t{2010, 3, 1, 1, 9, 5, 3, 7};
    EXPECT_EQ(FormatTimeStamp(t), "01.03.10 09:05:03,007");
    EXPECT_EQ(FormatFileTimeStamp(At(k1March2010, 9, 5, 3, 7)), "100301_0905");
    // Eighty days on from 1 March is 20 May: 30 days to 31 March, 30 more to 30 April, then 20.
    EXPECT_EQ(FormatFileTimeStamp(At(k1March2010 + 80, 23, 37, 4, 15)), "100520_2337");
}

TEST(TimeStamps, DayCountsConvertBothWays)
{
    const T_SystemTime t = DateTimeToSystemTime(At(k1March2010, 23, 59, 59, 999));
    EXPECT_EQ(t, (T_SystemTime{2010, 3, 1, 1, 23, 59, 59, 999})); // a Monday
    double back = 0;
    ASSERT_TRUE(TryEncodeDateTime(t, back));
    // 1e-9 of a day is about 0.09 ms, so an error of a single millisecond would fail.
    EXPECT_NEAR(back, At(k1March2010, 23, 59, 59, 999), 1e-9);

    T_SystemTime month13 = t;
    month13.Month = 13;
    EXPECT_FALSE(TryEncodeDateTime(month13, back));
}

TEST(TimeStamps, ZeroPadKeepsTheLastDigits)
{
    EXPECT_EQ(ZeroPad2(5), "05");
    // Leading digits are dropped, not kept as an overflow: a full year gives its two-digit form.
    EXPECT_EQ(ZeroPad2(2010), "10");
    EXPECT_EQ(ZeroPad2(123), "23");
    EXPECT_EQ(ZeroPad3(7), "007");
    EXPECT_EQ(ZeroPad3(1234), "234");
    EXPECT_EQ(ZeroPad4(12), "0012");
    EXPECT_EQ(ZeroPad4(123456), "3456");
}

TEST(TimeStamps, ParseTimeStampAtTheStartOfALine)
{
    struct Case {
        std::string line;
        bool found;
        T_SystemTime time;
    };
    // Two-digit years up to 80 fall in the 2000s and 81 in the 1900s. The weekday stays 0, as the
    // text does not carry it.
    const Case cases[] = {
        {"01.03.10 09:05:03,007 : text", true, {2010, 3, 0, 1, 9, 5, 3, 7}},
        {"01.03.80 09:05:03 : x", true, {2080, 3, 0, 1, 9, 5, 3, 0}},
        {"01.03.81 09:05:03", true, {1981, 3, 0, 1, 9, 5, 3, 0}},
        {"01.03.10 09:05:03,0x7 : milliseconds only with three digits", true, {2010, 3, 0, 1, 9, 5, 3, 0}},
        {"13.13.10 25:61:99,000 : ranges are not checked here", true, {2010, 13, 0, 13, 25, 61, 99, 0}},
        {"no separators", false, {}},
        {"01.03.10 09-05-03", false, {}},
        {"1.3.10 9:5:3", false, {}},
        {"ab.cd.ef gh:ij:kl : separators in place, no numbers", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        // Filled with ones so that a field the parser fails to set, such as the weekday or missing
        // milliseconds, shows up against the expected 0.
        T_SystemTime t{1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(ParseTimeStamp(c.line, t), c.found) << c.line;
        if (c.found) {
            EXPECT_EQ(t, c.time) << c.line;
        }
    }
}

TEST(TimeStamps, IsNewHourAnswersOncePerHour)
{
    // Called every 100 ms from 10:58:00 for two hours and a bit, asking for minute 0.
    bool edge = false;
    std::vector<int> trueAtTick;
    for (int tick = 0; tick < 2 * 36000 + 1200; ++tick) {
        // 600 ticks of 100 ms make a minute: tick 1200 is the first in minute 0, and the next hour
        // comes 36000 ticks later. The loop ends just before a third, at tick 73200.
        const int minute = (58 + tick / 600) % 60;
        if (IsNewHour(edge, 0, minute))
            trueAtTick.push_back(tick);
    }
    EXPECT_EQ(trueAtTick, (std::vector<int>{1200, 1200 + 36000}));

    // Started within minute 0: the first call answers true.
    bool fresh = false;
    EXPECT_TRUE(IsNewHour(fresh, 0, 0));
    EXPECT_FALSE(IsNewHour(fresh, 0, 0));
}

namespace {

// Lines stamped one second apart from 1 March 2010, 09:00:00.
std::vector<std::string> StampedLines(int n)
{
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(FormatTimeStamp(DateTimeToSystemTime(At(k1March2010, 9, 0, 0, 0) + i / 86400.0)) +
                        " : line " + std::to_string(i));
    return lines;
}

double SecondOf(int i)
{
    // The same sum as in StampedLines, so this is the moment stamped on line i.
    return At(k1March2010, 9, 0, 0, 0) + i / 86400.0;
}

struct FakeList {
    bool autoScroll = true;
    int selected = -1;
    T_ReportListView View()
    {
        // The order matters: ask whether scrolling is on, switch it off, select a line. The
        // callbacks hold this object's address, so the list must outlive the view.
        return {[this] { return autoScroll; }, [this] { autoScroll = false; }, [this](int i) { selected = i; }};
    }
};

} // namespace

TEST(FindLineByTime, SelectsTheLineBeforeTheFirstAtOrAfterTheTime)
{
    for (const int n : {10, 1000}) {
        const auto lines = StampedLines(n);
        for (int k = 0; k < n; ++k) {
            // Exactly at line k, and half a second before it.
            for (const double t : {SecondOf(k), SecondOf(k) - 0.5 / 86400.0}) {
                FakeList list;
                ASSERT_TRUE(FindLineByTime(lines, list.View(), t)) << n << " lines, line " << k;
                EXPECT_EQ(list.selected, k > 0 ? k - 1 : 0) << n << " lines, line " << k;
                EXPECT_FALSE(list.autoScroll);
            }
        }
    }
}

TEST(FindLineByTime, NothingAfterTheTimeChangesNothing)
{
    const auto lines = StampedLines(1000);
    FakeList list;
    EXPECT_FALSE(FindLineByTime(lines, list.View(), SecondOf(1000)));
    EXPECT_EQ(list.selected, -1);
    EXPECT_TRUE(list.autoScroll);
}

TEST(FindLineByTime, LinesWithoutStampArePassedOver)
{
    auto lines = StampedLines(200);
    // The middle line, where the search starts, and the line sought lose their stamps.
    lines[100] = "-- continuation of a long report --";
    lines[150] = "";
    FakeList list;
    list.autoScroll = false;
    ASSERT_TRUE(FindLineByTime(lines, list.View(), SecondOf(150)));
    EXPECT_EQ(list.selected, 150);
    EXPECT_FALSE(list.autoScroll);

    ASSERT_TRUE(FindLineByTime(lines, list.View(), SecondOf(100)));
    EXPECT_EQ(list.selected, 100);
}

} // namespace time_stamps_test
