#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace Engine {

class Routine;

// State that the frame loop reads to decide whether a suspended routine may go on.
struct RoutinePromise {
    // g++ 12 aggregate-initialises an aggregate promise from the coroutine's arguments.
    RoutinePromise() {}

    Routine get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    int64_t ResumeAt = std::numeric_limits<int64_t>::min();
    std::function<bool()> Until;
    std::coroutine_handle<RoutinePromise> Child;
    bool Failed = false;
};

using RoutineCoroutine = std::coroutine_handle<RoutinePromise>;

// A coroutine stepped once per frame. Owning and move-only: destroying it ends the routine
// (and any routine it is waiting on); a destroyed routine never resumes.
class [[nodiscard]] Routine {
public:
    using promise_type = RoutinePromise;

    Routine() = default;
    explicit Routine(RoutineCoroutine handle) : m_handle(handle) {}
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool IsValid() const { return static_cast<bool>(m_handle); }
    bool IsDone() const { return !m_handle || m_handle.done(); }

    // Runs the routine (and the nested routines it waits on) as far as it can go at time `now`.
    // Returns true when the routine has finished.
    bool Step(int64_t now) { return StepHandle(m_handle, now); }
    // The same on a borrowed handle: the owner may move while the routine runs.
    static bool StepHandle(RoutineCoroutine root, int64_t now);

    RoutineCoroutine Handle() const { return m_handle; }

    // Awaiting a routine runs it to its end; it starts in the same frame.
    struct Awaiter;
    Awaiter operator co_await() && noexcept;

    // The frame time routines see while they are stepped (for WaitSeconds).
    static int64_t CurrentTime();

private:
    void Reset() {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    RoutineCoroutine m_handle;
};

struct Routine::Awaiter {
    Routine Nested;
    bool await_ready() const noexcept { return Nested.IsDone(); }
    void await_suspend(RoutineCoroutine parent) noexcept {
        parent.promise().Child = Nested.m_handle;
    }
    void await_resume() const noexcept {}
};

inline Routine::Awaiter Routine::operator co_await() && noexcept {
    return Awaiter{std::move(*this)};
}

inline Routine RoutinePromise::get_return_object() noexcept {
    return Routine(RoutineCoroutine::from_promise(*this));
}

// co_await NextFrame{}: go on in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineCoroutine) const noexcept {}
    void await_resume() const noexcept {}
};

// co_await WaitSeconds{s}: go on in the first frame whose time is at least s seconds later.
struct WaitSeconds {
    double Seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineCoroutine h) const noexcept;
    void await_resume() const noexcept {}
};

// co_await WaitUntil{pred}: go on as soon as pred() is true, checked once per frame
// (and at once, so a condition that already holds costs no frame).
//
// Trap: g++ 12 destroys the temporaries of a co_await expression twice. A lambda that captures
// anything with a destructor (a shared_ptr, a string) must therefore not be written inside the
// co_await: name the awaiter first, `WaitUntil done{[req] { ... }}; co_await done;`. The
// awaiter also gives its predicate up as soon as it is used, so nothing stays behind in it.
struct WaitUntil {
    std::function<bool()> Predicate;
    bool await_ready() {
        if (!Predicate || Predicate()) {
            Predicate = nullptr;
            return true;
        }
        return false;
    }
    void await_suspend(RoutineCoroutine h) {
        h.promise().Until = std::exchange(Predicate, nullptr);
    }
    void await_resume() const noexcept {}
};

// co_await WaitDone{request.get()}: go on once target->IsDone() is true. It holds only a pointer
// (the caller keeps the object alive), so it is safe from the trap above.
template <class T>
struct WaitDone {
    const T* Target = nullptr;
    bool await_ready() const { return !Target || Target->IsDone(); }
    void await_suspend(RoutineCoroutine h) const {
        const T* target = Target;
        h.promise().Until = [target] { return target->IsDone(); };
    }
    void await_resume() const noexcept {}
};

}  // namespace Engine
