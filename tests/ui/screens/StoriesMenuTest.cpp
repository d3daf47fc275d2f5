/*
 * Runs the story list screen in a test world filled with five small stories and checks which rows
 * it shows, in what order, and with which tags, titles and backgrounds. The fixture marks one
 * story as played and sets the language before it opens the scene, then hands the menu to the
 * test. The tests read the rows back through the menu's portrait and landscape lists; the portrait
 * list is the shown one unless a test changes the screen size. The last tests leave the list by a
 * row, by the back key and by the back control, and wait for the scene that follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "settings/AppSettings.h"
#include "ui/StoriesMenu.h"
#include "ui/StoryMenuEntry.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;
using GW::Test::StoryDraft;

// Package order: old, fresh, new-but-played, German only, Traditional Chinese only.
GW::Proto::Gloamwick Library() {
    // Ages count back from the fixed Now(). With new stories being under 30 days old, 2 and 1 days
    // fall inside the limit, while 45 and the default 100 fall outside it.
    GW::Proto::Gloamwick package;
    auto now = ScreenWorld::Now();
    StoryDraft old{"old", "id-old"};
    old.Languages = {"en", "de"};
    old.ReleasedDaysAgo = 45;
    old.Authors = "Ann Old";
    old.Titles = {{"en", "Old case"}, {"de", "Alter Fall"}};
    GW::Test::AddStory(package, old, now);
    StoryDraft fresh{"fresh", "id-fresh"};
    fresh.Languages = {"en", "zh_TW"};
    fresh.ReleasedDaysAgo = 2;
    fresh.Advisory = true;
    GW::Test::AddStory(package, fresh, now);
    // New by its date and later marked as played by OpenList(), so it is the case where the two
    // tags compete.
    StoryDraft played{"played", "id-played"};
    played.Languages = {"en", "de", "zh_TW"};
    played.ReleasedDaysAgo = 1;
    GW::Test::AddStory(package, played, now);
    StoryDraft german{"german", "id-german"};
    german.Languages = {"de"};
    GW::Test::AddStory(package, german, now);
    StoryDraft chinese{"chinese", "id-chinese"};
    chinese.Languages = {"zh_TW"};
    GW::Test::AddStory(package, chinese, now);
    return package;
}

class StoryList : public testing::Test {
protected:
    ScreenWorld w{Library()};

    // The played mark and the language are set before the scene opens, so the first rows already
    // reflect both. The result is null when no active menu is found, which is why callers assert
    // on it.
    GW::StoriesMenu* OpenList(const std::string& lang) {
        auto* settings = w.Runtime().Find<GW::AppSettings>();
        settings->AddStoryToPlayed(*w.Runtime().Get<ContentManager>().GetStoryById("id-played"));
        w.Runtime().Get<ContentManager>().SetCurrentLanguage(lang);
        w.Open(GameSceneManager::SCENE_STORIES_MENU);
        return w.Find<GW::StoriesMenu>("StoriesMenu");
    }
    // The rows a layout's list shows, in the order of their items.
    static std::vector<GW::StoryMenuEntry*> Entries(Engine::ListView* list) {
        // Items without a row are skipped, so the result can be shorter than ItemCount(); a list
        // that has not been shown yet gives an empty vector.
        std::vector<GW::StoryMenuEntry*> entries;
        for (size_t i = 0; i < list->ItemCount(); ++i)
            if (auto* row = list->RowOf(i))
                entries.push_back(row->GetComponent<GW::StoryMenuEntry>());
        return entries;
    }
    static std::vector<std::string> Names(const std::vector<GW::StoryMenuEntry*>& entries) {
        std::vector<std::string> names;
        // A row without an entry or a story becomes "?", so a broken row keeps its place and shows
        // up as a readable mismatch instead of a crash.
        for (auto* e : entries)
            names.push_back(e && e->Story() ? e->Story()->editorname() : "?");
        return names;
    }
    // Searches the portrait list only, so that layout must have its rows. It reads Story()
    // unchecked and therefore needs each row to be bound. Null means that the current language
    // leaves the story out.
    GW::StoryMenuEntry* EntryFor(GW::StoriesMenu* menu, const std::string& name) {
        for (auto* e : Entries(menu->m_listPortrait))
            if (e->Story()->editorname() == name)
                return e;
        return nullptr;
    }
};

TEST_F(StoryList, BuildsBothLayoutsInTheServicesOrder) {
    auto* menu = OpenList("en");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(w.Runtime().TargetFrameRate(), GW::StoriesMenu::TARGET_FPS);
    // Fresh stories first; "played" was fresh at the load and heads the rest since it was played.
    // The German-only and Chinese-only stories are left out.
    const std::vector<std::string> expected = {"fresh", "played", "old"};
    EXPECT_EQ(Names(Entries(menu->m_listPortrait)), expected);
    // The hidden layout makes its rows when it is first shown.
    EXPECT_EQ(menu->m_listLandscape->RowCount(), 0u);
    // Wider than tall, which brings up the landscape layout; the frames after it give that list
    // time to make its rows.
    w.Runtime().SetScreenSize(1280, 720);
    w.Frames(20);
    EXPECT_EQ(Names(Entries(menu->m_listLandscape)), expected);
    EXPECT_FALSE(menu->m_emptyNotePortrait->ActiveSelf());
}

// No story in the package has zh_CN, so the three rows can only come from the zh_TW texts.
// "chinese" is last because it is 100 days old.
TEST_F(StoryList, SimplifiedChineseListsTraditionalChineseStories) {
    auto* menu = OpenList("zh_CN");
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> expected = {"fresh", "played", "chinese"};
    EXPECT_EQ(Names(Entries(menu->m_listPortrait)), expected);
    // The hidden list already has its items, though its rows are made only when it is shown.
    EXPECT_EQ(menu->m_listLandscape->ItemCount(), 3u);
}

// No draft lists "ko". The note is checked in the hidden layout too, as a turn of the screen would
// bring it up.
TEST_F(StoryList, NoStoryInTheLanguageLeavesBothListsEmpty) {
    auto* menu = OpenList("ko");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_listPortrait->ItemCount(), 0u);
    EXPECT_EQ(menu->m_listPortrait->RowCount(), 0u);
    EXPECT_EQ(menu->m_listLandscape->ItemCount(), 0u);
    EXPECT_TRUE(menu->m_emptyNotePortrait->ActiveSelf());
    EXPECT_TRUE(menu->m_emptyNoteLandscape->ActiveSelf());
}

// One story with the tags and background its row must show. The name becomes part of the test's
// name, so it must be unique and made of characters GoogleTest accepts there.
struct TagRow {
    const char* name;
    const char* story;
    bool newTag, playedTag, advisoryTag;
    const char* background;
};

class StoryListTags : public StoryList, public testing::WithParamInterface<TagRow> {};

TEST_P(StoryListTags, ShowTheStoryState) {
    const auto& row = GetParam();
    auto* menu = OpenList("en");
    ASSERT_NE(menu, nullptr);
    auto* entry = EntryFor(menu, row.story);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_newTag->ActiveSelf(), row.newTag);
    EXPECT_EQ(entry->m_playedTag->ActiveSelf(), row.playedTag);
    EXPECT_EQ(entry->m_parentalAdvisoryTag->ActiveSelf(), row.advisoryTag);
    EXPECT_EQ(entry->m_backgroundImage->GetSprite().Name(), row.background);
}

// "played" is one day old, yet expects no new tag: the played mark wins over the age. It is also
// the only one of the three with the alternative background.
INSTANTIATE_TEST_SUITE_P(Entries, StoryListTags,
                         testing::Values(TagRow{"FreshShowsNew", "fresh", true, false, true,
                                                "UI/EntryBackground"},
                                         TagRow{"NewAndPlayedShowsPlayedOnly", "played", false,
                                                true, false, "UI/EntryBackgroundAlt"},
                                         TagRow{"OldAndUnplayedShowsNeither", "old", false, false,
                                                false, "UI/EntryBackground"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The title comes from the string table by language, whereas the authors are one plain string that
// reads the same in German.
TEST_F(StoryList, TitleFollowsTheLanguageAuthorsStayRaw) {
    auto* menu = OpenList("de");
    ASSERT_NE(menu, nullptr);
    auto* entry = EntryFor(menu, "old");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_title->Text(), "Alter Fall");
    EXPECT_EQ(entry->m_titleShadow->Text(), "Alter Fall");
    EXPECT_EQ(entry->m_authors->Text(), "Ann Old");
    // The tag captions are localized labels of the copied entry.
    auto* played = EntryFor(menu, "played");
    EXPECT_EQ(played->m_playedTag->Find("Text")->GetComponent<Engine::Label>()->Text(), "Gespielt");
}

// A language change while the list is open takes the stories of the new language, with their
// titles and the tag captions in it, into the same rows. Leaving the list lets every listener go.
TEST_F(StoryList, ALanguageChangeRebindsTheRowsToTheNewLanguagesStories) {
    auto& languageEvent = w.Runtime().Get<ContentManager>().LanguageChangedEvent;
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    // The main menu may listen to the event as well, so its count is the baseline that must be
    // reached again after the list is left.
    const size_t withMainMenu = languageEvent.Count();
    auto* menu = OpenList("de");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Names(Entries(menu->m_listPortrait)),
              (std::vector<std::string>{"played", "old", "german"}));
    // German and English list three stories each, so rebinding needs no row added or removed and
    // the count must stay the same.
    const size_t rows = menu->m_listPortrait->RowCount();
    auto caption = [](Engine::GameObject* tag) {
        return tag->Find("Text")->GetComponent<Engine::Label>()->Text();
    };
    EXPECT_EQ(caption(EntryFor(menu, "played")->m_playedTag), "Gespielt");

    w.Runtime().Get<ContentManager>().SetCurrentLanguage("en");
    w.Frame();
    EXPECT_EQ(Names(Entries(menu->m_listPortrait)),
              (std::vector<std::string>{"fresh", "played", "old"}));
    EXPECT_EQ(menu->m_listPortrait->RowCount(), rows) << "the same rows, bound again";
    EXPECT_EQ(EntryFor(menu, "old")->m_title->Text(), "Old case");
    auto* fresh = EntryFor(menu, "fresh");
    // The German rows included no "fresh", so both tags must be worked out anew when a row is
    // bound to it.
    EXPECT_TRUE(fresh->m_newTag->ActiveSelf());
    EXPECT_TRUE(fresh->m_parentalAdvisoryTag->ActiveSelf());
    EXPECT_EQ(caption(fresh->m_newTag), "New");
    EXPECT_EQ(caption(EntryFor(menu, "played")->m_playedTag), "Played");

    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    EXPECT_EQ(languageEvent.Count(), withMainMenu);
}

TEST_F(StoryList, TappingAnEntryOpensItsStoryAndEndingReturnsHere) {
    auto* menu = OpenList("en");
    ASSERT_NE(menu, nullptr);
    // The order is fresh, played, old, so index 1 is "played". Tap() reaches only the first active
    // button of a name, hence the direct click on this row's button.
    auto* entry = Entries(menu->m_listPortrait)[1];
    // Taken before the click, as the row belongs to the scene that the click replaces.
    auto story = entry->Story();
    entry->Owner()->GetComponent<Engine::Button>()->Click();
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, story);
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryNotPlayed"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
}

// The same way out is tried twice, first by key and then by the control on the screen, so the list
// has to be opened again in between.
TEST_F(StoryList, BackKeyAndBackControlReturnToTheMainMenu) {
    OpenList("en");
    w.PressBack();
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    ASSERT_TRUE(w.Tap("BackToMainMenu"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
}

}  // namespace
