#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "settings/AppSettings.h"
#include "ui/StoriesMenu.h"
#include "ui/Story.h"
#include "ui/StoryMenuEntry.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;
using GW::Test::StoryDraft;

// Package order: old, fresh, new-but-played, German only, Traditional Chinese only.
GW::Proto::Gloamwick Library() {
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

    void TearDown() override {}

    GW::StoriesMenu* OpenList(const std::string& lang) {
        auto* settings = w.Runtime().Find<GW::AppSettings>();
        settings->AddStoryToPlayed(*w.Runtime().Get<ContentManager>().GetStoryById("id-played"));
        w.Runtime().Get<ContentManager>().SetCurrentLanguage(lang);
        w.Open(GameSceneManager::SCENE_STORIES_MENU);
        return w.Find<GW::StoriesMenu>("StoriesMenu");
    }
    static std::vector<GW::StoryMenuEntry*> Entries(Engine::RectTransform* container) {
        std::vector<GW::StoryMenuEntry*> entries;
        auto* parent = container->Owner();
        for (size_t i = 0; i < parent->ChildCount(); ++i)
            entries.push_back(parent->Child(i)->GetComponent<GW::StoryMenuEntry>());
        return entries;
    }
    static std::vector<std::string> Names(const std::vector<GW::StoryMenuEntry*>& entries) {
        std::vector<std::string> names;
        for (auto* e : entries)
            names.push_back(e && e->Story() ? e->Story()->editorname() : "?");
        return names;
    }
    GW::StoryMenuEntry* EntryFor(GW::StoriesMenu* menu, const std::string& name) {
        for (auto* e : Entries(menu->m_storiesParentPortrait))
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
    EXPECT_EQ(Names(Entries(menu->m_storiesParentPortrait)), expected);
    EXPECT_EQ(Names(Entries(menu->m_storiesParentLandscape)), expected);
    EXPECT_FALSE(menu->m_emptyNotePortrait->ActiveSelf());
}

TEST_F(StoryList, SimplifiedChineseListsTraditionalChineseStories) {
    auto* menu = OpenList("zh_CN");
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> expected = {"fresh", "played", "chinese"};
    EXPECT_EQ(Names(Entries(menu->m_storiesParentPortrait)), expected);
    EXPECT_EQ(Names(Entries(menu->m_storiesParentLandscape)), expected);
}

TEST_F(StoryList, NoStoryInTheLanguageLeavesBothListsEmpty) {
    auto* menu = OpenList("ko");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_storiesParentPortrait->Owner()->ChildCount(), 0u);
    EXPECT_EQ(menu->m_storiesParentLandscape->Owner()->ChildCount(), 0u);
    EXPECT_TRUE(menu->m_emptyNotePortrait->ActiveSelf());
    EXPECT_TRUE(menu->m_emptyNoteLandscape->ActiveSelf());
}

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

INSTANTIATE_TEST_SUITE_P(Entries, StoryListTags,
                         testing::Values(TagRow{"FreshShowsNew", "fresh", true, false, true,
                                                "UI/EntryBackground"},
                                         TagRow{"NewAndPlayedShowsPlayedOnly", "played", false,
                                                true, false, "UI/EntryBackgroundAlt"},
                                         TagRow{"OldAndUnplayedShowsNeither", "old", false, false,
                                                false, "UI/EntryBackground"}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// The entry passes language changes on to its tag captions with one listener of its own. A tag
// that never showed holds no caption; the first time it shows, it gets one in the current
// language, which then follows the language even while hidden. Leaving the list lets every
// listener go.
TEST_F(StoryList, TagCaptionsFollowTheLanguageThroughOneListenerPerEntry) {
    auto& languageEvent = w.Runtime().Get<ContentManager>().LanguageChangedEvent;
    const size_t withoutScreen = languageEvent.Count();
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    const size_t withMainMenu = languageEvent.Count();
    auto* menu = OpenList("en");
    ASSERT_NE(menu, nullptr);
    const size_t entries = Entries(menu->m_storiesParentPortrait).size() +
                           Entries(menu->m_storiesParentLandscape).size();
    ASSERT_EQ(entries, 6u);
    // One per entry and the screen's few headings and notes; not one per tag (three an entry).
    EXPECT_LE(languageEvent.Count() - withoutScreen, entries + 8);

    auto* fresh = EntryFor(menu, "fresh");
    ASSERT_NE(fresh, nullptr);
    auto caption = [](Engine::GameObject* tag) {
        return tag->Find("Text")->GetComponent<Engine::Label>()->Text();
    };
    ASSERT_FALSE(fresh->m_playedTag->ActiveSelf());
    EXPECT_EQ(fresh->m_playedTag->Find("Text"), nullptr);
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("de");
    EXPECT_EQ(caption(fresh->m_newTag), "Neu");
    fresh->InitializeWithStory(EntryFor(menu, "played")->Story());
    ASSERT_TRUE(fresh->m_playedTag->ActiveSelf());
    EXPECT_EQ(caption(fresh->m_playedTag), "Gespielt");
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("en");
    EXPECT_EQ(caption(fresh->m_playedTag), "Played");
    ASSERT_FALSE(fresh->m_newTag->ActiveSelf());
    EXPECT_EQ(caption(fresh->m_newTag), "New");

    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    EXPECT_EQ(languageEvent.Count(), withMainMenu);
}

TEST_F(StoryList, TappingAnEntryOpensItsStoryAndEndingReturnsHere) {
    auto* menu = OpenList("en");
    ASSERT_NE(menu, nullptr);
    auto* entry = Entries(menu->m_storiesParentPortrait)[1];
    auto story = entry->Story();
    entry->Owner()->GetComponent<Engine::Button>()->Click();
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    EXPECT_EQ(GW::Story::StoryToLoad(), story);
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryNotPlayed"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
}

TEST_F(StoryList, BackKeyAndBackControlReturnToTheMainMenu) {
    OpenList("en");
    w.PressBack();
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    ASSERT_TRUE(w.Tap("BackToMainMenu"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
}

}  // namespace
