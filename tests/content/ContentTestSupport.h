#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "proto/Stories.pb.h"

namespace GW::Test {

// A ZIP archive in memory with the given entries; a name ending in "/" is a directory.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries);
// A content package: the message in the entry "data".
std::string MakePackage(const Proto::Gloamwick& message);
std::vector<uint8_t> Bytes(const std::string& text);

// A story with an id, offered in the given languages, released at the given instant.
Proto::Story MakeStory(const std::string& id, std::chrono::system_clock::time_point released,
                       std::vector<std::string> languages = {"en"});
// A string table with one entry: language -> text.
void AddString(Proto::Localization::Localization& table, const std::string& id,
               const std::vector<std::pair<std::string, std::string>>& texts);

// Records the story as played the way the story screen does.
void MarkPlayed(const Proto::Story& story);

}  // namespace GW::Test
