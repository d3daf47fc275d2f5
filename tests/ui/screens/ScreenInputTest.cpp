// The app's screens under the pointer and the keyboard, headless, frame by frame: the list keeps
// its place across a story, a turn and the main menu; the wheel and drags work over the gaps and
// margins of the list and the story page; Tab visits the controls in reading order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "platform/AnalyticsClient.h"
#include "ui/AboutPanel.h"
#include "ui/ReadingScale.h"
#include "ui/Story.h"
#include "ui/StoryMenuEntry.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;
using Pointer = Engine::Input::PointerEventType;

// Twelve old stories in English and German, each with a case text long enough to scroll.
GW::Proto::Gloamwick TwelveCases() {
    return GW::Test::ScrollingCases(
        12, "The clock in the hall struck again while nobody listened. ", ScreenWorld::Now());
}

// One app start: a world with the twelve cases and a headless display of the given size.
struct App {
    explicit App(int width = 540, int height = 960) {
        w.Runtime().SetScreenSize(width, height);
        std::string error;
        display = Engine::Display::Create(w.Runtime(),
                                          {Engine::Display::Mode::Headless, width, height}, error);
        EXPECT_TRUE(display) << error;
        w.Runtime().Get<ContentManager>().SetCurrentLanguage("en");
    }
    ~App() { display.reset(); }

    // Open already runs the frame in which the screen starts; two more pass before a test reads
    // offsets, bounds or the focus order.
    void OpenList() {
        w.Open(GameSceneManager::SCENE_STORIES_MENU);
        w.Frames(2);
    }
    // The runtime and the display are each told the size, and both must change before a frame runs
    // or they would disagree about it. Turn(960, 540) makes List() answer with the landscape view
    // from then on.
    void Turn(int width, int height) {
        w.Runtime().SetScreenSize(width, height);
        display->Resize(width, height);
        w.Frames(20);  // the layout switcher looks twice a second
    }
    // Portrait and landscape have separate scroll views, so this looks the list up anew on each
    // call. Don't keep the pointer across a turn or a scene change. A square screen counts as
    // portrait because the width must be strictly greater.
    Engine::ScrollView* List() {
        bool landscape = w.Runtime().ScreenWidth() > w.Runtime().ScreenHeight();
        return w.Find<Engine::ScrollView>(landscape ? "Landscape/StoryList" : "Portrait/StoryList");
    }
    // One event per frame: a press, a move and a release queued through this are handled in three
    // successive frames, as a slow finger would deliver them.
    void Queue(Pointer type, Engine::Vec2 at) {
        w.Runtime().GetInput().QueuePointer({type, at.X, at.Y});
        w.Frame();
    }
    // A wheel event carries the scroll amounts in its two coordinates, not a position, so a move
    // to the spot goes ahead of it in the same frame. Negative notches scroll towards the end: -2
    // raises the offset by two wheel steps.
    void Wheel(Engine::Vec2 at, float notches) {
        w.Runtime().GetInput().QueuePointer({Pointer::Move, at.X, at.Y});
        w.Runtime().GetInput().QueuePointer({Pointer::Wheel, 0, notches});
        w.Frame();
    }
    void Key(Engine::Key key) {
        w.Runtime().GetInput().QueueKey(key);
        w.Frame();
    }
    // Each focusable object must also be a component, since the cast leads to the owner whose name
    // is listed. Names may repeat: every card of the list appears as "StoryEntry".
    std::vector<std::string> FocusOrder() {
        std::vector<std::string> names;
        for (auto* h : display->Ui().FocusOrder())
            names.push_back(dynamic_cast<Engine::Component*>(h)->Owner()->Name());
        return names;
    }

    // Declared before display, so it is built first and destroyed last; the display needs its
    // runtime for its whole life.
    ScreenWorld w{TwelveCases()};
    std::unique_ptr<Engine::Display> display;
};

