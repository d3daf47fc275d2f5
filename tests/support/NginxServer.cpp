#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/LocalHttpServer.h"

namespace GW::Test {

namespace {

constexpr const char* NGINX = "/usr/sbin/nginx";

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string Config(const std::filesystem::path& prefix, const std::filesystem::path& root,
                   int port) {
    std::string p = prefix.string();
    return "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "pid " +
           p +
           "/nginx.pid;\n"
           "error_log " +
           p +
           "/error.log warn;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "  log_format requests '$request_method $request_uri $status $http_cache_control';\n"
           "  access_log " +
           p +
           "/access.log requests;\n"
           "  client_body_temp_path " +
           p +
           "/body;\n"
           "  proxy_temp_path " +
           p +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           p +
           "/fastcgi;\n"
           "  uwsgi_temp_path " +
           p +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           p +
           "/scgi;\n"
           "  types { application/json json; }\n"
           "  default_type application/octet-stream;\n"
           "  server {\n"
           "    listen 127.0.0.1:" +
           std::to_string(port) +
           ";\n"
           "    root " +
           root.string() +
           ";\n"
           "  }\n"
           "}\n";
}

}  // namespace

NginxServer::NginxServer(std::filesystem::path root) : m_root(std::move(root)) {}

NginxServer::~NginxServer() {
    Stop();
}

bool NginxServer::Start() {
    // A free port can be taken by another test between the probe and nginx's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (StartOnce())
            return true;
    return false;
}

bool NginxServer::StartOnce() {
    m_port = ClosedPort();
    auto conf = m_prefix / "nginx.conf";
    std::ofstream(conf) << Config(m_prefix.Path(), m_root, m_port);
    std::string prefix = m_prefix.Path().string() + "/";
    std::string errorLog = (m_prefix / "error.log").string();
    std::string output = (m_prefix / "output.log").string();

    pid_t pid = ::fork();
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    if (pid == 0) {
        int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(NGINX, NGINX, "-p", prefix.c_str(), "-c", conf.c_str(), "-e", errorLog.c_str(),
                nullptr);
        ::_exit(127);
    }
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(m_port))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "nginx exited: " + ReadFile(m_prefix / "output.log") +
                      ReadFile(m_prefix / "error.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_error = "nginx did not accept connections on port " + std::to_string(m_port);
    Stop();
    return false;
}

void NginxServer::Stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
}

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> NginxServer::Requests() const {
    std::vector<std::string> lines;
    std::ifstream in(m_prefix / "access.log");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> NginxServer::WaitForRequests(size_t count, double maxSeconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    auto lines = Requests();
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lines = Requests();
    }
    return lines;
}

}  // namespace GW::Test
