// The whole app by touch alone on a 720 x 1440 phone (360 x 720 at scale 2), headless: real SDL
// finger events go through SDL's own queue into the display, as a touch screen's would. Taps open
// every screen, the drop-down and the popup; drags and flings scroll; SDL's mouse copies of
// touches and a second finger change nothing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ScriptDriver.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "support/TestSupport.h"
#include "ui/Story.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;

// Twenty stories in English and German whose case texts are long enough to scroll.
GW::Proto::Gloamwick TwentyCases() {
    return GW::Test::ScrollingCases(
        20, "The lamp on the landing went out before the last guest arrived. ", ScreenWorld::Now());
}

class Touch : public testing::Test {
protected:
    static constexpr int WIDTH = 720, HEIGHT = 1440;

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        w = std::make_unique<ScreenWorld>(TwentyCases());
        w->Runtime().SetScreenSize(WIDTH, HEIGHT);
        std::string error;
        display = Engine::Display::Create(w->Runtime(),
                                          {Engine::Display::Mode::Headless, WIDTH, HEIGHT}, error);
        ASSERT_TRUE(display) << error;
        w->Runtime().Get<ContentManager>().SetCurrentLanguage("en");
        w->Open(GameSceneManager::SCENE_MAIN_MENU);
        w->Frames(2);
    }

    void TearDown() override {
        display.reset();
        w.reset();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    int Width() const { return w->Runtime().ScreenWidth(); }
    int Height() const { return w->Runtime().ScreenHeight(); }

    // One finger event at a screen pixel, in SDL's fractions of the window, then the frame.
    void Finger(Uint32 type, Engine::Vec2 at, SDL_FingerID finger = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = at.X / static_cast<float>(Width());
        e.tfinger.y = at.Y / static_cast<float>(Height());
        e.tfinger.pressure = type == SDL_FINGERUP ? 0.f : 1.f;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        w->Frame();
    }
    // The mouse button event SDL makes of a touch (which == SDL_TOUCH_MOUSEID) or a real mouse's.
    void MouseButton(Uint32 type, Engine::Vec2 at, Uint32 which) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(at.X);
        e.button.y = static_cast<Sint32>(at.Y);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        w->Frame();
    }

    // The centre of a shown object, in screen pixels.
    Engine::Vec2 Centre(const std::string& name) {
        w->Frame();
        display->DrawFrame();
        auto* rect = w->Find<Engine::RectTransform>(name);
        EXPECT_NE(rect, nullptr) << name << " is not shown";
        if (!rect)
            return {-1, -1};
        Engine::RectF b = rect->ScreenBounds();
        return {b.X + b.W / 2, b.Y + b.H / 2};
    }
    void TapAt(Engine::Vec2 at) {
        Finger(SDL_FINGERDOWN, at);
        Finger(SDL_FINGERUP, at);
        w->Frames(2);
    }
    void TapOn(const std::string& name) { TapAt(Centre(name)); }

    // A quick upward stroke of the finger from `at`, `pixels` long over a few frames.
    void Swipe(Engine::Vec2 at, float pixels, int frames = 4) {
        Finger(SDL_FINGERDOWN, at);
        for (int i = 1; i <= frames; ++i)
            Finger(SDL_FINGERMOTION, {at.X, at.Y - pixels * static_cast<float>(i) / frames});
        Finger(SDL_FINGERUP, {at.X, at.Y - pixels});
    }

    int Scene() const { return w->Runtime().ActiveSceneIndex(); }
    Engine::ScrollView* List() { return w->Find<Engine::ScrollView>("Portrait/StoryList"); }

    std::unique_ptr<ScreenWorld> w;
    std::unique_ptr<Engine::Display> display;
};

TEST_F(Touch, TapsWalkFromTheMenuThroughTheListIntoAStoryAndOutByItsMenuAndPopup) {
    TapOn("OpenStoriesMenu");
    ASSERT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    w->Frames(2);
    TapOn("Portrait/StoryList/Entries/StoryEntry");
    ASSERT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORY));
    w->Frames(2);
    auto* story = w->Find<GW::Story>("Story");
    ASSERT_NE(story, nullptr);

    // The in-story menu slides in; its end-story control opens the popup, which the user leaves.
    TapOn("ToggleInStoryMenu");
    w->Frames(30);
    EXPECT_FLOAT_EQ(story->m_storyMenuPanel->AnchoredPosition().X, story->m_storyMenuShownX);
    TapOn("BackToStoriesMenu");
    ASSERT_TRUE(story->m_endStoryPopup->ActiveSelf());
    TapOn("CancelEndStory");
    EXPECT_FALSE(story->m_endStoryPopup->ActiveSelf());
    EXPECT_EQ(Scene(), GameSceneManager::SCENE_STORY);
    TapOn("BackToStoriesMenu");
    TapOn("EndStoryNotPlayed");
    EXPECT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
}

