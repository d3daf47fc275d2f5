#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/Files.h"
#include "engine/Clock.h"
#include "engine/DataFile.h"
#include "engine/KeyValueStore.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "fuzz/FuzzEntries.h"
#include "platform/AnalyticsClient.h"
#include "platform/RemoteConfig.h"

namespace GW::Fuzz {

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    return Base::ReadWholeFile(path).ValueOr("");
}

// One data folder and one runtime for the whole run; each input replaces one file in it. The
// folder is this process's own: the replay tests of the three targets run side by side.
struct World {
    fs::path Folder =
        fs::temp_directory_path() / ("gw-fuzz-data-folder-" + std::to_string(::getpid()));
    Engine::ManualClock Clock;
    std::unique_ptr<Engine::Runtime> Runtime;

    World() {
        fs::create_directories(Folder);
        Engine::Platform::SetDataFolder(Folder);
        Runtime = std::make_unique<Engine::Runtime>(Clock);
    }
    ~World() {
        Runtime.reset();
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

fs::path Plant(const char* name, const uint8_t* data, size_t size) {
    const fs::path path = TheWorld().Folder / name;
    std::error_code ec;
    fs::remove_all(path.string() + ".damaged", ec);
    if (!Base::WriteFileAtomically(path, {reinterpret_cast<const char*>(data), size}))
        Fail("cannot write the input into the data folder");
    return path;
}

// After a load, a file is either where it was, untouched, or set aside whole: never lost.
// Returns whether it was set aside.
bool KeptOrSetAside(const fs::path& path, const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (fs::exists(path)) {
        if (fs::exists(path.string() + ".damaged"))
            Fail("a file was set aside and kept at once");
        if (Read(path) != input)
            Fail("a file that was read was changed by the load");
        return false;
    }
    if (Read(path.string() + ".damaged") != input)
        Fail("a damaged file was not set aside whole");
    return true;
}

}  // namespace

// The stored settings file: read or set aside, never stopped by its size or depth; a value
// stored afterwards reads back in a fresh store.
int SettingsStoreLoad(const uint8_t* data, size_t size) {
    QuietLog();
    const fs::path path = Plant("settings.json", data, size);
    Engine::KeyValueStore store(path);
    const bool damaged = KeptOrSetAside(path, data, size);
    if (!damaged && size > Engine::DATA_FILE_MAX_BYTES)
        Fail("a settings file above the cap was read");
    if (!store.SetString("GW.Fuzz", "value"))
        return 0;  // a write failure is logged, not a fault
    Engine::KeyValueStore again(path);
    if (again.GetString("GW.Fuzz") != "value")
        Fail("a stored value does not read back");
    return 0;
}

// The remote configuration cache: read or set aside.
int RemoteConfigCacheLoad(const uint8_t* data, size_t size) {
    QuietLog();
    const fs::path path = Plant(GW::RemoteConfig::CACHE_FILE, data, size);
    GW::RemoteConfig config(*TheWorld().Runtime);
    if (!KeptOrSetAside(path, data, size) && size > Engine::DATA_FILE_MAX_BYTES)
        Fail("a cache above the cap was read");
    return 0;
}

// The analytics queue: read (and trimmed to its cap) or set aside; never more than the cap held.
int AnalyticsQueueLoad(const uint8_t* data, size_t size) {
    QuietLog();
    const fs::path path = Plant(GW::AnalyticsClient::QUEUE_FILE, data, size);
    GW::AnalyticsClient client(*TheWorld().Runtime);
    size_t bytes = 0;
    for (const auto& event : client.QueuedEvents())
        bytes += event.size();
    if (bytes > GW::AnalyticsClient::DEFAULT_QUEUE_LIMIT_BYTES)
        Fail("the loaded queue holds more than its cap");
    if (!fs::exists(path) && !fs::exists(path.string() + ".damaged"))
        Fail("the queue file was lost");
    return 0;
}

}  // namespace GW::Fuzz
