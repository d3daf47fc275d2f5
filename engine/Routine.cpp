#include "engine/Routine.h"

#include <cmath>
#include <exception>
#include <string>

#include "engine/Log.h"

namespace Engine {

namespace {
int64_t g_currentTime = 0;

bool IsReady(RoutinePromise& p, int64_t now) {
    // A microsecond of slack absorbs the rounding of frame lengths such as 1/30 s.
    if (p.ResumeAt != std::numeric_limits<int64_t>::min() && now + 1000 < p.ResumeAt)
        return false;
    if (p.Until && !p.Until())
        return false;
    return true;
}
}  // namespace

void RoutinePromise::unhandled_exception() noexcept {
    // Failures never escape a routine: log, and end it.
    Failed = true;
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine failed: ") + e.what());
    } catch (...) {
        Log::Error("Routine failed with an unknown exception");
    }
}

void WaitSeconds::await_suspend(RoutineCoroutine h) const noexcept {
    int64_t delta = static_cast<int64_t>(std::llround(Seconds * 1e9));
    h.promise().ResumeAt = Routine::CurrentTime() + (delta > 0 ? delta : 0);
}

int64_t Routine::CurrentTime() {
    return g_currentTime;
}

bool Routine::StepHandle(RoutineCoroutine root, int64_t now) {
    if (!root || root.done())
        return true;
    int64_t saved = g_currentTime;
    g_currentTime = now;
    for (;;) {
        // Walk down to the innermost routine that is being waited on.
        RoutineCoroutine parent{};
        RoutineCoroutine h = root;
        while (h.promise().Child) {
            parent = h;
            h = h.promise().Child;
        }
        auto& p = h.promise();
        if (!h.done()) {
            if (!IsReady(p, now))
                break;
            p.ResumeAt = std::numeric_limits<int64_t>::min();
            p.Until = nullptr;
            h.resume();
        }
        if (h.done()) {
            if (!parent)
                break;
            // The nested routine ended: its parent goes on in this same frame. The awaiter in the
            // parent's frame owns the nested routine and destroys it.
            parent.promise().Child = {};
            continue;
        }
        if (p.Child)
            continue;  // It started a nested routine: run that at once.
        break;         // It waits for a later frame.
    }
    g_currentTime = saved;
    return root.done();
}

}  // namespace Engine
