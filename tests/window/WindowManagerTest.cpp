// The real app under a real window manager (openbox on this test's own Xvfb): it comes back
// where it was left, frame for frame, and a place off every display is dropped; a second start on
// the same data folder brings the first one's window to the front.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "testkit/Xvfb.h"

namespace GW::Test {
namespace {

using namespace std::chrono_literals;

constexpr const char* APP_CLASS = "org.gloamwick.Gloamwick";
constexpr int SCREEN_W = 1366, SCREEN_H = 768;

struct Point {
    int X = 0, Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << p.X << "," << p.Y;
}

// The number after `label` in `text`, if any.
std::optional<int> NumberAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream in(text.substr(at + label.size()));
    int n = 0;
    if (!(in >> n))
        return std::nullopt;
    return n;
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Xvfb::Installed() || ::access("/usr/bin/openbox", X_OK) != 0)
            GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/setup installs them)";
        std::string error;
        ASSERT_TRUE(m_x.Start(m_dir.Path(), error,
                              std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24"))
            << error;
        m_wm = ChildProcess::Start({"openbox"}, {m_dir / "openbox.log", false, Env()});
        ASSERT_TRUE(m_wm.Started()) << m_wm.Error();
        // The manager is up once it names its check window on the root.
        bool up = false;
        for (int i = 0; i < 500 && !up; ++i) {
            up = X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                 std::string::npos;
            if (!up)
                std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(up) << ReadFile(m_dir / "openbox.log");
        nlohmann::json offline = {{"maker_site_url", "http://127.0.0.1:9/"},
                                  {"public_site_url", "http://127.0.0.1:9/"},
                                  {"remote_config_url", "http://127.0.0.1:9/config.json"},
                                  {"content_folder_url", "http://127.0.0.1:9/prod/"},
                                  {"analytics_url", ""}};
        WriteFile(m_dir / "settings.json", offline.dump());
    }

    std::vector<std::pair<std::string, std::string>> Env() const {
        return {{"DISPLAY", m_x.Display()}, {"SDL_VIDEODRIVER", "x11"}};
    }
    std::string X(std::vector<std::string> argv) const {
        RunOptions options;
        options.Environment = Env();
        options.Limit = 10s;
        return RunProcess(argv, options).Output;
    }

    // Starts the app on a data folder, running the script.
    ChildProcess StartApp(const std::string& script, const std::string& name,
                          const std::string& data = "data") {
        WriteFile(m_dir / (name + ".txt"), script);
        return ChildProcess::Start(
            {GW_APP_PATH, "--verbose", "--data-dir", (m_dir / data).string(), "--settings",
             (m_dir / "settings.json").string(), "--script", (m_dir / (name + ".txt")).string()},
            {m_dir / (name + ".log"), false, Env()});
    }

    // The app's window id (of the process, when given), once it is mapped and framed.
    std::string AppWindow(pid_t pid = 0) const {
        for (int i = 0; i < 500; ++i) {
            std::istringstream ids(
                pid ? X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})
                    : X({"xdotool", "search", "--onlyvisible", "--class", APP_CLASS}));
            std::string id;
            if (ids >> id &&
                X({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}).find(" = ") != std::string::npos)
                return id;
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    // The outer corner of the window's frame (title bar and borders included) on the root.
    std::optional<Point> FramePosition(const std::string& window) const {
        std::string info = X({"xwininfo", "-id", window});
        std::string extents = X({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
        auto x = NumberAfter(info, "Absolute upper-left X:"),
             y = NumberAfter(info, "Absolute upper-left Y:");
        // left, right, top, bottom
        std::istringstream in(extents.substr(extents.find(" = ") + 3));
        int left = 0, right = 0, top = 0;
        char comma = 0;
        if (!x || !y || !(in >> left >> comma >> right >> comma >> top))
            return std::nullopt;
        return Point{*x - left, *y - top};
    }

    // One start of the app: where its frame stands once the manager settled it.
    std::optional<Point> OneStart(const std::string& name) {
        // Time enough to read the place on a loaded machine before the app quits.
        auto app = StartApp("wait-scene 1 30\nwait 3\nquit\n", name);
        EXPECT_TRUE(app.Started()) << app.Error();
        std::string window = AppWindow();
        std::optional<Point> where;
        // The manager may still be moving it just after it was framed; a reading that fails (the
        // window just went) keeps the last one.
        for (int i = 0; i < 40 && !window.empty(); ++i) {
            auto now = FramePosition(window);
            if (!now && where)
                break;
            if (now && now == where)
                break;
            if (now)
                where = now;
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(app.Wait(60s), 0) << ReadFile(m_dir / (name + ".log"));
        EXPECT_TRUE(where) << "no framed window of the app appeared";
        return where;
    }

    TempDir m_dir;
    Xvfb m_x;
    ChildProcess m_wm;
};

TEST_F(WindowManagerTest, ThreeStartsOpenTheFrameWhereItWas) {
    auto first = OneStart("first");
    ASSERT_TRUE(first);
    // The first window is centred on the display, title bar and all.
    EXPECT_NEAR(first->Y, SCREEN_H / 20, 25) << *first;
    EXPECT_EQ(OneStart("second"), first);
    EXPECT_EQ(OneStart("third"), first);
}

TEST_F(WindowManagerTest, APlaceOffEveryDisplayOpensCentred) {
    auto first = OneStart("first");
    ASSERT_TRUE(first);
    // As a second display, since unplugged, would have left it.
    nlohmann::json stored = {{"GW.Window", R"({"x":3000,"y":200,"width":389,"height":691})"}};
    auto saved = nlohmann::json::parse(ReadFile(m_dir / "data" / "settings.json"));
    saved.update(stored);
    WriteFile(m_dir / "data" / "settings.json", saved.dump());
    auto back = OneStart("off");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *first) << "the same size centred as the first window was";
}

TEST_F(WindowManagerTest, ASecondStartRaisesTheFirstInstancesWindow) {
    const std::string stay = "wait-scene 1 30\nwait 30\nquit\n";
    auto first = StartApp(stay, "first");
    ASSERT_TRUE(first.Started()) << first.Error();
    std::string firstWindow = AppWindow(first.Pid());
    ASSERT_FALSE(firstWindow.empty()) << ReadFile(m_dir / "first.log");
    // Another window, on another data folder, takes the front.
    auto other = StartApp(stay, "other", "other-data");
    ASSERT_TRUE(other.Started()) << other.Error();
    std::string otherWindow = AppWindow(other.Pid());
    ASSERT_FALSE(otherWindow.empty()) << ReadFile(m_dir / "other.log");
    auto active = [&] {
        std::istringstream in(X({"xdotool", "getactivewindow"}));
        std::string id;
        in >> id;
        return id;
    };
    for (int i = 0; i < 250 && active() != otherWindow; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(active(), otherWindow);

    auto second = RunApp({"--data-dir", (m_dir / "data").string(), "--settings",
                          (m_dir / "settings.json").string(), "--frames", "3"});
    EXPECT_EQ(second.Status, 3) << second.Output;
    for (int i = 0; i < 250 && active() != firstWindow; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(active(), firstWindow) << "the first instance's window is the active one again";
    EXPECT_NE(ReadFile(m_dir / "first.log").find("Window: raised for another start"),
              std::string::npos)
        << ReadFile(m_dir / "first.log");
    first.Stop(5s);
    other.Stop(5s);
}

}  // namespace
}  // namespace GW::Test
