#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "content/Localization.pb.h"
#include "content/Stories.pb.h"

namespace GW::Test {

// A content package as the app ships it: a ZIP archive whose entry "data" holds the message.
std::vector<uint8_t> MakePackage(const Proto::Gloamwick& message);

// Puts packages in front of the built-in ones for the current test world.
void InstallContentPackage(const Proto::Gloamwick& message);
void InstallAppLocalizationPackage(const Proto::Gloamwick& message);

// Texts per language: {{"en", "Stories"}, {"de", "Geschichten"}}.
using Texts = std::map<std::string, std::string>;
void AddString(Proto::Localization::Localization& table, const std::string& id, const Texts& texts);

// A story whose string ids follow the packer's scheme "Story.<name>.<Field>", with its texts in
// the given languages added to the package's story table.
struct StorySpec {
    std::string Name;
    std::string Id;
    std::vector<std::string> Languages = {"en"};
    // Days between the release and now; negative is a release in the future.
    double ReleasedDaysAgo = 100;
    int Gender = Proto::GT_MALE;
    bool Advisory = false;
    std::string Authors = "A. Author";
    std::vector<std::pair<float, float>> Wounds;
    // Text of the title and case text per language; the other fields get "<Field> <lang>".
    Texts Titles;
    Texts CaseTexts;
};
Proto::Story& AddStory(Proto::Gloamwick& package, const StorySpec& spec,
                       std::chrono::system_clock::time_point now);

// The app strings the screens use, in English and German, enough to tell the two apart.
Proto::Gloamwick MakeAppStrings();

}  // namespace GW::Test
