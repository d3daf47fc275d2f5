// A story list of many thousand entries holds rows only for what is in view: it reuses them as it
// scrolls, walks the keyboard focus through every story, keeps its place across a turn, and lets
// a script tap any entry by its index or its story's id.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ScriptDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "proto/Stories.pb.h"
#include "ui/StoriesMenu.h"
#include "ui/Story.h"
#include "ui/StoryMenuEntry.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;

constexpr int STORIES = 20000;

// Every tenth story new, every seventh with the advisory, so that rows change their tags.
GW::Proto::Gloamwick Library(int stories) {
    GW::Proto::Gloamwick package;
    const auto now = ScreenWorld::Now();
    for (int i = 0; i < stories; ++i) {
        GW::Test::StoryDraft draft{"s" + std::to_string(i), "id-" + std::to_string(i)};
        draft.ReleasedDaysAgo = i % 10 == 0 ? 3 : 300;
        draft.Advisory = i % 7 == 0;
        GW::Test::AddStory(package, draft, now);
    }
    return package;
}

// The story list of a large library on a headless display.
class LongList : public testing::Test {
protected:
    LongList() {
        w.Runtime().SetScreenSize(540, 960);
        std::string error;
        display = Engine::Display::Create(w.Runtime(), {Engine::Display::Mode::Headless, 540, 960},
                                          error);
        EXPECT_TRUE(display) << error;
        w.Open(GameSceneManager::SCENE_STORIES_MENU);
        w.Frames(2);
        menu = w.Find<GW::StoriesMenu>("StoriesMenu");
    }
    ~LongList() override { display.reset(); }

    Engine::ListView* Shown() {
        bool landscape = w.Runtime().ScreenWidth() > w.Runtime().ScreenHeight();
        return landscape ? menu->m_listLandscape : menu->m_listPortrait;
    }
    Engine::ScrollView* Scroll() { return Shown()->GetComponent<Engine::ScrollView>(); }
    void Key(Engine::Key key) {
        w.Runtime().GetInput().QueueKey(key);
        w.Frame();
    }
    void Turn(int width, int height) {
        w.Runtime().SetScreenSize(width, height);
        display->Resize(width, height);
        w.Frames(20);  // the layout switcher looks twice a second
    }
    // The item whose row is drawn first below the top of the view, from what the pointer would
    // hit there (looking a little further down where it meets the gap between two rows).
    size_t ItemAtTheTop() {
        Engine::RectF view = Scroll()->GetComponent<Engine::RectTransform>()->ScreenBounds();
        for (float y = 30; y < 300; y += 10)
            for (auto* o = display->Ui().HitTest({view.X + view.W / 2, view.Y + y}); o;
                 o = o->Parent())
                if (auto* entry = o->GetComponent<GW::StoryMenuEntry>())
                    return entry->Index();
        return Engine::ListView::NONE;
    }
    // Rows for a screenful of items, the margins, and one for a row cut at either edge.
    size_t MostRows() {
        float view = Scroll()->GetComponent<Engine::RectTransform>()->Rect().H;
        float stride = Shown()->RowHeight() + Shown()->Spacing;
        return static_cast<size_t>(view / stride) + 2 * Shown()->Margin + 2;
    }
    size_t FocusedItem() {
        auto* c = dynamic_cast<Engine::Component*>(display->Ui().Focused());
        auto* entry = c ? c->GetComponent<GW::StoryMenuEntry>() : nullptr;
        return entry ? entry->Index() : Engine::ListView::NONE;
    }
    // Every row that shows an item shows that item's story, texts and tags.
    void ExpectRowsMatchTheirItems() {
        size_t bound = 0;
        for (size_t i = 0; i < Shown()->ItemCount(); ++i) {
            auto* row = Shown()->RowOf(i);
            if (!row)
                continue;
            ++bound;
            auto* entry = row->GetComponent<GW::StoryMenuEntry>();
            const GW::StoryRow& want = menu->Row(i);
            SCOPED_TRACE("item " + std::to_string(i));
            ASSERT_EQ(entry->Story(), want.Story);
            EXPECT_EQ(entry->m_title->Text(), want.Title);
            EXPECT_EQ(entry->m_newTag->ActiveSelf(), want.New);
            EXPECT_EQ(entry->m_parentalAdvisoryTag->ActiveSelf(), want.Advisory);
            EXPECT_EQ(row->GetComponent<Engine::RectTransform>()->AnchoredPosition().Y,
                      -Shown()->ItemTop(i));
        }
        EXPECT_GT(bound, 0u);
    }