// The story shown just below the top edge of the list's viewport.
std::string StoryAtTheTop(App& app) {
    // Probes the middle of the viewport 30 pixels below its top and climbs from the object hit to
    // the card that holds it. At scale 1 and offset 700 that is content position 730. Cards repeat
    // every 162 units from 14, so the card at index 4, from 662 to 810, is found. A probe that
    // meets no card gives "none".
    Engine::RectF view = app.List()->GetComponent<Engine::RectTransform>()->ScreenBounds();
    for (auto* o = app.display->Ui().HitTest({view.X + view.W / 2, view.Y + 30}); o;
         o = o->Parent())
        if (auto* entry = o->GetComponent<GW::StoryMenuEntry>())
            return entry->Story()->editorname();
    return "none";
}

// Leaves the story by both answers of the popup in turn. The second round starts from the list the
// first one came back to, so the offset has to survive repeated trips, and also a story being
// marked as played.
TEST(StoryListPlace, IsKeptAcrossAStoryEitherWayOutAndTheMainMenu) {
    App app;
    app.OpenList();
    app.List()->SetOffset(700);
    app.w.Frame();
    std::string top = StoryAtTheTop(app);
    // Without this check two probes that both miss would compare equal further down and prove
    // nothing.
    ASSERT_NE(top, "none");
    for (const char* leave : {"EndStoryNotPlayed", "EndStoryPlayed"}) {
        SCOPED_TRACE(leave);
        // Tap picks the button by name, not by what is in view, so the story opened need not be
        // the one at the top. Only the list's place is under test.
        ASSERT_TRUE(app.w.Tap("StoryEntry"));
        ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORY));
        // This control asks first: it brings up the popup whose button, named by leave, really
        // ends the story.
        ASSERT_TRUE(app.w.Tap("BackToStoriesMenu"));
        ASSERT_TRUE(app.w.Tap(leave));
        ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
        app.w.Frame();
        // Offset is the value the scroll view reports, while the content's anchored position is
        // where the cards are placed. Both are compared, because a restored number alone would not
        // show that the content moved.
        EXPECT_EQ(app.List()->Offset(), 700);
        EXPECT_EQ(app.List()->Content->AnchoredPosition().Y, 700) << "and shown there";
        EXPECT_EQ(StoryAtTheTop(app), top);
    }
    ASSERT_TRUE(app.w.Tap("BackToMainMenu"));
    ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
    app.OpenList();
    EXPECT_EQ(app.List()->Offset(), 700);
}

// Portrait and landscape use different scroll views, so the offset has to be handed from one to
// the other at each turn.
TEST(StoryListPlace, IsKeptAcrossATurnWithTheSameStoryInView) {
    App app;
    app.OpenList();
    app.List()->SetOffset(900);
    app.w.Frame();
    std::string top = StoryAtTheTop(app);
    app.Turn(960, 540);
    // Makes sure the landscape list is the active one before List() is dereferenced.
    ASSERT_TRUE(app.w.Find<Engine::ScrollView>("Landscape/StoryList"));
    EXPECT_EQ(app.List()->Offset(), 900);
    EXPECT_EQ(StoryAtTheTop(app), top);
    // A different offset before turning back: the portrait view last stood at 900, so finding 300
    // there shows that the place was carried over and not merely left behind.
    app.List()->SetOffset(300);
    app.w.Frame();
    top = StoryAtTheTop(app);
    app.Turn(540, 960);
    EXPECT_EQ(app.List()->Offset(), 300);
    EXPECT_EQ(StoryAtTheTop(app), top);
}

