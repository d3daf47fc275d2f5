/*
 * Gives tests a scratch folder, a captured log and a World that steps the engine on a clock moved
 * by frames, not by real time. World and LogCapture change process-wide state and reset it when
 * destroyed, so two of the same kind should not overlap.
 */
#include "support/TestSupport.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "engine/Assets.h"
#include "engine/Platform.h"

namespace GW {
void InstallBuiltinAssets();
}

namespace GW::Test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        m_path = base / ("gw-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        // Returns false when the folder already exists, so a name clash draws another number;
        // other failures throw.
        if (std::filesystem::create_directory(m_path))
            break;
    }
}

TempDir::~TempDir() {
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

LogCapture::LogCapture() {
    Engine::Log::SetSink([this](Engine::LogLevel level, std::string_view m) {
        (level == Engine::LogLevel::Error ? Errors : Infos).emplace_back(m);
    });
}

LogCapture::~LogCapture() {
    Engine::Log::SetSink(nullptr);
}

bool LogCapture::HasError(const std::string& part) const {
    for (auto& e : Errors)
        if (e.find(part) != std::string::npos)
            return true;
    return false;
}

bool LogCapture::HasInfo(const std::string& part) const {
    for (auto& e : Infos)
        if (e.find(part) != std::string::npos)
            return true;
    return false;
}

World::World(double frameSeconds) : m_frameNanos(Engine::SecondsToNanos(frameSeconds)) {
    GW::InstallBuiltinAssets();
    Engine::Platform::SetDataFolder(m_data.Path());
    m_runtime = std::make_unique<Engine::Runtime>(m_clock);
    // The runtime's own platform overrides: gone with it.
    Engine::Platform::SetSystemLanguage("en_US.UTF-8");
}

World::~World() {
    // The runtime goes first, while its assets and data folder are still in place.
    m_runtime.reset();
    Engine::Assets::ClearOverrides();
    Engine::Platform::SetDataFolder({});
}

void World::Frame() {
    m_clock.Advance(m_frameNanos);
    m_runtime->RunFrame();
}

void World::Frames(int count) {
    for (int i = 0; i < count; ++i)
        Frame();
}

bool World::FramesUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred())
            return true;
        Frame();
    }
    // Checks once more, so the effect of the last frame counts.
    return pred();
}

bool World::RealFramesUntil(const std::function<bool()>& pred, double maxSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred())
            return true;
        Frame();
        // Gives sockets and other threads real time to make progress between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace GW::Test
