// The keyboard focus and popups: it moves to a popup's first control when the popup opens, comes
// back to the control that had it when the popup closes, and its ring never stays on a control
// behind a popup. The popups are plain objects shown and hidden, as the screens make them.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiSystem.h"

namespace GW::Test {
namespace {

using Engine::Button;
using Engine::GameObject;
using Engine::Key;
using Engine::PointerHandler;

// Two buttons; "Open" shows a popup over the whole screen (a dimmed backdrop and a panel with
// "Yes" and "No", where "No" closes it), "Side" shows a panel over "Open" and "Other" without a
// backdrop.
class PopupFocusTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddButton("Open", 20, 240, root, [this] { popup->SetActive(true); });
        AddButton("Other", 140, 240, root, [this] { side->SetActive(true); });

        popup = GameObject::Create("Popup", root);
        popup->AddComponent<Engine::RectTransform>()->Stretch();
        popup->AddComponent<Engine::Image>()->SetColor({0, 0, 0, 128});
        GameObject* panel = Box("Panel", 100, 60, 240, 160, popup);
        panel->AddComponent<Engine::Image>()->SetColor(Engine::Color::Rgb(0x202020));
        AddButton("Yes", 10, 100, panel);
        AddButton("No", 120, 100, panel, [this] { popup->SetActive(false); });
        popup->SetActive(false);

        side = Box("Side", 0, 200, 400, 100);
        side->AddComponent<Engine::Image>()->SetColor(Engine::Color::Rgb(0x404040));
        AddButton("Close", 280, 20, side, [this] { side->SetActive(false); });
        side->SetActive(false);
        world->Frames(2);
    }

    Button* AddButton(const std::string& name, float x, float y, GameObject* parent,
                      std::function<void()> then = {}) {
        GameObject* o = Box(name, x, y, 100, 40, parent);
        o->AddComponent<Engine::Image>()->SetColor(Engine::Color::Rgb(0x303030));
        auto* b = o->AddComponent<Button>();
        b->AddListener([this, name, then] {
            clicks.push_back(name);
            if (then)
                then();
        });
        return b;
    }

    std::string Focused() {
        auto* c = dynamic_cast<const Engine::Component*>(display->Ui().Focused());
        return c ? c->Owner()->Name() : "none";
    }
    // Pixels of the ring within a screen rectangle (y down).
    int RingPixelsIn(int x0, int y0, int x1, int y1) {
        Engine::Color ring = display->Ui().FocusRingColor;
        return Count(
            Render(), [ring](Engine::Color c) { return c == ring; }, x0, y0, x1, y1);
    }
    void ClickAt(Engine::Vec2 screen) {
        PointerFrame(Pointer::Press, screen);
        PointerFrame(Pointer::Release, screen);
    }

