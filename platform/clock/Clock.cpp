#include "platform/clock/Clock.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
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

struct VirtualClock::Peers {
    std::mutex mutex;
    std::map<int, std::function<bool(bool)>> quiet;
    int next = 0;
};

VirtualClock::VirtualClock(std::int64_t startMs) : now_(startMs), peers_(std::make_shared<Peers>()) {}

VirtualClock::~VirtualClock() = default;

void VirtualClock::advance(std::int64_t ms)
{
    if (ms <= 0)
        return;
    now_.fetch_add(ms);
    // The peers do what came due up to the new time before the caller looks again.
    settle();
}

bool VirtualClock::settle()
{
    std::lock_guard lock(peers_->mutex);
    if (peers_->quiet.empty())
        return false;
    const bool sent = sent_.exchange(false);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const auto allQuiet = [this, sent] {
        return std::all_of(peers_->quiet.begin(), peers_->quiet.end(),
                           [sent](const auto& p) { return p.second(sent); });
    };
    bool waited = false;
    while (!allQuiet() && std::chrono::steady_clock::now() < limit) {
        waited = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return waited;
}

VirtualClock::Membership VirtualClock::joinPeer(std::function<bool(bool sent)> quiet)
{
    std::lock_guard lock(peers_->mutex);
    const int id = peers_->next++;
    peers_->quiet.emplace(id, std::move(quiet));
    return Membership(peers_, id);
}

VirtualClock::Membership& VirtualClock::Membership::operator=(Membership&& other) noexcept
{
    if (this != &other) {
        leave();
        peers_ = std::move(other.peers_);
        id_ = other.id_;
        other.peers_.reset();
    }
    return *this;
}

void VirtualClock::Membership::leave()
{
    if (const std::shared_ptr<Peers> peers = peers_.lock()) {
        std::lock_guard lock(peers->mutex);
        peers->quiet.erase(id_);
    }
    peers_.reset();
}

Clock& realClock()
{
    // Never destroyed: a thread still running while the process exits (the gripper program's
    // drive thread, when a lost display ends the program through exit()) may still read it.
    static RealClock* const clock = new RealClock;
    return *clock;
}

} // namespace platform
