/*
 * Runs one input through three readers of the same message and aborts when they differ: protobuf's
 * own parse, which sets the standard, ContentPackage::Decode, and ContentMessageCheck fed in
 * pieces. Acceptance is compared first. Only for an accepted message are the stories then compared
 * one by one, and both text tables looked up by id and language against a plain lookup on the
 * parsed message.
 */
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/ContentMessageCheck.h"
#include "content/ContentPackage.h"
#include "fuzz/FuzzEntries.h"
#include "proto/Stories.pb.h"

namespace GW::Fuzz {

namespace {

// The reference answer: the text in `lang`, else in English, else none. An id that has only "en",
// asked for "de", gives the English text; a text that is present but empty still counts as found.
std::optional<std::string> Expected(const Proto::Localization::Localization& table,
                                    const std::string& id, const std::string& lang) {
    auto entry = table.strings().find(id);
    if (entry == table.strings().end())
        return std::nullopt;
    for (const std::string& code : {lang, std::string("en")}) {
        auto text = entry->second.strings().find(code);
        if (text != entry->second.strings().end())
            return text->second;
    }
    return std::nullopt;
}

void CompareTable(const ContentPackage& package, ContentPackage::Table which,
                  const Proto::Localization::Localization& table) {
    // Ids and languages the table may lack are asked for too, so that misses and the fall-back to
    // English are compared as well as hits.
    std::set<std::string> ids = {"", "absent"};
    std::set<std::string> langs = {"", "en", "de", "absent"};
    for (const auto& [id, texts] : table.strings()) {
        ids.insert(id);
        for (const auto& [lang, text] : texts.strings())
            langs.insert(lang);
    }
    for (const auto& id : ids)
        for (const auto& lang : langs) {
            auto found = package.Find(which, id, lang, "en");
            // Copied into an optional so that a missing text and an empty one compare as
            // different.
            if ((found ? std::optional<std::string>(*found) : std::nullopt) !=
                Expected(table, id, lang))
                Fail("a text differs from the ordinary decode");
        }
}

}  // namespace

// Any message bytes: the package decode must accept exactly what the ordinary decode accepts and
// give the same stories and texts, whether it indexes the tables or not.
int PackageDecode(const uint8_t* data, size_t size) {
    QuietLog();
    static const bool quiet = [] {
        google::protobuf::SetLogHandler(
            [](google::protobuf::LogLevel, const char*, int, const std::string&) {});
        return true;
    }();
    (void)quiet;
    Proto::Gloamwick ordinary;
    const bool accepted = ordinary.ParseFromArray(data, static_cast<int>(size));
    auto decoded = ContentPackage::Decode(std::vector<uint8_t>(data, data + size));
    const auto package = decoded ? std::move(decoded.Value()) : nullptr;
    if (accepted != (package != nullptr))
        Fail(accepted ? "a message the ordinary decode accepts is refused"
                      : "a message the ordinary decode refuses is accepted");
    // The check on the stream must give the same verdict, wherever the pieces are cut.
    for (size_t buffer : {size_t{1}, size_t{7}, size_t{1} << 16}) {
        size_t at = 0;
        const bool checked = static_cast<bool>(ContentMessageCheck::Check(
            [&](uint8_t* out, size_t room) -> Base::Result<size_t> {
                // Never hands out more than is left: for 10 bytes and a room of 7 each time, the
                // calls give 7, 3, then 0.
                const size_t count = std::min(room, size - at);
                std::copy(data + at, data + at + count, out);
                at += count;
                return count;
            },
            size, buffer));
        if (checked != accepted)
            Fail(accepted ? "a message the decode accepts fails the check"
                          : "a message the decode refuses passes the check");
    }
    if (!package)
        return 0;
    if (package->Message().stories_size() != ordinary.stories_size())
        Fail("the stories differ from the ordinary decode");
    // The equal counts checked above make each index valid in both messages.
    for (int i = 0; i < ordinary.stories_size(); ++i)
        if (package->Message().stories(i).SerializeAsString() !=
            ordinary.stories(i).SerializeAsString())
            Fail("a story differs from the ordinary decode");
    CompareTable(*package, ContentPackage::Table::App, ordinary.applocalization());
    CompareTable(*package, ContentPackage::Table::Stories, ordinary.storieslocalization());
    return 0;
}

}  // namespace GW::Fuzz
