#include "content/ContentPackage.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/stubs/common.h>
#include <climits>
#include <vector>

#include "proto/Stories.pb.h"

namespace GW {

// [SECTION] Reading the wire format.

namespace {

constexpr uint32_t VARINT = 0;
constexpr uint32_t LEN = 2;
constexpr uint32_t TagOf(uint32_t field, uint32_t wireType) {
    return field << 3 | wireType;
}

// The numbers come from the generated messages. A map's entry is a message of its own whose key
// is field 1 and whose value is field 2; the generated code names no constant for those.
using Gloamwick = Proto::Gloamwick;
using Localization = Proto::Localization::Localization;
using LocalizedString = Proto::Localization::LocalizedString;
using SyncInfo = Proto::Localization::Localization::GitSynchronizationInfo;
constexpr uint32_t MAP_KEY = 1;
constexpr uint32_t MAP_VALUE = 2;

// Steps through one message's fields. Every read is checked against the end; a form the content
// tool does not write (a varint longer than it needs, a length past the end) reads as false, and
// the caller then leaves the message to the ordinary decoder.
class WireReader {
public:
    WireReader(const uint8_t* begin, const uint8_t* end) : m_p(begin), m_end(end) {}

    bool AtEnd() const { return m_p == m_end; }

    bool Tag(uint32_t& tag) {
        uint64_t value;
        if (!Varint(value, 5) || value > UINT32_MAX)
            return false;
        tag = static_cast<uint32_t>(value);
        return true;
    }

    bool Bytes(const uint8_t*& data, size_t& size) {
        uint64_t length;
        if (!Varint(length, 5) || length > static_cast<uint64_t>(m_end - m_p))
            return false;
        data = m_p;
        size = static_cast<size_t>(length);
        m_p += size;
        return true;
    }

    bool Text(std::string_view& text) {
        const uint8_t* data;
        size_t size;
        if (!Bytes(data, size))
            return false;
        text = {reinterpret_cast<const char*>(data), size};
        return true;
    }

