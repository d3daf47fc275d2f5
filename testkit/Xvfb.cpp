#include "testkit/Xvfb.h"

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "testkit/Files.h"

namespace GW::Test {

bool Xvfb::Installed() {
    return ::access("/usr/bin/Xvfb", X_OK) == 0;
}

bool Xvfb::Start(const std::filesystem::path& dir, std::string& error, const std::string& screen) {
    const auto log = dir / "xvfb.log";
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
