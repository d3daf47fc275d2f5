// `gloamwick --list-stories`: the built app run on a prepared data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ContentTestSupport.h"
#include "engine/KeyValueStore.h"
#include "support/TestSupport.h"
#include "testkit/ChildProcess.h"

namespace GW::Test {
namespace {

using namespace std::chrono_literals;

struct ListingRun {
    int exitCode;
    std::vector<nlohmann::json> lines;
    // The raw lines are kept beside the parsed ones because nlohmann::json sorts object keys, so
    // the order of the printed fields can only be checked on the text.
    std::vector<std::string> text;
};

class ListStoriesTest : public ::testing::Test {
protected:
    ListStoriesTest() {
        // The app runs on the real clock: keep every release time far from the 30-day edge.
        auto now = std::chrono::system_clock::now();
        // Five stories aged 1, 2, 3, 100 and 200 days. The listing is expected to mark the first
        // two as new and the last two as not new. They are added in another order than the one
        // expected back.
        Proto::Gloamwick content;
        auto old = MakeStory("old", now - 100 * 24h, {"en", "de"});
        auto fresh = MakeStory("fresh", now - 24h, {"en", "de"});
        auto played = MakeStory("played", now - 48h, {"en"});
        auto german = MakeStory("german", now - 72h, {"de"});
        auto noId = MakeStory("", now - 200 * 24h, {"en"});
        // MakeStory creates the id message even for an empty string, so it is cleared to leave the
        // story with no id at all.
        noId.clear_id();
        noId.set_title("Title.none");
        for (auto* s : {&old, &fresh, &played, &german, &noId})
            *content.add_stories() = *s;
        // Only this title has texts, and the English one carries white space that must not reach
        // the listing. The other titles are printed as their string ids.
        AddString(*content.mutable_storieslocalization(), "Title.fresh",
                  {{"en", " The fresh case \n"}, {"de", "Der frische Fall"}});
        WriteFile(m_data / "Content/AppData/content.gw", MakePackage(content));

        // The store goes out of scope with the constructor, before a test starts the app on the
        // same settings file.
        Engine::KeyValueStore store(m_data / "settings.json");
        store.SetString("GW.PlayedStories", R"({"Ids":["played"]})");
    }

    ListingRun List(const std::vector<std::string>& args,
                    const std::string& locale = "en_US.UTF-8") {
        std::vector<std::string> argv{GW_APP_PATH, "--list-stories", "--data-dir",
                                      m_data.Path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions options;
        // LC_ALL takes precedence over LANG and the other locale variables, so the settings of the
        // machine running the tests do not decide the language.
        options.Environment = {{"LC_ALL", locale}};
        options.CollectErrors = false;
        auto result = RunProcess(argv, options);
        ListingRun run{result.Status, {}, {}};
        std::istringstream in(result.Output);
        // parse throws on anything that is not JSON, so a stray output line fails the test.
        for (std::string line; std::getline(in, line);)
            run.lines.push_back(nlohmann::json::parse(line)), run.text.push_back(line);
        return run;
    }

    std::string StoredLanguage() {
        Engine::KeyValueStore store(m_data / "settings.json");
        return store.GetString("GW.LastLanguage", "<none>");
    }

    // GoogleTest makes a new fixture object for each test, so no run sees the settings of another.
    TempDir m_data;
};

TEST_F(ListStoriesTest, PrintsTheStoryListInOrder) {
    auto run = List({});
    ASSERT_EQ(run.exitCode, 0);
    // "german" is not offered in English and drops out.
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(
        run.text[0],
        R"({"id":"fresh","title":"The fresh case","authors":"Authors of fresh","new":true,"played":false})");
    EXPECT_EQ(
        run.text[1],
        R"({"id":"old","title":"Title.old","authors":"Authors of old","new":false,"played":false})");
    // The played story comes after "old" although it was released later, and it is still marked
    // new: the two flags are independent.
    EXPECT_EQ(
        run.text[2],
        R"({"id":"played","title":"Title.played","authors":"Authors of played","new":true,"played":true})");
    // The story without an id closes the list, behind even the played one.
    EXPECT_EQ(
        run.text[3],
        R"({"id":"","title":"Title.none","authors":"Authors of ","new":false,"played":false})");
    EXPECT_EQ(StoredLanguage(), "<none>");
}

TEST_F(ListStoriesTest, LangIsUsedForThisRunWithoutBeingStored) {
    auto run = List({"--lang", "de"});
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> ids, titles;
    for (auto& line : run.lines)
        ids.push_back(line["id"]), titles.push_back(line["title"]);
    // None of the German stories is played, so they run from newest to oldest: 1, 3 and 100 days.
    EXPECT_EQ(ids, (std::vector<std::string>{"fresh", "german", "old"}));
    EXPECT_EQ(titles[0], "Der frische Fall");
    EXPECT_EQ(StoredLanguage(), "<none>");
}

TEST_F(ListStoriesTest, StartStepPicksTheDeviceLanguage) {
    auto run = List({}, "de_DE.UTF-8");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[1]["id"], "german");
    // The start step behaves as at an app start: a non-English first language is remembered.
    EXPECT_EQ(StoredLanguage(), "de");
}

// Calls RunProcess directly, because List would add the very option whose absence is tested.
TEST_F(ListStoriesTest, LangWithoutListStoriesIsAnError) {
    auto run = RunProcess({GW_APP_PATH, "--lang", "de", "--frames", "1", "--headless", "--data-dir",
                           m_data.Path().string()});
    EXPECT_EQ(run.Status, 2) << run.Output;
}

}  // namespace
}  // namespace GW::Test
