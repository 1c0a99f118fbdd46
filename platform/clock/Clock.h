#pragma once

#include <atomic>
#include <cstdint>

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
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t startMs = 0) : now_(startMs) {}
    std::int64_t nowMs() const override { return now_.load(); }
    void sleepMs(std::int64_t ms) override { advance(ms); }
    void advance(std::int64_t ms)
    {
        if (ms > 0)
            now_.fetch_add(ms);
    }

private:
    std::atomic<std::int64_t> now_;
};

// The process-wide real clock, for code that is handed no other.
Clock& realClock();

} // namespace platform
