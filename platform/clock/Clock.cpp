#include "platform/clock/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

std::int64_t RealClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleepMs(std::int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& realClock()
{
    static RealClock clock;
    return clock;
}

} // namespace platform
