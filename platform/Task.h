#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace GW {

enum class TaskStatus { Running, Completed, Canceled, Faulted };

constexpr const char* TaskStatusName(TaskStatus status) {
    switch (status) {
        case TaskStatus::Running:
            return "Running";
        case TaskStatus::Completed:
            return "Completed";
        case TaskStatus::Canceled:
            return "Canceled";
        case TaskStatus::Faulted:
            return "Faulted";
    }
    return "Faulted";
}

// An asynchronous operation of the platform, polled on the main thread. Copies share one state;
// the side that does the work settles it once, and later attempts to settle are ignored.
// Continuations run on the thread that settles it (the main thread here), or at once when the
// task has already ended.
template <class T = std::monostate>
class Task {
public:
    using Continuation = std::function<void(const Task&)>;

    // No task: reads as faulted, so a poller never waits on it forever.
    Task() = default;

    static Task Create() {
        Task t;
        t.m_state = std::make_shared<State>();
        return t;
    }
    static Task FromResult(T value = T{}) {
        Task t = Create();
        t.SetResult(std::move(value));
        return t;
    }
    static Task FromError(std::string error) {
        Task t = Create();
        t.SetFaulted(std::move(error));
        return t;
    }

    bool IsValid() const { return m_state != nullptr; }
    TaskStatus Status() const { return m_state ? m_state->Status : TaskStatus::Faulted; }
    bool IsDone() const { return Status() != TaskStatus::Running; }
    bool IsCompleted() const { return Status() == TaskStatus::Completed; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    // Why it faulted or was canceled; empty otherwise.
    std::string Error() const { return m_state ? m_state->Error : std::string("no task"); }
    // The result of a completed task; a default value otherwise.
    T Result() const { return m_state && m_state->Result ? *m_state->Result : T{}; }

    void SetResult(T value = T{}) {
        if (!Settle(TaskStatus::Completed, {}))
            return;
        m_state->Result = std::move(value);
        RunContinuations();
    }
    void SetCanceled(std::string reason = "canceled") {
        if (Settle(TaskStatus::Canceled, std::move(reason)))
            RunContinuations();
    }
    void SetFaulted(std::string error) {
        if (Settle(TaskStatus::Faulted, std::move(error)))
            RunContinuations();
    }

    void ContinueWith(Continuation next) const {
        if (!m_state || m_state->Status != TaskStatus::Running) {
            next(*this);
            return;
        }
        m_state->Continuations.push_back(std::move(next));
    }

private:
    struct State {
        TaskStatus Status = TaskStatus::Running;
        std::string Error;
        std::optional<T> Result;
        std::vector<Continuation> Continuations;
    };

    bool Settle(TaskStatus status, std::string error) {
        if (!m_state || m_state->Status != TaskStatus::Running)
            return false;
        m_state->Status = status;
        m_state->Error = std::move(error);
        return true;
    }
    void RunContinuations() {
        // A continuation may drop the last other copy of this task; keep the state alive.
        auto keep = m_state;
        auto list = std::exchange(keep->Continuations, {});
        for (auto& next : list)
            next(*this);
    }

    std::shared_ptr<State> m_state;
};

}  // namespace GW
