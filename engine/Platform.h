#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/KeyValueStore.h"

namespace Engine {

// The platform services the app sees: data folder, stored settings, system language, version,
// random numbers, UTC time, URL opener, quit. Tests replace any of them. The data folder is the
// process's; the replaced language, random source, clock and URL opener belong to the current
// runtime and can only be set while there is one.
class Platform {
public:
    using UtcClock = std::function<std::chrono::system_clock::time_point()>;
    using UrlOpener = std::function<void(const std::string&)>;

    // The persistent data folder; the stored settings live in "settings.json" inside it.
    static const std::filesystem::path& DataFolder();
    static void SetDataFolder(std::filesystem::path folder);
    static KeyValueStore& Store();

    // The device's language as a locale tag, e.g. "de_DE.UTF-8", "zh-Hant-TW", "pt_BR".
    static std::string SystemLanguage();
    static void SetSystemLanguage(std::string tag);

    static std::string AppVersion();

    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int RandomRange(int minInclusive, int maxExclusive);
    static void SeedRandom(uint64_t seed);

    static std::chrono::system_clock::time_point UtcNow();
    static void SetUtcClock(UtcClock clock);

    static void OpenUrl(const std::string& url);
    static void SetUrlOpener(UrlOpener opener);

    // Asks the current runtime to end after this frame.
    static void Quit();
};

}  // namespace Engine
