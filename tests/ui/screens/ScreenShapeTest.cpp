// The window is resizable: between the tall phone and a squarish window every screen keeps its
// controls on screen, and a phone of any density sees the same layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "ui/Story.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;

// A window size in pixels; the name becomes the suffix of the test's name.
struct ShapeRow {
    const char* name;
    int width, height;
};

class ScreenShapes : public testing::TestWithParam<ShapeRow> {};

TEST_P(ScreenShapes, EveryControlStaysOnScreen) {
    const ShapeRow& row = GetParam();
    ScreenWorld w{std::nullopt, std::nullopt};
    auto& rt = w.Runtime();
    rt.SetScreenSize(row.width, row.height);
    std::string error;
    auto display = Engine::Display::Create(
        rt, {Engine::Display::Mode::Headless, row.width, row.height}, error);
    ASSERT_TRUE(display) << error;
    bool landscape = row.width > row.height;

    auto onScreen = [&](const std::vector<std::string>& names) {
        w.Frames(2);
        display->DrawFrame();
        for (const auto& name : names) {
            auto* rect = w.Find<Engine::RectTransform>(name);
            if (!rect) {
                ADD_FAILURE() << name << " is not shown";
                continue;
            }
            Engine::RectF b = rect->ScreenBounds();
            EXPECT_TRUE(b.X >= -0.5f && b.Y >= -0.5f && b.X + b.W <= row.width + 0.5f &&
                        b.Y + b.H <= row.height + 0.5f)
                << name << " at " << b.X << "," << b.Y << " " << b.W << "x" << b.H;
        }
    };
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    // The first start's card stands in the emblem's place until it is answered.
    onScreen({"UsagePromptSwitch", "UsagePromptOk", "Title",
              landscape ? "LanguagesLandscape" : "LanguagesPortrait", "OpenStoriesMenu",
              "OpenRandomStory", "ExitApp", "OpenAbout"});
    ASSERT_TRUE(w.Tap("UsagePromptOk"));
    onScreen({"Logo"});
    ASSERT_TRUE(w.Tap("OpenAbout"));
    onScreen({"CloseAbout", "UsageSwitch"});
    ASSERT_TRUE(w.Tap("CloseAbout"));
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    onScreen({"BackToMainMenu", "Heading"});
    w.Runtime().Get<GameSceneManager>().LoadStory(
        w.Runtime().Get<ContentManager>().Stories().front());
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    w.PressBack();
    onScreen({"ToggleInStoryMenu", "EndStoryPlayed", "EndStoryNotPlayed", "CancelEndStory",
              landscape ? "Landscape/Page/Right/VictimCard/Card/Victim/BodyRoot"
                        : "Portrait/Page/CaseCard/Card/Title"});
}

// DensePhone is TallPhone doubled in both directions, 1080 by 2340 against 540 by 1170. The turned
// rows swap the sides of earlier ones to reach the landscape layout.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ScreenShapes,
    testing::Values(ShapeRow{"TallPhone", 540, 1170}, ShapeRow{"Phone16by9", 540, 960},
                    ShapeRow{"DensePhone", 1080, 2340}, ShapeRow{"Tablet", 768, 1024},
                    ShapeRow{"Square", 800, 800}, ShapeRow{"TallPhoneTurned", 1170, 540},
                    ShapeRow{"Phone16by9Turned", 960, 540}, ShapeRow{"TabletTurned", 1024, 768},
                    ShapeRow{"NearlySquareWide", 900, 800}),
    [](const auto& info) { return std::string(info.param.name); });

// Phones keep the design's scale: the short side is 540 units.
TEST(ScreenShapesScale, PhonesKeepTheShortSideAt540Units) {
    // One world serves all sizes; opening the main menu again after each change gives every size a
    // freshly started screen.
    ScreenWorld w{std::nullopt, std::nullopt};
    for (auto [width, height] : {std::pair{540, 1170}, std::pair{1080, 2340}, std::pair{1170, 540},
                                 std::pair{1920, 1080}}) {
        w.Runtime().SetScreenSize(width, height);
        w.Open(GameSceneManager::SCENE_MAIN_MENU);
        w.Frame();
        // Each orientation has its own root object, and the scale is asked for the one that
        // matches the size.
        auto* root = w.Runtime().Find(width > height ? "Landscape" : "Portrait");
        ASSERT_NE(root, nullptr);
        float scale =
            Engine::Canvas::ScaleFor(root, static_cast<float>(width), static_cast<float>(height));
        // The shorter side decides in either orientation: 1080 by 2340 and 1920 by 1080 both give
        // 1080 / 540 = 2, while 540 by 1170 gives 1.
        EXPECT_FLOAT_EQ(scale, std::min(width, height) / 540.f) << width << "x" << height;
    }
}

}  // namespace

namespace {

// A scene loaded at the end of a frame is drawn before its screens start: it must already show
// only the layout that fits, or its first frame draws (and rasterises) both.
TEST(ScreenLayouts, AScreenIsBuiltWithOnlyItsFittingLayoutShown) {
    for (auto [width, height] : {std::pair{540, 960}, std::pair{960, 540}}) {
        ScreenWorld w{std::nullopt, std::nullopt};
        auto& rt = w.Runtime();
        rt.SetScreenSize(width, height);
        const bool landscape = width > height;
        for (int scene :
             {GameSceneManager::SCENE_MAIN_MENU, GameSceneManager::SCENE_STORIES_MENU}) {
            SCOPED_TRACE("scene " + std::to_string(scene) +
                         (landscape ? " landscape" : " portrait"));
            const int loads = rt.SceneLoadCount();
            rt.LoadScene(scene);
            rt.RunFrame();
            ASSERT_EQ(rt.SceneLoadCount(), loads + 1);
            auto* portrait = rt.Find("Portrait");
            auto* wide = rt.Find("Landscape");
            ASSERT_TRUE(portrait && wide);
            EXPECT_EQ(portrait->ActiveSelf(), !landscape);
            EXPECT_EQ(wide->ActiveSelf(), landscape);
        }
    }
}

}  // namespace

namespace {

// A layout shown by a turn is scaled for the new screen in the frame that shows it: a frame at
// the old scale would make all its pictures and texts at sizes that are never seen again.
TEST(ScreenLayouts, ALayoutShownByATurnIsScaledForTheScreenInItsFirstFrame) {
    for (auto [width, height] : {std::pair{540, 960}, std::pair{960, 540}}) {
        ScreenWorld w{std::nullopt, std::nullopt};
        auto& rt = w.Runtime();
        rt.SetScreenSize(width, height);
        w.Open(GameSceneManager::SCENE_MAIN_MENU);
        w.Frame();
        const bool landscape = height > width;
        auto* shown = rt.Find(landscape ? "Landscape" : "Portrait");
        ASSERT_NE(shown, nullptr);
        ASSERT_FALSE(shown->ActiveSelf());
        rt.SetScreenSize(height, width);
        ASSERT_TRUE(w.GetWorld().FramesUntil([&] { return shown->ActiveSelf(); }, 60));
        EXPECT_FLOAT_EQ(
            Engine::Canvas::ScaleFor(shown, static_cast<float>(height), static_cast<float>(width)),
            1.f)
            << (landscape ? "landscape" : "portrait");
    }
}

}  // namespace
