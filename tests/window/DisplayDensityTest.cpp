// The density a real window measures on its display, under this test's own Xvfb: Xvfb tells no
// dots per inch, so the display's size decides (a 1080-pixel short side is a standard display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Display.h"
#include "support/TestSupport.h"
#include "testkit/Xvfb.h"

namespace GW::Test {
namespace {

struct DensityRow {
    const char* name;
    const char* screen;
    float density;
};

class DisplayDensity : public testing::TestWithParam<DensityRow> {};

TEST_P(DisplayDensity, AWindowMeasuresItsDisplay) {
    if (!Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    TempDir dir;
    Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(dir.Path(), error, GetParam().screen)) << error;
    ::setenv("DISPLAY", x.Display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    World world;
    Engine::Display::Options options;
    options.Kind = Engine::Display::Mode::Window;
    options.Width = 960;
    options.Height = 540;
    auto display = Engine::Display::Create(world.Runtime(), options, error);
    ASSERT_TRUE(display) << error;
    world.Frames(2);
    EXPECT_FLOAT_EQ(world.Runtime().ScreenDensity(), GetParam().density);
    display.reset();
}

INSTANTIATE_TEST_SUITE_P(Screens, DisplayDensity,
                         testing::Values(DensityRow{"Laptop", "1366x768x24", 1},
                                         DensityRow{"FullHd", "1920x1080x24", 1},
                                         DensityRow{"Qhd", "2560x1440x24", 1.25f},
                                         DensityRow{"Uhd", "3840x2160x24", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace GW::Test
