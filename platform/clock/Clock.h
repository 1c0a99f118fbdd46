#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Milliseconds on a monotonic clock; 64 bits so that no wait can hang on a wrap.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
    // Blocks the calling thread (or advances virtual time) by ms milliseconds.
    virtual void sleepMs(std::int64_t ms) = 0;
    // Told by whoever sends something to a peer that may run on this clock.
    virtual void noteSent() {}
    // Before a wait moves time on: lets the peers that run on this clock deal with what they
    // hold at the present time. True when one of them had something left to do (its answer
    // may then be on its way); a real clock has no such peers.
    virtual bool settle() { return false; }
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
    struct Peers;

public:
    explicit VirtualClock(std::int64_t startMs = 0);
    ~VirtualClock() override;
    std::int64_t nowMs() const override { return now_.load(); }
    void sleepMs(std::int64_t ms) override { advance(ms); }
    void advance(std::int64_t ms);
    // Waits (a second of real time at most) until every peer is quiet.
    bool settle() override;

    // A peer's place among those the clock waits for; it leaves when this goes, whether the
    // clock is still there or not.
    class Membership {
    public:
        Membership() = default;
        Membership(std::weak_ptr<Peers> peers, int id) : peers_(std::move(peers)), id_(id) {}
        Membership(Membership&& other) noexcept { *this = std::move(other); }
        Membership& operator=(Membership&& other) noexcept;
        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;
        ~Membership() { leave(); }
        void leave();

    private:
        std::weak_ptr<Peers> peers_;
        int id_ = -1;
    };

    // `quiet` is called from the thread that moves time on, never from the peer's own; the
    // peer leaves before it goes. `sent`: something was sent to the peers since time last
    // moved on, which they may have taken and not yet dealt with.
    [[nodiscard]] Membership joinPeer(std::function<bool(bool sent)> quiet);
    // Told by whoever sends to a peer that joined.
    void noteSent() override { sent_ = true; }

private:
    std::atomic<std::int64_t> now_;
    std::shared_ptr<Peers> peers_;
    std::atomic<bool> sent_{false};
};

// The process-wide real clock, for code that is handed no other.
Clock& realClock();

} // namespace platform
