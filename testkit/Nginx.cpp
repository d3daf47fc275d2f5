/*
 * Runs nginx as a child process for tests: it writes a configuration into the prefix folder,
 * starts the server on a newly picked port and polls that port until it accepts. Each attempt
 * picks its own port, so a URL holds only for the start that succeeded. The configuration also
 * fixes the field order of the access log, which the request reader parses back by position, so
 * the two must change together.
 */
#include "testkit/Nginx.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "testkit/Files.h"
#include "testkit/Ports.h"

namespace GW::Test {

namespace {

constexpr const char* NGINX = "/usr/sbin/nginx";

std::string Config(const std::filesystem::path& prefix, const std::filesystem::path& root,
                   int port) {
    const std::string p = prefix.string();
    std::ostringstream conf;
    // In the foreground and without a master process, the child held by m_process is the server
    // itself, so ending it leaves no worker behind.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << p << "/nginx.pid;\nerror_log " << p << "/error.log warn;\n"
         << "events { worker_connections 64; }\nhttp {\n"
         << "  log_format requests '$msec $request_time $status $body_bytes_sent $request_method "
            "$request_uri $http_cache_control';\n"
         << "  access_log " << p << "/access.log requests;\n";
    // nginx makes these folders at startup, and its built-in locations may not be writable for the
    // user running the tests.
    for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf << "  " << t << "_temp_path " << p << "/" << t << ";\n";
    conf << "  sendfile on;\n  types { application/json json; }\n"
         << "  default_type application/octet-stream;\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << root.string()
         << ";\n  }\n}\n";
    return conf.str();
}

}  // namespace

Nginx::Nginx(std::filesystem::path root, std::filesystem::path prefix)
    : m_root(std::move(root)), m_prefix(std::move(prefix)) {}

Nginx::~Nginx() {
    Stop();
}

bool Nginx::Start() {
    // A free port can be taken by someone else between the probe and nginx's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (StartOnce())
            return true;
    return false;
}

bool Nginx::StartOnce() {
    m_port = FreePort();
    std::error_code ec;
    std::filesystem::create_directories(m_prefix, ec);
    const auto conf = m_prefix / "nginx.conf";
    if (!WriteFile(conf, Config(m_prefix, m_root, m_port))) {
        m_error = "cannot write " + conf.string();
        return false;
    }
    const std::string p = m_prefix.string();
    // The output log is appended to, so what earlier attempts printed is still there; -e covers
    // errors from before the configuration is read.
    m_process =
        ChildProcess::Start({NGINX, "-p", p + "/", "-c", conf.string(), "-e", p + "/error.log"},
                            {m_prefix / "output.log", true, {}});
    if (!m_process.Started()) {
        m_error = m_process.Error();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(m_port))
            return true;
        // An early exit, such as after a failed bind, ends the wait at once instead of using up
        // the 30 seconds.
        if (!m_process.Running()) {
            m_error = "nginx exited: " + ReadFile(m_prefix / "output.log") +
                      ReadFile(m_prefix / "error.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_error = "nginx did not accept connections on port " + std::to_string(m_port);
    m_process.Kill();
    return false;
}

void Nginx::Stop() {
    m_process.Stop(std::chrono::seconds(5));
}

std::string Nginx::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<NginxRequest> Nginx::Requests() const {
    std::vector<NginxRequest> requests;
    std::ifstream in(AccessLog());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        NginxRequest r;
        // A line without all six leading fields in readable form is skipped.
        if (!(words >> r.Finished >> r.Seconds >> r.Status >> r.Bytes >> r.Method >> r.Uri))
            continue;
        // The header is the last field because it may hold spaces: "max-age=0, no-cache" is kept
        // whole.
        std::getline(words >> std::ws, r.CacheControl);
        requests.push_back(std::move(r));
    }
    return requests;
}

}  // namespace GW::Test
