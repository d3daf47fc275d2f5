// A Linux phone's screen, 360 x 720 logical pixels (720 x 1440 at scale 2), upright and turned,
// in every offered language: every control a thumb can reach is at least 44 logical pixels high
// and no text runs out of its box, on every screen and in the drop-down, the in-story menu and
// the end-story popup.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Component.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "ui/AboutPanel.h"
#include "ui/LanguageNames.h"
#include "ui/StoriesMenu.h"
#include "ui/Story.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;

// The smallest height a finger hits reliably, in logical pixels of a 360-wide phone.
constexpr float MIN_TOUCH_HEIGHT = 44;
constexpr float PHONE_SHORT_SIDE = 360;

struct Shape {
    const char* name;
    int width, height;
};

struct PhoneRow {
    std::string lang;
    Shape shape;
};

class PhoneScreen : public testing::TestWithParam<PhoneRow> {
protected:
    // The controls of this frame lower than a thumb needs.
    std::vector<std::string> SmallControls(Engine::Display& display) {
        const Engine::Runtime& rt = *Engine::Runtime::Current();
        const float logical =
            static_cast<float>(std::min(rt.ScreenWidth(), rt.ScreenHeight())) / PHONE_SHORT_SIDE;
        // The tab stops, and the buttons only the pointer uses (the covers over the answers).
        std::vector<Engine::PointerHandler*> controls = display.Ui().FocusOrder();
        for (size_t i = 0; i < rt.RootCount(); ++i) {
            std::vector<Engine::Button*> buttons;
            rt.Root(i)->GetComponentsInChildren(buttons);
            for (auto* button : buttons)
                if (button->IsInteractable() && !button->IsFocusable())
                    controls.push_back(button);
        }
        int64_t pass = -1;
        for (size_t i = 0; i < rt.RootCount(); ++i)
            if (auto* rect = rt.Root(i)->GetComponent<Engine::RectTransform>())
                pass = std::max(pass, rect->PlacedInPass());
        std::vector<std::string> out;
        for (auto* handler : controls) {
            auto* component = dynamic_cast<Engine::Component*>(handler);
            auto* rect =
                component ? component->Owner()->GetComponent<Engine::RectTransform>() : nullptr;
            // Entries of a scroll view out of view keep an old place; they are checked when the
            // view is scrolled to them.
            if (!rect || rect->PlacedInPass() != pass)
                continue;
            const float height = rect->ScreenBounds().H / logical;
            if (height < MIN_TOUCH_HEIGHT - 0.5f)
                out.push_back(component->Owner()->Path() + " is " + std::to_string(height) +
                              " logical px high");
        }
        return out;
    }
};

TEST_P(PhoneScreen, ControlsAreThumbHighAndTextsFit) {
    const PhoneRow& row = GetParam();
    ScreenWorld w{std::nullopt, std::nullopt};
    auto& rt = w.Runtime();
    rt.SetScreenSize(row.shape.width, row.shape.height);
    std::string error;
    auto display = Engine::Display::Create(
        rt, {Engine::Display::Mode::Headless, row.shape.width, row.shape.height}, error);
    ASSERT_TRUE(display) << error;
    auto* content = &rt.Get<ContentManager>();
    content->SetCurrentLanguage(row.lang);
    const bool landscape = row.shape.width > row.shape.height;

    auto check = [&](const char* screen) {
        // Layouts settle (switcher, heights that follow their text) and labels lay out when drawn.
        w.Frames(3);
        display->DrawFrame();
        w.Frame();
        display->DrawFrame();
        for (const auto& fault : SmallControls(*display))
            ADD_FAILURE() << screen << ": " << fault;
        for (const auto& fault : GW::Test::OverflowingLabels(rt))
            ADD_FAILURE() << screen << ": " << fault;
    };
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    check("main menu");
    auto* languages =
        w.Find<Engine::Dropdown>(landscape ? "LanguagesLandscape" : "LanguagesPortrait");
    ASSERT_NE(languages, nullptr);
    languages->Show();
    check("language drop-down");
    languages->Hide();
    auto* about = w.Find<GW::AboutPanel>("MainMenu");
    ASSERT_NE(about, nullptr);
    about->Open();
    check("about panel");
    about->Close();
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    check("story list");

    std::shared_ptr<const GW::Proto::Story> story;
    for (const auto& s : content->Stories())
        if (s && GW::StoriesMenu::IsStoryLanguageEnabled(*s, row.lang))
            story = s;
    if (!story)
        story = content->Stories().front();
    rt.Get<GameSceneManager>().LoadStory(story);
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    auto* screen = w.Find<GW::Story>("Story");
    ASSERT_NE(screen, nullptr);
    // Down the cards in steps shorter than their viewports, so every control comes into view.
    std::vector<Engine::ScrollView*> cards;
    for (size_t i = 0; i < rt.RootCount(); ++i)
        rt.Root(i)->GetComponentsInChildren(cards);
    for (float at : {0.f, 0.25f, 0.5f, 0.75f, 1.f}) {
        for (auto* card : cards)
            card->SetOffset(card->MaxOffset() * at);
        check(("story scrolled " + std::to_string(static_cast<int>(at * 100)) + " %").c_str());
    }
    for (auto* card : cards)
        card->SetOffset(0);
    screen->ToggleInStoryMenu();
    w.Frames(30);
    check("in-story menu");
    screen->ToggleInStoryMenu();
    w.Frames(30);
    screen->BackToStoriesMenu();
    check("end-story popup");
}

std::vector<PhoneRow> Rows() {
    std::vector<PhoneRow> rows;
    for (const auto& lang : GW::OfferedLanguages())
        for (Shape shape : {Shape{"Phone", 360, 720}, Shape{"PhoneAt2x", 720, 1440},
                            Shape{"PhoneAt2xTurned", 1440, 720}})
            rows.push_back({lang, shape});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Languages, PhoneScreen, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<PhoneRow>& info) {
                             return info.param.lang + info.param.shape.name;
                         });

}  // namespace
