/*
 * Runs text scripts against a small screen and checks what they leave behind: the status text, the
 * scroll offset, a picture, a dump and the logged errors. The OK button and the drop-down write to
 * the status label, so the next expect line can read a command's effect. Run hands a script to a
 * driver, steps frames until the runtime is asked to quit, returns the errors and keeps the failed
 * flag. The last test starts the app as a separate process and judges it by its exit code and
 * screenshots.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "UiTestSupport.h"
#include "engine/ScriptDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"

namespace GW::Test {
namespace {

using Engine::GameObject;

// A small screen driven by scripts: a button that sets the status text, a drop-down, a label.
class ScriptCommandsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        GameObject* panel = Box("Panel", 0, 0, 400, 300);
        // Creation order sets the child order that the dump test indexes: OK is 0, Hidden 1 and
        // Status 2. Add new objects after these.
        GameObject* ok = Box("OK", 10, 10, 100, 40, panel);
        ok->AddComponent<Engine::Image>()->SetColor(Engine::Color::Rgb(0xff0000));
        // The listener reads the status member at the time of the tap, so it can be added before
        // the label is assigned further down.
        ok->AddComponent<Engine::Button>()->AddListener(
            [this] { status->SetText("Tapped <b>OK</b>"); });
        GameObject* hidden = Box("Hidden", 10, 60, 100, 40, panel);
        hidden->AddComponent<Engine::Button>();
        hidden->SetActive(false);
        status = Box("Status", 10, 200, 380, 40, panel)->AddComponent<Engine::Label>("Ready");
        GameObject* lang = Box("Lang", 200, 10, 150, 40, panel);
        auto* d = lang->AddComponent<Engine::Dropdown>();
        d->AddOptions({"en", "de", "zh_TW"});
        d->AddListener([this, d](int i) { status->SetText("Language " + d->Options()[i].Text); });

        // A list of ten 50-pixel rows in a 100-pixel viewport.
        GameObject* view = Box("List", 0, 0, 100, 100);
        list = view->AddComponent<Engine::ScrollView>();
        GameObject* content = Box("Rows", 0, 0, 100, 500, view);
        auto* rows = content->GetComponent<Engine::RectTransform>();
        rows->SetAnchors({0, 1}, {1, 1});
        rows->SetPivot({0.5f, 1});
        // With 500 px of rows in a 100 px viewport the offset runs from 0 to 400.
        list->Content = rows;
    }

    // Runs a script to its end; returns the driver's error lines.
    std::vector<std::string> Run(const std::string& script) {
        Engine::ScriptDriver driver;
        std::string error;
        EXPECT_TRUE(driver.Load(script, error)) << error;
        driver.Attach(world->Runtime());
        // Capturing starts after loading, so the returned lines come from the run alone. The 100
        // below bounds the wait for a script that never ends.
        LogCapture log;
        world->FramesUntil([&] { return world->Runtime().QuitRequested(); }, 100);
        // The driver is destroyed on return, so its verdict is copied into the fixture for the
        // test to read.
        failed = driver.Failed();
        return log.Errors;
    }

    Engine::Label* status = nullptr;
    Engine::ScrollView* list = nullptr;
    bool failed = false;
};

TEST_F(ScriptCommandsTest, ScrollMovesANamedViewByPixelsWithinItsEnds) {
    world->Frame();
    // The offset goes to 120, then 99.5, then 1099.5 cut to 400, and finally 399.
    auto errors = Run("scroll List 120\nscroll List -20.5\nscroll List 1000\nscroll List -1\n");
    EXPECT_FALSE(failed);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FLOAT_EQ(list->Offset(), 399) << "stopped at the end, then one pixel back";
}

TEST_F(ScriptCommandsTest, TapSelectExpectShotAndDumpDriveTheScreen) {
    TempDir dir;
    auto shot = dir / "frame.png";
    auto dump = dir / "dump.json";
    // An expect accepts the status with or without its markup. A select takes an option's text or
    // its index counted from 0, so 1 means de.
    auto errors =
        Run("expect Status Ready\n"
            "tap Panel/OK\n"
            "expect Status Tapped OK\n"
            "expect Status \"Tapped <b>OK</b>\"\n"
            "select Lang zh_TW\n"
            "expect Status Language zh_TW\n"
            "select Lang 1\n"
            "expect Status Language de\n"
            "shot " +
            shot.string() +
            "\n"
            "dump " +
            dump.string() + "\n");
    EXPECT_FALSE(failed);
    EXPECT_TRUE(errors.empty()) << errors.front();

    Engine::PixelImage image;
    std::string error;
    ASSERT_TRUE(Engine::PixelImage::LoadPng(shot, image, error)) << error;
    EXPECT_EQ(image.Width, WIDTH);
    EXPECT_EQ(image.Height, HEIGHT);
    // The button's centre is 30 px above the bottom edge, while picture rows count from the top.
    EXPECT_TRUE(IsRed(image.At(60, HEIGHT - 30)));  // the OK button

    auto json = nlohmann::json::parse(ReadFile(dump));
    auto& panel = json["objects"][0]["children"][0];
    EXPECT_EQ(panel["name"], "Panel");
    auto& ok = panel["children"][0];
    EXPECT_EQ(ok["anchoredPosition"], nlohmann::json::array({10, 10}));
    EXPECT_EQ(ok["size"], nlohmann::json::array({100, 40}));
    EXPECT_EQ(ok["sprite"], "");
    // Status is third although Hidden before it is inactive, so the dump has to include inactive
    // objects.
    EXPECT_EQ(panel["children"][2]["text"], "Language de");
}

struct FailCase {
    std::string name;
    std::string script;
    std::string error;
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class ScriptFailureTest : public ScriptCommandsTest,
                          public ::testing::WithParamInterface<FailCase> {};

TEST_P(ScriptFailureTest, NamesTheLineAndWhatWentWrong) {
    auto errors = Run("expect Status Ready\n" + GetParam().script + "\n");
    EXPECT_TRUE(failed);
    ASSERT_EQ(errors.size(), 1u);
    // Word for word up to the end of the expected text (a system error may follow).
    EXPECT_EQ(errors[0].substr(0, 15 + GetParam().error.size()),
              "script line 2: " + GetParam().error);
}

// A hidden button gets the same message as an unknown one. With three options the last index is 2,
// so 3 is refused like a missing name. OK exists but carries no label, which makes expect fail on
// it.
INSTANTIATE_TEST_SUITE_P(
    Commands, ScriptFailureTest,
    ::testing::Values(
        FailCase{"TapUnknown", "tap Nothing",
                 "tap: no active button 'Nothing' (names and paths a/b/c match)"},
        FailCase{"TapHidden", "tap Hidden",
                 "tap: no active button 'Hidden' (names and paths a/b/c match)"},
        FailCase{"ExpectOtherText", "expect Status Done",
                 "expect: label 'Status' shows \"Ready\", not \"Done\""},
        FailCase{"ExpectNoLabel", "expect OK Ready", "expect: no active label 'OK'"},
        FailCase{"SelectUnknownOption", "select Lang fr",
                 "select: 'Lang' has no option 'fr' (options: en, de, zh_TW)"},
        FailCase{"SelectIndexOutOfRange", "select Lang 3",
                 "select: 'Lang' has no option '3' (options: en, de, zh_TW)"},
        FailCase{"ScrollUnknown", "scroll Nothing 10", "scroll: no active scroll view 'Nothing'"},
        FailCase{"ScrollByText", "scroll List ten", "scroll: 'ten' is not a number of pixels"},
        FailCase{"ShotUnwritable", "shot /proc/gw-shot.png",
                 "shot: cannot write '/proc/gw-shot.png': "}),
    [](const auto& info) { return info.param.name; });

// The app itself, headless: the gallery pictured in both shapes by one script.
TEST(AppHeadlessTest, GalleryShotsInPortraitAndLandscape) {
    TempDir dir;
    // The first shot precedes the resize and shows the starting shape of 540 by 960; after it the
    // script uses the Landscape paths.
    std::string script =
        "wait-frames 2\n"
        "expect Portrait/Title Gloamwick\n"
        "shot " +
        (dir / "portrait.png").string() +
        "\n"
        "tap Portrait/Buttons/Random\n"
        "expect Portrait/Status \"A random case: <color=#efb448>The Ninth Candle</color>\"\n"
        "resize 960 540\n"
        "wait-frames 2\n"
        "select Landscape/Language ja\n"
        "expect Landscape/Status \"Language changed to <b>ja</b>\"\n"
        "shot " +
        (dir / "landscape.png").string() + "\n";
    WriteFile(dir / "s.txt", script);
    // Quotes keep paths with spaces in one piece. Output goes to a file so that a failing run can
    // show it in the assertion below.
    std::string cmd = std::string("\"") + GW_APP_PATH + "\" --headless --gallery --data-dir \"" +
                      (dir / "data").string() + "\" --script \"" + (dir / "s.txt").string() +
                      "\" > \"" + (dir / "out.txt").string() + "\" 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << ReadFile(dir / "out.txt");
    for (auto [file, w, h] :
         {std::tuple{"portrait.png", 540, 960}, std::tuple{"landscape.png", 960, 540}}) {
        Engine::PixelImage image;
        std::string error;
        ASSERT_TRUE(Engine::PixelImage::LoadPng(dir / file, image, error)) << error;
        EXPECT_EQ(image.Width, w);
        EXPECT_EQ(image.Height, h);
    }
}

}  // namespace
}  // namespace GW::Test