    GameObject* popup = nullptr;
    GameObject* side = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(PopupFocusTest, FromTheKeyboardTheFocusGoesIntoThePopupAndBackVisibly) {
    KeyFrame(Key::Tab);
    ASSERT_EQ(Focused(), "Open");
    KeyFrame(Key::Enter);
    ASSERT_TRUE(popup->ActiveSelf());
    world->Frame();
    EXPECT_EQ(Focused(), "Yes");
    EXPECT_TRUE(display->Ui().FocusRingVisible());
    // "Open" (screen 20..120 x 20..60) lies behind the popup: no ring there, one around "Yes"
    // (screen 110..210 x 100..140).
    EXPECT_EQ(RingPixelsIn(0, 0, 130, 90), 0);
    EXPECT_GT(RingPixelsIn(100, 90, 220, 150), 200);
    KeyFrame(Key::Tab);
    EXPECT_EQ(Focused(), "No") << "Tab stays in the popup";
    KeyFrame(Key::Tab);
    EXPECT_EQ(Focused(), "Yes");
    KeyFrame(Key::BackTab);
    KeyFrame(Key::Enter);
    EXPECT_FALSE(popup->ActiveSelf());
    world->Frame();
    EXPECT_EQ(Focused(), "Open") << "back to the control that opened it";
    EXPECT_TRUE(display->Ui().FocusRingVisible());
    EXPECT_EQ(clicks, (std::vector<std::string>{"Open", "No"}));
}

TEST_F(PopupFocusTest, OpenedByThePointerTheFocusMovesUnseenAndEnterActsOnThePopup) {
    ClickAt({70, 40});
    ASSERT_TRUE(popup->ActiveSelf());
    world->Frame();
    EXPECT_EQ(Focused(), "Yes");
    EXPECT_FALSE(display->Ui().FocusRingVisible()) << "no ring before the keyboard is used";
    KeyFrame(Key::Enter);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Open", "Yes"}));
    EXPECT_TRUE(display->Ui().FocusRingVisible()) << "the key press shows what it acted on";
}

TEST_F(PopupFocusTest, APanelDrawnOverTheFocusedControlTakesTheFocus) {
    // Tab to "Other", which opens the panel over both buttons.
    KeyFrame(Key::Tab);
    KeyFrame(Key::Tab);
    ASSERT_EQ(Focused(), "Other");
    KeyFrame(Key::Enter);
    ASSERT_TRUE(side->ActiveSelf());
    world->Frame();
    EXPECT_EQ(Focused(), "Close");
    EXPECT_EQ(RingPixelsIn(130, 0, 250, 90), 0) << "no ring left where Other was";
    KeyFrame(Key::Enter);
    world->Frame();
    EXPECT_EQ(Focused(), "Other");
}

TEST_F(PopupFocusTest, WhenTheOpenerIsGoneNothingBehindKeepsTheFocus) {
    KeyFrame(Key::Tab);
    KeyFrame(Key::Enter);
    world->Frame();
    ASSERT_EQ(Focused(), "Yes");
    world->Runtime().Find("Root/Open")->SetActive(false);
    popup->SetActive(false);
    world->Frame();
    EXPECT_EQ(Focused(), "none");
    EXPECT_EQ(RingPixelsIn(0, 0, WIDTH, HEIGHT), 0);
}

TEST_F(PopupFocusTest, ADropDownOpenedByThePointerStartsAtTheChosenOption) {
    GameObject* o = Box("Language", 260, 100, 120, 40);
    o->AddComponent<Engine::Image>();
    auto* dropdown = o->AddComponent<Engine::Dropdown>();
    GameObject* caption = GameObject::Create("Caption", o);
    caption->AddComponent<Engine::RectTransform>()->Stretch();
    dropdown->CaptionText = caption->AddComponent<Engine::Label>();
    dropdown->ItemHeight = 30;
    dropdown->AddOptions({"en", "de", "fr"});
    dropdown->SetValueWithoutNotify(1);
    world->Frame();
    ClickAt({320, 180});
    ASSERT_TRUE(dropdown->IsExpanded());
    world->Frame();
    EXPECT_EQ(display->Ui().Focused(), dropdown->OptionControl(1));
    KeyFrame(Key::Down);
    KeyFrame(Key::Enter);
    EXPECT_EQ(dropdown->Value(), 2);
    world->Frame();
    EXPECT_EQ(Focused(), "Language");
    EXPECT_TRUE(display->Ui().FocusRingVisible());
}

// A bar with a control of its own over the top of a list: an entry scrolled under it is no
// popup opening, and keeps the focus.
class PopupFocusBesideAList : public UiTest {};

TEST_F(PopupFocusBesideAList, AFocusedEntryScrolledUnderABarKeepsTheFocus) {
    Engine::ScrollView* list = nullptr;
    GameObject* content = ScrollList(list);
    std::vector<Button*> entries;
    for (int i = 0; i < 10; ++i) {
        GameObject* o = Box("Entry " + std::to_string(i), 0, 0, 200, 40, content);
        o->AddComponent<Engine::Image>();
        entries.push_back(o->AddComponent<Button>());
    }
    // Over the list's top 50 pixels (screen y 50..100).
    GameObject* bar = Box("Bar", 100, 200, 200, 50);
    bar->AddComponent<Engine::Image>();
    Box("BarButton", 150, 5, 40, 40, bar)->AddComponent<Button>();
    world->Frames(2);
    display->Ui().MoveFocusTo(entries[2]);
    world->Frame();
    WheelFrame({200, 200}, -1);
    world->Frames(3);
    EXPECT_GT(list->Offset(), 0);
    EXPECT_EQ(display->Ui().Focused(), entries[2]);
}

}  // namespace
}  // namespace GW::Test
