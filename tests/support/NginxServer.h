#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace GW::Test {

// A real nginx serving a folder tree as a static content server on 127.0.0.1 and a free port,
// in the foreground as a child of the test; its access log tells which requests arrived.
class NginxServer {
public:
    explicit NginxServer(std::filesystem::path root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Starts nginx and waits (bounded) until it accepts connections. On failure Error() says why.
    bool Start();
    void Stop();

    const std::string& Error() const { return m_error; }
    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;
    const std::filesystem::path& Root() const { return m_root; }

    // Access log lines "METHOD URI STATUS CACHE-CONTROL" ("-" when absent), one per finished
    // request, in order.
    std::vector<std::string> Requests() const;
    // Waits (bounded) until at least `count` requests were logged, then returns the log.
    std::vector<std::string> WaitForRequests(size_t count, double maxSeconds = 5) const;

private:
    bool StartOnce();

    std::filesystem::path m_root;
    TempDir m_prefix;
    int m_port = -1;
    pid_t m_pid = -1;
    std::string m_error;
};

}  // namespace GW::Test
