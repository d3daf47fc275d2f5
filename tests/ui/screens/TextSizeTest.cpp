// The reader's text size (Ctrl with plus, minus and 0, or the About panel's buttons) and the
// scale of the layouts on large windows: a larger window shows more, not larger.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/KeyValueStore.h"
#include "engine/Platform.h"
#include "engine/render/SdlEvents.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "ui/ReadingScale.h"
#include "ui/StoriesMenu.h"

namespace {

using Engine::Key;
using GW::GameSceneManager;
using GW::ReadingScale;
using GW::Test::ScreenWorld;

GW::Proto::Gloamwick Library(int stories) {
    GW::Proto::Gloamwick package;
    for (int i = 0; i < stories; ++i) {
        GW::Test::StoryDraft draft{"s" + std::to_string(i), "id-" + std::to_string(i)};
        draft.CaseTexts = {{"en", std::string(60, 'x') + " a case text long enough to wrap over "
                                                         "several lines of the card at any size"}};
        GW::Test::AddStory(package, draft, ScreenWorld::Now());
    }
    return package;
}

std::string StoredScale() {
    return Engine::Platform::Store().GetString(ReadingScale::STORED_TEXT_SCALE, "(none)");
}

class TextSize : public testing::Test {
protected:
    void SetUp() override {
        w.Runtime().SetScreenSize(540, 960);
        w.Runtime().Get<GameSceneManager>().LoadStory(
            w.Runtime().Get<GW::ContentManager>().Stories().front());
        ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
        w.Frames(2);
        text = w.Find<Engine::Label>("Portrait/Page/CaseCard/Card/CaseText");
        ASSERT_NE(text, nullptr);
        base = text->FontSize();
    }
    void Press(Key key, int times = 1) {
        for (int i = 0; i < times; ++i)
            w.Runtime().GetInput().QueueKey(key);
        w.Frames(2);
    }
    float BoxHeight() { return text->Owner()->GetComponent<Engine::RectTransform>()->Size().Y; }

    ScreenWorld w{Library(1)};
    Engine::Label* text = nullptr;
    float base = 0;
};

TEST_F(TextSize, TheKeysStepTheSizeKeepItAndTheTextReflows) {
    const float height = BoxHeight();
    EXPECT_EQ(StoredScale(), "(none)");
    // Three presses in one frame are three steps.
    Press(Key::TextLarger, 3);
    EXPECT_EQ(w.Runtime().Get<ReadingScale>().Percent(), 130);
    EXPECT_EQ(StoredScale(), "130");
    EXPECT_FLOAT_EQ(text->FontSize(), base * 1.3f);
    EXPECT_GT(BoxHeight(), height * 1.2f) << "the box grows with its wrapped lines";
    Press(Key::TextSmaller);
    EXPECT_EQ(StoredScale(), "120");
    Press(Key::TextReset);
    EXPECT_EQ(StoredScale(), "100");
    EXPECT_FLOAT_EQ(text->FontSize(), base);
    EXPECT_FLOAT_EQ(BoxHeight(), height);
}

TEST_F(TextSize, TheSizeStaysWithin80And200Percent) {
    Press(Key::TextLarger, 20);
    EXPECT_EQ(w.Runtime().Get<ReadingScale>().Percent(), ReadingScale::MAX_PERCENT);
    EXPECT_FLOAT_EQ(text->FontSize(), base * 2);
    Press(Key::TextSmaller, 20);
    EXPECT_EQ(w.Runtime().Get<ReadingScale>().Percent(), ReadingScale::MIN_PERCENT);
    EXPECT_FLOAT_EQ(text->FontSize(), base * 0.8f);
}

// The size survives the scene: the next screen's texts, and the next start's, are made with it.
TEST_F(TextSize, AnotherScreenAndAStoredSizeStartAtTheSize) {
    Press(Key::TextLarger, 5);
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    ASSERT_TRUE(w.Tap("OpenAbout"));
    auto* value = w.Find<Engine::Label>("TextSizeReset/Caption");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Text(), "150 %");
    auto* folder = w.Find<Engine::Label>("AboutPanel/Panel/Scroll/Content/DataFolder");
    ASSERT_NE(folder, nullptr);
    EXPECT_FLOAT_EQ(folder->FontSize(), 19 * 1.5f);
}

