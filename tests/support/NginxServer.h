#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "testkit/Nginx.h"

namespace GW::Test {

// The shared nginx (testkit/Nginx.h) with its files in a temp folder of the test, and its access
// log in the shape the tests compare.
class NginxServer {
public:
    explicit NginxServer(std::filesystem::path root) : m_nginx(std::move(root), m_prefix.Path()) {}

    bool Start() { return m_nginx.Start(); }
    void Stop() { m_nginx.Stop(); }

    const std::string& Error() const { return m_nginx.Error(); }
    int Port() const { return m_nginx.Port(); }
    std::string Url(const std::string& path = "/") const { return m_nginx.Url(path); }
    const std::filesystem::path& Root() const { return m_nginx.Root(); }

    // Access log lines "METHOD URI STATUS CACHE-CONTROL" ("-" when absent), one per finished
    // request, in order.
    std::vector<std::string> Requests() const;
    // Waits (bounded) until at least `count` requests were logged, then returns the log.
    std::vector<std::string> WaitForRequests(size_t count, double maxSeconds = 5) const;

private:
    // Declared first: nginx stops before its folder goes.
    TempDir m_prefix;
    Nginx m_nginx;
};

}  // namespace GW::Test