TEST_F(Touch, TheLanguageDropDownOpensAndPicksByTap) {
    auto* dropdown = w->Find<Engine::Dropdown>("LanguagesPortrait");
    ASSERT_NE(dropdown, nullptr);
    const int before = dropdown->Value();
    TapOn("LanguagesPortrait");
    ASSERT_TRUE(dropdown->IsExpanded());
    ASSERT_GT(dropdown->Options().size(), 1u);
    const int pick = before == 0 ? 1 : 0;
    TapOn("Item " + std::to_string(pick));
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), pick);
    // A tap beside the open list closes it and picks nothing.
    TapOn("LanguagesPortrait");
    ASSERT_TRUE(dropdown->IsExpanded());
    TapAt({10, 10});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), pick);
}

TEST_F(Touch, ADragScrollsTheListWithoutOpeningAndAFlingCarriesOn) {
    TapOn("OpenStoriesMenu");
    ASSERT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    w->Frames(2);
    auto* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->MaxOffset(), 1000);
    const Engine::Vec2 start = Centre("Portrait/StoryList");

    // A slow drag that rests before the finger lifts moves as far as the finger and no further.
    Finger(SDL_FINGERDOWN, start);
    for (int i = 1; i <= 10; ++i)
        Finger(SDL_FINGERMOTION, {start.X, start.Y - 20.f * static_cast<float>(i)});
    w->Frames(10);
    Finger(SDL_FINGERUP, {start.X, start.Y - 200});
    const float dragged = list->Offset();
    EXPECT_GT(dragged, 0);
    w->Frames(20);
    EXPECT_FLOAT_EQ(list->Offset(), dragged);
    EXPECT_EQ(Scene(), GameSceneManager::SCENE_STORIES_MENU) << "a drag is no tap";

    // A quick stroke keeps the list moving after the finger has lifted.
    Swipe(start, 300);
    const float released = list->Offset();
    w->Frames(15);
    EXPECT_GT(list->Offset(), released + 50);
    EXPECT_EQ(Scene(), GameSceneManager::SCENE_STORIES_MENU);
}

TEST_F(Touch, ADragScrollsTheStoryPage) {
    w->Runtime().Get<GameSceneManager>().LoadStory(
        w->Runtime().Get<ContentManager>().Stories().front());
    ASSERT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORY));
    w->Frames(3);
    auto* page = w->Find<Engine::ScrollView>("Portrait/Page/CaseCard");
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->MaxOffset(), 300);
    Swipe(Centre("Portrait/Page/CaseCard"), 250);
    EXPECT_GE(page->Offset(), 200);
    EXPECT_EQ(Scene(), GameSceneManager::SCENE_STORY);
}

TEST_F(Touch, SdlsMouseCopyOfATouchIsIgnoredAndARealMouseStillClicks) {
    const Engine::Vec2 at = Centre("OpenStoriesMenu");
    MouseButton(SDL_MOUSEBUTTONDOWN, at, SDL_TOUCH_MOUSEID);
    MouseButton(SDL_MOUSEBUTTONUP, at, SDL_TOUCH_MOUSEID);
    w->Frames(5);
    EXPECT_EQ(Scene(), GameSceneManager::SCENE_MAIN_MENU);
    MouseButton(SDL_MOUSEBUTTONDOWN, at, 0);
    MouseButton(SDL_MOUSEBUTTONUP, at, 0);
    EXPECT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
}

