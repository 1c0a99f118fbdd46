#pragma once

// A bound on how much of a processor a thread at real-time priority may take: such a thread
// runs ahead of every ordinary one, so a loop of it that never blocks would leave them nothing.

#include <cstdint>
#include <functional>

namespace gripper {

class T_CpuBudget {
public:
    // The thread's own processor time and the wall time, both in µs.
    struct Times {
        std::int64_t cpuUs = 0;
        std::int64_t wallUs = 0;
    };
    using Now = std::function<Times()>;
    using Sleep = std::function<void(std::int64_t us)>;

    // Within each window of `windowUs` of wall time the thread may run `budgetUs` on the
    // processor; the default clocks are the calling thread's processor time and the monotonic
    // clock, the default sleep nanosleep.
    T_CpuBudget(std::int64_t windowUs, std::int64_t budgetUs, Now now = {}, Sleep sleep = {});

    // Called once per pass of the loop it bounds: once the window's budget is spent, sleeps
    // until the processor time used since the window began is the budget's share of the time
    // passed (a pass longer than the budget is paid back in full), and starts the next window.
    // Returns the µs slept (0 almost always: a thread that waits on its link spends a small
    // share of its budget).
    std::int64_t Pass();

private:
    std::int64_t windowUs_;
    std::int64_t budgetUs_;
    Now now_;
    Sleep sleep_;
    Times start_;
};

} // namespace gripper
