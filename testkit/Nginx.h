#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/ChildProcess.h"

namespace GW::Test {

// One line of the access log: a finished request.
struct NginxRequest {
    double Finished = 0;  // $msec: when the answer was sent, seconds since 1970
    double Seconds = 0;   // $request_time: from the first byte of the request to that moment
    int Status = 0;
    long long Bytes = 0;  // body bytes sent
    std::string Method, Uri;
    std::string CacheControl;  // the request's Cache-Control header, "-" when absent
};

// A real nginx serving a folder tree as a static content server on 127.0.0.1 and a free port,
// in the foreground as a child of this process. Its configuration, logs and temp folders live in
// `prefix`, which the caller owns.
class Nginx {
public:
    Nginx(std::filesystem::path root, std::filesystem::path prefix);
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    // Starts nginx and waits (bounded) until it accepts connections. On failure Error() says why.
    bool Start();
    void Stop();

    const std::string& Error() const { return m_error; }
    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;
    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path AccessLog() const { return m_prefix / "access.log"; }

    // Every finished request so far, in order.
    std::vector<NginxRequest> Requests() const;

private:
    bool StartOnce();

    std::filesystem::path m_root, m_prefix;
    int m_port = -1;
    ChildProcess m_process;
    std::string m_error;
};

}  // namespace GW::Test
