/*
 * Turns the shared nginx's access log into text lines that tests can compare, and polls that log
 * until enough requests have been written.
 */
#include "support/NginxServer.h"

#include <chrono>
#include <thread>

namespace GW::Test {

std::vector<std::string> NginxServer::Requests() const {
    std::vector<std::string> lines;
    for (const auto& r : m_nginx.Requests())
        lines.push_back(r.Method + " " + r.Uri + " " + std::to_string(r.Status) + " " +
                        r.CacheControl);
    return lines;
}

std::vector<std::string> NginxServer::WaitForRequests(size_t count, double maxSeconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    auto lines = Requests();
    // At the deadline the shorter log is returned, so callers must check its size.
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lines = Requests();
    }
    return lines;
}

}  // namespace GW::Test
