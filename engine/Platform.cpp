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

// What tests and the program replace: language, clock, URL opener and the random source. They
// belong to the current runtime, so a new runtime starts from the real services, and are set on
// it; without a runtime (start-up, tools) the real services answer.
struct Overrides {
    std::string systemLanguage;
    bool systemLanguageSet = false;
    std::mt19937_64 random{std::random_device{}()};
    Platform::UtcClock utc;
    Platform::UrlOpener opener;
};

Overrides* Find() {
    auto* runtime = Runtime::Current();
    return runtime ? &runtime->Get<Overrides>() : nullptr;
}

// A replacement made without a runtime would reach nothing: it is refused aloud.
template <class Change>
void Set(const char* what, Change&& change) {
    if (Overrides* o = Find())
        change(*o);
    else
        Log::Error(std::string("Platform: ") + what +
                   " replaced outside a runtime, where nothing would see it; set it once the "
                   "runtime exists");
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
    Overrides* o = Find();
    return o && o->systemLanguageSet ? o->systemLanguage : LocaleFromEnvironment();
}

void Platform::SetSystemLanguage(std::string tag) {
    Set("the system language", [&](Overrides& o) {
        o.systemLanguage = std::move(tag);
        o.systemLanguageSet = true;
    });
}

std::string Platform::AppVersion() {
    return GW_VERSION_TEXT;
}

int Platform::RandomRange(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive)
        return minInclusive;
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    if (Overrides* o = Find())
        return dist(o->random);
    std::mt19937_64 random{std::random_device{}()};
    return dist(random);
}

void Platform::SeedRandom(uint64_t seed) {
    Set("the random source", [&](Overrides& o) { o.random.seed(seed); });
}

std::chrono::system_clock::time_point Platform::UtcNow() {
    Overrides* o = Find();
    return o && o->utc ? o->utc() : std::chrono::system_clock::now();
}

void Platform::SetUtcClock(UtcClock clock) {
    Set("the UTC clock", [&](Overrides& o) { o.utc = std::move(clock); });
}

void Platform::OpenUrl(const std::string& url) {
    if (Overrides* o = Find(); o && o->opener) {
        o->opener(url);
        return;
    }
    Log::Info("Open URL: " + url);
}

void Platform::SetUrlOpener(UrlOpener opener) {
    Set("the URL opener", [&](Overrides& o) { o.opener = std::move(opener); });
}

void Platform::Quit() {
    if (auto* rt = Runtime::Current())
        rt->RequestQuit(0);
}

}  // namespace Engine