// The focused entry is the same story's entry after a turn, and the list keeps its place.
TEST(StoryListPlace, ATurnKeepsTheFocusOnTheSameStory) {
    App app;
    app.OpenList();
    app.List()->SetOffset(400);
    app.w.Frame();
    auto focusedStory = [&] {
        auto* c = dynamic_cast<Engine::Component*>(app.display->Ui().Focused());
        auto* entry = c ? c->GetComponent<GW::StoryMenuEntry>() : nullptr;
        return entry ? entry->Story()->editorname() : std::string("none");
    };
    // The back control, then the entries from the first in view.
    for (int i = 0; i < 3; ++i)
        app.Key(Engine::Key::Tab);
    std::string story = focusedStory();
    ASSERT_NE(story, "none");
    std::string top = StoryAtTheTop(app);
    app.Turn(960, 540);
    EXPECT_EQ(focusedStory(), story);
    EXPECT_TRUE(app.display->Ui().FocusRingVisible());
    EXPECT_EQ(StoryAtTheTop(app), top);
    app.Turn(540, 960);
    EXPECT_EQ(focusedStory(), story);
}

TEST(StoryListPlace, ANewStartOrAnotherLanguageOpensItAtTheTop) {
    {
        App app;
        app.OpenList();
        app.List()->SetOffset(600);
        app.w.Frame();
        ASSERT_TRUE(app.w.Tap("BackToMainMenu"));
        ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
        app.w.Runtime().Get<ContentManager>().SetCurrentLanguage("de");
        app.OpenList();
        EXPECT_EQ(app.List()->Offset(), 0) << "the German list holds other entries";
    }
    App again;
    again.OpenList();
    EXPECT_EQ(again.List()->Offset(), 0);
}

// One place to scroll at. The view is the path of the scroll view that must react there, and the
// name becomes the suffix of the test's name.
struct SpotRow {
    const char* name;
    int width, height;
    int scene;
    // The sizes used all have a short side of 540, where one design unit is one pixel, so layout
    // numbers can be used directly. For the gap between cards: the first card runs from 96 + 14 =
    // 110 to 258 and the next starts at 272, so y 265 lies between them.
    Engine::Vec2 at;  // screen pixels
    const char* view;
};

class ScrollAnywhere : public testing::TestWithParam<SpotRow> {};

TEST_P(ScrollAnywhere, TheWheelAndADragScrollOverGapsAndMargins) {
    const SpotRow& row = GetParam();
    App app(row.width, row.height);
    if (row.scene == GameSceneManager::SCENE_STORY) {
        app.w.Open(GameSceneManager::SCENE_STORIES_MENU);
        app.w.Runtime().Get<GameSceneManager>().LoadStory(
            app.w.Runtime().Get<ContentManager>().Stories().front());
        ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORY));
    } else {
        app.w.Open(row.scene);
    }
    app.w.Frames(3);
    auto* view = app.w.Find<Engine::ScrollView>(row.view);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->MaxOffset(), 300);
    EXPECT_EQ(app.display->Ui().ScrollViewAt(row.at), view);
    app.Wheel(row.at, -2);
    EXPECT_EQ(view->Offset(), 2 * view->WheelStep);
    // A drag that starts there moves the content with it and opens nothing.
    float before = view->Offset();
    app.Queue(Pointer::Press, row.at);
    app.Queue(Pointer::Move, {row.at.X, row.at.Y - 100});
    app.Queue(Pointer::Release, {row.at.X, row.at.Y - 100});
    EXPECT_GE(view->Offset(), before + 100);
    EXPECT_EQ(app.w.Runtime().ActiveSceneIndex(), row.scene);
}

