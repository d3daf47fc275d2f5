// Every one-line caption of the screens fits its box in every offered language and in both
// orientations: a caption wider than its box runs over the icon or the frame beside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "proto/Stories.pb.h"
#include "ui/LanguageNames.h"
#include "ui/StoriesMenu.h"
#include "ui/Story.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;

// One screen size to test; the name ends up in the test's name.
struct Shape {
    const char* name;
    // In pixels, used for both the runtime's screen and the headless display, so that layout and
    // drawing agree on the size.
    int width, height;
};

struct FitRow {
    std::string lang;
    Shape shape;
};

using CaptionFit = testing::TestWithParam<FitRow>;

TEST_P(CaptionFit, OneLineCaptionsFitTheirBoxes) {
    const FitRow& row = GetParam();
    ScreenWorld w{std::nullopt, std::nullopt};
    auto& rt = w.Runtime();
    rt.SetScreenSize(row.shape.width, row.shape.height);
    std::string error;
    auto display = Engine::Display::Create(
        rt, {Engine::Display::Mode::Headless, row.shape.width, row.shape.height}, error);
    ASSERT_TRUE(display) << error;
    auto* content = &w.Runtime().Get<ContentManager>();
    content->SetCurrentLanguage(row.lang);

    auto check = [&](const char* screen) {
        // Layouts settle (switcher, heights that follow their text) and labels lay out when drawn.
        w.Frames(3);
        display->DrawFrame();
        w.Frame();
        display->DrawFrame();
        for (const auto& fault : GW::Test::OverflowingLabels(rt))
            ADD_FAILURE() << screen << ": " << fault;
    };
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    check("main menu");
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    check("story list");

    std::shared_ptr<const GW::Proto::Story> story;
    for (const auto& s : content->Stories())
        if (s && GW::StoriesMenu::IsStoryLanguageEnabled(*s, row.lang))
            story = s;
    if (!story)
        return;
    w.Runtime().Get<GameSceneManager>().LoadStory(story);
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    auto* screen = w.Find<GW::Story>("Story");
    ASSERT_NE(screen, nullptr);
    screen->ToggleInStoryMenu();
    screen->BackToStoriesMenu();
    check("story");
}

// A button with an icon centres its caption on the button as the plain buttons do, so captions
// stacked in a column line up; the icon keeps to its side.
TEST(IconButtonCaption, IsCentredOnItsButtonInBothLayouts) {
    for (Shape shape : {Shape{"Portrait", 540, 1170}, Shape{"Landscape", 1170, 540}}) {
        SCOPED_TRACE(shape.name);
        ScreenWorld w{std::nullopt, std::nullopt};
        auto& rt = w.Runtime();
        rt.SetScreenSize(shape.width, shape.height);
        std::string error;
        auto display = Engine::Display::Create(
            rt, {Engine::Display::Mode::Headless, shape.width, shape.height}, error);
        ASSERT_TRUE(display) << error;
        w.Open(GameSceneManager::SCENE_MAIN_MENU);
        w.Frames(3);
        display->DrawFrame();
        int checked = 0;
        for (const char* name : {"OpenStoriesMenu", "OpenRandomStory", "ExitApp"}) {
            auto* button = w.Find<Engine::RectTransform>(name);
            auto* caption = w.Find<Engine::RectTransform>(std::string(name) + "/Caption");
            ASSERT_TRUE(button && caption) << name;
            Engine::RectF b = button->ScreenBounds(), c = caption->ScreenBounds();
            EXPECT_NEAR(c.X + c.W / 2, b.X + b.W / 2, 0.5f) << name;
            if (auto* icon = w.Find<Engine::RectTransform>(std::string(name) + "/Icon")) {
                Engine::RectF i = icon->ScreenBounds();
                // The caption's box clears the icon; that the text fits the box in every
                // language is the test above.
                EXPECT_GE(c.X, i.X + i.W) << name;
                ++checked;
            }
        }
        EXPECT_EQ(checked, 1);
    }
}

// Google Test asks for these rows when it registers the tests, before a test body has created a
// ScreenWorld, so the language list must be available without one.
std::vector<FitRow> Rows() {
    std::vector<FitRow> rows;
    for (const auto& lang : GW::OfferedLanguages())
        for (Shape shape : {Shape{"Portrait", 540, 1170}, Shape{"Landscape", 1170, 540}})
            rows.push_back({lang, shape});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Languages, CaptionFit, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<FitRow>& info) {
                             // Google Test accepts only letters, digits and underscores here and
                             // needs unique names: "de" gives dePortrait and deLandscape, while a
                             // code with a hyphen would be refused.
                             return info.param.lang + info.param.shape.name;
                         });

}  // namespace
