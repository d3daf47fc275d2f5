/*
 * Keeps the table that ties each target's folder name to its entry function, with the abort and
 * log silencing the entries share.
 */
#include "fuzz/FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

#include "engine/Log.h"

namespace GW::Fuzz {

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"script_driver", &ScriptDriverParse},    {"zip_entry", &ZipEntry},
        {"download_info", &DownloadInfoFromJson}, {"played_stories", &PlayedStoriesFromJson},
        {"package_load", &PackageLoad},           {"rich_text", &RichTextParse},
        {"text_preprocess", &TextPreprocess},     {"package_decode", &PackageDecode},
        {"settings_store", &SettingsStoreLoad},   {"remote_config_cache", &RemoteConfigCacheLoad},
        {"analytics_queue", &AnalyticsQueueLoad},
    };
    return targets;
}

void Fail(std::string_view what) {
    // The precision bounds the print: a string_view need not end in a null byte.
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

void QuietLog() {
    // A static initialiser runs once, so entries may call this for every input.
    static const bool once = [] {
        Engine::Log::SetSink([](Engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)once;
}

}  // namespace GW::Fuzz
