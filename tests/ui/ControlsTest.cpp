/*
 * Exercises the UI controls end to end on a 400 x 300 screen: tests build small object trees, then
 * check bounds, rendered pixels, hit tests and listener calls. Fixtures stack on one another: a
 * red button helper serves the click tests, and the scroll and drop-down fixtures add a list or a
 * control on top of it. Input arrives either through the Click helper or as an Input handed to
 * ProcessInput one frame at a time. Bounds are read after a layout pass, from UpdateLayout, Render
 * or a world frame, because they are results of layout. Boxes are placed in canvas units with y
 * up, while bounds and pointer positions are pixels with y down.
 */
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
using Engine::Color;
using Engine::GameObject;
using Engine::Image;
using Engine::RectTransform;
using Engine::Vec2;

// Base of the hiding, scroll and drop-down fixtures. Red serves as the marker colour, so a test
// can tell what was drawn by counting red pixels.
class ControlsTest : public UiTest {
protected:
    // A red clickable square that counts its clicks.
    Button* RedButton(const std::string& name, float x, float y, float w, float h, int& clicks,
                      GameObject* parent = nullptr) {
        GameObject* o = Box(name, x, y, w, h, parent);
        o->AddComponent<Image>()->SetColor(Color::Rgb(0xff0000));
        auto* b = o->AddComponent<Button>();
        // The counter is captured by reference, so the caller's variable must outlive every click
        // on the button, including clicks on copies made from it.
        b->AddListener([&clicks] { ++clicks; });
        return b;
    }
};

// ---- placement
// -----------------------------------------------------------------------------------

struct PlaceCase {
    std::string name;
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    float rotation;
    Engine::RectF screen;  // expected bounds in screen pixels (y down) inside a 400 x 300 screen
    // GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
};

class PlacementTest : public UiTest, public ::testing::WithParamInterface<PlaceCase> {};

// Sets each placement property first and lays out once, so the expected bounds depend on the
// combination of values and not on the order of the setters.
TEST_P(PlacementTest, PlacesTheRectangle) {
    const PlaceCase& c = GetParam();
    GameObject* o = Engine::GameObject::Create("Box", root);
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchors(c.anchorMin, c.anchorMax);
    rt->SetPivot(c.pivot);
    rt->SetAnchoredPosition(c.position);
    rt->SetSizeDelta(c.sizeDelta);
    rt->SetLocalRotation(c.rotation);
    display->Ui().UpdateLayout();
    Engine::RectF b = rt->ScreenBounds();
    // The bounds come from float arithmetic, including a rotation, so they are compared with a
    // small tolerance instead of exactly.
    EXPECT_NEAR(b.X, c.screen.X, 0.01);
    EXPECT_NEAR(b.Y, c.screen.Y, 0.01);
    EXPECT_NEAR(b.W, c.screen.W, 0.01);
    EXPECT_NEAR(b.H, c.screen.H, 0.01);
    // The size is checked against the local Rect and not the screen bounds, because rotation swaps
    // the latter: QuarterTurn has a size delta of 100 x 50 but bounds 50 wide and 100 high.
    EXPECT_NEAR(rt->Size().X, c.screen.W == 0 ? 0 : rt->Rect().W, 0.01);
}

