/*
 * Runs release functions on one background thread fed by a mutex-guarded queue. Post and Run each
 * advance a counter, and Wait compares the two. At exit the destructor lets the thread drain the
 * queue before joining it; later calls see g_workerEnded and no longer touch the worker.
 */
#include "engine/OffThreadRelease.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Engine {

namespace {

// Set for good when the worker ends at exit; a trivially destructible flag stays readable after
// every static is gone.
std::atomic<bool> g_workerEnded{false};

class Worker {
public:
    Worker() : m_thread([this] { Run(); }) {}
    ~Worker() {
        g_workerEnded = true;
        {
            // Changing the flag under the mutex keeps the worker from checking it, missing the
            // change and then sleeping through the notification.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void Post(std::function<void()> release) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(release));
            ++m_posted;
        }
        m_wake.notify_all();
    }

    void Wait() {
        std::unique_lock lock(m_mutex);
        // Later posts do not extend the wait: with 5 posted and 3 finished, it ends once
        // m_finished reaches 5, even if a sixth arrives meanwhile.
        const uint64_t target = m_posted;
        m_done.wait(lock, [&] { return m_finished >= target; });
    }

private:
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;  // Stopping, and everything is released.
            auto release = std::move(m_queue.front());
            m_queue.pop_front();
            // Unlocked during the release so that a long one does not hold up Post.
            lock.unlock();
            release();
            // Destroys the captures too, before the release counts as finished, so Wait covers
            // them.
            release = nullptr;
            lock.lock();
            ++m_finished;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<std::function<void()>> m_queue;
    uint64_t m_posted = 0, m_finished = 0;
    bool m_stop = false;
    // Declared last: the thread starts in the constructor and uses the members above.
    std::thread m_thread;
};

Worker& TheWorker() {
    static Worker worker;
    return worker;
}

}  // namespace

void ReleaseOffThread(std::function<void()> release) {
    if (g_workerEnded) {
        release();
        return;
    }
    TheWorker().Post(std::move(release));
}

void WaitForOffThreadReleases() {
    if (!g_workerEnded)
        TheWorker().Wait();
}

}  // namespace Engine
