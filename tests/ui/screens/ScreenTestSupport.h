#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "proto/Localization.pb.h"
#include "proto/Stories.pb.h"

namespace Engine {
class Runtime;
}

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
struct StoryDraft {
    StoryDraft(std::string name, std::string id) : Name(std::move(name)), Id(std::move(id)) {}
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
Proto::Story& AddStory(Proto::Gloamwick& package, const StoryDraft& draft,
                       std::chrono::system_clock::time_point now);

// `count` old stories in English and German ("case<i>", "id-<i>"), each with a case text of
// `sentence` sixty times: long enough to scroll.
Proto::Gloamwick ScrollingCases(int count, const std::string& sentence,
                                std::chrono::system_clock::time_point now);

// The app strings the screens use, in English and German, enough to tell the two apart.
Proto::Gloamwick MakeAppStrings();

// The labels laid out in this frame whose text runs out of their box: one-line captions across,
// wrapped texts down. Each as "path \"text\" size > box".
std::vector<std::string> OverflowingLabels(Engine::Runtime& rt);

}  // namespace GW::Test

#include <memory>
#include <optional>

#include "engine/ui/UiScriptCommands.h"
#include "support/TestSupport.h"

namespace Engine {
class Button;
class GameObject;
}  // namespace Engine

namespace GW::Test {

// A world for the screens: the app's scenes registered, the services the loader would place
// (settings, analytics) woken, and content of the test's own making (or the built-in packages).
class ScreenWorld {
public:
    // Fixed "now" of the tests: stories are new when released less than 30 days before it.
    static std::chrono::system_clock::time_point Now();

    explicit ScreenWorld(std::optional<Proto::Gloamwick> content = std::nullopt,
                         std::optional<Proto::Gloamwick> appStrings = MakeAppStrings());

    Engine::Runtime& Runtime() { return m_world.Runtime(); }
    World& GetWorld() { return m_world; }
    void Frame() { m_world.Frame(); }
    void Frames(int n) { m_world.Frames(n); }

    // Loads a scene as the app would (at the end of a frame) and lets its screen start.
    void Open(int scene);
    // Steps frames until the scene is active and started; false after a watchdog of frames.
    bool WaitForScene(int scene);

    template <class T>
    T* Find(std::string_view nameOrPath) {
        return Engine::UiScriptCommands::FindActive<T>(m_world.Runtime(), nameOrPath);
    }
    // Clicks the first active button of that name and runs a frame; false when there is none.
    bool Tap(std::string_view name);
    void PressBack();

    // Names of the analytics events queued so far, oldest first.
    std::vector<std::string> EventNames() const;

private:
    World m_world;
};

}  // namespace GW::Test
