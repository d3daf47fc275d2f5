// `cmake --install` into a temporary prefix: the program, its desktop entry, metadata and icons
// land where a desktop looks for them, the entry and the metadata pass the desktop's own
// validators, and the installed program runs on its built-in assets alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "engine/render/PixelImage.h"
#include "support/TestSupport.h"

namespace GW::Test {
namespace {

namespace fs = std::filesystem;

constexpr const char* APP_ID = "org.gloamwick.Gloamwick";

bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with its output in `out`; returns the exit status.
int Shell(const std::string& cmd, const TempDir& dir, std::string& out) {
    int rc = std::system((cmd + " > \"" + (dir / "out.txt").string() + "\" 2>&1").c_str());
    out = ReadFile(dir / "out.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix = new TempDir();
        TempDir log;
        installRc = Shell(std::string("\"") + GW_CMAKE_COMMAND + "\" --install \"" + GW_BINARY_DIR +
                              "\" --prefix \"" + prefix->Path().string() + "\"",
                          log, installOut);
    }
    static void TearDownTestSuite() {
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(installRc, 0) << installOut; }

    static fs::path Share(const std::string& rel) { return prefix->Path() / "share" / rel; }

    static inline TempDir* prefix = nullptr;
    static inline int installRc = -1;
    static inline std::string installOut;
};

TEST_F(InstallTest, LaysOutTheProgramEntryMetadataAndIcons) {
    fs::path bin = prefix->Path() / "bin" / "gloamwick";
    ASSERT_TRUE(fs::is_regular_file(bin));
    EXPECT_NE(fs::status(bin).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_regular_file(Share(std::string("applications/") + APP_ID + ".desktop")));
    EXPECT_TRUE(fs::is_regular_file(Share(std::string("metainfo/") + APP_ID + ".metainfo.xml")));
    std::string svg =
        ReadFile(Share(std::string("icons/hicolor/scalable/apps/") + APP_ID + ".svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(size);
        std::string dim = std::to_string(size) + "x" + std::to_string(size);
        Engine::PixelImage png;
        std::string error;
        ASSERT_TRUE(Engine::PixelImage::LoadPng(
            Share("icons/hicolor/" + dim + "/apps/" + APP_ID + ".png"), png, error))
            << error;
        EXPECT_EQ(png.Width, size);
        EXPECT_EQ(png.Height, size);
        // The emblem is round: the corners are clear, the middle is not.
        EXPECT_EQ(png.At(0, 0).A, 0);
        EXPECT_EQ(png.At(size / 2, size / 2).A, 255);
    }
}

TEST_F(InstallTest, TheEntryAndTheMetadataValidateAndNameEachOther) {
    std::string desktop = ReadFile(Share(std::string("applications/") + APP_ID + ".desktop"));
    std::string meta = ReadFile(Share(std::string("metainfo/") + APP_ID + ".metainfo.xml"));
    // The entry starts the installed program and shows the installed icon; the metadata points
    // at the entry and carries this build's version.
    EXPECT_NE(desktop.find("\nExec=gloamwick\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find(std::string("\nIcon=") + APP_ID + "\n"), std::string::npos) << desktop;
    EXPECT_NE(meta.find(std::string("<launchable type=\"desktop-id\">") + APP_ID + ".desktop<"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(meta, std::regex("<release version=\"[0-9]+\\.[0-9]+\\.[0-9]+\" "
                                                   "date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"/>")))
        << meta;

    TempDir dir;
    std::string out;
    if (Have("desktop-file-validate"))
        EXPECT_EQ(
            Shell("desktop-file-validate \"" +
                      Share(std::string("applications/") + APP_ID + ".desktop").string() + "\"",
                  dir, out),
            0)
            << out;
    else
        ADD_FAILURE() << "desktop-file-validate is missing (scripts/setup installs it)";
    if (Have("appstreamcli"))
        EXPECT_EQ(
            Shell("appstreamcli validate --no-net \"" +
                      Share(std::string("metainfo/") + APP_ID + ".metainfo.xml").string() + "\"",
                  dir, out),
            0)
            << out;
    else
        ADD_FAILURE() << "appstreamcli is missing (scripts/setup installs it)";
}

// The content tool is installed beside the app with its manual page, which renders cleanly and
// describes every command the tool has.
TEST_F(InstallTest, TheContentToolComesWithItsManualPage) {
    if (!GW_SHIPS_GWPACK)
        GTEST_SKIP() << "this build borrows the build machine's gwpack and installs none";
    fs::path gwpack = prefix->Path() / "bin" / "gwpack";
    ASSERT_TRUE(fs::is_regular_file(gwpack));
    TempDir dir;
    std::string out;
    ASSERT_EQ(Shell("cd / && \"" + gwpack.string() + "\" languages", dir, out), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 16) << out;

    // Installed compressed, as Debian keeps manual pages.
    fs::path page = Share("man/man1/gwpack.1.gz");
    ASSERT_TRUE(fs::is_regular_file(page));
    if (Have("groff")) {
        EXPECT_EQ(Shell("zcat \"" + page.string() + "\" | groff -man -Tutf8 -ww -z", dir, out), 0)
            << out;
        EXPECT_EQ(out, "") << "groff's warnings about " << page;
    } else {
        ADD_FAILURE() << "groff is missing (scripts/setup installs groff-base)";
    }
    ASSERT_EQ(Shell("zcat \"" + page.string() + "\"", dir, out), 0) << out;
    std::string manual = out;
    ASSERT_EQ(Shell("\"" + gwpack.string() + "\" --help", dir, out), 0) << out;
    std::smatch command;
    std::string rest = out.substr(out.find("Subcommands:"));
    int commands = 0;
    for (std::regex line("\n  ([a-z]+) "); std::regex_search(rest, command, line);
         rest = command.suffix(), ++commands)
        EXPECT_NE(manual.find("\n.B gwpack " + command[1].str()), std::string::npos)
            << command[1] << " is not in the manual's synopsis";
    EXPECT_EQ(commands, 8) << out;
}

// The collector is installed beside the app, so a publisher needs no source tree either.
TEST_F(InstallTest, TheCollectorIsInstalledBesideTheApp) {
    fs::path gwcollect = prefix->Path() / "bin" / "gwcollect";
    ASSERT_TRUE(fs::is_regular_file(gwcollect));
    TempDir dir;
    std::string out;
    ASSERT_EQ(
        Shell("cd / && " GW_EMULATOR_WORDS "\"" + gwcollect.string() + "\" serve --help", dir, out),
        0)
        << out;
    EXPECT_NE(out.find("--db"), std::string::npos) << out;
}

TEST_F(InstallTest, TheInstalledProgramRunsOnItsBuiltInAssets) {
    // Away from the source and build trees, offline: the packages, sprites and settings it shows
    // are the ones compiled into it.
    TempDir dir;
    WriteFile(dir / "settings.json",
              R"({"maker_site_url": "http://127.0.0.1:9/", "public_site_url": "http://127.0.0.1:9/",
                  "remote_config_url": ""})");
    WriteFile(dir / "s.txt",
              "wait-scene 1 30\nwait-frames 2\nshot " + (dir / "menu.png").string() + "\n");
    std::string out;
    int rc = Shell(
        "cd / && " GW_EMULATOR_WORDS "\"" + (prefix->Path() / "bin" / "gloamwick").string() +
            "\" --headless --data-dir \"" + (dir / "data").string() + "\" --settings \"" +
            (dir / "settings.json").string() + "\" --script \"" + (dir / "s.txt").string() + "\"",
        dir, out);
    ASSERT_EQ(rc, 0) << out;
    Engine::PixelImage image;
    std::string error;
    ASSERT_TRUE(Engine::PixelImage::LoadPng(dir / "menu.png", image, error)) << error;
    EXPECT_EQ(image.Width, 540);
    EXPECT_EQ(image.Height, 960);
}

}  // namespace
}  // namespace GW::Test
