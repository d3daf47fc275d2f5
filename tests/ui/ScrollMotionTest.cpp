// A scroll view driven frame by frame as the window would drive it: the wheel and drags anywhere
// in the viewport, flings that glide and stop, the rubber band at the ends, and hover looks that
// belong to the mouse only.
#include <gtest/gtest.h>

#include <tuple>

#include "UiTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/VerticalLayout.h"

namespace GW::Test {
namespace {

using Engine::Button;
using Engine::GameObject;
using Engine::ScrollView;
using Engine::Vec2;

// A 200 x 200 viewport at screen x 100..300, y 50..250 over 30 entry buttons of 40 px with 20 px
// gaps and 30 px margins on either side: entry 0 spans y 50..90, the first gap 90..110.
class ScrollMotionTest : public UiTest {
protected:
    static constexpr int ENTRIES = 30;

    void SetUp() override {
        UiTest::SetUp();
        GameObject* view = Box("List", 100, 50, 200, 200);
        scroll = view->AddComponent<ScrollView>();
        GameObject* content = Engine::GameObject::Create("Content", view);
        auto* crt = content->AddComponent<Engine::RectTransform>();
        crt->SetAnchors({0, 1}, {1, 1});
        crt->SetPivot({0.5f, 1});
        crt->SetSizeDelta({0, 0});
        auto* layout = content->AddComponent<Engine::VerticalLayout>();
        layout->Spacing = 20;
        layout->PaddingLeft = layout->PaddingRight = 30;
        scroll->Content = crt;
        for (int i = 0; i < ENTRIES; ++i) {
            GameObject* e = Box("Entry " + std::to_string(i), 0, 0, 0, 40, content);
            e->AddComponent<Engine::Image>()->SetColor(Engine::Color::Rgb(0xff0000));
            e->AddComponent<Button>()->AddListener([this, i] { clicked = i; });
        }
        world->Frames(2);
    }

    // Drags from `from` by `dy` pixels in `steps` frames, then lets go.
    void Fling(Vec2 from, float dy, int steps) {
        PointerFrame(Pointer::Press, from);
        for (int i = 1; i <= steps; ++i)
            PointerFrame(Pointer::Move, {from.X, from.Y + dy * static_cast<float>(i) / steps});
        PointerFrame(Pointer::Release, {from.X, from.Y + dy});
    }

    // Steps frames until the view comes to rest (at most `limit`); returns the offsets shown.
    std::vector<float> Glide(int limit = 300) {
        std::vector<float> offsets;
        for (int i = 0; i < limit && scroll->IsMoving(); ++i) {
            world->Frame();
            offsets.push_back(scroll->Offset());
        }
        return offsets;
    }

    // The first entry wholly inside the viewport (with room below it), and its screen rectangle
    // as the layout puts it: entry i starts 60 i px below the content's top.
    std::pair<int, Engine::RectF> VisibleEntry() {
        for (int i = 0; i < ENTRIES; ++i) {
            float top = 50 + 60.f * static_cast<float>(i) - scroll->Offset();
            if (top >= 50 && top + 40 <= 220)
                return {i, {130, top, 140, 40}};
        }
        return {-1, {}};
    }

    ScrollView* scroll = nullptr;
    int clicked = -1;
};

struct WheelCase {
    std::string name;
    Vec2 at;
    bool scrolls;
    friend void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }
};

class WheelPlaceTest : public ScrollMotionTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelPlaceTest, TheWheelScrollsAnywhereInTheViewport) {
    WheelFrame(GetParam().at, -2);
    EXPECT_EQ(scroll->Offset(), GetParam().scrolls ? 2 * scroll->WheelStep : 0);
}

