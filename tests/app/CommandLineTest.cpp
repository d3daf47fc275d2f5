#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "support/TestSupport.h"

namespace {

struct Run {
    int Status;
    std::string Output;
};

Run RunApp(const std::string& args) {
    std::string cmd = std::string(GW_APP_PATH) + " " + args + " 2>&1";
    Run r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.Output.append(buf, n);
    int st = pclose(p);
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct BadFlag {
    std::string name, args, message;
};

class CommandLineErrorTest : public ::testing::TestWithParam<BadFlag> {};

TEST_P(CommandLineErrorTest, OneLineNamingTheFlagAndStatusTwo) {
    auto r = RunApp(GetParam().args);
    EXPECT_EQ(r.Status, 2) << r.Output;
    EXPECT_NE(r.Output.find(GetParam().message), std::string::npos) << r.Output;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineErrorTest,
                         ::testing::Values(BadFlag{"UnknownFlag", "--bogus", "--bogus"},
                                           BadFlag{"BadSize", "--headless --size 12", "--size"},
                                           BadFlag{"MissingScript", "--headless --script /nonexistent/x.txt", "--script"}),
                         [](const auto& info) { return info.param.name; });

TEST(CommandLineTest, HeadlessRunStopsAfterItsFrames) {
    GW::Test::TempDir data;
    auto r = RunApp("--headless --size 540x960 --frames 5 --data-dir " + data.Path().string());
    EXPECT_EQ(r.Status, 0) << r.Output;
}

TEST(CommandLineTest, VersionAndHelp) {
    auto v = RunApp("--version");
    EXPECT_EQ(v.Status, 0);
    EXPECT_NE(v.Output.find("gloamwick "), std::string::npos);
    auto h = RunApp("--help");
    EXPECT_EQ(h.Status, 0);
    EXPECT_NE(h.Output.find("--data-dir"), std::string::npos);
}

}  // namespace
