/*
 * Checks the two number formatters and the delay helper. Both formatters must give the same text
 * for each value in the table, three decimals with the current locale's separator. The delay must
 * move a virtual clock on by the seconds rounded to whole milliseconds.
 */
#include "gripper/base/Utilities.h"

#include <gtest/gtest.h>

#include <clocale>

namespace utilities_test {

using namespace gripper;

TEST(FloatToText3, ThreeDecimalsWithTheLocaleSeparator)
{
    const std::string point = std::localeconv()->decimal_point;
    // The table below is written with points; the first one in each text is swapped for the
    // locale's separator, so the test holds under any numeric locale.
    const auto local = [&point](std::string s) {
        const auto dot = s.find('.');
        if (dot != std::string::npos)
            s.replace(dot, 1, point);
        return s;
    };
    const std::pair<double, std::string> cases[] = {
        {12.3456, "12.346"},
        {0.0, "0.000"},
        {-2.5, "-2.500"},
        {-0.0004, "0.000"},
        {80.0f, "80.000"},
        {123456789012.3456, "123456789012.346"},
        // Fifteen significant digits, then three decimals.
        {1234567890123.4567, "1234567890123.460"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FloatToText3(value), local(text)) << value;
        EXPECT_EQ(FloatToText3Alt(value), local(text)) << value;
    }
}

class DelayTest : public ::testing::Test {
protected:
    void SetUp() override { SetGripperClock(&clock); }
    // The fixture, and its clock with it, is destroyed after this, so the pointer given out in
    // SetUp must be withdrawn first.
    void TearDown() override { SetGripperClock(nullptr); }
    platform::VirtualClock clock;
};

TEST_F(DelayTest, SleepsTheRoundedMillisecondsOnTheProgramClock)
{
    const std::pair<float, std::int64_t> cases[] = {
        {0.01f, 10}, {1.5f, 1500}, {0.0004f, 0}, {0.0006f, 1}, {0.0f, 0}, {-1.0f, 0}};
    for (const auto& [seconds, ms] : cases) {
        const std::int64_t before = clock.nowMs();
        Delay(seconds);
        EXPECT_EQ(clock.nowMs() - before, ms) << seconds;
    }
}

} // namespace utilities_test