// The list: entries are 148 units tall with 14 between them, from 14 below the viewport's top
// (screen y 96); the column keeps 14 units on either side (in landscape it is 660 units wide).
// The story page: 12 units of margin around the card; three columns in landscape.
INSTANTIATE_TEST_SUITE_P(Spots, ScrollAnywhere,
                         testing::Values(SpotRow{"ListGapBetweenCards",
                                                 540,
                                                 960,
                                                 GameSceneManager::SCENE_STORIES_MENU,
                                                 {270, 265},
                                                 "Portrait/StoryList"},
                                         SpotRow{"ListSideMargin",
                                                 540,
                                                 960,
                                                 GameSceneManager::SCENE_STORIES_MENU,
                                                 {6, 600},
                                                 "Portrait/StoryList"},
                                         SpotRow{"ListBesideTheColumnInLandscape",
                                                 960,
                                                 540,
                                                 GameSceneManager::SCENE_STORIES_MENU,
                                                 {60, 300},
                                                 "Landscape/StoryList"},
                                         SpotRow{"StoryPageMargin",
                                                 540,
                                                 960,
                                                 GameSceneManager::SCENE_STORY,
                                                 {5, 600},
                                                 "Portrait/Page/CaseCard"},
                                         SpotRow{"StoryGapBetweenCardsInLandscape",
                                                 960,
                                                 540,
                                                 GameSceneManager::SCENE_STORY,
                                                 {400, 300},
                                                 "Landscape/Page/Left/CaseCard"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenFocus, TabVisitsTheMainMenuInReadingOrderAndEnterOpensTheList) {
    App app;
    app.w.Open(GameSceneManager::SCENE_MAIN_MENU);
    app.w.Frames(2);
    // The About control in the corner and the first start's card come first: they are on top.
    EXPECT_EQ(app.FocusOrder(),
              (std::vector<std::string>{"OpenAbout", "UsagePromptSwitch", "UsagePromptOk",
                                        "OpenStoriesMenu", "OpenRandomStory", "ExitApp",
                                        "LanguagesPortrait"}));
    app.Turn(960, 540);
    EXPECT_EQ(app.FocusOrder(),
              (std::vector<std::string>{"OpenAbout", "UsagePromptSwitch", "LanguagesLandscape",
                                        "UsagePromptOk", "OpenStoriesMenu", "OpenRandomStory",
                                        "ExitApp"}));
    for (int i = 0; i < 5; ++i)
        app.Key(Engine::Key::Tab);
    app.Key(Engine::Key::Enter);
    EXPECT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
}

// The back key (Escape, Ctrl+W) closes an open drop-down and no more: the language stays, the
// focus comes back to the drop-down, and the screen does not see the key.
TEST(ScreenFocus, TheBackKeyClosesTheOpenLanguageListAndStopsThere) {
    App app;
    app.w.Open(GameSceneManager::SCENE_MAIN_MENU);
    app.w.Frames(2);
    for (int i = 0; i < 7; ++i)
        app.Key(Engine::Key::Tab);
    auto* languages = app.w.Find<Engine::Dropdown>("LanguagesPortrait");
    ASSERT_NE(languages, nullptr);
    ASSERT_EQ(app.display->Ui().Focused(), languages);
    app.Key(Engine::Key::Enter);
    ASSERT_TRUE(languages->IsExpanded());
    app.Key(Engine::Key::Down);
    app.Key(Engine::Key::Back);
    EXPECT_FALSE(languages->IsExpanded());
    EXPECT_FALSE(app.w.Runtime().GetInput().GetBackKeyDown()) << "the screen saw the back key";
    app.w.Frames(2);
    EXPECT_EQ(app.w.Runtime().Get<ContentManager>().CurrentLanguage(), "en");
    EXPECT_EQ(app.display->Ui().Focused(), languages);
    EXPECT_TRUE(app.display->Ui().FocusRingVisible());
    EXPECT_EQ(app.w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_MAIN_MENU);
    // Closed, the list is gone and the back key is the screen's again.
    app.Key(Engine::Key::Back);
    EXPECT_TRUE(app.w.Runtime().GetInput().GetBackKeyDown());
}

// The About panel by keyboard: Tab stays on the panel's controls (the menu under its shade is
// out of reach), Enter flips the usage switch and steps the text size, Escape leaves.
TEST(ScreenFocus, TheAboutPanelIsWalkedAndWorkedByKeys) {
    for (auto [width, height] : {std::pair{540, 960}, std::pair{960, 540}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        App app(width, height);
        app.w.Open(GameSceneManager::SCENE_MAIN_MENU);
        app.w.Frames(2);
        app.Key(Engine::Key::Tab);
        app.Key(Engine::Key::Enter);
        ASSERT_TRUE(app.w.Find<GW::AboutPanel>("MainMenu")->IsOpen());
        app.w.Frames(2);
        EXPECT_EQ(app.FocusOrder(),
                  (std::vector<std::string>{"CloseAbout", "UsageSwitch", "TextSmaller",
                                            "TextSizeReset", "TextLarger"}));
        // Opening it put the focus on its first control, CloseAbout.
        app.Key(Engine::Key::Tab);
        app.Key(Engine::Key::Enter);
        EXPECT_EQ(app.w.Runtime().Get<GW::AnalyticsClient>().GetSharing(),
                  GW::AnalyticsClient::Sharing::Off);
        for (int i = 0; i < 3; ++i)
            app.Key(Engine::Key::Tab);
        app.Key(Engine::Key::Enter);
        EXPECT_EQ(app.w.Runtime().Get<GW::ReadingScale>().Percent(), 110);
        app.Key(Engine::Key::Back);
        EXPECT_FALSE(app.w.Find<GW::AboutPanel>("MainMenu")->IsOpen());
        // The opener, hidden while the panel showed, has the focus again.
        app.w.Frames(2);
        auto* focused = dynamic_cast<Engine::Component*>(app.display->Ui().Focused());
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->Owner()->Name(), "OpenAbout");
        EXPECT_TRUE(app.display->Ui().FocusRingVisible());
    }
}

// A turn hands the focus to the same control of the other layout, or to the one named for it.
TEST(ScreenFocus, ATurnInTheMainMenuKeepsTheFocusedControl) {
    App app;
    app.w.Open(GameSceneManager::SCENE_MAIN_MENU);
    app.w.Frames(2);
    // The layout root and the name of the focused control.
    auto focused = [&] {
        auto* c = dynamic_cast<Engine::Component*>(app.display->Ui().Focused());
        if (!c)
            return std::string("none");
        const Engine::GameObject* root = c->Owner();
        while (root->Parent())
            root = root->Parent();
        return root->Name() + ": " + c->Owner()->Name();
    };
    // OpenAbout and the first-start card's two controls come first.
    for (int i = 0; i < 5; ++i)
        app.Key(Engine::Key::Tab);
    ASSERT_EQ(focused(), "Portrait: OpenRandomStory");
    app.Turn(960, 540);
    EXPECT_EQ(focused(), "Landscape: OpenRandomStory");
    for (int i = 0; i < 8 && focused() != "Landscape: LanguagesLandscape"; ++i)
        app.Key(Engine::Key::BackTab);
    ASSERT_EQ(focused(), "Landscape: LanguagesLandscape");
    app.Turn(540, 960);
    EXPECT_EQ(focused(), "Portrait: LanguagesPortrait");
    EXPECT_TRUE(app.display->Ui().FocusRingVisible());
}

TEST(ScreenFocus, TheStoryListAndTheEndStoryPopupKeepTheirOrderAndTheBackKey) {
    App app;
    app.OpenList();
    std::vector<std::string> order = app.FocusOrder();
    // The back control, then the rows the list holds, in the order of their stories.
    ASSERT_GE(order.size(), 7u);
    EXPECT_EQ(order.front(), "BackToMainMenu");
    EXPECT_EQ(order.back(), "StoryEntry");
    size_t last = 0;
    const auto& handlers = app.display->Ui().FocusOrder();
    for (size_t i = 1; i < handlers.size(); ++i) {
        auto* entry =
            dynamic_cast<Engine::Component*>(handlers[i])->GetComponent<GW::StoryMenuEntry>();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Index(), i == 1 ? 0 : last + 1);
        last = entry->Index();
    }

    // Tab down the list: the focused entry is scrolled into view.
    for (int i = 0; i < 10; ++i)
        app.Key(Engine::Key::Tab);
    EXPECT_GT(app.List()->Offset(), 0);

    app.Key(Engine::Key::Enter);
    ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORY));
    app.w.Frames(2);
    // The hidden menu panel's controls are out of reach; the solution's covers are reached by
    // their headings.
    EXPECT_EQ(app.FocusOrder(),
              (std::vector<std::string>{"ToggleInStoryMenu", "ShowSolution", "WhoHeading",
                                        "WhyHeading", "WhereHeading", "HowHeading", "WeaponHeading",
                                        "VictimHeading", "BodyHeading"}));
    app.w.PressBack();
    app.w.Frame();
    EXPECT_EQ(app.FocusOrder(),
              (std::vector<std::string>{"EndStoryPlayed", "EndStoryNotPlayed", "CancelEndStory"}))
        << "the popup covers the rest";
    app.Key(Engine::Key::BackTab);
    app.Key(Engine::Key::Space);
    EXPECT_FALSE(app.w.Runtime().Find("Overlay/EndStoryPopup")->ActiveSelf());
    EXPECT_EQ(app.w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_STORY);
}

