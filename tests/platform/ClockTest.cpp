#include "platform/clock/Clock.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace clock_test {

TEST(VirtualClock, LongWaitReturnsAtOnceWithTimeAdvanced)
{
    platform::VirtualClock clock(1000);
    platform::RealClock real;
    const auto wallBefore = real.nowMs();
    clock.sleepMs(5000);
    EXPECT_EQ(clock.nowMs(), 6000);
    EXPECT_LT(real.nowMs() - wallBefore, 1000); // loose: it did not really wait
    clock.sleepMs(-3);                          // never goes back
    EXPECT_EQ(clock.nowMs(), 6000);
}

TEST(RealClock, IsMonotonicAndSixtyFourBit)
{
    platform::RealClock clock;
    const std::int64_t a = clock.nowMs();
    clock.sleepMs(20);
    const std::int64_t b = clock.nowMs();
    EXPECT_GE(b - a, 20);
    static_assert(sizeof(decltype(clock.nowMs())) == 8);
}

} // namespace clock_test
