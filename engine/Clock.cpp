/*
 * Tells time by the steady clock, so wall-clock changes do not move a deadline.
 */
#include "engine/Clock.h"

#include <chrono>
#include <thread>

namespace Engine {

int64_t RealClock::NowNanos() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RealClock::SleepUntil(int64_t nanos) {
    auto now = NowNanos();
    // A deadline already past returns at once.
    if (nanos > now)
        std::this_thread::sleep_for(std::chrono::nanoseconds(nanos - now));
}

}  // namespace Engine
