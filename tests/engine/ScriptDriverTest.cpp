/*
 * Feeds small scripts to the driver and checks what they do to a simulated runtime. Load turns
 * text into commands or fails with a message in its out parameter, and the parsing tests stop
 * there. The others load scene 0, load a script, attach the driver and pump frames until a quit is
 * requested. Results are read from the exit status, a captured log or files the script wrote.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/ScriptDriver.h"
#include "support/TestSupport.h"

namespace {

using Engine::ScriptDriver;

// The name becomes the test's suffix, so it must be letters, digits or underscores; error is
// matched as a substring, so it may be the start of a longer message.
struct BadScript {
    std::string name, script, error;
};

class ScriptDriverParseTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptDriverParseTest, RejectsBadLinesNamingTheLine) {
    ScriptDriver driver;
    std::string error;
    EXPECT_FALSE(driver.Load(GetParam().script, error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptDriverParseTest,
                         ::testing::Values(BadScript{"UnknownCommand", "wait 1\n# c\n  jump 3\n",
                                                     "line 3: unknown command 'jump'"},
                                           BadScript{"TooFewArguments", "wait-scene\n",
                                                     "line 1: 'wait-scene' takes 1 to 2"},
                                           BadScript{"TooManyArguments", "quit now\n",
                                                     "line 1: 'quit' takes 0"}),
                         [](const auto& info) { return info.param.name; });

TEST(ScriptDriverTest, QuotedWordsAndRestOfLine) {
    ScriptDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Load("dump \"out file.json\"\r\nresize 960 540\n", error)) << error;
    ASSERT_EQ(driver.Commands().size(), 2u);
    EXPECT_EQ(driver.Commands()[0].Args, std::vector<std::string>{"out file.json"});
    // Rest begins after the first argument, not after the command word: 960 is gone from it.
    EXPECT_EQ(driver.Commands()[1].Rest, "540");
}

TEST(ScriptDriverTest, RunsCommandsAcrossFramesAndQuitsWithTheirResult) {
    GW::Test::World world;
    auto& rt = world.Runtime();
    bool backSeen = false;
    struct BackProbe : Engine::Component {
        bool* Seen;
        void Update() override {
            if (Owner() && GetRuntime().GetInput().GetBackKeyDown())
                *Seen = true;
        }
    };
    rt.SetScenes({[&](Engine::Runtime& r) {
                      r.CreateObject("probe")->AddComponent<BackProbe>()->Seen = &backSeen;
                  },
                  [](Engine::Runtime& r) { r.CreateObject("second"); }});
    rt.LoadSceneImmediately(0);
    ScriptDriver driver;
    std::string error;
    auto dumpFile = world.DataFolder() / "tree.json";
    ASSERT_TRUE(driver.Load(
        "wait-frames 2\nkey back\nresize 960 540\ndump " + dumpFile.string() + "\nwait 0.5\n",
        error));
    driver.Attach(rt);
    // The script has no quit command: running out of commands requests the quit, with status 0.
    // The 200-frame limit turns a stuck script into a failure instead of an endless loop.
    ASSERT_TRUE(world.FramesUntil([&] { return rt.QuitRequested(); }, 200));
    EXPECT_EQ(rt.ExitCode(), 0);
    EXPECT_TRUE(backSeen);
    EXPECT_EQ(rt.ScreenWidth(), 960);
    auto tree = nlohmann::json::parse(GW::Test::ReadFile(dumpFile));
    EXPECT_EQ(tree["scene"], 0);
    EXPECT_EQ(tree["objects"][0]["name"], "probe");
    EXPECT_EQ(tree["objects"][0]["active"], true);
}

TEST(ScriptDriverTest, WaitSceneThatRunsOutFailsWithExitStatusOne) {
    GW::Test::World world;
    auto& rt = world.Runtime();
    rt.SetScenes({[](Engine::Runtime&) {}});
    rt.LoadSceneImmediately(0);
    ScriptDriver driver;
    std::string error;
    // Scene 1 is outside the one-entry scene list, so the wait cannot succeed; the 2 is its limit
    // in seconds, which has to pass within the 200 frames below.
    ASSERT_TRUE(driver.Load("wait-scene 1 2\n", error));
    driver.Attach(rt);
    GW::Test::LogCapture log;
    ASSERT_TRUE(world.FramesUntil([&] { return rt.QuitRequested(); }, 200));
    EXPECT_EQ(rt.ExitCode(), 1);
    EXPECT_TRUE(log.HasError("script line 1: wait-scene: scene 1 not active after 2 s"));
}

TEST(ScriptDriverTest, MarkWritesWhenItRanAndWhenItsFrameHadEnded) {
    GW::Test::World world;
    auto& rt = world.Runtime();
    rt.SetScenes({[](Engine::Runtime&) {}});
    rt.LoadSceneImmediately(0);
    // Stands for the display, whose end-of-frame hook draws and presents: it takes 5 ms.
    rt.AddHook(Engine::Runtime::Phase::EndOfFrame, [&] { world.Clock().Advance(5'000'000); });
    ScriptDriver driver;
    std::string error;
    const auto file = world.DataFolder() / "marks.txt";
    ASSERT_TRUE(driver.Load(
        "wait-frames 2\nmark " + file.string() + "\nwait-frames 1\nmark " + file.string() + "\n",
        error));
    driver.Attach(rt);
    std::vector<int64_t> ran;
    // Samples the clock at a phase before the 5 ms are added, giving the value a mark should
    // report as its run time.
    rt.AddHook(Engine::Runtime::Phase::AfterUpdate,
               [&] { ran.push_back(world.Clock().NowNanos()); });
    ASSERT_TRUE(world.FramesUntil([&] { return rt.QuitRequested(); }, 20));
    // Guards the indexing below: frames 1 and 2 are waited out, so ran[2] and ran[3] belong to the
    // two marks.
    ASSERT_GE(ran.size(), 4u);
    // Frames 3 and 4 ran the marks; each line is written once, after the drawing of its frame,
    // with the process's CPU time then, which only grows.
    std::istringstream lines(GW::Test::ReadFile(file));
    int64_t lastCpu = 0;
    for (int i = 2; i < 4; ++i) {
        std::string ranWord, drawnWord, cpuWord;
        int64_t ranAt = 0, drawnAt = 0, cpu = 0;
        ASSERT_TRUE(lines >> ranWord >> ranAt >> drawnWord >> drawnAt >> cpuWord >> cpu);
        EXPECT_EQ(ranWord + drawnWord + cpuWord, "randrawncpu");
        EXPECT_EQ(ranAt, ran[static_cast<size_t>(i)]);
        EXPECT_EQ(drawnAt, ran[static_cast<size_t>(i)] + 5'000'000);
        EXPECT_GT(cpu, lastCpu);
        lastCpu = cpu;
    }
    std::string rest;
    EXPECT_FALSE(lines >> rest) << "one line per mark";
}

}  // namespace
