/*
 * Backs the static Platform calls with two sets of state. The data folder and its store are
 * process-wide, while the replaceable services are looked up on each call, in the current runtime
 * or else in a detached set. An override therefore has to be set while the runtime that should see
 * it is current.
 */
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
// What the program sets once at launch: where its data lives.
struct State {
    std::filesystem::path dataFolder;
    std::unique_ptr<KeyValueStore> store;
};

State& S() {
    static State s;
    return s;
}

// What tests replace: language, clock, URL opener and the random source. They belong to the
// current runtime, so a new runtime starts from the real services; without one (start-up,
// tools) a process-wide set serves.
struct Overrides {
    std::string systemLanguage;
    bool systemLanguageSet = false;
    std::mt19937_64 random{std::random_device{}()};
    Platform::UtcClock utc;
    Platform::UrlOpener opener;
};

Overrides& O() {
    if (auto* runtime = Runtime::Current())
        return runtime->Get<Overrides>();
    static Overrides detached;
    return detached;
}

std::string LocaleFromEnvironment() {
    // The order is the usual locale precedence. An empty variable counts as unset: with LC_ALL
    // empty, LC_MESSAGES unset and LANG "de_DE.UTF-8", the result is "de_DE.UTF-8".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return "";
}
}  // namespace

const std::filesystem::path& Platform::DataFolder() {
    return S().dataFolder;
}

void Platform::SetDataFolder(std::filesystem::path folder) {
    S().dataFolder = std::move(folder);
    // The next Store() call then loads from the new folder. A reference taken from Store() earlier
    // must not be used after this.
    S().store.reset();
}

// Loads the settings on first use. Without a data folder the path stays empty and the values live
// in memory only.
KeyValueStore& Platform::Store() {
    auto& s = S();
    if (!s.store)
        s.store = std::make_unique<KeyValueStore>(
            s.dataFolder.empty() ? std::filesystem::path{} : s.dataFolder / "settings.json");
    return *s.store;
}

std::string Platform::SystemLanguage() {
    // The flag decides rather than the text, so an empty language can be set without falling back
    // to the environment.
    return O().systemLanguageSet ? O().systemLanguage : LocaleFromEnvironment();
}

void Platform::SetSystemLanguage(std::string tag) {
    O().systemLanguage = std::move(tag);
    O().systemLanguageSet = true;
}

std::string Platform::AppVersion() {
    return GW_VERSION_TEXT;
}

int Platform::RandomRange(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive)
        return minInclusive;
    // The distribution includes both ends, hence the - 1: a range of 0 to 6 draws 0 to 5. The
    // check above keeps its lower bound from exceeding its upper one.
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(O().random);
}

void Platform::SeedRandom(uint64_t seed) {
    O().random.seed(seed);
}

std::chrono::system_clock::time_point Platform::UtcNow() {
    return O().utc ? O().utc() : std::chrono::system_clock::now();
}

void Platform::SetUtcClock(UtcClock clock) {
    O().utc = std::move(clock);
}

void Platform::OpenUrl(const std::string& url) {
    // An empty function means no override, so setting an empty opener brings back the logging
    // below.
    if (O().opener) {
        O().opener(url);
        return;
    }
    Log::Info("Open URL: " + url);
}

void Platform::SetUrlOpener(UrlOpener opener) {
    O().opener = std::move(opener);
}

void Platform::Quit() {
    if (auto* rt = Runtime::Current())
        rt->RequestQuit(0);
}

}  // namespace Engine