struct StoredRow {
    const char* name;
    const char* stored;
    int percent;
};
class StoredTextSize : public testing::TestWithParam<StoredRow> {};

TEST_P(StoredTextSize, IsReadBackAndKeptInRange) {
    ScreenWorld w{Library(1)};
    Engine::Platform::Store().SetString(ReadingScale::STORED_TEXT_SCALE, GetParam().stored);
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    EXPECT_EQ(w.Runtime().Get<ReadingScale>().Percent(), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Values, StoredTextSize,
                         testing::Values(StoredRow{"Kept", "150", 150},
                                         StoredRow{"TooLarge", "500", 200},
                                         StoredRow{"TooSmall", "10", 80},
                                         StoredRow{"NotANumber", "big", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// The About panel's buttons are the keys' twins, and show the size.
TEST(TextSizeAbout, TheButtonsStepTheSizeAndShowIt) {
    ScreenWorld w{Library(1)};
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    ASSERT_TRUE(w.Tap("OpenAbout"));
    auto* value = w.Find<Engine::Label>("TextSizeReset/Caption");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Text(), "100 %");
    ASSERT_TRUE(w.Tap("TextLarger"));
    ASSERT_TRUE(w.Tap("TextLarger"));
    EXPECT_EQ(value->Text(), "120 %");
    ASSERT_TRUE(w.Tap("TextSmaller"));
    EXPECT_EQ(value->Text(), "110 %");
    EXPECT_EQ(StoredScale(), "110");
    // The keys work while the panel is open, and it shows what they did.
    w.Runtime().GetInput().QueueKey(Key::TextLarger);
    w.Frames(2);
    EXPECT_EQ(value->Text(), "120 %");
    ASSERT_TRUE(w.Tap("TextSizeReset"));
    EXPECT_EQ(value->Text(), "100 %");
}

// Ctrl with plus (or "=", or the keypad's plus), minus and 0 on the main keys or the keypad;
// without Ctrl they are ordinary keys.
struct KeyRow {
    const char* name;
    SDL_Keycode sym;
    Uint16 mod;
    bool mapped;
    Key key;
};
class TextSizeKeys : public testing::TestWithParam<KeyRow> {};

TEST_P(TextSizeKeys, MapToTheReadingSizeKeys) {
    const KeyRow& row = GetParam();
    Engine::Input input;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = row.sym;
    e.key.keysym.mod = row.mod;
    EXPECT_EQ(Engine::ProcessSdlEvent(e, input, 1, 540, 960), row.mapped);
    for (Key k : {Key::TextLarger, Key::TextSmaller, Key::TextReset})
        EXPECT_EQ(input.KeyPresses(k), row.mapped && k == row.key ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TextSizeKeys,
    testing::Values(KeyRow{"CtrlPlus", SDLK_PLUS, KMOD_LCTRL, true, Key::TextLarger},
                    KeyRow{"CtrlEquals", SDLK_EQUALS, KMOD_RCTRL, true, Key::TextLarger},
                    KeyRow{"CtrlShiftEquals", SDLK_EQUALS, KMOD_LCTRL | KMOD_LSHIFT, true,
                           Key::TextLarger},
                    KeyRow{"CtrlKeypadPlus", SDLK_KP_PLUS, KMOD_LCTRL, true, Key::TextLarger},
                    KeyRow{"CtrlMinus", SDLK_MINUS, KMOD_LCTRL, true, Key::TextSmaller},
                    KeyRow{"CtrlKeypadMinus", SDLK_KP_MINUS, KMOD_LCTRL, true, Key::TextSmaller},
                    KeyRow{"Ctrl0", SDLK_0, KMOD_LCTRL, true, Key::TextReset},
                    KeyRow{"CtrlKeypad0", SDLK_KP_0, KMOD_LCTRL, true, Key::TextReset},
                    KeyRow{"PlainEquals", SDLK_EQUALS, KMOD_NONE, false, Key::TextLarger},
                    KeyRow{"PlainMinus", SDLK_MINUS, KMOD_NONE, false, Key::TextSmaller},
                    KeyRow{"Plain0", SDLK_0, KMOD_NONE, false, Key::TextReset}),
    [](const auto& info) { return std::string(info.param.name); });

// The story list on a window of a display at standard density: the same rows, at the same pixel
// height, twice as many of them on a window twice as large. Without a density (headless, phones)
// the layouts keep their fit to the screen and grow with it.
class LargeWindow : public testing::TestWithParam<float> {
protected:
    struct View {
        float rowPixels;
        float rowsInView;
    };
    View ListAt(int width, int height) {
        ScreenWorld w{Library(60)};
        w.Runtime().SetScreenSize(width, height);
        std::string error;
        auto display = Engine::Display::Create(
            w.Runtime(), {Engine::Display::Mode::Headless, width, height}, error);
        EXPECT_TRUE(display) << error;
        // As a window on such a display would measure it (headless measures none).
        w.Runtime().SetScreenDensity(GetParam());
        w.Open(GameSceneManager::SCENE_STORIES_MENU);
        w.Frames(2);
        display->DrawFrame();
        auto* menu = w.Find<GW::StoriesMenu>("StoriesMenu");
        Engine::ListView* list = menu->m_listLandscape;
        auto* view = list->GetComponent<Engine::RectTransform>();
        float stride = list->RowHeight() + list->Spacing;
        auto* root = w.Runtime().Find("Landscape");
        float scale =
            Engine::Canvas::ScaleFor(root, static_cast<float>(width), static_cast<float>(height));
        return {list->RowHeight() * scale, view->Rect().H / stride};
    }
};

TEST_P(LargeWindow, AMaximisedWindowShowsMoreCasesNotLargerOnes) {
    const View small = ListAt(960, 540), large = ListAt(1920, 1080);
    if (GetParam() > 0) {
        EXPECT_FLOAT_EQ(large.rowPixels, small.rowPixels);
        EXPECT_GT(large.rowsInView, small.rowsInView * 2);
    } else {
        EXPECT_FLOAT_EQ(large.rowPixels, small.rowPixels * 2);
        EXPECT_FLOAT_EQ(large.rowsInView, small.rowsInView);
    }
}

INSTANTIATE_TEST_SUITE_P(Density, LargeWindow, testing::Values(1.f, 0.f), [](const auto& info) {
    return std::string(info.param > 0 ? "StandardDisplay" : "Unknown");
});

// A dense display keeps the design's size up to its density: a 1920x1080 window on a display of
// density 2 is laid out as 960x540 on one of density 1.
TEST(LargeWindowScale, ADenseDisplayScalesUpToItsDensity) {
    ScreenWorld w{std::nullopt, std::nullopt};
    for (auto [density, width, height, scale] :
         {std::tuple{2.f, 1920, 1080, 2.f}, std::tuple{2.f, 3840, 2160, 2.f},
          std::tuple{1.f, 3840, 2160, 1.f}, std::tuple{1.f, 720, 405, 0.75f}}) {
        w.Runtime().SetScreenSize(width, height);
        w.Runtime().SetScreenDensity(density);
        w.Open(GameSceneManager::SCENE_MAIN_MENU);
        w.Frame();
        auto* root = w.Runtime().Find("Landscape");
        ASSERT_NE(root, nullptr);
        EXPECT_FLOAT_EQ(
            Engine::Canvas::ScaleFor(root, static_cast<float>(width), static_cast<float>(height)),
            scale)
            << width << "x" << height << " at " << density;
    }
}

}  // namespace
