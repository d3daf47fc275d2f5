/*
 * Turns info-file JSON into a DownloadInfo and back, and decides whether one info supersedes
 * another. Reading passes through one gate: the text is checked for depth, made valid UTF-8,
 * parsed, then read field by field by helpers that throw on a wrong shape. The gate catches those
 * exceptions together with the parser's own, so a bad file reaches the caller as an empty
 * optional. Writing spells an absent dependency text as null, which the reader takes back as
 * absent.
 */
#include "delivery/DownloadInfo.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/Utf8.h"
#include "engine/DataFile.h"
#include "engine/Log.h"

namespace GW {

namespace {

using Json = nlohmann::json;

class ShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The unsigned test comes first because the library also counts unsigned values as integers. For
// int32_t, 2147483647 passes and 2147483648 throws instead of wrapping; -1 passes through the
// signed branch, and 3.0 is refused as a float.
template <class Int>
Int ReadInteger(const Json& value, const char* key) {
    // Integers only: a fraction or a text where a number belongs is a damaged file, not a zero.
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        if (v <= static_cast<uint64_t>(std::numeric_limits<Int>::max()))
            return static_cast<Int>(v);
    } else if (value.is_number_integer()) {
        auto v = value.get<int64_t>();
        if (v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max())
            return static_cast<Int>(v);
    }
    throw ShapeError(std::string("\"") + key + "\" must be an integer in range, not " +
                     value.dump());
}

// A missing key and a null both give nullopt, while an empty string stays a present, empty text.
std::optional<std::string> ReadNullableText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ShapeError(std::string("\"") + key + "\" must be a string, not " + it->dump());
    return it->get<std::string>();
}

// Keys that are missing keep the defaults of a new DownloadInfo, and unknown keys are ignored.
DownloadInfo ReadInfo(const Json& doc) {
    if (!doc.is_object())
        throw ShapeError("the info file must be a JSON object, not " +
                         std::string(doc.type_name()));
    DownloadInfo info;
    if (auto it = doc.find("Build"); it != doc.end())
        info.Build = ReadInteger<int32_t>(*it, "Build");
    if (auto it = doc.find("Size"); it != doc.end())
        info.Size = ReadInteger<int64_t>(*it, "Size");
    // A null text or list is the writer's way of leaving it out, not a damaged file: read it as
    // the new record's value instead of refusing the whole info file.
    if (auto it = doc.find("SHA1"); it != doc.end() && !it->is_null()) {
        if (!it->is_string())
            throw ShapeError("\"SHA1\" must be a string, not " + it->dump());
        info.SHA1 = it->get<std::string>();
    }
    for (auto [key, field] :
         {std::pair{"SHA256", &info.SHA256}, std::pair{"Package", &info.Package}})
        if (auto text = ReadNullableText(doc, key))
            *field = std::move(*text);
    if (auto it = doc.find("Dependencies"); it != doc.end() && !it->is_null()) {
        if (!it->is_array())
            throw ShapeError("\"Dependencies\" must be an array, not " + it->dump());
        for (auto& entry : *it) {
            if (!entry.is_object())
                throw ShapeError("each of \"Dependencies\" must be an object, not " + entry.dump());
            // An entry without either key is still added, with both texts unset, so the list keeps
            // its length and order.
            info.Dependencies.push_back(
                {ReadNullableText(entry, "Category"), ReadNullableText(entry, "FileName")});
        }
    }
    return info;
}

nlohmann::ordered_json NullableText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<DownloadInfo> DownloadInfo::FromJson(std::string_view json, std::string_view note) {
    try {
        // Refused before parsing: the checks below walk the document recursively.
        if (Engine::JsonNestsDeeperThan(json, Engine::JSON_MAX_DEPTH))
            throw std::runtime_error("nested deeper than " +
                                     std::to_string(Engine::JSON_MAX_DEPTH) + " levels");
        // The parser rejects invalid UTF-8, so bad bytes are replaced first; otherwise one of them
        // inside a text would lose the whole file.
        return ReadInfo(Json::parse(Engine::Utf8::ToValidText(json)));
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Couldn't parse downlaod info file!\n") + e.what() +
                           std::string(note));
        return std::nullopt;
    }
}

std::optional<DownloadInfo> DownloadInfo::FromJsonBytes(std::string_view bytes) {
    return FromJson(bytes);
}

std::string DownloadInfo::ToJson() const {
    nlohmann::ordered_json doc;
    doc["Build"] = Build;
    doc["Size"] = Size;
    doc["SHA1"] = SHA1;
    // Set explicitly so that an info without dependencies writes [] rather than dropping the key.
    doc["Dependencies"] = nlohmann::ordered_json::array();
    for (auto& d : Dependencies) {
        nlohmann::ordered_json entry;
        entry["Category"] = NullableText(d.Category);
        entry["FileName"] = NullableText(d.FileName);
        doc["Dependencies"].push_back(std::move(entry));
    }
    if (!SHA256.empty())
        doc["SHA256"] = SHA256;
    if (!Package.empty())
        doc["Package"] = Package;
    // Invalid UTF-8 in a text is written replaced instead of failing the whole file.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Build decides first: against a local build 7, build 8 is newer even with an equal SHA1, and
// build 6 is not even with a different one. Within one build any textual difference in SHA1
// counts, letter case included, so two such infos are each newer than the other; do not sort with
// this.
bool DownloadInfo::IsNewer(const DownloadInfo& info) const {
    if (info.Build > Build)
        return true;
    if (info.Build == Build)
        return info.SHA1 != SHA1;
    return false;
}

}  // namespace GW
