#include "platform/clock/Clock.h"

#include <algorithm>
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

VirtualClock::~VirtualClock() = default;

void VirtualClock::advance(std::int64_t ms)
{
    if (ms <= 0)
        return;
    now_.fetch_add(ms);
    // The peers do what came due up to the new time before the caller looks again.
    std::lock_guard lock(peersMutex_);
    if (peers_.empty())
        return;
    const bool sent = sent_.exchange(false);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const auto allQuiet = [this, sent] {
        return std::all_of(peers_.begin(), peers_.end(), [sent](const auto& p) { return p.second(sent); });
    };
    while (!allQuiet() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int VirtualClock::joinPeer(std::function<bool(bool sent)> quiet)
{
    std::lock_guard lock(peersMutex_);
    peers_.emplace(nextPeer_, std::move(quiet));
    return nextPeer_++;
}

void VirtualClock::leavePeer(int id)
{
    std::lock_guard lock(peersMutex_);
    peers_.erase(id);
}

Clock& realClock()
{
    static RealClock clock;
    return clock;
}

} // namespace platform
