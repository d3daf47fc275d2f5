// A new user's walk through the app, driven by a script as the app's --script option would,
// on the built-in content: change the language, open the list, read a story and mark it solved,
// see it marked in the list, then a random story back to the main menu.
#include <gtest/gtest.h>

#include <string>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "content/ContentManager.h"
#include "engine/ScriptDriver.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiScriptCommands.h"
#include "settings/AppSettings.h"
#include "ui/StoriesMenu.h"
#include "ui/StoryMenuEntry.h"

namespace {

using GW::GameSceneManager;
using GW::Test::ScreenWorld;

const char* WALK = R"(# portrait phone, English device
wait-scene 1 10
expect Title Gloamwick
expect OpenStoriesMenu/Caption Cases
select LanguagesPortrait de
expect OpenStoriesMenu/Caption Fälle
# the language names replace the codes in the frame after a pick
wait-frames 1
expect LanguagesPortrait/Caption Deutsch
tap OpenStoriesMenu
wait-scene 2 10
expect Heading Fallakten
tap StoryEntry
wait-scene 3 10
wait 1
tap ToggleInStoryMenu
tap BackToStoriesMenu
expect EndStoryPlayed/Caption "Als gelöst markieren"
tap EndStoryPlayed
wait-scene 2 10
expect StoryEntry@{read}/PlayedTag/Text Gelöst
tap BackToMainMenu
wait-scene 1 10
expect LanguagesPortrait/Caption Deutsch
tap OpenRandomStory
wait-scene 3 10
key back
tap EndStoryNotPlayed
wait-scene 1 10
)";

TEST(Walk, NewUserReadsAStoryMarksItAndComesBackByChance) {
    ScreenWorld w{std::nullopt, std::nullopt};
    w.Runtime().SetScreenSize(540, 1170);
    Engine::UiScriptCommands::Register();

    // The list's first entry, the story that will be read: the first German story in the order
    // the list sorts them into while nothing is played. Once solved it sorts below the unsolved
    // ones, so the script finds its entry by id.
    auto* content = &w.Runtime().Get<GW::ContentManager>();
    content->SortStories();
    std::string firstStoryId;
    for (const auto& story : content->Stories())
        if (firstStoryId.empty() && GW::StoriesMenu::IsStoryLanguageEnabled(*story, "de"))
            firstStoryId = story->id().value();
    ASSERT_FALSE(firstStoryId.empty());
    std::string walk = WALK;
    walk.replace(walk.find("{read}"), 6, firstStoryId);

    Engine::ScriptDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Load(walk, error)) << error;
    driver.Attach(w.Runtime());
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    ASSERT_TRUE(w.GetWorld().FramesUntil(
        [&] { return w.Runtime().QuitRequested() || driver.Failed(); }, 3000));
    ASSERT_FALSE(driver.Failed());
    EXPECT_EQ(w.Runtime().ExitCode(), 0);

    EXPECT_EQ(w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_MAIN_MENU);
    ASSERT_FALSE(firstStoryId.empty());
    EXPECT_EQ(w.Runtime().Find<GW::AppSettings>()->GetPlayedStories().Ids,
              std::vector<std::string>{firstStoryId});
    EXPECT_TRUE(content->IsStoryPlayed(*content->GetStoryById(firstStoryId)));
    EXPECT_EQ(content->CurrentLanguage(), "de");
    EXPECT_EQ(w.Runtime().Find<GW::AppSettings>()->GetLastLanguage("en"), "de");
    auto events = w.EventNames();
    EXPECT_EQ(std::count(events.begin(), events.end(), "gw_start_story"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "gw_end_story"), 1);
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, nullptr);
    EXPECT_FALSE(w.Runtime().Get<GW::StoryHandOver>().ReturnToMainMenu);
}

// Turning the phone shows the other layout with the same named controls and the same language.
TEST(Walk, TurningThePhoneKeepsTheControlsAndTheLanguage) {
    ScreenWorld w{std::nullopt, std::nullopt};
    w.Runtime().SetScreenSize(540, 1170);
    w.Runtime().Get<GW::ContentManager>().SetCurrentLanguage("fr");
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    auto* portraitEntry = w.Find<GW::StoryMenuEntry>("StoryEntry");
    ASSERT_NE(portraitEntry, nullptr);
    EXPECT_EQ(portraitEntry->Owner()->Path().rfind("Portrait/", 0), 0u);
    w.Runtime().SetScreenSize(1170, 540);
    w.Frames(16);
    auto* landscapeEntry = w.Find<GW::StoryMenuEntry>("StoryEntry");
    ASSERT_NE(landscapeEntry, nullptr);
    EXPECT_EQ(landscapeEntry->Owner()->Path().rfind("Landscape/", 0), 0u);
    EXPECT_EQ(landscapeEntry->Story(), portraitEntry->Story());
    EXPECT_EQ(landscapeEntry->m_title->Text(), portraitEntry->m_title->Text());
    ASSERT_TRUE(w.Tap("BackToMainMenu"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
    EXPECT_NE(w.Find<Engine::Label>("LanguagesLandscape/Caption"), nullptr);
    EXPECT_EQ(w.Find<Engine::Label>("LanguagesLandscape/Caption")->Text(), "Français");
}

}  // namespace