TEST_F(Touch, ASecondFingerNeitherClicksNorMovesTheDrag) {
    TapOn("OpenStoriesMenu");
    ASSERT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    w->Frames(2);
    auto* list = List();
    ASSERT_NE(list, nullptr);
    const Engine::Vec2 start = Centre("Portrait/StoryList");
    const Engine::Vec2 back = Centre("BackToMainMenu");

    // The first finger holds the list; a second one taps the back control and lifts.
    Finger(SDL_FINGERDOWN, start, 1);
    Finger(SDL_FINGERDOWN, back, 2);
    Finger(SDL_FINGERMOTION, {back.X, back.Y + 300}, 2);
    Finger(SDL_FINGERUP, {back.X, back.Y + 300}, 2);
    w->Frames(3);
    EXPECT_EQ(Scene(), GameSceneManager::SCENE_STORIES_MENU);
    EXPECT_FLOAT_EQ(list->Offset(), 0);

    // The first finger still drags, and lifting it ends the drag.
    for (int i = 1; i <= 5; ++i)
        Finger(SDL_FINGERMOTION, {start.X, start.Y - 30.f * static_cast<float>(i)}, 1);
    w->Frames(5);
    Finger(SDL_FINGERUP, {start.X, start.Y - 150}, 1);
    EXPECT_GT(list->Offset(), 100);
    // Afterwards any finger is the pointer again.
    TapAt(back);
    EXPECT_TRUE(w->WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
}

TEST_F(Touch, TurningThePhoneTurnsTheLayoutAndTapsLandOnTheTurnedControls) {
    display->Resize(HEIGHT, WIDTH);
    // Phones also report the turn itself; the window's new size is what counts.
    SDL_Event turn{};
    turn.type = SDL_DISPLAYEVENT;
    turn.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    turn.display.data1 = SDL_ORIENTATION_LANDSCAPE;
    ASSERT_EQ(SDL_PushEvent(&turn), 1);
    ASSERT_TRUE(w->GetWorld().FramesUntil(
        [&] {
            auto* wide = w->Runtime().Find("Landscape");
            return wide && wide->ActiveSelf();
        },
        60));
    EXPECT_EQ(Width(), HEIGHT);
    EXPECT_FALSE(w->Runtime().Find("Portrait")->ActiveSelf());
    TapOn("Landscape/Controls/OpenStoriesMenu");
    EXPECT_TRUE(w->WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
}

// Scripts walk the app by finger too: `touch` and `swipe` feed the pointer as a finger does, and
// what lies on top at the control's centre gets it, unlike `tap`, which clicks the button itself.
class TouchScript : public Touch {
protected:
    // Runs a script to its end; the driver's error lines.
    std::vector<std::string> Run(const std::string& script) {
        Engine::ScriptDriver driver;
        std::string error;
        EXPECT_TRUE(driver.Load(script, error)) << error;
        driver.Attach(w->Runtime());
        GW::Test::LogCapture log;
        w->GetWorld().FramesUntil([&] { return w->Runtime().QuitRequested(); }, 2000);
        failed = driver.Failed();
        return log.Errors;
    }
    bool failed = false;
};

TEST_F(TouchScript, TouchAndSwipeWalkThroughEveryScreen) {
    auto errors =
        Run("touch OpenStoriesMenu\n"
            "wait-scene 2 5\n"
            "wait-frames 2\n"
            "swipe StoryList 400\n"
            // A finger on a list that still glides only stops it.
            "wait 3\n"
            "touch StoryEntry\n"
            "wait-scene 3 5\n"
            "swipe CaseCard 300 8\n"
            "touch ToggleInStoryMenu\n"
            "wait 1\n"
            "touch BackToStoriesMenu\n"
            "touch EndStoryNotPlayed\n"
            "wait-scene 2 5\n");
    EXPECT_FALSE(failed);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(TouchScript, AFingerOnACoveredControlReachesWhatCoversIt) {
    auto* dropdown = w->Find<Engine::Dropdown>("LanguagesPortrait");
    ASSERT_NE(dropdown, nullptr);
    auto errors = Run("touch LanguagesPortrait\ntouch OpenStoriesMenu\nwait-frames 5\n");
    EXPECT_FALSE(failed);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The open list's catcher took the finger and closed the list; no scene was opened.
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(Scene(), GameSceneManager::SCENE_MAIN_MENU);
}

struct ScriptErrorRow {
    const char* name;
    const char* line;
    const char* error;
};

class TouchScriptErrors : public TouchScript, public testing::WithParamInterface<ScriptErrorRow> {};

TEST_P(TouchScriptErrors, FailTheScriptWithTheirReason) {
    auto errors = Run(std::string(GetParam().line) + "\n");
    EXPECT_TRUE(failed);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(GetParam().error), std::string::npos) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TouchScriptErrors,
    testing::Values(ScriptErrorRow{"NotShown", "touch StoryList",
                                   "touch: nothing named 'StoryList' is shown"},
                    ScriptErrorRow{"NoDistance", "swipe Portrait/Column ten",
                                   "swipe: 'ten' is not a number of pixels"},
                    ScriptErrorRow{"NoFrames", "swipe Portrait/Column 10 0",
                                   "swipe: '0' is not a frame count"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
