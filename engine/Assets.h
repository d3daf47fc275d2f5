#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

struct EmbeddedAsset {
    const char* Name;
    const unsigned char* Data;
    size_t Size;
};

// Built-in assets by name (the content packages, the build number, sprites, settings), compiled
// into the app. Tests may put their own in front of them.
class Assets {
public:
    static void SetTable(std::span<const EmbeddedAsset> table);
    static std::optional<std::span<const uint8_t>> Find(std::string_view name);
    static std::optional<std::vector<uint8_t>> LoadBytes(std::string_view name);
    static std::optional<std::string> LoadText(std::string_view name);
    // Names under a prefix, e.g. "sprites/TicketIcons/".
    static std::vector<std::string> List(std::string_view prefix);

    static void SetOverride(std::string name, std::vector<uint8_t> bytes);
    static void ClearOverrides();
};

}  // namespace Engine
