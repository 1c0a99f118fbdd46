#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

// Milliseconds on a monotonic clock; 64 bits so that no wait can hang on a wrap.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
    // Blocks the calling thread (or advances virtual time) by ms milliseconds.
    virtual void sleepMs(std::int64_t ms) = 0;
};

class RealClock final : public Clock {
public:
    std::int64_t nowMs() const override;
    void sleepMs(std::int64_t ms) override;
};

// Time that moves only when someone sleeps on it or advances it.
//
// A peer that answers on a thread of its own can join it: once time has moved on, the caller
// goes on only when that peer says it has nothing left to do at the new time (a request not
// yet taken, an answer due and not yet put), so that a loaded machine cannot make an answer
// that came within a wait look late. A peer that stays busy for a whole second of real time
// lets the caller go on all the same.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t startMs = 0) : now_(startMs) {}
    ~VirtualClock() override;
    std::int64_t nowMs() const override { return now_.load(); }
    void sleepMs(std::int64_t ms) override { advance(ms); }
    void advance(std::int64_t ms);

    // `quiet` is called from the thread that moves time on, never from the peer's own; the
    // peer leaves before it goes. `sent`: something was sent to the peers since time last
    // moved on, which they may have taken and not yet dealt with.
    int joinPeer(std::function<bool(bool sent)> quiet);
    void leavePeer(int id);
    // Told by whoever sends to a peer that joined.
    void noteSent() { sent_ = true; }

private:
    std::atomic<std::int64_t> now_;
    std::mutex peersMutex_;
    std::map<int, std::function<bool(bool)>> peers_;
    std::atomic<bool> sent_{false};
    int nextPeer_ = 0;
};

// The process-wide real clock, for code that is handed no other.
Clock& realClock();

} // namespace platform
