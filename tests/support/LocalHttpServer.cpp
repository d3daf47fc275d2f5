#include "support/LocalHttpServer.h"

#include <chrono>
#include <thread>

#include "testkit/Ports.h"

namespace GW::Test {

LocalHttpServer::LocalHttpServer() {
    // Short keep-alive waits let Stop return promptly even with clients still connected.
    m_server.set_keep_alive_timeout(1);
}

LocalHttpServer::~LocalHttpServer() {
    Stop();
}

bool LocalHttpServer::Start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // A stop before the accept loop runs is lost and the loop never ends: wait until it runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server.is_running();
}

void LocalHttpServer::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

bool LocalHttpServer::WaitForStop(double maxSeconds) {
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::duration<double>(maxSeconds),
                           [this] { return m_stopping.load(); });
}

int ClosedPort() {
    return FreePort();
}

}  // namespace GW::Test