    // Only the shortest encoding is taken: the longer ones are legal but never written, and
    // leaving them to the ordinary decoder keeps its exact rules for them.
    bool Varint(uint64_t& value, int maxBytes = 10) {
        value = 0;
        for (int i = 0; i < maxBytes && m_p != m_end; ++i) {
            const uint8_t byte = *m_p++;
            if (i == 9 && byte > 1)
                return false;
            value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80))
                return i == 0 || byte != 0;
        }
        return false;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

bool IsUtf8(std::string_view text) {
    return google::protobuf::internal::IsStructurallyValidUTF8(text.data(),
                                                               static_cast<int>(text.size()));
}

bool ValidText(WireReader& reader) {
    std::string_view text;
    return reader.Text(text) && IsUtf8(text);
}

// A message of text fields numbered 1 to lastField only: a language's entry of a LocalizedString
// (code, text) or the synchronisation info (three names).
bool ValidTexts(const uint8_t* data, size_t size, uint32_t lastField) {
    WireReader texts(data, data + size);
    while (!texts.AtEnd()) {
        uint32_t tag;
        if (!texts.Tag(tag) || (tag & 7) != LEN || (tag >> 3) < 1 || (tag >> 3) > lastField ||
            !ValidText(texts))
            return false;
    }
    return true;
}

bool ValidLocalizedString(const uint8_t* data, size_t size) {
    WireReader texts(data, data + size);
    while (!texts.AtEnd()) {
        uint32_t tag;
        if (!texts.Tag(tag))
            return false;
        if (tag == TagOf(LocalizedString::kStringsFieldNumber, LEN)) {
            const uint8_t* entry;
            size_t entrySize;
            if (!texts.Bytes(entry, entrySize) || !ValidTexts(entry, entrySize, MAP_VALUE))
                return false;
        } else if (tag == TagOf(LocalizedString::kIsManuallyAddedFieldNumber, VARINT)) {
            uint64_t ignored;
            if (!texts.Varint(ignored))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// One id of a string table. An entry carrying its texts twice would have them merged, and is
// left to the ordinary decoder.
bool IndexEntry(const uint8_t* base, const uint8_t* data, size_t size,
                ContentPackage::Index& index) {
    WireReader entry(data, data + size);
    std::string_view id;
    ContentPackage::Span span;
    int values = 0;
    while (!entry.AtEnd()) {
        uint32_t tag;
        if (!entry.Tag(tag))
            return false;
        if (tag == TagOf(MAP_KEY, LEN)) {
            if (!entry.Text(id) || !IsUtf8(id))
                return false;
        } else if (tag == TagOf(MAP_VALUE, LEN)) {
            const uint8_t* texts;
            size_t textsSize;
            if (++values > 1 || !entry.Bytes(texts, textsSize) ||
                !ValidLocalizedString(texts, textsSize))
                return false;
            span = {static_cast<uint32_t>(texts - base), static_cast<uint32_t>(textsSize)};
        } else {
            return false;
        }
    }
    // A later entry of the same id replaces the earlier one, as a map does.
    index.insert_or_assign(id, span);
    return true;
}

// The number of ids a table holds, from a shallow pass: the index is made at its full size at
// once, as its memory is not given back until the package goes.
size_t CountEntries(const uint8_t* data, size_t size) {
    WireReader table(data, data + size);
    size_t count = 0;
    while (!table.AtEnd()) {
        uint32_t tag;
        const uint8_t* field;
        size_t fieldSize;
        if (!table.Tag(tag) || (tag & 7) != LEN || !table.Bytes(field, fieldSize))
            break;
        count += tag == TagOf(Localization::kStringsFieldNumber, LEN);
    }
    return count;
}

bool IndexLocalization(const uint8_t* base, const uint8_t* data, size_t size,
                       ContentPackage::Index& index) {
    index.reserve(index.size() + CountEntries(data, size));
    WireReader table(data, data + size);
    while (!table.AtEnd()) {
        uint32_t tag;
        if (!table.Tag(tag))
            return false;
        const uint8_t* field;
        size_t fieldSize;
        if (tag == TagOf(Localization::kStringsFieldNumber, LEN)) {
            if (!table.Bytes(field, fieldSize) || !IndexEntry(base, field, fieldSize, index))
                return false;
        } else if (tag == TagOf(Localization::kDefaultLanguageFieldNumber, LEN)) {
            if (!ValidText(table))
                return false;
        } else if (tag == TagOf(Localization::kGitSyncInfoFieldNumber, LEN)) {
            if (!table.Bytes(field, fieldSize) ||
                !ValidTexts(field, fieldSize, SyncInfo::kFolderPathFieldNumber))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

struct StorySpan {
    const uint8_t* Data;
    size_t Size;
};

// The stories' places and both tables' index, in one pass over the message.
bool IndexMessage(const std::vector<uint8_t>& bytes, std::vector<StorySpan>& stories,
                  ContentPackage::Index& app, ContentPackage::Index& storyTexts) {
    const uint8_t* base = bytes.data();
    WireReader message(base, base + bytes.size());
    while (!message.AtEnd()) {
        uint32_t tag;
        const uint8_t* field;
        size_t fieldSize;
        if (!message.Tag(tag) || !message.Bytes(field, fieldSize))
            return false;
        if (tag == TagOf(Gloamwick::kStoriesFieldNumber, LEN)) {
            stories.push_back({field, fieldSize});
        } else if (tag == TagOf(Gloamwick::kAppLocalizationFieldNumber, LEN)) {
            if (!IndexLocalization(base, field, fieldSize, app))
                return false;
        } else if (tag == TagOf(Gloamwick::kStoriesLocalizationFieldNumber, LEN)) {
            if (!IndexLocalization(base, field, fieldSize, storyTexts))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// [SECTION] Decoding.

struct ContentPackage::Arena {
    explicit Arena(const google::protobuf::ArenaOptions& options) : Messages(options) {}
    google::protobuf::Arena Messages;
};

namespace {

google::protobuf::ArenaOptions PackageArenaOptions() {
    // Blocks grow to a few megabytes: a large package takes a handful of allocations, and a
    // small one (or a tight memory limit) is not handed a block the size of its entry.
    google::protobuf::ArenaOptions options;
    options.start_block_size = 64 * 1024;
    options.max_block_size = 8 * 1024 * 1024;
    return options;
}
}  // namespace

ContentPackage::ContentPackage()
    : m_arena(std::make_unique<Arena>(PackageArenaOptions())),
      m_message(google::protobuf::Arena::CreateMessage<Proto::Gloamwick>(&m_arena->Messages)),
      m_app(&m_indexMemory),
      m_stories(&m_indexMemory) {}

ContentPackage::~ContentPackage() = default;

// A package too big for the memory at hand is an unusable one like any other, never the end of
// the process.
Base::Result<std::unique_ptr<ContentPackage>> ContentPackage::Decode(
    std::vector<uint8_t> bytes) try {
    auto package = std::make_unique<ContentPackage>();
    package->m_bytes = std::move(bytes);
    const std::vector<uint8_t>& data = package->m_bytes;

    std::vector<StorySpan> stories;
    bool indexed =
        data.size() <= INT_MAX && IndexMessage(data, stories, package->m_app, package->m_stories);
    if (indexed) {
        auto* list = package->m_message->mutable_stories();
        list->Reserve(static_cast<int>(stories.size()));
        for (const StorySpan& story : stories) {
            if (!list->Add()->ParseFromArray(story.Data, static_cast<int>(story.Size))) {
                indexed = false;
                break;
            }
        }
    }
    if (indexed) {
        package->m_indexed = true;
        return package;
    }

    // The ordinary decode: it alone judges a message that is not in the plain form.
    package->m_app.clear();
    package->m_stories.clear();
    package->m_message->Clear();
    if (data.size() > INT_MAX ||
        !package->m_message->ParseFromArray(data.data(), static_cast<int>(data.size()))) {
        return Base::Failure("", "the \"data\" entry is not a valid content message");
    }
    package->m_bytes = {};
    return package;
} catch (const std::bad_alloc&) {
    return Base::Failure("", "not enough memory to decode it");
}

// [SECTION] Lookups.

std::optional<std::string_view> ContentPackage::Find(Table table, std::string_view id,
                                                     std::string_view lang,
                                                     std::string_view fallback) const {
    if (!m_indexed) {
        const bool app = table == Table::App;
        if (app ? !m_message->has_applocalization() : !m_message->has_storieslocalization())
            return std::nullopt;
        const auto& strings = app ? m_message->applocalization().strings()
                                  : m_message->storieslocalization().strings();
        auto entry = strings.find(std::string(id));
        if (entry == strings.end())
            return std::nullopt;
        const auto& texts = entry->second.strings();
        auto text = texts.find(std::string(lang));
        if (text == texts.end())
            text = texts.find(std::string(fallback));
        if (text == texts.end())
            return std::nullopt;
        return std::string_view(text->second);
    }

    const Index& index = table == Table::App ? m_app : m_stories;
    auto entry = index.find(id);
    if (entry == index.end())
        return std::nullopt;
    // Validated when indexed; the later of two texts of one language wins, as in a map.
    std::optional<std::string_view> inLang, inFallback;
    const uint8_t* begin = m_bytes.data() + entry->second.Offset;
    WireReader texts(begin, begin + entry->second.Size);
    while (!texts.AtEnd()) {
        uint32_t tag;
        if (!texts.Tag(tag))
            break;
        if (tag != TagOf(LocalizedString::kStringsFieldNumber, LEN)) {
            uint64_t ignored;
            texts.Varint(ignored);
            continue;
        }
        const uint8_t* data;
        size_t size;
        if (!texts.Bytes(data, size))
            break;
        WireReader field(data, data + size);
        std::string_view code, text;
        while (!field.AtEnd()) {
            uint32_t fieldTag;
            std::string_view value;
            if (!field.Tag(fieldTag) || !field.Text(value))
                break;
            (fieldTag == TagOf(MAP_KEY, LEN) ? code : text) = value;
        }
        if (code == lang)
            inLang = text;
        if (code == fallback)
            inFallback = text;
    }
    return inLang ? inLang : inFallback;
}

}  // namespace GW
