#include "gripper/base/CpuBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace cpu_budget_test {

using namespace gripper;

namespace {

// A loop's passes on a clock of the test's: each pass runs `cpuUs` on the processor and waits
// `waitUs` on its link; the budget's sleeps move the wall clock too.
struct Loop {
    T_CpuBudget::Times now;
    std::vector<std::int64_t> slept;
    T_CpuBudget budget{20000, 10000, [this] { return now; },
                       [this](std::int64_t us) {
                           slept.push_back(us);
                           now.wallUs += us;
                       }};

    // Runs `passes` passes; the share of the processor they took.
    double Run(int passes, std::int64_t cpuUs, std::int64_t waitUs)
    {
        const T_CpuBudget::Times start = now;
        for (int i = 0; i < passes; ++i) {
            now.cpuUs += cpuUs;
            now.wallUs += cpuUs + waitUs;
            budget.Pass();
        }
        return static_cast<double>(now.cpuUs - start.cpuUs) / static_cast<double>(now.wallUs - start.wallUs);
    }
};

// A loop that waits on its link never sleeps; one whose link calls return at once (a spin)
// is held to half the processor, whatever its passes' length.
TEST(CpuBudget, ALoopThatSpinsIsHeldToItsShareAndOneThatWaitsIsNot)
{
    Loop waiting;
    waiting.Run(5000, 100, 1000); // 0.1 ms of work per 1.1 ms pass
    EXPECT_TRUE(waiting.slept.empty());

    for (const std::int64_t passUs : {1, 50, 3000, 9999}) {
        SCOPED_TRACE(passUs);
        Loop spinning;
        const double share = spinning.Run(200000 / static_cast<int>(passUs) + 10, passUs, 0);
        EXPECT_FALSE(spinning.slept.empty());
        EXPECT_LE(share, 0.5 + 0.01);
        EXPECT_GE(share, 0.3);
    }
}

} // namespace

} // namespace cpu_budget_test
