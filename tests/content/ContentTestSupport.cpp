/*
 * Builds the packages, stories and string tables that the content tests feed to the service. A
 * message is serialized into the entry "data" of a ZIP archive that libzip writes to memory, and
 * the archive's bytes are handed back. The other helpers fill in stories and tables beforehand or
 * record a story as played in the running settings.
 */
#include "ContentTestSupport.h"

#include <zip.h>

#include <stdexcept>

#include "settings/AppSettings.h"

namespace GW::Test {

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its hold on the source; this extra one keeps the written bytes
    // readable afterwards and is released by zip_source_free below.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open_from_source failed");
    for (auto& [name, data] : entries) {
        if (name.ends_with('/')) {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The 0 leaves ownership with the caller. The data is read when the archive closes, so
        // `entries` must live until then.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close failed");

    std::string bytes;
    zip_source_open(buffer);
    // The position at the end is the archive's size.
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

std::string MakePackage(const Proto::Gloamwick& message) {
    return MakeZip({{"data", message.SerializeAsString()}});
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

Proto::Story MakeStory(const std::string& id, std::chrono::system_clock::time_point released,
                       std::vector<std::string> languages) {
    using namespace std::chrono;
    Proto::Story story;
    story.mutable_id()->set_value(id);
    story.set_title("Title." + id);
    story.set_authors("Authors of " + id);
    auto since = duration_cast<nanoseconds>(released.time_since_epoch());
    // Rounds down, so the nanoseconds stay non-negative before 1970 too: -0.5 s becomes -1 s and
    // 500000000 ns.
    auto secs = floor<seconds>(since);
    story.mutable_releasetimestamp()->set_seconds(secs.count());
    story.mutable_releasetimestamp()->set_nanos(static_cast<int32_t>((since - secs).count()));
    for (auto& lang : languages)
        story.add_enabledlanguages(lang);
    return story;
}

void AddString(Proto::Localization::Localization& table, const std::string& id,
               const std::vector<std::pair<std::string, std::string>>& texts) {
    // Creates the entry if it is absent; a second call with the same id adds to it.
    auto& entry = (*table.mutable_strings())[id];
    for (auto& [lang, text] : texts)
        (*entry.mutable_strings())[lang] = text;
}

void MarkPlayed(const Proto::Story& story) {
    // Needs a current runtime that holds AppSettings.
    Engine::Runtime::Current()->Find<AppSettings>()->AddStoryToPlayed(story);
}

}  // namespace GW::Test