INSTANTIATE_TEST_SUITE_P(Places, WheelPlaceTest,
                         ::testing::Values(WheelCase{"OverAnEntry", {200, 70}, true},
                                           WheelCase{"OverTheGapBetweenEntries", {200, 100}, true},
                                           WheelCase{"OverTheLeftMargin", {110, 70}, true},
                                           WheelCase{"OverTheRightMarginInAGap", {290, 160}, true},
                                           WheelCase{"BesideTheViewport", {50, 150}, false},
                                           WheelCase{"BelowTheViewport", {200, 270}, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ScrollMotionTest, APanelDrawnAboveTheViewportKeepsTheWheelAndDrags) {
    Box("Popup", 0, 0, 400, 300)->AddComponent<Engine::Image>()->SetColor({0, 0, 0, 128});
    world->Frame();
    WheelFrame({200, 100}, -2);
    Fling({200, 200}, -100, 3);
    EXPECT_EQ(scroll->Offset(), 0);
    EXPECT_EQ(display->Ui().ScrollViewAt({200, 100}), nullptr);
}

TEST_F(ScrollMotionTest, APressThatMovesPastTheThresholdScrollsAndClicksNothing) {
    auto* entry = world->Runtime().Find("Root/List/Content/Entry 0")->GetComponent<Button>();
    PointerFrame(Pointer::Press, {200, 70});
    PointerFrame(Pointer::Move, {200, 65});  // 5 px: still a press
    EXPECT_EQ(scroll->Offset(), 0);
    EXPECT_EQ(entry->CurrentState(), Button::State::Pressed);
    PointerFrame(Pointer::Move, {200, 20});
    EXPECT_EQ(scroll->Offset(), 50) << "the content follows the whole way from the press";
    EXPECT_EQ(entry->CurrentState(), Button::State::Normal);
    PointerFrame(Pointer::Release, {200, 20});
    EXPECT_EQ(clicked, -1);
    Glide();

    // A drag that starts in a gap scrolls as well; a press that stays put clicks.
    auto [index, bounds] = VisibleEntry();
    ASSERT_GE(index, 0);
    float before = scroll->Offset();
    Vec2 gap{200, bounds.Y + bounds.H + 10};
    PointerFrame(Pointer::Press, gap);
    PointerFrame(Pointer::Move, {200, gap.Y - 30});
    PointerFrame(Pointer::Release, {200, gap.Y - 30});
    EXPECT_GT(scroll->Offset(), before);
    EXPECT_EQ(clicked, -1);
    Glide();
    std::tie(index, bounds) = VisibleEntry();
    PointerFrame(Pointer::Press, bounds.Center());
    PointerFrame(Pointer::Release, bounds.Center());
    EXPECT_EQ(clicked, index);
}

TEST_F(ScrollMotionTest, AFlingGlidesOnAndSlowsToAStop) {
    Fling({200, 240}, -120, 4);  // 900 px/s upwards
    float released = scroll->Offset();
    EXPECT_GT(scroll->Velocity(), 500);
    std::vector<float> offsets = Glide();
    ASSERT_FALSE(scroll->IsMoving()) << "a glide stops within 10 s of frames";
    // Two seconds of frames at most, moving on every frame by less than the frame before.
    EXPECT_LE(offsets.size(), 60u);
    EXPECT_GT(offsets.back() - released, 100) << "it glides on after the release";
    float step = 1e9f, last = released;
    for (float o : offsets) {
        EXPECT_LE(o - last, step);
        EXPECT_GE(o, last);
        step = o - last;
        last = o;
    }
    // At rest nothing moves any more.
    world->Frames(5);
    EXPECT_EQ(scroll->Offset(), offsets.back());
}

TEST_F(ScrollMotionTest, AFlingStopsAtEitherEnd) {
    struct Row {
        const char* name;
        float start;
        float dy;  // pointer movement: up scrolls towards the end
    };
    // 1500 px/s would glide about 430 px; the end is 150 px away after the drag.
    for (Row row : {Row{"TowardsTheEnd", -1, -150}, Row{"TowardsTheTop", 300, 150}}) {
        SCOPED_TRACE(row.name);
        scroll->SetOffset(row.start < 0 ? scroll->MaxOffset() - 300 : row.start);
        world->Frame();
        Fling({200, 150}, row.dy, 3);
        std::vector<float> offsets = Glide();
        EXPECT_FALSE(scroll->IsMoving());
        for (float o : offsets) {
            EXPECT_GE(o, 0);
            EXPECT_LE(o, scroll->MaxOffset());
        }
        EXPECT_EQ(scroll->Offset(), row.start < 0 ? scroll->MaxOffset() : 0);
    }
}

TEST_F(ScrollMotionTest, PullingPastTheTopStretchesAndSpringsBack) {
    PointerFrame(Pointer::Press, {200, 100});
    for (float y : {150.f, 200.f, 250.f})
        PointerFrame(Pointer::Move, {200, y});
    // The content follows a pull past the end with resistance, and never far.
    float pulled = scroll->Offset();
    EXPECT_LT(pulled, -20);
    EXPECT_GT(pulled, -150 / 2.f);
    EXPECT_GE(pulled, -scroll->MaxOverscroll);
    PointerFrame(Pointer::Release, {200, 250});
    EXPECT_EQ(clicked, -1);
    std::vector<float> offsets = Glide(60);
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets.back(), 0);
    EXPECT_LE(offsets.size(), 30u) << "back within a second";
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_GE(offsets[i], offsets[i - 1]);
}

TEST_F(ScrollMotionTest, APressOnGlidingContentStopsItAndIsNoClick) {
    Fling({200, 240}, -120, 4);
    world->Frames(2);
    ASSERT_TRUE(scroll->IsMoving());
    PointerFrame(Pointer::Press, {200, 150});
    float caught = scroll->Offset();
    PointerFrame(Pointer::Release, {200, 150});
    world->Frames(5);
    EXPECT_FALSE(scroll->IsMoving());
    EXPECT_EQ(scroll->Offset(), caught);
    EXPECT_EQ(clicked, -1);
}

TEST_F(ScrollMotionTest, ScrollIntoViewMovesTheLeastWayToShowAnEntry) {
    auto* entry10 = world->Runtime().Find("Root/List/Content/Entry 10");
    auto* rect = entry10->GetComponent<Engine::RectTransform>();
    scroll->ScrollIntoView(*rect, 0);
    // Entry 10 spans 600..640 from the content's top: its bottom meets the viewport's.
    EXPECT_EQ(scroll->Offset(), 640 - 200);
    scroll->ScrollIntoView(*rect, 0);
    EXPECT_EQ(scroll->Offset(), 640 - 200) << "already in view";
    scroll->ScrollIntoView(
        *world->Runtime().Find("Root/List/Content/Entry 2")->GetComponent<Engine::RectTransform>(),
        10);
    EXPECT_EQ(scroll->Offset(), 120 - 10);
}

TEST_F(ScrollMotionTest, OnlyTheMouseHoversAndALiftedFingerLeavesNoHover) {
    GameObject* o = Box("Button", 320, 100, 60, 60);
    o->AddComponent<Engine::Image>();
    int clicks = 0;
    auto* button = o->AddComponent<Button>();
    button->AddListener([&] { ++clicks; });
    world->Frame();
    Vec2 on{350, 170}, off{390, 20};

    PointerFrame(Pointer::Move, on);
    EXPECT_EQ(button->CurrentState(), Button::State::Highlighted);
    PointerFrame(Pointer::Leave, on);
    EXPECT_EQ(button->CurrentState(), Button::State::Normal) << "the mouse left the window";
    PointerFrame(Pointer::Move, on);
    PointerFrame(Pointer::Move, off);
    EXPECT_EQ(button->CurrentState(), Button::State::Normal);

    PointerFrame(Pointer::Press, on, Engine::PointerKind::Touch);
    EXPECT_EQ(button->CurrentState(), Button::State::Pressed);
    PointerFrame(Pointer::Release, on, Engine::PointerKind::Touch);
    EXPECT_EQ(clicks, 1);
    world->Frames(3);
    EXPECT_EQ(button->CurrentState(), Button::State::Normal);
}

}  // namespace
}  // namespace GW::Test
