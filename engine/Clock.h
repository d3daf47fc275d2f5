#pragma once

#include <cstdint>

namespace Engine {

// Monotonic time in nanoseconds. Frame time is kept in integer ticks so waits never drift.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowNanos() const = 0;
    virtual void SleepUntil(int64_t nanos) = 0;
    // True when time passes by itself, so that a wait on sockets ends when the time is up.
    virtual bool IsReal() const { return false; }
};

class RealClock final : public Clock {
public:
    int64_t NowNanos() const override;
    void SleepUntil(int64_t nanos) override;
    bool IsReal() const override { return true; }
};

// Tests step frames with it: sleeping just moves the time forward.
class ManualClock final : public Clock {
public:
    int64_t NowNanos() const override { return m_now; }
    void SleepUntil(int64_t nanos) override {
        if (nanos > m_now)
            m_now = nanos;
    }
    void Advance(int64_t nanos) { m_now += nanos; }
    void AdvanceSeconds(double seconds) { m_now += static_cast<int64_t>(seconds * 1e9); }

private:
    int64_t m_now = 0;
};

constexpr int64_t SecondsToNanos(double seconds) {
    return static_cast<int64_t>(seconds * 1e9 + (seconds >= 0 ? 0.5 : -0.5));
}

}  // namespace Engine
