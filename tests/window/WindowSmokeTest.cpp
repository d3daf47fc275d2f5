// Needs an X server: each test starts the app under its own Xvfb (xvfb-run -a picks a free
// display number), so tests may run in parallel and nothing depends on the caller's DISPLAY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/render/PixelImage.h"
#include "support/TestSupport.h"

namespace GW::Test {
namespace {

bool HaveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") ==
           0;
}

// Runs a shell command line under xvfb-run -a, whose output goes to `out`; returns its exit
// status. xvfb-run picks a display number that looks free and starts its server there, but an
// Xvfb another test starts at the same moment can take that number first: the command then finds
// no display. Such a run is tried again on a new number.
int UnderXvfb(const std::string& screen, const std::string& command,
              const std::filesystem::path& out) {
    int rc = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string cmd = "xvfb-run -a -s \"-screen 0 " + screen + "x24\" " + command + " > \"" +
                          out.string() + "\" 2>&1";
        rc = std::system(cmd.c_str());
        if (ReadFile(out).find("no usable display") == std::string::npos)
            break;
    }
    return rc;
}

// Runs the app in a real window under Xvfb with a script; returns its exit status.
int RunInWindow(const TempDir& dir, const std::string& args, const std::string& script,
                const std::string& screen = "1280x1024") {
    WriteFile(dir / "s.txt", script);
    int rc =
        UnderXvfb(screen,
                  "\"" + std::string(GW_APP_PATH) + "\" --verbose " + args + " --data-dir \"" +
                      (dir / "data").string() + "\" --script \"" + (dir / "s.txt").string() + "\"",
                  dir / "out.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

int DistinctColours(const Engine::PixelImage& image) {
    std::set<uint32_t> colours;
    for (int y = 0; y < image.Height; y += 3)
        for (int x = 0; x < image.Width; x += 3) {
            auto c = image.At(x, y);
            colours.insert((uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B);
        }
    return static_cast<int>(colours.size());
}

TEST(WindowSmokeTest, RendersAFrameInARealWindow) {
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    TempDir dir;
    int rc = RunInWindow(dir, "--gallery --size 540x960",
                         "wait-frames 3\nshot " + (dir / "frame.png").string() + "\n");
    std::string out = ReadFile(dir / "out.txt");
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("Display: window renderer"), std::string::npos) << out;
    // Xvfb has no GPU: its OpenGL runs on the CPU, and SDL's own software renderer draws instead.
    EXPECT_NE(out.find("Display: window renderer 'software'"), std::string::npos) << out;

    Engine::PixelImage image;
    std::string error;
    ASSERT_TRUE(Engine::PixelImage::LoadPng(dir / "frame.png", image, error)) << error;
    EXPECT_EQ(image.Width, 540);
    EXPECT_EQ(image.Height, 960);
    // Not blank: a drawn screen has pictures and text, not one flat colour.
    EXPECT_GT(DistinctColours(image), 200);
}

TEST(WindowSmokeTest, ResizingTheWindowTurnsTheScreen) {
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    TempDir dir;
    int rc = RunInWindow(
        dir, "--gallery",
        "wait-frames 2\nexpect Portrait/Title Gloamwick\nresize 960 540\nwait-frames 3\n"
        "expect Landscape/Title Gloamwick\nshot " +
            (dir / "frame.png").string() + "\n");
    ASSERT_EQ(rc, 0) << ReadFile(dir / "out.txt");
    Engine::PixelImage image;
    std::string error;
    ASSERT_TRUE(Engine::PixelImage::LoadPng(dir / "frame.png", image, error)) << error;
    EXPECT_EQ(image.Width, 960);
    EXPECT_EQ(image.Height, 540);
    EXPECT_GT(DistinctColours(image), 200);
}

// The "Window: WxH at X,Y" line the app logs when its window opens.
std::string WindowLine(const std::string& out) {
    auto at = out.find("Window: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

TEST(WindowSmokeTest, TheFirstWindowFitsA1366x768Display) {
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    TempDir dir;
    int rc = RunInWindow(dir, "--gallery",
                         "wait-frames 3\nshot " + (dir / "frame.png").string() + "\n", "1366x768");
    std::string out = ReadFile(dir / "out.txt");
    ASSERT_EQ(rc, 0) << out;
    // 90 % of the height, 9:16, centred; without a window manager the whole screen is usable.
    EXPECT_EQ(WindowLine(out).substr(0, 27), "Window: 389x691 at 488,38 (") << out;
    Engine::PixelImage image;
    std::string error;
    ASSERT_TRUE(Engine::PixelImage::LoadPng(dir / "frame.png", image, error)) << error;
    EXPECT_EQ(image.Width, 389);
    EXPECT_EQ(image.Height, 691);
    EXPECT_GT(DistinctColours(image), 200);
    // The size and place are stored for the next start.
    auto stored = nlohmann::json::parse(ReadFile(dir / "data" / "settings.json"));
    EXPECT_EQ(nlohmann::json::parse(stored["GW.Window"].get<std::string>()),
              nlohmann::json({{"x", 488}, {"y", 38}, {"width", 389}, {"height", 691}}));
}

TEST(WindowSmokeTest, TheWindowComesBackWhereItWasUnlessThatIsOffTheDisplay) {
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    struct Row {
        const char* stored;
        const char* expected;
    };
    for (Row row :
         {Row{R"({"x":40,"y":30,"width":420,"height":640})", "Window: 420x640 at 40,30 ("},
          Row{R"({"x":4000,"y":30,"width":420,"height":640})", "Window: 420x640 at 473,64 ("}}) {
        SCOPED_TRACE(row.stored);
        TempDir dir;
        std::filesystem::create_directories(dir / "data");
        WriteFile(dir / "data" / "settings.json", nlohmann::json{{"GW.Window", row.stored}}.dump());
        int rc = RunInWindow(dir, "--gallery", "wait-frames 2\n", "1366x768");
        std::string out = ReadFile(dir / "out.txt");
        ASSERT_EQ(rc, 0) << out;
        EXPECT_EQ(WindowLine(out).substr(0, std::string(row.expected).size()), row.expected) << out;
    }
}

// What a window manager reads from the window: its class (the desktop entry's name, for the
// dock's icon), the emblem as its icon and the minimum size.
TEST(WindowSmokeTest, TheWindowTellsTheDesktopItsClassIconAndMinimumSize) {
    if (!HaveXvfb() || std::system("command -v xprop >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xprop is not installed (scripts/setup installs them)";
    TempDir dir;
    WriteFile(dir / "s.txt", "wait 120\n");
    // The app sets its class, minimum size and icon right after the window appears, and on a
    // loaded machine xprop can come in between: ask until all three are there (30 s at most),
    // then end the app, which would otherwise wait two minutes.
    std::string inner =
        "\"" + std::string(GW_APP_PATH) + "\" --gallery --data-dir \"" + (dir / "data").string() +
        "\" --script \"" + (dir / "s.txt").string() +
        "\" & app=$!; props() { xprop -name Gloamwick WM_CLASS WM_NORMAL_HINTS; xprop -name "
        "Gloamwick -f _NET_WM_ICON 32c _NET_WM_ICON | cut -c1-40; }; for i in $(seq 600); do "
        "props 2>/dev/null | grep -q 'minimum size' && props 2>/dev/null | grep -q "
        "'_NET_WM_ICON(CARDINAL)' && break; sleep 0.05; done; props; kill $app; wait $app; true";
    WriteFile(dir / "run.sh", inner + "\n");
    int rc = UnderXvfb("1280x1024", "sh \"" + (dir / "run.sh").string() + "\"", dir / "out.txt");
    std::string out = ReadFile(dir / "out.txt");
    ASSERT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 0) << out;
    EXPECT_NE(
        out.find("WM_CLASS(STRING) = \"org.gloamwick.Gloamwick\", \"org.gloamwick.Gloamwick\""),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("program specified minimum size: 320 by 480"), std::string::npos) << out;
    EXPECT_NE(out.find("_NET_WM_ICON(CARDINAL) = 256, 256,"), std::string::npos) << out;
}

TEST(WindowSmokeTest, TheAppOpensItsWindowAndQuits) {
    if (!HaveXvfb())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    TempDir dir;
    int rc = RunInWindow(dir, "--frames 5",
                         "wait-frames 2\nshot " + (dir / "frame.png").string() + "\n");
    ASSERT_EQ(rc, 0) << ReadFile(dir / "out.txt");
    EXPECT_TRUE(std::filesystem::exists(dir / "frame.png"));
}

}  // namespace
}  // namespace GW::Test
