/*
 * Drives the main menu through a running screen world and checks the language lists, the random
 * story, the scene changes and the quit control. A test gets a fresh world with a one-story
 * library and a listener that records language announcements. Most tests then open the menu scene,
 * act on a control or handler, and read the result from the content manager, the story hand-over
 * or the runtime. What a test needs at the menu's start, such as the current language, is set
 * before the scene opens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"
#include "ui/LanguageNames.h"
#include "ui/MainMenu.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;
using GW::Test::StoryDraft;

// A single story makes the random pick predictable. Its three languages leave others, such as
// "ko", without a candidate.
GW::Proto::Gloamwick Library() {
    GW::Proto::Gloamwick package;
    StoryDraft only{"only", "id-only"};
    only.Languages = {"en", "de", "fr"};
    GW::Test::AddStory(package, only, ScreenWorld::Now());
    return package;
}

// Counts the language announcements that reach listeners.
class Announcements : public Engine::Component {
public:
    std::vector<std::string> Seen;
    // Holds the connection that SetUp gets back from subscribing, next to the record the
    // subscription fills.
    ContentManager::LanguageChangedListeners::Connection Listening;
    void OnLanguage(const std::string& lang) { Seen.push_back(lang); }
};

// Turns a language code into a drop-down value, which works because the options stand in the order
// of OfferedLanguages. An unknown code yields the list's size, one past the last valid index, so
// pass only offered codes.
int IndexOf(const std::string& code) {
    const auto& all = GW::OfferedLanguages();
    return static_cast<int>(std::find(all.begin(), all.end(), code) - all.begin());
}

class MainMenuScreen : public testing::Test {
protected:
    ScreenWorld w{Library()};
    Announcements* heard = nullptr;

    void SetUp() override {
        heard = w.Runtime().CreateObject("Listener")->AddComponent<Announcements>();
        // Opening a scene must not take the listener with it: the callback below captures its raw
        // pointer, and the tests read Seen after the menu has loaded.
        w.Runtime().DontDestroyOnLoad(heard->Owner());
        heard->Listening = w.Runtime().Get<ContentManager>().LanguageChangedEvent +=
            [h = heard](const std::string& lang) { h->OnLanguage(lang); };
    }
    GW::MainMenu* OpenMenu() {
        w.Open(GameSceneManager::SCENE_MAIN_MENU);
        return w.Find<GW::MainMenu>("MainMenu");
    }
};

TEST_F(MainMenuScreen, StartShowsTheCurrentLanguageInBothListsWithoutAnnouncing) {
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("de");
    // Drops whatever the setup call above announced, so that the empty check below speaks only for
    // the menu's start.
    heard->Seen.clear();
    auto* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(w.Runtime().TargetFrameRate(), GW::MainMenu::TARGET_FPS);
    EXPECT_EQ(menu->m_portraitData.m_languagesDropDown->Value(), IndexOf("de"));
    EXPECT_EQ(menu->m_landscapeData.m_languagesDropDown->Value(), IndexOf("de"));
    EXPECT_TRUE(heard->Seen.empty());
    // The options carry the codes; the caption shows the language's own name.
    EXPECT_EQ(menu->m_portraitData.m_languagesDropDown->Options()[IndexOf("th")].Text, "th");
    EXPECT_EQ(menu->m_portraitData.m_languagesDropDown->CaptionText->Text(), "Deutsch");
}

TEST_F(MainMenuScreen, LanguageTheListsDoNotOfferShowsTheFirstOptionAndStays) {
    // A menu of its own with three options, as a scene could set it up.
    auto* object = w.Runtime().CreateObject("Menu");
    auto* portrait = Engine::GameObject::Create("P", object)->AddComponent<Engine::Dropdown>();
    auto* landscape = Engine::GameObject::Create("L", object)->AddComponent<Engine::Dropdown>();
    for (auto* d : {portrait, landscape}) {
        d->AddOptions({"en", "de", "fr"});
        // Starts both lists at "fr", index 2, so that the 0 expected below can only come from the
        // menu resetting them.
        d->SetValueWithoutNotify(2);
    }
    auto* menu = object->AddComponent<GW::MainMenu>();
    // The lists must be assigned before the frame below runs, since that is when the menu sets
    // their values.
    menu->m_portraitData.m_languagesDropDown = portrait;
    menu->m_landscapeData.m_languagesDropDown = landscape;
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("th");
    heard->Seen.clear();
    w.Frame();
    EXPECT_EQ(portrait->Value(), 0);
    EXPECT_EQ(landscape->Value(), 0);
    EXPECT_EQ(w.Runtime().Get<ContentManager>().CurrentLanguage(), "th");
    EXPECT_TRUE(heard->Seen.empty());
}

TEST_F(MainMenuScreen, PickingInOneListChangesTheLanguageTheOtherListAndTheLabels) {
    auto* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    menu->m_portraitData.m_languagesDropDown->SetValue(IndexOf("fr"));
    EXPECT_EQ(w.Runtime().Get<ContentManager>().CurrentLanguage(), "fr");
    // Exactly one entry: bringing the other list to the same value must not announce the language
    // a second time.
    EXPECT_EQ(heard->Seen, std::vector<std::string>{"fr"});
    EXPECT_EQ(menu->m_landscapeData.m_languagesDropDown->Value(), IndexOf("fr"));
    // Labels of both layouts follow, the hidden one too.
    auto* root = w.Runtime().Find("Landscape");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Find("Controls/OpenStoriesMenu/Caption")->GetComponent<Engine::Label>()->Text(),
              "Histoires");
    EXPECT_EQ(w.Find<Engine::Label>("OpenStoriesMenu/Caption")->Text(), "Histoires");

    // Picking the current language again changes and announces nothing.
    menu->OnLanguageChangeLandscape(IndexOf("fr"));
    EXPECT_EQ(heard->Seen.size(), 1u);
}

TEST_F(MainMenuScreen, AnAbsentOptionFallsBackToEnglish) {
    auto* menu = OpenMenu();
    // Starts from "de" so that the fallback to "en" shows as a change.
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("de");
    // 99 lies beyond the 16 options a list has.
    menu->OnLanguageChangePortrait(99);
    EXPECT_EQ(w.Runtime().Get<ContentManager>().CurrentLanguage(), "en");
    // Without its list the handler cannot turn the index into a code, so "fr" must not become the
    // current language.
    menu->m_landscapeData.m_languagesDropDown = nullptr;
    menu->OnLanguageChangeLandscape(IndexOf("fr"));
    EXPECT_EQ(w.Runtime().Get<ContentManager>().CurrentLanguage(), "en");
}

TEST_F(MainMenuScreen, DoesNotReactToTheBackKey) {
    OpenMenu();
    w.PressBack();
    // Leaves a few frames for a scene change or a quit to show before checking that neither came.
    w.Frames(5);
    EXPECT_EQ(w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_MAIN_MENU);
    EXPECT_FALSE(w.Runtime().QuitRequested());
}

TEST_F(MainMenuScreen, RandomStoryOpensAStoryOfTheLanguageAndComesBack) {
    OpenMenu();
    ASSERT_TRUE(w.Tap("OpenRandomStory"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    ASSERT_NE(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, nullptr);
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad->editorname(), "only");
    EXPECT_TRUE(w.Runtime().Get<GW::StoryHandOver>().ReturnToMainMenu);
}

TEST_F(MainMenuScreen, RandomStoryWithoutCandidatesStaysAndLeavesTheFlagAlone) {
    // The library's story is offered in "en", "de" and "fr" only, so nothing can be picked for
    // "ko".
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("ko");
    OpenMenu();
    ASSERT_TRUE(w.Tap("OpenRandomStory"));
    w.Frames(3);
    EXPECT_EQ(w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_MAIN_MENU);
    EXPECT_FALSE(w.Runtime().Get<GW::StoryHandOver>().ReturnToMainMenu);
}

TEST_F(MainMenuScreen, StoriesAndQuitControls) {
    OpenMenu();
    ASSERT_TRUE(w.Tap("OpenStoriesMenu"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    // The tap above left the menu, so it is opened again to reach the quit control.
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    ASSERT_TRUE(w.Tap("ExitApp"));
    EXPECT_TRUE(w.Runtime().QuitRequested());
}

TEST_F(MainMenuScreen, EveryControlIsNamedAlikeInBothLayouts) {
    OpenMenu();
    for (const char* root : {"Portrait", "Landscape"}) {
        auto* layout = w.Runtime().Find(root);
        ASSERT_NE(layout, nullptr);
        std::vector<Engine::Dropdown*> dropdowns;
        // Passing true includes inactive objects, needed because one of the two layouts is hidden.
        layout->GetComponentsInChildren(dropdowns, true);
        ASSERT_EQ(dropdowns.size(), 1u);
        EXPECT_EQ(dropdowns[0]->Owner()->Name(), std::string("Languages") + root);
        EXPECT_EQ(dropdowns[0]->Options().size(), 16u);
        // The buttons share their names across layouts but not their parent: "Column" in portrait,
        // "Controls" in landscape. "ExitApp" is thus looked up as "Column/ExitApp" and
        // "Controls/ExitApp".
        for (const char* name : {"OpenStoriesMenu", "OpenRandomStory", "ExitApp"})
            EXPECT_NE(
                layout->Find(std::string(root) == "Portrait" ? std::string("Column/") + name
                                                             : std::string("Controls/") + name),
                nullptr)
                << root << " " << name;
    }
}

}  // namespace
