#include <gtest/gtest.h>

#include "engine/render/WindowPlacement.h"

namespace {

using Engine::WindowPlacement;
using Engine::WindowRect;

struct FirstCase {
    std::string name;
    WindowRect usable;
    WindowRect expected;
};

class FirstWindowTest : public ::testing::TestWithParam<FirstCase> {};

TEST_P(FirstWindowTest, FitsTheDisplay) {
    const FirstCase& c = GetParam();
    WindowRect r = WindowPlacement::FirstWindow(c.usable);
    EXPECT_EQ(r, c.expected) << r.X << "," << r.Y << " " << r.W << "x" << r.H;
    // Never below the minimum, and within 90 % of a display that has room for it.
    EXPECT_GE(r.W, WindowPlacement::MIN_WIDTH);
    EXPECT_GE(r.H, WindowPlacement::MIN_HEIGHT);
    if (c.usable.H * 0.9 >= WindowPlacement::MIN_HEIGHT) {
        EXPECT_LE(r.H, c.usable.H * 0.9);
        EXPECT_LE(r.W, c.usable.W * 0.9);
    }
}

// Heights are 90 % of the usable height (rounded down), widths 9/16 of that (rounded), centred.
INSTANTIATE_TEST_SUITE_P(
    Displays, FirstWindowTest,
    ::testing::Values(
        FirstCase{"Laptop1366x768", {0, 0, 1366, 768}, {488, 38, 389, 691}},
        FirstCase{"FullHdWithATopPanel", {0, 27, 1920, 1053}, {693, 80, 533, 947}},
        FirstCase{"Uhd", {0, 0, 3840, 2160}, {1373, 108, 1094, 1944}},
        FirstCase{"SecondDisplayRightOfTheFirst", {1920, 0, 1280, 1024}, {2301, 51, 518, 921}},
        // A display narrower than 9:16 limits the width instead.
        FirstCase{"NarrowPortraitDisplay", {0, 0, 600, 2000}, {30, 520, 540, 960}},
        // Too small for 9:16 at the minimum width: the minimum wins.
        FirstCase{"Small800x600", {0, 0, 800, 600}, {240, 30, 320, 540}},
        FirstCase{"Tiny640x480", {0, 0, 640, 480}, {160, 0, 320, 480}}),
    [](const auto& info) { return info.param.name; });

struct StoredCase {
    std::string name;
    std::optional<WindowRect> stored;
    WindowRect expected;
};

class StoredWindowTest : public ::testing::TestWithParam<StoredCase> {};

// Two displays side by side: 1920x1080 (with a panel at the top) and 1280x1024 right of it.
TEST_P(StoredWindowTest, ComesBackWhereItWasWhenThatIsOnADisplay) {
    const std::vector<WindowRect> displays = {{0, 27, 1920, 1053}, {1920, 0, 1280, 1024}};
    WindowRect r = WindowPlacement::Choose(GetParam().stored, displays);
    EXPECT_EQ(r, GetParam().expected) << r.X << "," << r.Y << " " << r.W << "x" << r.H;
}

INSTANTIATE_TEST_SUITE_P(
    Places, StoredWindowTest,
    ::testing::Values(
        StoredCase{"NothingStored", std::nullopt, {693, 80, 533, 947}},
        StoredCase{"OnTheFirstDisplay", WindowRect{100, 80, 600, 900}, {100, 80, 600, 900}},
        StoredCase{"OnTheSecondDisplay", WindowRect{2000, 40, 500, 800}, {2000, 40, 500, 800}},
        StoredCase{"MostlyOffButGrabbable", WindowRect{1850, 500, 400, 600}, {1850, 500, 400, 600}},
        // Less than 48 units on any display: dropped, the size centred on the primary display.
        StoredCase{"OffEveryDisplay", WindowRect{5000, 300, 500, 800}, {710, 153, 500, 800}},
        StoredCase{"AboveEveryDisplay", WindowRect{300, -900, 500, 800}, {710, 153, 500, 800}},
        StoredCase{"BarelyOnTheEdge", WindowRect{-480, 100, 500, 800}, {710, 153, 500, 800}},
        StoredCase{"TooSmall", WindowRect{100, 100, 100, 100}, {100, 100, 320, 480}},
        StoredCase{"LargerThanItsDisplay", WindowRect{2000, 0, 3000, 3000}, {2000, 0, 1280, 1024}}),
    [](const auto& info) { return info.param.name; });

TEST(WindowPlacementText, RoundTripsAndRejectsDamage) {
    WindowRect r{-20, 35, 389, 691};
    EXPECT_EQ(WindowPlacement::Parse(WindowPlacement::Format(r)), r);
    for (const char* bad : {"", "[]", "{\"x\":1,\"y\":2,\"width\":3}", "not json",
                            "{\"x\":1,\"y\":2,\"width\":3,\"height\":0}",
                            "{\"x\":1.5,\"y\":2,\"width\":300,\"height\":500}",
                            "{\"x\":\"1\",\"y\":2,\"width\":300,\"height\":500}"})
        EXPECT_EQ(WindowPlacement::Parse(bad), std::nullopt) << bad;
}

}  // namespace