    ScreenWorld w{Library(STORIES)};
    std::unique_ptr<Engine::Display> display;
    GW::StoriesMenu* menu = nullptr;
};

TEST_F(LongList, HoldsRowsForTheViewOnlyAndRebindsThemAsItScrolls) {
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Shown()->ItemCount(), static_cast<size_t>(STORIES));
    // A screenful of about six entries and the margins; the hidden layout has none yet.
    EXPECT_GE(Shown()->RowCount(), 6u);
    EXPECT_LE(Shown()->RowCount(), MostRows());
    EXPECT_EQ(menu->m_listLandscape->RowCount(), 0u);
    EXPECT_EQ(Shown()->ItemAt(Shown()->RowOf(0)), 0u);
    ExpectRowsMatchTheirItems();
    // The dump names the story a row shows by its index and its id.
    const auto dumped = Engine::ScriptDriver::DumpObject(*Shown()->RowOf(3));
    EXPECT_EQ(dumped["index"], 3);
    EXPECT_EQ(dumped["id"], menu->ItemId(3));

    // Far down by a jump, a little by the wheel and by a fling: the same rows, other stories.
    Scroll()->SetOffset(Shown()->ItemTop(12345));
    w.Frame();
    EXPECT_EQ(ItemAtTheTop(), 12345u);
    ExpectRowsMatchTheirItems();
    for (int i = 0; i < 5; ++i) {
        w.Runtime().GetInput().QueuePointer({Engine::Input::PointerEventType::Move, 270, 500});
        w.Runtime().GetInput().QueuePointer({Engine::Input::PointerEventType::Wheel, 0, -3});
        w.Frame();
    }
    EXPECT_GT(ItemAtTheTop(), 12345u);
    ExpectRowsMatchTheirItems();
    Scroll()->EndDrag(0);
    Scroll()->BeginDrag();
    Scroll()->EndDrag(-4000);
    w.Frames(30);
    EXPECT_LT(ItemAtTheTop(), 12345u);
    ExpectRowsMatchTheirItems();
    // The end of the list, and past it by a drag that springs back.
    Key(Engine::Key::End);
    EXPECT_EQ(Shown()->RowOf(STORIES - 1) != nullptr, true);
    ExpectRowsMatchTheirItems();
    EXPECT_LE(Shown()->RowCount(), MostRows()) << "rows are reused, not made per story";
}

TEST_F(LongList, TheFocusWalksEveryStoryByKeysAndScrollsItIntoView) {
    ASSERT_NE(menu, nullptr);
    // Into the list from the back control, and along it past the rows that were in view.
    Key(Engine::Key::Tab);
    ASSERT_EQ(dynamic_cast<Engine::Component*>(display->Ui().Focused())->Owner()->Name(),
              "BackToMainMenu");
    Key(Engine::Key::Tab);
    EXPECT_EQ(FocusedItem(), 0u);
    for (int i = 0; i < 20; ++i)
        Key(Engine::Key::Tab);
    EXPECT_EQ(FocusedItem(), 20u);
    EXPECT_GT(Scroll()->Offset(), 0);
    EXPECT_TRUE(display->Ui().FocusRingVisible()) << "the row is placed and in view";
    // Back from the back control wraps to the last story, and walks up from there.
    for (int i = 0; i < 20; ++i)
        Key(Engine::Key::BackTab);
    EXPECT_EQ(FocusedItem(), 0u);
    Key(Engine::Key::BackTab);
    EXPECT_EQ(FocusedItem(), Engine::ListView::NONE);
    Key(Engine::Key::BackTab);
    EXPECT_EQ(FocusedItem(), static_cast<size_t>(STORIES - 1));
    EXPECT_EQ(ItemAtTheTop() + 5 >= STORIES - 1, true) << "the end of the list is in view";
    Key(Engine::Key::BackTab);
    EXPECT_EQ(FocusedItem(), static_cast<size_t>(STORIES - 2));
    // Enter opens the focused story.
    const auto story = menu->Row(STORIES - 2).Story;
    Key(Engine::Key::Enter);
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, story);
}

TEST_F(LongList, AFocusedStoryScrolledAwayLetsTheFocusGo) {
    ASSERT_NE(menu, nullptr);
    Key(Engine::Key::Tab);
    Key(Engine::Key::Tab);
    ASSERT_EQ(FocusedItem(), 0u);
    // Its row now shows another story: Enter must not open that one.
    Scroll()->SetOffset(Shown()->ItemTop(500));
    w.Frame();
    EXPECT_EQ(FocusedItem(), Engine::ListView::NONE);
    Key(Engine::Key::Enter);
    EXPECT_EQ(w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_STORIES_MENU);
}