// Escape on a focused control opens the end-story popup: the focus and its ring go to the
// popup's first control, where Enter acts, and come back to that control when the reader stays.
TEST(ScreenFocus, TheBackKeyMovesTheFocusIntoTheEndStoryPopupAndStayBringsItBack) {
    App app;
    app.OpenList();
    ASSERT_TRUE(app.w.Tap("StoryEntry"));
    ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORY));
    app.w.Frames(2);
    app.Key(Engine::Key::Tab);
    app.Key(Engine::Key::Tab);
    auto& ui = app.display->Ui();
    auto focused = [&] {
        auto* c = dynamic_cast<Engine::Component*>(ui.Focused());
        return c ? c->Owner()->Name() : std::string("none");
    };
    ASSERT_EQ(focused(), "ShowSolution");
    app.w.PressBack();
    app.w.Frame();
    EXPECT_EQ(focused(), "EndStoryPlayed");
    EXPECT_TRUE(ui.FocusRingVisible());
    app.Key(Engine::Key::BackTab);
    ASSERT_EQ(focused(), "CancelEndStory");
    app.Key(Engine::Key::Enter);
    EXPECT_FALSE(app.w.Runtime().Find("Overlay/EndStoryPopup")->ActiveSelf());
    app.w.Frame();
    EXPECT_EQ(focused(), "ShowSolution");
    EXPECT_TRUE(ui.FocusRingVisible());
    app.w.PressBack();
    app.w.Frame();
    app.Key(Engine::Key::Enter);
    EXPECT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU)) << "marked and left";
}

// The keyboard reaches the covered answers: three Tab presses within one frame count three times
// and reach the Who heading, whose Enter reveals that answer alone.
TEST(ScreenFocus, EnterOnAnAnswersHeadingRevealsIt) {
    App app;
    app.OpenList();
    ASSERT_TRUE(app.w.Tap("StoryEntry"));
    ASSERT_TRUE(app.w.WaitForScene(GameSceneManager::SCENE_STORY));
    app.w.Frames(2);
    auto* story = app.w.Find<GW::Story>("Story");
    ASSERT_NE(story, nullptr);
    for (int i = 0; i < 3; ++i)
        app.w.Runtime().GetInput().QueueKey(Engine::Key::Tab);
    app.w.Frame();
    app.Key(Engine::Key::Enter);
    EXPECT_TRUE(story->IsRevealed(GW::Story::Answer::Who));
    EXPECT_FALSE(story->IsRevealed(GW::Story::Answer::Why));
    EXPECT_FALSE(story->IsRevealed(GW::Story::Answer::Body));
}

}  // namespace
