#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace GW::Test {

// An in-process HTTP server on 127.0.0.1 and an ephemeral port, for answers a real content
// server never gives on purpose (errors, stalls, broken bodies). Add routes, then Start.
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();

    httplib::Server& Routes() { return m_server; }
    // Binds and serves in a thread; returns false when no port could be bound.
    bool Start();
    // Wakes handlers blocked in WaitForStop, then stops and joins the server.
    void Stop();

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;

    // For handlers that must hang: blocks until Stop, or for at most maxSeconds.
    // Returns true when the server is stopping.
    bool WaitForStop(double maxSeconds = 30);
    bool Stopping() const { return m_stopping; }

    // Requests that reached a handler, counted by RecordRequest from within handlers.
    void RecordRequest() { ++m_requests; }
    int RequestCount() const { return m_requests; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int ClosedPort();

}  // namespace GW::Test
