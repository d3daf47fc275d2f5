// The real app quitting at once after the player marks a story played: the mark must be on disk
// when the process ends, as a later start sees it, however fast the exit has become.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

TEST(QuitTest, AQuitRightAfterMarkingAStoryPlayedKeepsTheMark) {
    GW::Test::TempDir work, data;
    // Offline: nothing answers on the discard port, so the built-in library is the one shown.
    nlohmann::json settings = {{"maker_site_url", "http://127.0.0.1:9/"},
                               {"public_site_url", "http://127.0.0.1:9/"},
                               {"remote_config_url", "http://127.0.0.1:9/config.json"},
                               {"content_folder_url", "http://127.0.0.1:9/prod/"},
                               {"analytics_url", ""}};
    const auto settingsFile = work.Path() / "settings.json";
    const auto script = work.Path() / "script.txt";
    GW::Test::WriteFile(settingsFile, settings.dump());
    // No frame between the mark and the quit.
    GW::Test::WriteFile(script,
                        "wait-scene 1 30\n"
                        "tap OpenStoriesMenu\n"
                        "wait-scene 2 30\n"
                        "tap StoryEntry\n"
                        "wait-scene 3 30\n"
                        "tap BackToStoriesMenu\n"
                        "wait-frames 2\n"
                        "tap EndStoryPlayed\n"
                        "quit\n");
    const std::vector<std::string> common = {"--data-dir", data.Path().string(), "--settings",
                                             settingsFile.string()};
    auto args = common;
    args.insert(args.end(), {"--headless", "--script", script.string()});
    auto run = GW::Test::RunApp(args);
    ASSERT_EQ(run.Status, 0) << run.Output;

    args = common;
    args.push_back("--list-stories");
    auto list = GW::Test::RunApp(args);
    ASSERT_EQ(list.Status, 0) << list.Output;
    int stories = 0, played = 0;
    std::istringstream lines(list.Output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        ++stories;
        played += nlohmann::json::parse(line).value("played", false) ? 1 : 0;
    }
    EXPECT_GT(stories, 1) << list.Output;
    EXPECT_EQ(played, 1) << list.Output;
}

}  // namespace
