#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Engine {

// Reading the app's own files back from the data folder, where anything may lie: a FIFO, a
// folder, a file of gigabytes, JSON nested a million deep. None of it may stop a start.

// Settings and caches are small; anything above this is damage, not data.
constexpr std::size_t DATA_FILE_MAX_BYTES = 1024 * 1024;
// Deeper than any file the app writes, and shallow enough for every recursive walk of a document.
constexpr int JSON_MAX_DEPTH = 64;

enum class DataFileStatus { Missing, Read, Damaged };

struct DataFileText {
    DataFileStatus Status = DataFileStatus::Missing;
    std::string Text;
    // Why the file is damaged.
    std::string Problem;
};

// The file's text when it is a regular file of at most maxBytes; no file at all is Missing.
DataFileText ReadDataFile(const std::filesystem::path& path, std::size_t maxBytes);

// Whether the arrays and objects in text nest deeper than maxDepth. A linear scan that counts
// brackets outside strings, as the parser would, so that no input reaches a recursive walk.
bool JsonNestsDeeperThan(std::string_view text, int maxDepth);

// Parses text as JSON no deeper than JSON_MAX_DEPTH; anything else gives a discarded value,
// never an exception.
template <class Json = nlohmann::json>
Json ParseBoundedJson(std::string_view text) {
    if (JsonNestsDeeperThan(text, JSON_MAX_DEPTH))
        return Json(nlohmann::json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

// Reads and parses a JSON file of the data folder; a document that cannot be parsed (invalid,
// too deep, invalid UTF-8) is Damaged and Doc is discarded.
template <class Json = nlohmann::json>
struct DataFileJson {
    DataFileStatus Status = DataFileStatus::Missing;
    Json Doc;
    std::string Problem;
};

template <class Json = nlohmann::json>
DataFileJson<Json> ReadDataJson(const std::filesystem::path& path,
                                std::size_t maxBytes = DATA_FILE_MAX_BYTES) {
    DataFileJson<Json> out;
    DataFileText file = ReadDataFile(path, maxBytes);
    out.Status = file.Status;
    out.Problem = std::move(file.Problem);
    if (file.Status != DataFileStatus::Read)
        return out;
    out.Doc = ParseBoundedJson<Json>(file.Text);
    if (out.Doc.is_discarded()) {
        out.Status = DataFileStatus::Damaged;
        out.Problem = JsonNestsDeeperThan(file.Text, JSON_MAX_DEPTH)
                          ? "nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels"
                          : "not valid JSON";
    }
    return out;
}

// Moves a damaged file out of the way as "<name>.damaged" (replacing an older one) so that the
// next save cannot overwrite what the player had unseen, and logs one line naming both.
void SetDamagedFileAside(const std::filesystem::path& path, std::string_view what,
                         std::string_view problem);

}  // namespace Engine
