/*
 * Checks the component that shows one of two layout roots, depending on whether the screen is
 * taller or wider. A test builds a Screen, changes the size of its world, steps frames and reads
 * which root is active. The first frame runs the switcher's first check and later checks come only
 * at its interval, so tests step one frame before they rely on the state. Recorders below the
 * roots count enable and disable steps, which shows needless switching that the final active flags
 * would hide.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/GameObject.h"
#include "support/TestSupport.h"
#include "ui/PortraitLandscapeLayoutSwitcher.h"

namespace {

using GW::PortraitLandscapeLayoutSwitcher;

// Counts the enable and disable steps that reach a layout's contents.
class EnableRecorder : public Engine::Component {
public:
    // Enables includes the step at creation, so a root that started active and was hidden once
    // reads 1 and 1.
    int Enables = 0, Disables = 0;

protected:
    void OnEnable() override { ++Enables; }
    void OnDisable() override { ++Disables; }
};

// Frames of exactly 50 ms, so that frame times land on the check times without rounding.
constexpr double FRAME = 0.05;

struct Screen {
    // The pointers below refer to objects created in this world and must not be used after it is
    // gone.
    GW::Test::World world{FRAME};
    Engine::GameObject* portrait = nullptr;
    Engine::GameObject* landscape = nullptr;
    EnableRecorder* portraitRecorder = nullptr;
    EnableRecorder* landscapeRecorder = nullptr;
    PortraitLandscapeLayoutSwitcher* switcher = nullptr;

    // Both roots are built in any case; a false flag only leaves the switcher's reference null, so
    // a test can see what happens to a root it was not given.
    Screen(int w, int h, bool withPortrait = true, bool withLandscape = true) {
        world.Runtime().SetScreenSize(w, h);
        auto* root = world.Runtime().CreateObject("Canvas");
        portrait = Engine::GameObject::Create("Portrait", root);
        landscape = Engine::GameObject::Create("Landscape", root);
        portraitRecorder =
            Engine::GameObject::Create("Label", portrait)->AddComponent<EnableRecorder>();
        landscapeRecorder =
            Engine::GameObject::Create("Label", landscape)->AddComponent<EnableRecorder>();
        switcher = root->AddComponent<PortraitLandscapeLayoutSwitcher>();
        // Assigned after the component is added but before the first frame, which is when the
        // first check reads them.
        switcher->m_portraitModeUI = withPortrait ? portrait : nullptr;
        switcher->m_landscapeModeUI = withLandscape ? landscape : nullptr;
    }
};

struct ShapeRow {
    const char* name;
    int w, h;
    // Which roots the switcher is given. One it is not given keeps the active state it started
    // with.
    bool withPortrait, withLandscape;
    bool portraitActive, landscapeActive;
};

class LayoutSwitcherShapes : public testing::TestWithParam<ShapeRow> {};

// Both roots start active; the first check, at start, hides the one that does not fit.
TEST_P(LayoutSwitcherShapes, FirstCheckShowsTheFittingRoot) {
    const auto& row = GetParam();
    Screen s(row.w, row.h, row.withPortrait, row.withLandscape);
    s.world.Frame();
    EXPECT_EQ(s.portrait->ActiveSelf(), row.portraitActive);
    EXPECT_EQ(s.landscape->ActiveSelf(), row.landscapeActive);
}

// In OnlyPortraitRootInLandscape the width 1920 exceeds the height 1080, so the portrait root is
// hidden, while the landscape root, unknown to the switcher, stays active.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LayoutSwitcherShapes,
    testing::Values(ShapeRow{"PhonePortrait", 1080, 1920, true, true, true, false},
                    ShapeRow{"PhoneLandscape", 1920, 1080, true, true, false, true},
                    ShapeRow{"SquareIsPortrait", 1000, 1000, true, true, true, false},
                    // A missing root is skipped; the other follows the same rule.
                    ShapeRow{"OnlyPortraitRootInLandscape", 1920, 1080, true, false, false, true},
                    ShapeRow{"OnlyPortraitRootInPortrait", 1080, 1920, true, false, true, true},
                    ShapeRow{"OnlyLandscapeRootInPortrait", 1080, 1920, false, true, true, false},
                    ShapeRow{"NoRoots", 1920, 1080, false, false, true, true}),
    [](const testing::TestParamInfo<ShapeRow>& info) { return std::string(info.param.name); });

TEST(LayoutSwitcher, TurnIsFollowedWithinTheCheckInterval) {
    Screen s(540, 1170);
    s.world.Frame();
    ASSERT_TRUE(s.portrait->ActiveSelf());
    s.world.Runtime().SetScreenSize(1170, 540);
    // The next check comes at most 0.5 s (10 frames) later.
    int frames = 0;
    while (!s.landscape->ActiveSelf() && frames < 10) {
        s.world.Frame();
        ++frames;
    }
    EXPECT_TRUE(s.landscape->ActiveSelf());
    EXPECT_FALSE(s.portrait->ActiveSelf());
    // The loop tests its condition before stepping, so a count of zero would mean that the size
    // change itself had switched the roots, outside a check.
    EXPECT_GE(frames, 1);

    s.world.Runtime().SetScreenSize(540, 1170);
    EXPECT_TRUE(s.world.FramesUntil([&] { return s.portrait->ActiveSelf(); }, 10));
    EXPECT_FALSE(s.landscape->ActiveSelf());
}

TEST(LayoutSwitcher, ChecksOnlyAtItsInterval) {
    Screen s(540, 1170);
    // Two seconds are 40 frames of 50 ms. The delay is set before the first frame, so the wait
    // after the first check already uses it: 39 frames fall short and the 40th reaches it.
    s.switcher->m_checkDelay = 2.0f;
    s.world.Frame();
    s.world.Runtime().SetScreenSize(1170, 540);
    s.world.Frames(39);  // 1.95 s: no check yet
    EXPECT_TRUE(s.portrait->ActiveSelf());
    EXPECT_FALSE(s.landscape->ActiveSelf());
    s.world.Frame();
    EXPECT_TRUE(s.landscape->ActiveSelf());
}

TEST(LayoutSwitcher, SteadyShapeNeverReactivates) {
    Screen s(540, 1170);
    s.world.Frame();
    // Saved after the first check, so that only later enable steps can make a difference.
    int portraitEnables = s.portraitRecorder->Enables;
    EXPECT_EQ(s.landscapeRecorder->Disables, 1);
    s.world.Frames(100);  // ten checks
    EXPECT_EQ(s.portraitRecorder->Enables, portraitEnables);
    EXPECT_EQ(s.portraitRecorder->Disables, 0);
    EXPECT_EQ(s.landscapeRecorder->Enables, 1);
    EXPECT_EQ(s.landscapeRecorder->Disables, 1);

    // One turn: exactly one disable and one enable, then quiet again.
    s.world.Runtime().SetScreenSize(1170, 540);
    // One of the ten checks in these frames makes the turn; the others must leave both roots
    // alone.
    s.world.Frames(100);
    EXPECT_EQ(s.portraitRecorder->Disables, 1);
    // One enable from creation and one from the turn.
    EXPECT_EQ(s.landscapeRecorder->Enables, 2);
}

}  // namespace
