#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The fuzzed entry points. Each takes one input and returns 0; a broken invariant aborts. The
// libFuzzer targets and the replay test (tests/fuzz) call the same functions, so a crash found
// by fuzzing stays a test once its input is saved under fuzz/regressions/<target>/.
namespace GW::Fuzz {

using EntryFunction = int (*)(const uint8_t* data, size_t size);

struct Target {
    std::string_view Name;  // the folder under fuzz/corpus/ and fuzz/regressions/
    EntryFunction Run;
};

int ScriptDriverParse(const uint8_t* data, size_t size);
int ZipEntry(const uint8_t* data, size_t size);
int DownloadInfoFromJson(const uint8_t* data, size_t size);
int PlayedStoriesFromJson(const uint8_t* data, size_t size);
int PackageLoad(const uint8_t* data, size_t size);
int PackageDecode(const uint8_t* data, size_t size);
int RichTextParse(const uint8_t* data, size_t size);
int TextPreprocess(const uint8_t* data, size_t size);
int SettingsStoreLoad(const uint8_t* data, size_t size);
int RemoteConfigCacheLoad(const uint8_t* data, size_t size);
int AnalyticsQueueLoad(const uint8_t* data, size_t size);

// Every target, by name.
const std::vector<Target>& Targets();

// Reports a broken invariant and aborts, so both the fuzzer and the replay test stop on it.
[[noreturn]] void Fail(std::string_view what);

// Drops log output: the code under test logs every rejected input.
void QuietLog();

}  // namespace GW::Fuzz
