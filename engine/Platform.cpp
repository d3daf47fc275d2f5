#include "engine/Platform.h"

#include <clocale>
#include <cstdlib>

#include "engine/Log.h"
#include "engine/Runtime.h"

#ifndef GW_VERSION_TEXT
#define GW_VERSION_TEXT "0.0.0"
#endif

namespace Engine {

namespace {
struct State {
    std::filesystem::path dataFolder;
    std::unique_ptr<KeyValueStore> store;
    std::string systemLanguage;
    bool systemLanguageSet = false;
    std::mt19937_64 random{std::random_device{}()};
    Platform::UtcClock utc;
    Platform::UrlOpener opener;
};

State& S() {
    static State s;
    return s;
}

std::string LocaleFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return "";
}
}  // namespace

const std::filesystem::path& Platform::DataFolder() { return S().dataFolder; }

void Platform::SetDataFolder(std::filesystem::path folder) {
    S().dataFolder = std::move(folder);
    S().store.reset();
}

KeyValueStore& Platform::Store() {
    auto& s = S();
    if (!s.store)
        s.store = std::make_unique<KeyValueStore>(
            s.dataFolder.empty() ? std::filesystem::path{} : s.dataFolder / "settings.json");
    return *s.store;
}

std::string Platform::SystemLanguage() {
    return S().systemLanguageSet ? S().systemLanguage : LocaleFromEnvironment();
}

void Platform::SetSystemLanguage(std::string tag) {
    S().systemLanguage = std::move(tag);
    S().systemLanguageSet = true;
}

std::string Platform::AppVersion() { return GW_VERSION_TEXT; }

int Platform::RandomRange(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive)
        return minInclusive;
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(S().random);
}

void Platform::SeedRandom(uint64_t seed) { S().random.seed(seed); }

std::chrono::system_clock::time_point Platform::UtcNow() {
    return S().utc ? S().utc() : std::chrono::system_clock::now();
}

void Platform::SetUtcClock(UtcClock clock) { S().utc = std::move(clock); }

void Platform::OpenUrl(const std::string& url) {
    if (S().opener) {
        S().opener(url);
        return;
    }
    Log::Info("Open URL: " + url);
}

void Platform::SetUrlOpener(UrlOpener opener) { S().opener = std::move(opener); }

void Platform::Quit() {
    if (auto* rt = Runtime::Current())
        rt->RequestQuit(0);
}

void Platform::Reset() {
    auto& s = S();
    s.dataFolder.clear();
    s.store.reset();
    s.systemLanguage.clear();
    s.systemLanguageSet = false;
    s.utc = nullptr;
    s.opener = nullptr;
}

}  // namespace Engine
