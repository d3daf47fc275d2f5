#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "content/ContentManager.h"
#include "content/ContentPackageCheck.h"
#include "content/PackageNames.h"
#include "engine/Assets.h"
#include "engine/Clock.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "fuzz/FuzzEntries.h"
#include "proto/Stories.pb.h"
#include "zip/ZipHelper.h"

namespace GW::Fuzz {

namespace {

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// A ZIP archive holding `data` stored (not compressed) as the entry "data", so that the fuzzer's
// mutations reach the message decoder instead of dying in the archive's checksums.
std::string StoredPackage(std::string_view data) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto size = static_cast<uint32_t>(data.size());
    std::string zip;
    Put32(zip, 0x04034b50);
    for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u})
        Put16(zip, v);
    Put32(zip, crc);
    Put32(zip, size);
    Put32(zip, size);
    Put16(zip, 4);
    Put16(zip, 0);
    zip += "data";
    zip += data;
    const auto centralOffset = static_cast<uint32_t>(zip.size());
    Put32(zip, 0x02014b50);
    for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x21u})
        Put16(zip, v);
    Put32(zip, crc);
    Put32(zip, size);
    Put32(zip, size);
    for (uint32_t v : {4u, 0u, 0u, 0u, 0u})
        Put16(zip, v);
    Put32(zip, 0);
    Put32(zip, 0);
    zip += "data";
    const auto centralSize = static_cast<uint32_t>(zip.size()) - centralOffset;
    Put32(zip, 0x06054b50);
    for (uint32_t v : {0u, 0u, 1u, 1u})
        Put16(zip, v);
    Put32(zip, centralSize);
    Put32(zip, centralOffset);
    Put16(zip, 0);
    return zip;
}

// One runtime for the whole fuzzing run, with the content service started and no data folder
// copy, so every load reads the package from the built-in asset that each input replaces.
struct World {
    Engine::ManualClock Clock;
    std::unique_ptr<Engine::Runtime> Runtime;
    ContentManager* Content = nullptr;

    World() {
        Engine::Platform::SetDataFolder(std::filesystem::temp_directory_path() /
                                        "gw-fuzz-package-load");
        Runtime = std::make_unique<Engine::Runtime>(Clock);
        Content = &Runtime->Get<ContentManager>();
        Runtime->RunFrame();
    }
};

}  // namespace

// Input: one byte (bit 0 set: the rest is the message, wrapped into a package here; clear: the
// rest is the whole package), then the bytes. A package that decodes replaces the stories, one
// that does not keeps them; every story question is answered for every story.
int PackageLoad(const uint8_t* data, size_t size) {
    QuietLog();
    if (size < 1)
        return 0;
    static World world;
    ContentManager& content = *world.Content;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string package = (data[0] & 1) ? StoredPackage(rest) : std::string(rest);

    // What the load should give, decoded here the plain way.
    std::optional<size_t> expected;
    {
        Vantik::Zip::ZipHelper::Text error;
        auto entry = Vantik::Zip::ZipHelper::GetEntryFromBytes(
            {reinterpret_cast<const uint8_t*>(package.data()), package.size()}, "data", error);
        Proto::Gloamwick message;
        if (entry && message.ParseFromArray(entry->data(), static_cast<int>(entry->size())))
            expected = static_cast<size_t>(message.stories_size());
    }
    // The check of a download reads the same package from a file: the same verdict.
    {
        const auto path = std::filesystem::temp_directory_path() / "gw-fuzz-package-check.gw";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(package.data(), static_cast<std::streamsize>(package.size()));
        }
        const bool checked =
            static_cast<bool>(ContentManager::CheckPackageFile(path.string(), UINT64_MAX));
        if (checked != expected.has_value())
            Fail(checked ? "a package the load refuses passes the check"
                         : "a package the load accepts fails the check");
        // And so must the first pass over the arriving bytes, where it stands.
        std::atomic<uint64_t> arrived{package.size()};
        std::atomic<bool> ended{true}, stop{false};
        const auto early = ContentPackageCheck::CheckEarly(path.string(), arrived, ended, stop);
        if (static_cast<bool>(ContentPackageCheck::Judge(early, path.string(), UINT64_MAX)) !=
            expected.has_value())
            Fail("the check of an arriving package differs from the load");
    }
    const size_t before = content.Stories().size();

    std::vector<uint8_t> bytes(package.begin(), package.end());
    Engine::Assets::SetOverride(GW::CONTENT_PACKAGE, bytes);
    Engine::Assets::SetOverride(GW::APP_LOCALIZATION_PACKAGE, std::move(bytes));
    content.ReloadAppLocData();
    content.ReloadContentData();

    const size_t after = content.Stories().size();
    if (expected ? after != *expected : after != before)
        Fail("the loaded stories do not match the package");

    for (const char* lang : {"en", "zh_CN"}) {
        content.SetCurrentLanguage(lang);
        (void)content.GetAppLocalization("Label.Loading");
        (void)content.RandomStory();
    }
    content.SortStories();
    auto order = content.Stories();
    content.SortStories();
    if (order != content.Stories())
        Fail("sorting a sorted list changed it");
    for (const auto& story : content.Stories()) {
        (void)content.IsNewStory(*story);
        (void)content.IsStoryPlayed(*story);
        (void)content.GetStoryLocalization(story->title());
        (void)ContentManager::IsStoryLanguageEnabled(*story, "zh_CN");
        if (story->has_id() && !content.GetStoryById(story->id().value()))
            Fail("a listed story is not found by its id");
    }
    return 0;
}

}  // namespace GW::Fuzz
