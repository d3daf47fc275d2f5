/*
 * Generates story libraries from a seeded random generator and writes them to and reads them from
 * ZIP packages. A story's text fields hold string ids, and the texts themselves sit in the
 * library's localization table under those ids, so adding a text means filling both. MakeLibrary
 * builds the message, AddLongTextStory extends one, and WritePackage and ReadPackage carry it
 * through the entry "data". The functions that can fail return false and leave the reason in the
 * caller's error string.
 */
#include "bench/support/BenchContent.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>

#include "base/Sha1.h"
#include "testkit/Files.h"
#include "zip/ZipHelper.h"

namespace GW::Bench {

namespace {

constexpr std::array<const char*, 48> WORDS = {
    "the",    "night",  "ferry",   "inspector", "left",   "a",         "note",     "under",
    "lamp",   "of",     "cellar",  "where",     "nobody", "had",       "seen",     "widow",
    "before", "rain",   "stopped", "at",        "quay",   "clock",     "struck",   "eleven",
    "and",    "letter", "was",     "missing",   "from",   "desk",      "gardener", "knew",
    "more",   "than",   "he",      "said",      "glass",  "shattered", "in",       "study",
    "while",  "guests", "danced",  "upstairs",  "candle", "burned",    "low",      "silence"};

constexpr std::array<const char*, 8> TAGS = {"[[i:who]]", "[[i:why]]",    "[[i:where]]",
                                             "[[i:how]]", "[[i:weapon]]", "[[i:Who]]",
                                             "[[x:y]]",   "[[who]]"};

// Adds whole words until the length is reached, so the result may run over: the longest word has
// nine letters, which with its space makes at most bytes + 9. The reserve covers that. Zero bytes
// give an empty text.
std::string Words(std::mt19937& rng, size_t bytes) {
    std::string text;
    text.reserve(bytes + 16);
    std::uniform_int_distribution<size_t> pick(0, WORDS.size() - 1);
    while (text.size() < bytes) {
        if (!text.empty())
            text += ' ';
        text += WORDS[pick(rng)];
    }
    return text;
}

// Writing an id a second time replaces its texts, so ids must be unique within a library.
void AddString(Proto::Localization::Localization& table, const std::string& id,
               const std::string& en, const std::string& de) {
    auto& entry = (*table.mutable_strings())[id];
    (*entry.mutable_strings())["en"] = en;
    (*entry.mutable_strings())["de"] = de;
}

}  // namespace

Proto::Gloamwick MakeLibrary(const LibraryOptions& options) {
    std::mt19937 rng(options.Seed);
    Proto::Gloamwick library;
    auto* table = library.mutable_storieslocalization();
    table->set_defaultlanguage("en");
    const auto now = std::chrono::system_clock::now();
    // Release times count back from now, so two runs with the same seed give the same words but
    // different timestamps.
    const int64_t nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    for (int i = 0; i < options.Stories; ++i) {
        auto* story = library.add_stories();
        const std::string prefix = options.Tag + "." + std::to_string(i);
        // Starting at 100000 keeps the numbers six digits long, so ids sort as text in story
        // order: story 7 is "bench-100007".
        story->mutable_id()->set_value(options.Tag + "-" + std::to_string(100000 + i));
        story->set_editorname(prefix);
        story->set_authors("Bench Authors");
        story->set_stringidprefix(prefix);
        const std::pair<const char*, size_t> fields[] = {
            {"Title", 28}, {"Text", 700}, {"Who", 60},    {"Why", 60},
            {"Where", 60}, {"How", 60},   {"Weapon", 30}, {"BodyText", 200}};
        for (const auto& [field, length] : fields) {
            const std::string id = prefix + "." + field;
            std::string en = options.Tag + " " + Words(rng, length);
            if (std::string_view(field) == "Text")
                en += " [[i:who]] " + Words(rng, 40) + " [[i:weapon]]";
            // The German text is drawn separately from the same English words and carries neither
            // the library's tag nor any markup. Each draw advances the generator, so reordering
            // these calls changes all later texts.
            AddString(*table, id, en, Words(rng, length));
            if (std::string_view(field) == "Title")
                story->set_title(id);
            else if (std::string_view(field) == "Text")
                story->set_text(id);
            else if (std::string_view(field) == "Who")
                story->set_who(id);
            else if (std::string_view(field) == "Why")
                story->set_why(id);
            else if (std::string_view(field) == "Where")
                story->set_where(id);
            else if (std::string_view(field) == "How")
                story->set_how(id);
            else if (std::string_view(field) == "Weapon")
                story->set_weapon(id);
            else
                story->set_bodytext(id);
        }
        story->set_bodygender(i % 2 ? Proto::GT_FEMALE : Proto::GT_MALE);
        for (int w = 0; w < 3; ++w) {
            auto* wound = story->add_wounds();
            wound->set_x(0.1f * static_cast<float>(w + 1));
            wound->set_y(0.2f * static_cast<float>(w + 1));
        }
        story->set_showparentaladvisory(i % 7 == 0);
        // Testing NewEvery first avoids a division by zero; with 0 no story is new.
        const bool isNew = options.NewEvery > 0 && i % options.NewEvery == 0;
        // Adding i seconds gives stories of the same age distinct times: new story 10 lies 432000
        // - 10 seconds back.
        story->mutable_releasetimestamp()->set_seconds(nowSeconds - (isNew ? 5 : 400) * 86400 + i);
        story->add_enabledlanguages("en");
        story->add_enabledlanguages("de");
    }
    if (options.PaddingBytes > 0 && library.stories_size() > 0) {
        // Printable and valid UTF-8, and not compressible to nothing.
        std::string padding(options.PaddingBytes, ' ');
        // The printable ASCII characters without the space.
        std::uniform_int_distribution<int> letter(33, 126);
        for (auto& c : padding)
            c = static_cast<char>(letter(rng));
        // The padding is a table entry of its own that no story field refers to, so it adds to the
        // package's size without changing a story.
        AddString(*table, options.Tag + ".padding", padding, "");
    }
    return library;
}

bool AddLongTextStory(Proto::Gloamwick& library, size_t bytes, std::string& error) {
    if (library.stories_size() == 0) {
        error = "the library has no story to copy";
        return false;
    }
    Proto::Story* reference = library.add_stories();
    *reference = library.stories(0);
    reference->mutable_id()->set_value(LONG_TEXT_REFERENCE_ID);
    Proto::Story* story = library.add_stories();
    *story = library.stories(0);
    story->mutable_id()->set_value(LONG_TEXT_STORY_ID);
    story->set_editorname(LONG_TEXT_STORY_ID);
    // Only the case text gets an id of its own. The title and the other fields still point at the
    // first story's strings, so the copy differs from the reference in that one text.
    const std::string textId = std::string(LONG_TEXT_STORY_ID) + ".Text";
    story->set_text(textId);
    // A tag every two kilobytes or so, as in a long story with its icons.
    std::string text = MakeTaggedText(bytes, static_cast<int>(bytes / 2048) + 1);
    // The generated text may run over and is cut to size, possibly inside a tag. Without the min,
    // a shorter one would be filled up with null bytes.
    text.resize(std::min(text.size(), bytes));
    // The same text is entered for each language the story enables; with none enabled, the new id
    // would have no text.
    auto& strings = (*library.mutable_storieslocalization()->mutable_strings())[textId];
    for (const auto& language : story->enabledlanguages())
        (*strings.mutable_strings())[language] = text;
    return true;
}

bool ReadPackage(const std::filesystem::path& path, Proto::Gloamwick& library, std::string& error) {
    Vantik::Zip::ZipHelper::Text zipError;
    auto data = Vantik::Zip::ZipHelper::GetEntry(path, "data", zipError);
    if (!data) {
        error = "cannot read " + path.string() + ": " + zipError.value_or("no entry \"data\"");
        return false;
    }
    // Parsing replaces whatever the caller's library held before.
    if (!library.ParseFromArray(data->data(), static_cast<int>(data->size()))) {
        error = path.string() + " does not hold a library";
        return false;
    }
    return true;
}

bool WritePackage(const Proto::Gloamwick& library, const std::filesystem::path& path,
                  Compression compression, std::string& error) {
    std::string data;
    if (!library.SerializeToString(&data)) {
        error = "cannot serialise the library";
        return false;
    }
    std::error_code ec;
    // The error code is not looked at: a folder that cannot be made shows up as a failure of the
    // archive calls below.
    std::filesystem::create_directories(path.parent_path(), ec);
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        error = "cannot create " + path.string();
        return false;
    }
    // libzip neither copies nor frees this buffer and reads it during zip_close, so data must live
    // until then.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_int64_t index = source ? zip_file_add(archive, "data", source, ZIP_FL_OVERWRITE) : -1;
    // The archive owns the source once it is added; after a failed add it still belongs to this
    // function. The message is copied before zip_discard, which destroys the archive it comes
    // from.
    if (index < 0) {
        zip_source_free(source);
        error = zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             compression == Compression::Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                             0);
    // The file is written here, not by the calls above. A failed close leaves the archive open, so
    // it has to be discarded.
    if (zip_close(archive) != 0) {
        error = zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

// The digest goes in unescaped, which suits hex digits but not text with quotes or backslashes.
std::string InfoJson(int build, uint64_t size, const std::string& sha1) {
    return "{\"Build\":" + std::to_string(build) + ",\"Size\":" + std::to_string(size) +
           ",\"SHA1\":\"" + sha1 + "\",\"Dependencies\":[]}";
}

std::string Sha1OfFile(const std::filesystem::path& path) {
    const std::string bytes = GW::Test::ReadFile(path);
    // No bytes can mean a missing file or an empty one; an existing empty file still gets its
    // digest.
    if (bytes.empty() && !std::filesystem::exists(path))
        return {};
    return Sha1::Hex(bytes).ValueOr("");
}

std::string MakeTaggedText(size_t bytes, int tags, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string text;
    text.reserve(bytes + 64);
    // Each tag and the words before it share one gap: 1048576 bytes with 10000 tags give 104 per
    // tag, so at least 92 of words.
    const size_t gap = tags > 0 ? bytes / static_cast<size_t>(tags) : bytes;
    std::uniform_int_distribution<size_t> pickTag(0, TAGS.size() - 1);
    for (int i = 0; i < tags; ++i) {
        // 12 is the length of the longest tag, "[[i:weapon]]". For smaller gaps the subtraction
        // would wrap around, so a single word is asked for instead.
        text += Words(rng, gap > 12 ? gap - 12 : 1);
        text += TAGS[pickTag(rng)];
    }
    // Fills what the division and short tags left over, with one byte set aside for the space: 95
    // of 100 bytes leave 4 for words. A text one byte short stays as it is.
    if (text.size() + 1 < bytes) {
        const size_t rest = bytes - text.size() - 1;
        text += ' ';
        text += Words(rng, rest);
    }
    return text;
}

}  // namespace GW::Bench
