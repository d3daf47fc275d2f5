#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "testkit/Files.h"

namespace GW::Test {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Infos, Errors;
    bool HasError(const std::string& part) const;
    bool HasInfo(const std::string& part) const;
};

// A runtime on a manual clock with a temporary data folder, the built-in assets installed and the
// platform services reset; frames are stepped by hand.
class World {
public:
    explicit World(double frameSeconds = 1.0 / 30);
    ~World();
    Engine::Runtime& Runtime() const { return *m_runtime; }
    Engine::ManualClock& Clock() { return m_clock; }
    const std::filesystem::path& DataFolder() const { return m_data.Path(); }

    // Advances the clock by one frame and runs it.
    void Frame();
    void Frames(int count);
    // Steps frames until pred holds; false after maxFrames (a watchdog, so a hang fails).
    bool FramesUntil(const std::function<bool()>& pred, int maxFrames = 3000);
    // For network tests: frames with a real pause so sockets make progress, bounded by seconds.
    bool RealFramesUntil(const std::function<bool()>& pred, double maxSeconds = 20);

private:
    TempDir m_data;
    Engine::ManualClock m_clock;
    std::unique_ptr<Engine::Runtime> m_runtime;
    int64_t m_frameNanos;
};

}  // namespace GW::Test
