#include "testkit/Xvfb.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "testkit/Files.h"

namespace GW::Test {

bool Xvfb::Installed() {
    return ::access("/usr/bin/Xvfb", X_OK) == 0;
}

namespace {

// Whether a client can reach the server of display ":N" through its socket.
bool Reachable(const std::string& number) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

}  // namespace

bool Xvfb::Start(const std::filesystem::path& dir, std::string& error, const std::string& screen) {
    // Two servers started at the same moment can both pick one display: the loser names it and
    // ends, or takes its socket's path from the winner. A server that names a display nobody can
    // reach is replaced by a new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOnce(dir, error, screen) && m_process.Running() && Reachable(m_display.substr(1)))
            return true;
        if (error.empty())
            error = "Xvfb named display " + m_display + ", which nothing answers";
        m_process.Kill();
        m_display.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
    }
    return false;
}

bool Xvfb::StartOnce(const std::filesystem::path& dir, std::string& error,
                     const std::string& screen) {
    error.clear();
    const auto log = dir / "xvfb.log";
    std::filesystem::remove(log);
    // -displayfd: the server picks a free display and writes its number, on a line of its own,
    // to standard output (here the log, with whatever else it says).
    m_process = ChildProcess::Start(
        {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, {log, false, {}});
    if (!m_process.Started()) {
        error = m_process.Error();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && m_process.Running()) {
        std::istringstream lines(ReadFile(log));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos &&
                !lines.eof()) {
                m_display = ":" + line;
                return true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "Xvfb did not start: " + ReadFile(log);
    m_process.Kill();
    return false;
}

}  // namespace GW::Test