// Where the anchors coincide, the size delta is the size; where they differ, it is added to the
// parent's span. StretchedWithMargins gives 400 - 20 = 380 by 300 - 40 = 260, centred at (10, 20).
// BottomRightPivot puts its right edge at 400 - 5 = 395 and its bottom at 300 - 5 = 295, so a 40 x
// 30 box starts at (355, 265). QuarterTurn turns 100 x 50 about the screen centre (200, 150) and
// so starts at (175, 100).
INSTANTIATE_TEST_SUITE_P(
    Anchors, PlacementTest,
    ::testing::Values(
        PlaceCase{"Centred",
                  {0.5f, 0.5f},
                  {0.5f, 0.5f},
                  {0.5f, 0.5f},
                  {0, 0},
                  {100, 50},
                  0,
                  {150, 125, 100, 50}},
        PlaceCase{
            "TopLeftCorner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, 0, {10, 20, 100, 50}},
        PlaceCase{
            "BottomRightPivot", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {40, 30}, 0, {355, 265, 40, 30}},
        PlaceCase{"StretchedWithMargins",
                  {0, 0},
                  {1, 1},
                  {0.5f, 0.5f},
                  {0, 0},
                  {-20, -40},
                  0,
                  {10, 20, 380, 260}},
        PlaceCase{"TopStrip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 60}, 0, {0, 0, 400, 60}},
        PlaceCase{"QuarterTurn",
                  {0.5f, 0.5f},
                  {0.5f, 0.5f},
                  {0.5f, 0.5f},
                  {0, 0},
                  {100, 50},
                  90,
                  {175, 100, 50, 100}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ControlsTest, CanvasScalesUnitsToTheScreen) {
    root->GetComponent<Engine::Canvas>()->ReferenceResolution = {200,
                                                                 150};  // the screen is twice that
    auto* rt = Box("Box", 10, 10, 50, 25)->GetComponent<RectTransform>();
    display->Ui().UpdateLayout();
    // With a scale of 2, x is 10 * 2 = 20. The box's top lies 10 + 25 = 35 units above the bottom,
    // so y is 300 - 35 * 2 = 230, and the 50 x 25 units become 100 x 50 pixels.
    EXPECT_EQ(rt->ScreenBounds(), (Engine::RectF{20, 230, 100, 50}));
    // The parent rectangle stays in canvas units: 200, not the 400 pixels of the screen.
    EXPECT_EQ(rt->ParentRect().W, 200);
}

TEST_F(ControlsTest, WoundMarkerLandsAtItsFractionOfTheBody) {
    // A marker anchored at the top-left corner of a 200 x 400 body, moved by (w X, -(h Y)).
    GameObject* body = Box("Body", 100, 0, 200, 300);
    // The body becomes taller than the screen. Its bottom edge stays at 0, so its top ends up 100
    // px above the screen, at y = -100.
    body->GetComponent<RectTransform>()->SetSizeDelta({200, 400});
    GameObject* marker = Engine::GameObject::Create("Wound", body);
    auto* m = marker->AddComponent<RectTransform>();
    m->Place({0, 1}, {0.5f, 0.5f}, {0, 0}, {10, 10});
    // The size is read before any layout pass has run, so the marker's offset relies on Size()
    // being right straight after SetSizeDelta.
    Vec2 size = body->GetComponent<RectTransform>()->Size();
    m->SetAnchoredPosition({size.X * 0.5f, -(size.Y * 0.25f)});
    EXPECT_EQ(m->AnchoredPosition(), (Vec2{100, -100}));
    display->Ui().UpdateLayout();
    // The marker centre is 100 right of the body's left edge at 100, and 100 below its top at 300
    // - 400 = -100, which gives (200, 0).
    EXPECT_EQ(m->ScreenBounds().Center(), (Vec2{200, 300 - 400 + 100}));
}

// ---- hiding
// ----------------------------------------------------------------------------------------

struct HideCase {
    std::string name;
    bool hideParent;
    friend void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }
};

class HiddenTest : public ControlsTest, public ::testing::WithParamInterface<HideCase> {};

// Runs the same checks whether the button or its parent is hidden, then shows the object again to
// prove that hiding is reversible and loses neither the image nor the listener.
TEST_P(HiddenTest, AHiddenObjectIsNotDrawnAndGetsNoClicks) {
    int clicks = 0;
    GameObject* group = Box("Group", 0, 0, 400, 300);
    Button* button = RedButton("Red", 150, 100, 100, 100, clicks, group);
    GameObject* hidden = GetParam().hideParent ? group : button->Owner();

    // The button covers 100 x 100 = 10000 pixels; the lower limit leaves some slack. Without this
    // first check, the zero count after hiding could pass on a button that was never drawn.
    ASSERT_GT(Count(Render(), IsRed), 9000);
    hidden->SetActive(false);
    EXPECT_EQ(Count(Render(), IsRed), 0);
    Click(Screen(200, 150));
    EXPECT_EQ(clicks, 0);
    // The group has neither a graphic nor a handler of its own, so nothing else at this point
    // could be hit.
    EXPECT_EQ(display->Ui().HitTest(Screen(200, 150)), nullptr);

    hidden->SetActive(true);
    EXPECT_GT(Count(Render(), IsRed), 9000);
    Click(Screen(200, 150));
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Hiding, HiddenTest,
                         ::testing::Values(HideCase{"Itself", false}, HideCase{"ItsParent", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ControlsTest, AHiddenOverlayDoesNotBlockWhatIsBelow) {
    int clicks = 0, overlayClicks = 0;
    RedButton("Below", 100, 100, 200, 100, clicks);
    // Made after the other button and covering the whole screen, so while active it would lie on
    // top and take the click.
    Button* overlay = RedButton("Overlay", 0, 0, 400, 300, overlayClicks);
    overlay->Owner()->SetActive(false);
    Click(Screen(200, 150));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(overlayClicks, 0);
}

// ---- pointer routing
// -------------------------------------------------------------------------------

TEST_F(ControlsTest, TheTopMostControlGetsTheClick) {
    int below = 0, above = 0, beside = 0;
    RedButton("Below", 100, 100, 200, 100, below);
    RedButton("Above", 150, 120, 100, 60, above);
    RedButton("Beside", 0, 0, 50, 50, beside);
    // This point lies in both overlapping buttons; the one created later is on top and takes the
    // click alone.
    Click(Screen(200, 150));
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
    // Inside the lower button (x from 100, y from 100) but outside the upper one, which starts at
    // (150, 120).
    Click(Screen(110, 110));
    EXPECT_EQ(below, 1);
    Click(Screen(25, 25));
    EXPECT_EQ(beside, 1);
}

TEST_F(ControlsTest, ALabelOnAButtonLetsTheClickThroughButAPanelBlocksIt) {
    int clicks = 0;
    Button* b = RedButton("Button", 100, 100, 200, 100, clicks);
    GameObject* caption = Engine::GameObject::Create("Caption", b->Owner());
    caption->AddComponent<RectTransform>()->Stretch();
    caption->AddComponent<Engine::Label>("OK");
    Click(Screen(200, 150));
    EXPECT_EQ(clicks, 1);
    // A half transparent image is enough to stop the click. The panel is created after the button,
    // so it lies over it, and the count stays at 1.
    Box("Panel", 0, 0, 400, 300)->AddComponent<Image>()->SetColor({0, 0, 0, 128});
    Click(Screen(200, 150));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ReleasingOutsideThePressedButtonIsNoClick) {
    int clicks = 0;
    Button* b = RedButton("Button", 100, 100, 100, 100, clicks);
    Engine::Input in;
    in.PointerPress(150, 150);
    display->Ui().ProcessInput(in);
    EXPECT_EQ(b->CurrentState(), Button::State::Pressed);
    // Starts a second frame, so the UI sees the press and the release in separate ProcessInput
    // calls and the Pressed state can be checked in between.
    in.BeginFrame();
    in.PointerRelease(350, 50);
    display->Ui().ProcessInput(in);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b->CurrentState(), Button::State::Normal);
}

// The button drives the look of the Image on its own object: a sprite swap while pressed, a tint
// while disabled.
TEST_F(ControlsTest, ButtonShowsPressedAndDisabledLooks) {
    int clicks = 0;
    Button* b = RedButton("Button", 100, 100, 100, 100, clicks);
    auto* image = b->Owner()->GetComponent<Image>();
    b->PressedSprite = Engine::Sprite("UI/ButtonPressed");
    b->SetPressed(true);
    EXPECT_EQ(image->ShownSprite().Name(), "UI/ButtonPressed");
    b->SetPressed(false);
    // The image was given no sprite of its own, so letting go brings back a null sprite and not
    // the pressed one.
    EXPECT_TRUE(image->ShownSprite().IsNull());
    b->SetInteractable(false);
    EXPECT_EQ(image->StateTint(), b->DisabledColor);
    Click(Screen(150, 150));
    // Calling Click() directly must respect the disabled state just as a pointer click does.
    b->Click();
    EXPECT_EQ(clicks, 0);
}

TEST_F(ControlsTest, AListenerMayRemoveItselfWhileClicked) {
    int clicks = 0;
    Button* b = RedButton("Button", 100, 100, 100, 100, clicks);
    // The id is declared before the listener because the lambda needs it, yet AddListener returns
    // it only afterwards. Capturing it by reference lets the lambda see the final value.
    int id = 0;
    id = b->AddListener([&] { b->RemoveListener(id); });
    b->Click();
    b->Click();
    // The counting listener runs on both clicks, so removing the other one during the first click
    // neither skips nor drops it; one listener remains.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(b->ListenerCount(), 1u);
}

TEST_F(ControlsTest, ACopiedButtonShowsItsOwnImage) {
    int clicks = 0;
    Button* original = RedButton("Template", 10, 10, 50, 50, clicks);
    GameObject* copy = world->Runtime().Instantiate(*original->Owner(), root);
    auto* b = copy->GetComponent<Button>();
    // The copy must refer to its own Image. If it kept the pointer to the template's, pressing the
    // copy would change the look of the original.
    EXPECT_EQ(b->TargetGraphic, copy->GetComponent<Image>());
    b->Click();
    EXPECT_EQ(clicks, 1);  // listeners travel with the copy
}

// ---- scroll view
// -----------------------------------------------------------------------------------

class ScrollTest : public ControlsTest {
protected:
    static constexpr int ENTRIES = 40;
    static constexpr float ENTRY_H = 50;

    void SetUp() override {
        ControlsTest::SetUp();
        // A 200 px tall viewport in the middle of the screen, over 40 red entries of 50 px.
        GameObject* content = ScrollList(scroll);
        for (int i = 0; i < ENTRIES; ++i) {
            // The zero position and width are filled in by the list: entries come out as rows as
            // wide as the 200 px viewport, and only the height given here counts.
            GameObject* e = Box("Entry " + std::to_string(i), 0, 0, 0, ENTRY_H, content);
            auto* img = e->AddComponent<Image>();
            img->SetColor(Color::Rgb(0xff0000));
            images.push_back(img);
            // The index is captured by value, so each entry reports its own number after the loop
            // has ended.
            e->AddComponent<Button>()->AddListener([this, i] { clicked = i; });
        }
    }

    // Returns the entries drawn since the previous call, found by comparing each image's draw
    // count with the one remembered. The call then moves that baseline forward, so calling it
    // twice without a Render in between gives an empty list the second time. Null images, left by
    // destroyed entries, are passed over.
    std::vector<int> Drawn() {
        std::vector<int> drawn;
        for (int i = 0; i < ENTRIES; ++i)
            if (images[i] && images[i]->DrawCount() > counts[i])
                drawn.push_back(i);
        for (int i = 0; i < ENTRIES; ++i)
            counts[i] = images[i] ? images[i]->DrawCount() : 0;
        return drawn;
    }

    Engine::ScrollView* scroll = nullptr;
    std::vector<Image*> images;
    int64_t counts[ENTRIES] = {};
    // Index of the entry clicked last, or -1 while none has been.
    int clicked = -1;
};

TEST_F(ScrollTest, DrawsOnlyTheEntriesInView) {
    auto image = Render();
    EXPECT_EQ(Drawn(), (std::vector<int>{0, 1, 2, 3}));
    // The viewport holds 200 / 50 = 4 entries, so the other 36 must be skipped by the renderer and
    // not merely clipped.
    EXPECT_EQ(display->Ui().LastDraw().ObjectsCulled, ENTRIES - 4);
    // Nothing of the list shows outside the viewport (screen y 50..250).
    EXPECT_EQ(Count(image, IsRed, 0, 0, 400, 50), 0);
    EXPECT_EQ(Count(image, IsRed, 0, 250, 400, 300), 0);
    // Each pixel of the viewport is red, so the entries fill its width and leave no gaps between
    // them.
    EXPECT_EQ(Count(image, IsRed, 100, 50, 300, 250), 200 * 200);

    // The view now covers 75..275 of the content. Entry 1 spans 50..100 and entry 5 spans
    // 250..300, so five entries show instead of four.
    scroll->SetOffset(75);  // half of entry 1 to half of entry 5
    Render();
    EXPECT_EQ(Drawn(), (std::vector<int>{1, 2, 3, 4, 5}));
    scroll->SetOffset(1e6);
    // An offset past the end is clamped to content height minus viewport height: 40 * 50 - 200 =
    // 1800, which puts entry 36 at the top.
    EXPECT_EQ(scroll->Offset(), ENTRIES * ENTRY_H - 200);
    Render();
    EXPECT_EQ(Drawn(), (std::vector<int>{36, 37, 38, 39}));
}

TEST_F(ScrollTest, EntriesOutOfViewGetNoClicks) {
    Render();
    // Entry 5 would sit at screen y 300..350 without the clip; the screen edge strip below the
    // viewport must not reach it, nor entry 4 just under the viewport.
    Click({200, 270});
    EXPECT_EQ(clicked, -1);
    Click({200, 60});
    EXPECT_EQ(clicked, 0);
}

TEST_F(ScrollTest, WheelDragAndKeysScroll) {
    Render();
    Engine::Input in;
    // The wheel acts on what lies under the pointer, so the pointer is moved over the list first.
    in.PointerMove(200, 150);
    in.Wheel(-2);
    display->Ui().ProcessInput(in);
    // A negative wheel value scrolls towards the end of the list, which raises the offset.
    EXPECT_EQ(scroll->Offset(), 2 * scroll->WheelStep);

    // A drag moves the content with the pointer and is no click.
    float before = scroll->Offset();
    in.BeginFrame();
    in.PointerPress(200, 200);
    display->Ui().ProcessInput(in);
    in.BeginFrame();
    in.PointerMove(200, 120);
    display->Ui().ProcessInput(in);
    in.BeginFrame();
    in.PointerRelease(200, 100);
    display->Ui().ProcessInput(in);
    // The pointer went from y 200 to 100. The move covers only 80 of that, to 120; the last 20
    // come from the position given with the release, so that has to count as well.
    EXPECT_EQ(scroll->Offset(), before + 100);
    EXPECT_EQ(clicked, -1);

    in.BeginFrame();
    in.PressKey(Engine::Key::End);
    display->Ui().ProcessInput(in);
    EXPECT_EQ(scroll->Offset(), scroll->MaxOffset());
    in.BeginFrame();
    in.PressKey(Engine::Key::Home);
    display->Ui().ProcessInput(in);
    EXPECT_EQ(scroll->Offset(), 0);
    in.BeginFrame();
    in.PressKey(Engine::Key::Down);
    display->Ui().ProcessInput(in);
    EXPECT_EQ(scroll->Offset(), scroll->KeyStep);
}

// Key presses are counted, not merely flagged: five Down presses (or key repeats) that arrive
// before one frame scroll five steps, queued as the script driver queues them or pressed as the
// window's events press them; Up then takes steps back.
TEST_F(ScrollTest, EveryKeyPressInAFrameCounts) {
    auto& in = world->Runtime().GetInput();
    for (int i = 0; i < 5; ++i)
        in.QueueKey(Engine::Key::Down);
    // Runs a whole frame, so the queued presses pass through the runtime's own input handling and
    // not through a direct ProcessInput call.
    world->Frame();
    EXPECT_EQ(scroll->Offset(), 5 * scroll->KeyStep);
    // Clears the Down presses of the frame before; otherwise they would be mixed with the two Up
    // presses that follow.
    in.BeginFrame();
    for (int i = 0; i < 2; ++i)
        in.PressKey(Engine::Key::Up);
    EXPECT_EQ(in.KeyPresses(Engine::Key::Up), 2);
    display->Ui().ProcessInput(in);
    // Five steps down and two up leave three.
    EXPECT_EQ(scroll->Offset(), 3 * scroll->KeyStep);
    // A frame without presses counts none.
    in.BeginFrame();
    EXPECT_EQ(in.KeyPresses(Engine::Key::Up), 0);
    EXPECT_FALSE(in.GetKeyDown(Engine::Key::Down));
}

TEST_F(ScrollTest, AHiddenEntryLeavesNoGap) {
    images[1]->Owner()->SetActive(false);
    display->Ui().UpdateLayout();
    // Entry 2 takes the place of entry 1, one entry height below the viewport's top at screen y
    // 50. The content shrinks by one entry as well, so the scroll range matches what is shown.
    EXPECT_EQ(images[2]->Owner()->GetComponent<RectTransform>()->ScreenBounds().Y, 50 + ENTRY_H);
    EXPECT_EQ(scroll->Content->Size().Y, (ENTRIES - 1) * ENTRY_H);
}

// Entries far below the view are left unplaced until they scroll in; a change above the view
// (while the list is scrolled away from it) still moves the entries that come into view.
TEST_F(ScrollTest, EntriesFarOutOfViewWaitToBePlacedUntilTheyScrollIn) {
    Render();
    auto* last = images[ENTRIES - 1]->Owner()->GetComponent<RectTransform>();
    // A negative pass number marks an entry that no layout pass has placed yet.
    EXPECT_LT(last->PlacedInPass(), 0);
    scroll->SetOffset(1e6);
    Render();
    EXPECT_GE(last->PlacedInPass(), 0);
    // At the largest offset, 1800, entry 39 starts at 1950 - 1800 = 150 below the viewport's top,
    // which is screen y 50 + 150 = 200.
    EXPECT_EQ(last->ScreenBounds(), (Engine::RectF{100, 200, 200, 50}));
    EXPECT_EQ(display->Ui().LastDraw().ObjectsCulled, ENTRIES - 4);
}

struct FarScrollCase {
    std::string name;
    std::function<void(std::vector<Image*>&, World&)> change;  // made while the list is at the top
    // Index of the entry whose top edge meets the top of the viewport.
    int firstInView;                                           // at an offset of 1500 units
    std::vector<int> drawn;
};

class FarScrollTest : public ScrollTest, public ::testing::WithParamInterface<FarScrollCase> {};

// Changes the list while the view is at its top, then jumps far down in one step. Bounds, pixels
// and clicks must all agree on where the entries now are.
TEST_P(FarScrollTest, TheEntryScrolledIntoViewIsDrawnAndClickedWhereItIs) {
    const FarScrollCase& c = GetParam();
    Render();
    // The result is dropped on purpose: the call resets the draw counts, so the next one reports
    // only what was drawn after the scroll.
    Drawn();
    c.change(images, *world);
    scroll->SetOffset(1500);
    auto image = Render();
    EXPECT_EQ(Drawn(), c.drawn);
    GameObject* entry = images[c.firstInView]->Owner();
    EXPECT_EQ(entry->GetComponent<RectTransform>()->ScreenBounds(),
              (Engine::RectF{100, 50, 200, 50}));
    // The top 50 px of the viewport show that entry, and a click there reaches it.
    EXPECT_EQ(Count(image, IsRed, 100, 50, 300, 100), 200 * 50);
    // y 75 is the middle of the first row, which spans screen y 50..100.
    Click({200, 75});
    EXPECT_EQ(clicked, c.firstInView);
}

GameObject* EntryOf(std::vector<Image*>& images, int i) {
    return images[i]->Owner();
}

// Entries start at multiples of 50, so offset 1500 shows entry 30 first. If entry 10 grows by 50,
// entry 29 starts at 29 * 50 + 50 = 1500; if it is hidden or destroyed, entry 31 starts at 30 *
// 50. A spacing of 50 doubles the step to 100, so entry 15 comes first and only two entries fit
// into the 200 px view.
INSTANTIATE_TEST_SUITE_P(
    Changes, FarScrollTest,
    ::testing::Values(
        FarScrollCase{"Unchanged", [](std::vector<Image*>&, World&) {}, 30, {30, 31, 32, 33}},
        FarScrollCase{
            "EntryAboveGrew",
            [](std::vector<Image*>& images, World&) {
                EntryOf(images, 10)->GetComponent<RectTransform>()->SetSizeDelta({0, 100});
            },
            29,
            {29, 30, 31, 32}},
        FarScrollCase{
            "EntryAboveHidden",
            [](std::vector<Image*>& images, World&) { EntryOf(images, 10)->SetActive(false); },
            31,
            {31, 32, 33, 34}},
        FarScrollCase{"EntryAboveDestroyed",
                      [](std::vector<Image*>& images, World& world) {
                          world.Runtime().Destroy(EntryOf(images, 10));
                          world.Frame();
                          // Nulled so that Drawn() skips this entry instead of reading an image
                          // that has been destroyed.
                          images[10] = nullptr;
                      },
                      31,
                      {31, 32, 33, 34}},
        FarScrollCase{
            "SpacingChanged",
            [](std::vector<Image*>& images, World&) {
                // The layout sits on the content object, the parent of the entries, so it is
                // reached through one of them.
                EntryOf(images, 0)->Parent()->GetComponent<Engine::VerticalLayout>()->Spacing = 50;
            },
            15,
            {15, 16}}),
    [](const ::testing::TestParamInfo<FarScrollCase>& info) { return info.param.name; });

// ---- drop-down
// -----------------------------------------------------------------------------------

class DropdownTest : public ControlsTest {
protected:
    // Places the control at screen y 60..100, which leaves room below it for a short list to open.
    void SetUp() override {
        ControlsTest::SetUp();
        GameObject* o = Box("Language", 100, 200, 200, 40);
        o->AddComponent<Image>()->SetColor(Color::Rgb(0x202830));
        dropdown = o->AddComponent<Engine::Dropdown>();
        GameObject* caption = Engine::GameObject::Create("Caption", o);
        caption->AddComponent<RectTransform>()->Stretch();
        dropdown->CaptionText = caption->AddComponent<Engine::Label>();
        dropdown->ItemHeight = 30;
        dropdown->AddOptions({"en", "de", "fr"});
        dropdown->AddListener([this](int i) { changes.push_back(i); });
        // Runs a frame so that the control has been laid out before a test asks for its centre.
        world->Frame();
    }

    // Gives the centre in screen pixels, the form Click takes. The result is only as fresh as the
    // last layout pass, so tests lay out again after opening or scrolling the list.
    Vec2 CentreOf(GameObject* o) {
        return o->GetComponent<RectTransform>()->ScreenBounds().Center();
    }

    Engine::Dropdown* dropdown = nullptr;
    std::vector<int> changes;
};

TEST_F(DropdownTest, PickingAnOptionSelectsItAndNotifies) {
    EXPECT_EQ(dropdown->CaptionText->Text(), "en");
    Click(CentreOf(dropdown->Owner()));
    ASSERT_TRUE(dropdown->IsExpanded());
    // The click has just opened the list, so its items need a layout pass before their centres can
    // be used.
    display->Ui().UpdateLayout();
    GameObject* item = dropdown->ListObject()->Find("Panel/Content/Item 2");
    ASSERT_TRUE(item);
    // The list opens below the control.
    EXPECT_GT(CentreOf(item).Y, CentreOf(dropdown->Owner()).Y);
    Click(CentreOf(item));
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(changes, (std::vector<int>{2}));
    EXPECT_EQ(dropdown->CaptionText->Text(), "fr");
    EXPECT_FALSE(dropdown->IsExpanded());
}

TEST_F(DropdownTest, ClickingBesideTheListClosesItUnchanged) {
    Click(CentreOf(dropdown->Owner()));
    display->Ui().UpdateLayout();
    // This point is outside the control, which starts at x 100 and y 60, and outside the list
    // below it.
    Click({10, 10});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(DropdownTest, SettingWithoutNotifyOrToTheSameValueAnnouncesNothing) {
    // Changes the value and the caption but calls no listener, so the SetValue(1) that follows
    // finds nothing to change and stays silent too.
    dropdown->SetValueWithoutNotify(1);
    EXPECT_EQ(dropdown->Value(), 1);
    EXPECT_EQ(dropdown->CaptionText->Text(), "de");
    dropdown->SetValue(1);
    EXPECT_TRUE(changes.empty());
    dropdown->SetValue(7);  // out of range: the last option
    // Three options exist, so 7 becomes index 2. The listener gets the clamped index, and this is
    // the only call in the whole test.
    EXPECT_EQ(changes, (std::vector<int>{2}));
}

TEST_F(DropdownTest, AListTallerThanTheScreenStaysOnItAndScrollsToEveryOption) {
    std::vector<std::string> many;
    for (int i = 0; i < 16; ++i)
        many.push_back("lang" + std::to_string(i));
    // Appends to the three options from SetUp, so the new ones start at index 3 and the last is
    // 18. Together they need 19 * 30 = 570 units of height.
    dropdown->AddOptions(many);  // 19 options of 30 units: taller than the 300-pixel screen
    Click(CentreOf(dropdown->Owner()));
    display->Ui().UpdateLayout();
    GameObject* panel = dropdown->ListObject()->Find("Panel");
    ASSERT_TRUE(panel);
    auto bounds = panel->GetComponent<RectTransform>()->ScreenBounds();
    EXPECT_GE(bounds.Y, 0);
    EXPECT_LE(bounds.Y + bounds.H, HEIGHT);
    auto* scroll = panel->GetComponent<Engine::ScrollView>();
    ASSERT_TRUE(scroll);
    scroll->SetOffset(scroll->MaxOffset());
    display->Ui().UpdateLayout();
    GameObject* last = dropdown->ListObject()->Find("Panel/Content/Item 18");
    ASSERT_TRUE(last);
    Vec2 c = CentreOf(last);
    // The panel's bounds were taken before scrolling. Only the content moves inside the panel, so
    // the last option must now lie within them and be open to a click.
    EXPECT_TRUE(bounds.Contains(c));
    Click(c);
    EXPECT_EQ(dropdown->Value(), 18);
}

TEST_F(DropdownTest, OptionsMayCarryPictures) {
    AddSquareSprite("Flags", "Red", "#ff0000");
    // Replaces the options from SetUp. The second has an empty sprite, so options with and without
    // a picture stand in one list.
    dropdown->SetOptions({{"en", Engine::Sprite("Flags/Red")}, {"de", {}}});
    Click(CentreOf(dropdown->Owner()));
    display->Ui().UpdateLayout();
    auto image = Render();
    GameObject* picture = dropdown->ListObject()->Find("Panel/Content/Item 0/Picture");
    ASSERT_TRUE(picture);
    Vec2 c = CentreOf(picture);
    // The registered sprite is a plain red square, so the pixel at the picture's centre shows
    // whether it was drawn.
    EXPECT_TRUE(IsRed(image.At(static_cast<int>(c.X), static_cast<int>(c.Y))));
}

// ---- idle frames
// -----------------------------------------------------------------------------------

}  // namespace
}  // namespace GW::Test
