#include "settings/PlayedStories.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/DataFile.h"

namespace GW {

bool PlayedStories::Contains(std::string_view id) const {
    return std::find(Ids.begin(), Ids.end(), id) != Ids.end();
}

std::string PlayedStories::ToJson() const {
    // An id from a damaged package may hold invalid UTF-8: it is written as U+FFFD, never thrown.
    return nlohmann::json{{"Ids", Ids}}.dump(-1, ' ', false,
                                             nlohmann::json::error_handler_t::replace);
}

Base::Result<PlayedStories> PlayedStories::FromJson(std::string_view text) {
    if (Engine::JsonNestsDeeperThan(text, Engine::JSON_MAX_DEPTH))
        return Base::Failure(
            "", "nested deeper than " + std::to_string(Engine::JSON_MAX_DEPTH) + " levels");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {  // also a number out of range
        return Base::Failure("", e.what());
    }
    if (!doc.is_object())
        return Base::Failure("", "not a JSON object");
    PlayedStories record;
    auto ids = doc.find("Ids");
    if (ids == doc.end() || ids->is_null())
        return record;
    if (!ids->is_array())
        return Base::Failure("", "\"Ids\" is not a list");
    for (auto& id : *ids) {
        if (!id.is_string())
            return Base::Failure("", "\"Ids\" holds an entry that is not text");
        // Keep the record's promise: no empty entry, none twice.
        auto value = id.get<std::string>();
        if (!value.empty() && !record.Contains(value))
            record.Ids.push_back(std::move(value));
    }
    return record;
}

}  // namespace GW
