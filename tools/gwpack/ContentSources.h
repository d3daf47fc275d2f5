#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/gwpack/Diagnostics.h"

namespace GW::GwPack {

// The eight texts of one story in one language, keyed as in the story file.
struct StoryTexts {
    std::string Title, Text, Who, Why, Where, How, Weapon, Body;
};

struct WoundSource {
    float X = 0, Y = 0;
};

// One story file as read; only meaningful when loading reported no error for its file.
struct StorySource {
    std::filesystem::path File;
    std::string Id;
    std::string EditorName;
    std::string Authors;
    int Gender = 0;  // GT_MALE / GT_FEMALE
    bool Advisory = false;
    int64_t ReleaseSeconds = 0;
    int32_t ReleaseNanos = 0;
    std::vector<std::string> Languages;
    std::vector<WoundSource> Wounds;
    std::map<std::string, StoryTexts> Texts;  // enabled languages and their variants
    // Per language, names the line breaker must keep whole (see WholeNames).
    std::map<std::string, std::vector<std::string>> Names;
};

// Everything under a content folder: stories/<slug>.yaml (in file-name order) and app_strings.yaml.
class ContentSources {
public:
    // Reads and checks the folder. A missing folder, stories/ folder or app_strings.yaml is an
    // empty library, not an error, so a fresh checkout still builds. Texts come out as the
    // packages hold them: a variant's texts made from its base language's where a source gives
    // none, and each story's names joined.
    static ContentSources Load(const std::filesystem::path& folder);

    std::vector<StorySource> Stories;
    // string id -> language code -> text
    std::map<std::string, std::map<std::string, std::string>> AppStrings;
    Diagnostics Findings;
};

// The languages of the app's start-language table, in table order.
const std::vector<std::string>& AppLanguages();
// The string ids the screens ask for; app_strings.yaml must define each of them.
const std::vector<std::string>& RequiredAppStringIds();

}  // namespace GW::GwPack
