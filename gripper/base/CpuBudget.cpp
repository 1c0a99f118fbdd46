#include "gripper/base/CpuBudget.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace gripper {

namespace {

std::int64_t Microseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

} // namespace

T_CpuBudget::T_CpuBudget(std::int64_t windowUs, std::int64_t budgetUs, Now now, Sleep sleep)
    : windowUs_(std::max<std::int64_t>(1, windowUs)), budgetUs_(std::clamp<std::int64_t>(budgetUs, 0, windowUs_)),
      now_(std::move(now)), sleep_(std::move(sleep))
{
    if (!now_)
        now_ = [] { return Times{Microseconds(CLOCK_THREAD_CPUTIME_ID), Microseconds(CLOCK_MONOTONIC)}; };
    if (!sleep_)
        sleep_ = [](std::int64_t us) {
            timespec t{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
            while (nanosleep(&t, &t) != 0 && errno == EINTR) {
            }
        };
    start_ = now_();
}

std::int64_t T_CpuBudget::Pass()
{
    const Times now = now_();
    const std::int64_t elapsed = now.wallUs - start_.wallUs;
    const std::int64_t used = now.cpuUs - start_.cpuUs;
    if (used < budgetUs_ && elapsed < windowUs_)
        return 0;
    // The wall time the work done since the window began may take at the budget's share: a
    // pass longer than the budget is paid back in full.
    const std::int64_t allowed = budgetUs_ > 0 ? used * windowUs_ / budgetUs_ : windowUs_;
    const std::int64_t rest = std::max<std::int64_t>(0, allowed - elapsed);
    if (rest > 0)
        sleep_(rest);
    start_ = now_();
    return rest;
}

} // namespace gripper
