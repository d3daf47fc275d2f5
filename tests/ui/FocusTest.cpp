// The keyboard focus: Tab and Shift+Tab in reading order, the ring, Enter and Space, a list
// scrolled to the focused entry, and the arrows in an open drop-down.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/VerticalLayout.h"

namespace GW::Test {
namespace {

using Engine::Button;
using Engine::GameObject;
using Engine::Key;
using Engine::PointerHandler;

// Two rows of buttons built out of reading order, a disabled, a hidden and a covered button that
// Tab must pass over, and below them a list of ten entries of which three show.
class FocusTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AddButton("C", 20, 190);   // second row
        AddButton("B", 140, 240);  // first row, right
        AddButton("A", 20, 240);   // first row, left
        AddButton("Disabled", 260, 240)->SetInteractable(false);
        AddButton("Hidden", 260, 190)->Owner()->SetActive(false);
        AddButton("Covered", 300, 20);
        Box("Cover", 290, 10, 110, 60)->AddComponent<Engine::Image>();

        GameObject* view = Box("List", 20, 20, 200, 150);
        list = view->AddComponent<Engine::ScrollView>();
        GameObject* content = Engine::GameObject::Create("Content", view);
        auto* crt = content->AddComponent<Engine::RectTransform>();
        crt->SetAnchors({0, 1}, {1, 1});
        crt->SetPivot({0.5f, 1});
        crt->SetSizeDelta({0, 0});
        content->AddComponent<Engine::VerticalLayout>()->Spacing = 10;
        list->Content = crt;
        for (int i = 0; i < 10; ++i)
            AddButton("Entry " + std::to_string(i), 0, 0, content);
        world->Frames(2);
    }

    Button* AddButton(const std::string& name, float x, float y, GameObject* parent = nullptr) {
        GameObject* o = Box(name, x, y, 100, 40, parent);
        o->AddComponent<Engine::Image>()->SetColor(Engine::Color::Rgb(0x303030));
        auto* b = o->AddComponent<Button>();
        b->AddListener([this, name] { clicks.push_back(name); });
        return b;
    }

    static std::string NameOf(const PointerHandler* h) {
        auto* c = dynamic_cast<const Engine::Component*>(h);
        return c ? c->Owner()->Name() : "none";
    }
    std::string Focused() { return NameOf(display->Ui().Focused()); }

    int RingPixels(const Engine::PixelImage& image) {
        Engine::Color ring = display->Ui().FocusRingColor;
        return Count(image, [ring](Engine::Color c) { return c == ring; });
    }

    Engine::ScrollView* list = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(FocusTest, TabVisitsTheActiveControlsInReadingOrderAndWraps) {
    std::vector<std::string> order;
    for (auto* h : display->Ui().FocusOrder())
        order.push_back(NameOf(h));
    std::vector<std::string> expected = {"A", "B", "C"};
    for (int i = 0; i < 10; ++i)
        expected.push_back("Entry " + std::to_string(i));
    EXPECT_EQ(order, expected);

    EXPECT_EQ(Focused(), "none");
    KeyFrame(Key::Tab);
    EXPECT_EQ(Focused(), "A");
    KeyFrame(Key::Tab);
    KeyFrame(Key::Tab);
    EXPECT_EQ(Focused(), "C");
    KeyFrame(Key::BackTab);
    EXPECT_EQ(Focused(), "B");
    KeyFrame(Key::BackTab);
    KeyFrame(Key::BackTab);
    EXPECT_EQ(Focused(), "Entry 9") << "Shift+Tab from the first wraps to the last";
    KeyFrame(Key::Tab);
    EXPECT_EQ(Focused(), "A") << "Tab from the last wraps to the first";
}

TEST_F(FocusTest, AFocusedEntryOutOfViewIsScrolledIntoIt) {
    // Entry 5 spans 250..290 below the list's top; the list shows 150.
    KeyFrame(Key::BackTab);
    for (int i = 9; i > 5; --i)
        KeyFrame(Key::BackTab);
    ASSERT_EQ(Focused(), "Entry 5");
    world->Frame();
    auto* rect =
        world->Runtime().Find("Root/List/Content/Entry 5")->GetComponent<Engine::RectTransform>();
    Engine::RectF b = rect->ScreenBounds();
    // The list's viewport is screen y 130..280.
    EXPECT_GE(b.Y, 130);
    EXPECT_LE(b.Y + b.H, 280);
    EXPECT_GT(list->Offset(), 0);
}

TEST_F(FocusTest, EnterAndSpaceActivateAndTheRingShowsUntilThePointerIsPressed) {
    EXPECT_EQ(RingPixels(Render()), 0);
    KeyFrame(Key::Tab);
    KeyFrame(Key::Enter);
    KeyFrame(Key::Space);
    EXPECT_EQ(clicks, (std::vector<std::string>{"A", "A"}));
    EXPECT_TRUE(display->Ui().FocusRingVisible());
    auto image = Render();
    // The ring frames button A (screen x 20..120, y 20..60) just outside its edges.
    EXPECT_GT(RingPixels(image), 2 * 100);
    EXPECT_EQ(Count(
                  image, [&](Engine::Color c) { return c == display->Ui().FocusRingColor; }, 22, 22,
                  118, 58),
              0)
        << "nothing of the ring covers the button";

    PointerFrame(Pointer::Press, {390, 150});
    PointerFrame(Pointer::Release, {390, 150});
    EXPECT_FALSE(display->Ui().FocusRingVisible());
    EXPECT_EQ(RingPixels(Render()), 0);
    KeyFrame(Key::Enter);
    EXPECT_EQ(clicks.size(), 2u) << "a click beside the controls leaves nothing focused";
}

TEST_F(FocusTest, TheArrowsWalkThroughAnOpenDropDown) {
    GameObject* o = Box("Language", 260, 100, 120, 40);
    o->AddComponent<Engine::Image>();
    auto* dropdown = o->AddComponent<Engine::Dropdown>();
    GameObject* caption = Engine::GameObject::Create("Caption", o);
    caption->AddComponent<Engine::RectTransform>()->Stretch();
    dropdown->CaptionText = caption->AddComponent<Engine::Label>();
    dropdown->ItemHeight = 30;
    dropdown->AddOptions({"en", "de", "fr", "it"});
    world->Frame();

    // Its top (screen y 160) is below the list's, so it comes last.
    for (int i = 0; i < 20 && Focused() != "Language"; ++i)
        KeyFrame(Key::Tab);
    ASSERT_EQ(display->Ui().FocusOrder().back(), dropdown);
    KeyFrame(Key::Enter);
    ASSERT_TRUE(dropdown->IsExpanded());
    EXPECT_EQ(display->Ui().Focused(), dropdown->OptionControl(0));
    KeyFrame(Key::Down);
    KeyFrame(Key::Down);
    EXPECT_EQ(display->Ui().Focused(), dropdown->OptionControl(2));
    KeyFrame(Key::Up);
    EXPECT_EQ(display->Ui().Focused(), dropdown->OptionControl(1));
    // Tab stays in the open list: everything else lies under it.
    KeyFrame(Key::Tab);
    EXPECT_EQ(display->Ui().Focused(), dropdown->OptionControl(2));
    KeyFrame(Key::Space);
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), 2);
    world->Frame();
    EXPECT_EQ(Focused(), "Language") << "the focus comes back to the drop-down";
    EXPECT_TRUE(display->Ui().FocusRingVisible());
    EXPECT_TRUE(clicks.empty());
}

}  // namespace
}  // namespace GW::Test
