#pragma once

#include <filesystem>
#include <string>

#include "testkit/ChildProcess.h"

namespace GW::Test {

// An X server of its own (Xvfb) on the first free display number, for windows under test. It
// ends with the object.
class Xvfb {
public:
    // Starts the server and waits (bounded) until it names its display and answers there; its
    // log goes into `dir`.
    bool Start(const std::filesystem::path& dir, std::string& error,
               const std::string& screen = "1280x1024x24");
    // ":N", for DISPLAY.
    const std::string& Display() const { return m_display; }
    static bool Installed();

private:
    bool StartOnce(const std::filesystem::path& dir, std::string& error, const std::string& screen);

    ChildProcess m_process;
    std::string m_display;
};

}  // namespace GW::Test
