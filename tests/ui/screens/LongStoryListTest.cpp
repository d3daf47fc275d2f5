// A story list of many thousand entries: the work of opening it grows with its size, not faster.
#include <gtest/gtest.h>

#include <string>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "ui/StoriesMenu.h"

namespace {

using GW::ContentManager;
using GW::Test::ScreenWorld;

GW::Proto::Gloamwick Library(int stories) {
    GW::Proto::Gloamwick package;
    const auto now = ScreenWorld::Now();
    for (int i = 0; i < stories; ++i) {
        GW::Test::StoryDraft draft{"s" + std::to_string(i), "id-" + std::to_string(i)};
        // Some new, some with the advisory: every tag of the entry takes part.
        draft.ReleasedDaysAgo = i % 10 == 0 ? 3 : 300;
        draft.Advisory = i % 7 == 0;
        GW::Test::AddStory(package, draft, now);
    }
    return package;
}

struct Opened {
    size_t Listeners = 0;
    size_t PortraitEntries = 0, LandscapeEntries = 0;
};

// Opens the list and lets every entry start; counts the language listeners it added.
Opened OpenList(int stories) {
    ScreenWorld w{Library(stories)};
    const auto& languageEvent = w.Runtime().Get<ContentManager>().LanguageChangedEvent;
    const size_t before = languageEvent.Count();
    w.Open(GW::GameSceneManager::SCENE_STORIES_MENU);
    w.Frames(2);
    Opened opened;
    opened.Listeners = languageEvent.Count() - before;
    if (auto* menu = w.Find<GW::StoriesMenu>("StoriesMenu")) {
        opened.PortraitEntries = menu->m_storiesParentPortrait->Owner()->ChildCount();
        opened.LandscapeEntries = menu->m_storiesParentLandscape->Owner()->ChildCount();
    }
    return opened;
}

TEST(LongStoryList, OpensWithListenersLinearInItsSize) {
    const Opened small = OpenList(2000);
    const Opened large = OpenList(20000);
    // Every story keeps its entry in both layouts.
    EXPECT_EQ(small.PortraitEntries, 2000u);
    EXPECT_EQ(small.LandscapeEntries, 2000u);
    EXPECT_EQ(large.PortraitEntries, 20000u);
    EXPECT_EQ(large.LandscapeEntries, 20000u);
    // A registration is added and taken back in constant time; what grows with the list is the
    // number of registrations, a few per entry at most.
    ASSERT_GT(small.Listeners, 0u);
    EXPECT_LE(large.Listeners, 11 * small.Listeners);
    EXPECT_LE(large.Listeners, 20u * 2 * 20000);
}

}  // namespace