TEST_F(LongList, ATurnKeepsThePlaceAndBindsOnlyTheShownLayout) {
    ASSERT_NE(menu, nullptr);
    Scroll()->SetOffset(Shown()->ItemTop(9000) + 40);
    w.Frame();
    const size_t top = ItemAtTheTop();
    Turn(960, 540);
    ASSERT_EQ(Shown(), menu->m_listLandscape);
    EXPECT_EQ(ItemAtTheTop(), top);
    EXPECT_LE(menu->m_listLandscape->RowCount(), MostRows());
    ExpectRowsMatchTheirItems();
    Turn(540, 960);
    EXPECT_EQ(ItemAtTheTop(), top);
}

struct ExpectRow {
    const char* name;
    const char* target;  // "#N" or "@ID" (the id of item 17000), then "/Label"
    const char* text;    // nullptr: the title of the item
    bool fails;
};

class LongListExpect : public LongList, public testing::WithParamInterface<ExpectRow> {};

// expect reads a label inside an item's row, whether or not the item is in view.
TEST_P(LongListExpect, AScriptReadsALabelInsideAnEntryByIndexOrId) {
    const ExpectRow& row = GetParam();
    ASSERT_NE(menu, nullptr);
    std::string target = row.target;
    size_t item = 17000;
    if (auto at = target.find("ID"); at != std::string::npos)
        target.replace(at, 2, menu->ItemId(item));
    else
        item = std::stoul(target.substr(1));
    std::string text = row.text ? row.text : menu->Row(std::min<size_t>(item, 19999)).Title;
    Engine::ScriptDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Load("expect StoryEntry" + target + " \"" + text + "\"\nquit\n", error))
        << error;
    driver.Attach(w.Runtime());
    ASSERT_TRUE(w.GetWorld().FramesUntil(
        [&] { return w.Runtime().QuitRequested() || driver.Failed(); }, 600));
    EXPECT_EQ(driver.Failed(), row.fails);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LongListExpect,
    testing::Values(ExpectRow{"FarBelowTheView", "#19999/Title", nullptr, false},
                    ExpectRow{"ById", "@ID/Title", nullptr, false},
                    ExpectRow{"WrongText", "#19999/Title", "not the title", true},
                    ExpectRow{"PastTheEnd", "#20000/Title", "x", true},
                    ExpectRow{"NoSuchLabel", "#0/NoSuchLabel", "x", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct TapRow {
    const char* name;
    const char* target;  // the tap's argument
    int item;            // the story it opens, -1: the script fails
};

class LongListTap : public LongList, public testing::WithParamInterface<TapRow> {};

TEST_P(LongListTap, AScriptTapsAnEntryByIndexOrId) {
    const TapRow& row = GetParam();
    ASSERT_NE(menu, nullptr);
    Scroll()->SetOffset(Shown()->ItemTop(40));
    w.Frame();
    // The list's order is the service's: new stories first.
    const std::string id = row.item >= 0 ? menu->ItemId(static_cast<size_t>(row.item)) : "";
    std::string target = row.target;
    if (auto at = target.find("ID"); at != std::string::npos)
        target.replace(at, 2, menu->ItemId(17000));
    const auto want = row.item >= 0 ? menu->Row(static_cast<size_t>(row.item)).Story : nullptr;
    Engine::ScriptDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Load("tap " + target + "\nwait-scene 3 5\n", error)) << error;
    driver.Attach(w.Runtime());
    ASSERT_TRUE(w.GetWorld().FramesUntil(
        [&] { return w.Runtime().QuitRequested() || driver.Failed(); }, 600));
    if (row.item < 0) {
        EXPECT_TRUE(driver.Failed());
        return;
    }
    ASSERT_FALSE(driver.Failed());
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, want);
}

INSTANTIATE_TEST_SUITE_P(Targets, LongListTap,
                         testing::Values(TapRow{"PlainNameTapsTheFirstHeldEntry", "StoryEntry", 38},
                                         TapRow{"IndexInView", "StoryEntry#41", 41},
                                         TapRow{"IndexFarBelow", "StoryEntry#19999", 19999},
                                         TapRow{"IndexAbove", "StoryEntry#0", 0},
                                         TapRow{"Id", "StoryEntry@ID", 17000},
                                         TapRow{"IndexPastTheEnd", "StoryEntry#20000", -1},
                                         TapRow{"UnknownId", "StoryEntry@no-such-story", -1},
                                         TapRow{"NoNumber", "StoryEntry#x", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
