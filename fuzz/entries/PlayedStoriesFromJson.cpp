#include <set>
#include <string>

#include "fuzz/FuzzEntries.h"
#include "settings/PlayedStories.h"

namespace GW::Fuzz {

// The stored played-stories text as the settings service reads it at start: a record without
// empty or repeated ids, which writes back to a text that reads as the same record.
int PlayedStoriesFromJson(const uint8_t* data, size_t size) {
    QuietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = PlayedStories::FromJson(text);
    if (!record) {
        if (record.Error().Text().empty())
            Fail("refused without a reason");
        return 0;
    }
    std::set<std::string> seen;
    for (const auto& id : record.Value().Ids)
        if (id.empty() || !seen.insert(id).second)
            Fail("an empty or repeated id was kept");
    const std::string json = record.Value().ToJson();
    auto again = PlayedStories::FromJson(json);
    if (!again || again.Value().Ids != record.Value().Ids)
        Fail("the stored form does not read back as the same record: " + json);
    return 0;
}

}  // namespace GW::Fuzz
