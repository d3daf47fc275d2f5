/*
 * Runs the built program as a child process and judges it from outside, by exit status and
 * collected output. Bad arguments go through one table that expects status 2 and a single line of
 * text, while the other tests cover normal runs, the split between quiet and verbose output, and a
 * start without a display. Runs that are meant to succeed with frames get a temporary folder
 * through --data-dir, so they neither read nor change a real one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

using GW::Test::RunApp;

struct BadFlag {
    std::string name;
    std::vector<std::string> args;
    // Text that must occur somewhere in the output, so a row can give just the flag or the
    // complete line.
    std::string message;
};

class CommandLineErrorTest : public ::testing::TestWithParam<BadFlag> {};

TEST_P(CommandLineErrorTest, OneLineNamingTheFlagAndStatusTwo) {
    auto r = RunApp(GetParam().args);
    EXPECT_EQ(r.Status, 2) << r.Output;
    EXPECT_NE(r.Output.find(GetParam().message), std::string::npos) << r.Output;
    // Exactly one newline: a usage text printed after the error would fail here, and so would a
    // message without its line end.
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
}

// The size "12" lacks the x and second number of a form like 540x960. The data folder row fails
// for any user, root included, because /dev/null is a device and no folder can be made beneath it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrorTest,
    ::testing::Values(
        BadFlag{"UnknownFlag", {"--bogus"}, "--bogus"},
        BadFlag{"BadSize", {"--headless", "--size", "12"}, "--size"},
        BadFlag{"MissingScript", {"--headless", "--script", "/nonexistent/x.txt"}, "--script"},
        BadFlag{"UnknownLanguage",
                {"--list-stories", "--lang", "xx"},
                "gloamwick: --lang: xx not in "
                "{en,cs,nl,fr,de,hu,it,ko,pl,pt_BR,ro,ru,es,th,zh_CN,zh_TW}"},
        BadFlag{"NegativeFrames",
                {"--headless", "--frames", "-1"},
                "gloamwick: --frames: Value -1 not in range 0 to 1000000000"},
        BadFlag{"DataDirUnderAFile",
                {"--headless", "--frames", "1", "--data-dir", "/dev/null/data"},
                "--data-dir"}),
    [](const auto& info) { return info.param.name; });

TEST(CommandLineTest, HeadlessRunStopsAfterItsFrames) {
    GW::Test::TempDir data;
    auto r = RunApp(
        {"--headless", "--size", "540x960", "--frames", "5", "--data-dir", data.Path().string()});
    EXPECT_EQ(r.Status, 0) << r.Output;
}

TEST(CommandLineTest, VersionAndHelp) {
    auto v = RunApp({"--version"});
    EXPECT_EQ(v.Status, 0);
    EXPECT_NE(v.Output.find("gloamwick "), std::string::npos);
    auto h = RunApp({"--help"});
    EXPECT_EQ(h.Status, 0);
    EXPECT_NE(h.Output.find("--data-dir"), std::string::npos);
}

// Standard output stays empty in normal use; the diagnostic lines come with --verbose.
TEST(CommandLineTest, QuietUnlessVerbose) {
    GW::Test::TempDir data;
    std::vector<std::string> args = {GW_APP_PATH, "--headless", "--size",     "540x960",
                                     "--frames",  "40",         "--data-dir", data.Path().string()};
    GW::Test::RunOptions stdoutOnly;
    // With errors left out, Output holds standard output alone, so text on the error stream cannot
    // upset the comparison with an empty string.
    stdoutOnly.CollectErrors = false;
    auto quiet = GW::Test::RunProcess(args, stdoutOnly);
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Output, "");

    // The same arguments and data folder are used again, so --verbose is the only difference on
    // the command line.
    args.push_back("--verbose");
    auto verbose = GW::Test::RunProcess(args, stdoutOnly);
    EXPECT_EQ(verbose.Status, 0);
    EXPECT_NE(verbose.Output.find("Display: headless renderer 'software' 540x960"),
              std::string::npos)
        << verbose.Output;
}

// Without a display SDL would fall back to drawing offscreen, and the window would run unseen.
TEST(CommandLineTest, NoDisplayWithoutHeadlessIsAnError) {
    GW::Test::TempDir data;
    GW::Test::RunOptions noDisplay;
    // Overrides whatever the calling environment has, so the result does not depend on the desktop
    // or the SDL driver chosen on the machine running the test.
    noDisplay.Environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    auto r = GW::Test::RunProcess(
        {GW_APP_PATH, "--frames", "5", "--data-dir", data.Path().string()}, noDisplay);
    EXPECT_EQ(r.Status, 2) << r.Output;
    EXPECT_NE(r.Output.find("gloamwick: no usable display to open a window on"), std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find("--headless"), std::string::npos) << r.Output;
    // The error must come instead of a window, not after one was already reported.
    EXPECT_EQ(r.Output.find("Window:"), std::string::npos) << r.Output;
}

}  // namespace
