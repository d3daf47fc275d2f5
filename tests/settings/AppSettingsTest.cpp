/*
 * Checks how AppSettings remembers played stories and the last language across restarts, how it
 * reads the app build, and how ParseDecimalInt32 treats odd text. A Launch points the platform at
 * a data folder, creates the component in a fresh world and runs one frame, which reads the stored
 * stories. A restart is played by building a second Launch on the same folder, and the tests look
 * into its settings.json to see what was written. A stored file must therefore be in place before
 * the Launch is built.
 */
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Assets.h"
#include "engine/Platform.h"
#include "platform/BuildSettings.h"
#include "proto/Stories.pb.h"
#include "settings/DecimalInt.h"
#include "support/TestSupport.h"

namespace {

using GW::AppSettings;

// With withId false the id message stays unset, which protobuf tells apart from an id that holds
// an empty text. Calling mutable_id() would already create it, so the call is skipped altogether.
GW::Proto::Story MakeStory(const std::string& id, bool withId = true) {
    GW::Proto::Story story;
    story.set_editorname("story " + id);
    if (withId)
        story.mutable_id()->set_value(id);
    return story;
}

// One launch of the app on a data folder that outlives it, so a second launch sees what the
// first one stored.
struct Launch {
    // The folder is set before the component exists, so its start step reads from this folder and
    // not from the one an earlier Launch used.
    explicit Launch(const std::filesystem::path& data) {
        Engine::Platform::SetDataFolder(data);
        Settings = world.Runtime().CreateObject("AppSettings")->AddComponent<AppSettings>();
        world.Frame();  // Start step: reads the stored played stories.
    }
    GW::Test::World world;
    // Points to the component inside world and is not deleted here, so it must not be used once
    // the Launch is gone.
    AppSettings* Settings = nullptr;
};

class AppSettingsTest : public ::testing::Test {
protected:
    std::string StoredPlayed() {
        auto doc = nlohmann::json::parse(GW::Test::ReadFile(data / "settings.json"));
        return doc.value(AppSettings::STORED_PLAYED_STORIES, std::string("<none>"));
    }
    GW::Test::TempDir data;
};

TEST_F(AppSettingsTest, TheServiceRegistersAndSurvivesSceneLoads) {
    Launch launch(data.Path());
    EXPECT_EQ(launch.world.Runtime().Find<AppSettings>(), launch.Settings);
    // The new scene creates no AppSettings of its own, so one found after the load must have come
    // through it.
    launch.world.Runtime().SetScenes({[](Engine::Runtime& rt) { rt.CreateObject("Other"); }});
    launch.world.Runtime().LoadScene(0);
    launch.world.Frame();
    // Comparing the pointer, not just its presence, would show a service that had been rebuilt by
    // the load.
    EXPECT_EQ(launch.world.Runtime().Find<AppSettings>(), launch.Settings);
    EXPECT_NE(launch.world.Runtime().Find("AppSettings"), nullptr);
}

TEST_F(AppSettingsTest, NothingStoredMeansNothingPlayedAndTheDefaultLanguage) {
    Launch launch(data.Path());
    EXPECT_FALSE(launch.Settings->IsStoryPlayedAlready(MakeStory("a")));
    EXPECT_TRUE(launch.Settings->GetPlayedStories().Ids.empty());
    // The argument is the fallback, returned because no language has been stored.
    EXPECT_EQ(launch.Settings->GetLastLanguage("en"), "en");
}

TEST_F(AppSettingsTest, PlayedStoriesAreStoredAsCompactJsonAndReadBackAfterARestart) {
    {
        Launch launch(data.Path());
        launch.Settings->AddStoryToPlayed(MakeStory("a"));
        launch.Settings->AddStoryToPlayed(MakeStory("b"));
        // Checked while the Launch is still alive, so the list has to be written at the addition
        // and not at shutdown.
        EXPECT_EQ(StoredPlayed(), R"({"Ids":["a","b"]})");
        launch.Settings->SetLastLanguage("pt_BR");
    }
    Launch again(data.Path());
    EXPECT_TRUE(again.Settings->IsStoryPlayedAlready(MakeStory("a")));
    EXPECT_TRUE(again.Settings->IsStoryPlayedAlready(MakeStory("b")));
    EXPECT_FALSE(again.Settings->IsStoryPlayedAlready(MakeStory("c")));
    // Ids compare exactly.
    EXPECT_FALSE(again.Settings->IsStoryPlayedAlready(MakeStory("A")));
    EXPECT_EQ(again.Settings->GetLastLanguage("en"), "pt_BR");
    // Adding after the restart must extend the list read from disk; starting from an empty one
    // would store just "c".
    again.Settings->AddStoryToPlayed(MakeStory("c"));
    EXPECT_EQ(StoredPlayed(), R"({"Ids":["a","b","c"]})");
}

TEST_F(AppSettingsTest, TheSameStoryTwiceIsWrittenOnce) {
    Launch launch(data.Path());
    launch.Settings->AddStoryToPlayed(MakeStory("a"));
    // Removing the file makes a second write visible, since it would bring the file back. The
    // assertion also proves that the first addition wrote it.
    ASSERT_TRUE(std::filesystem::remove(data / "settings.json"));
    launch.Settings->AddStoryToPlayed(MakeStory("a"));
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
    EXPECT_EQ(launch.Settings->GetPlayedStories().Ids, std::vector<std::string>{"a"});
}

// An id from a damaged package may hold any bytes: it is stored with U+FFFD, never thrown.
TEST_F(AppSettingsTest, AnIdWithInvalidUtf8IsStoredReplaced) {
    Launch launch(data.Path());
    EXPECT_NO_THROW(launch.Settings->AddStoryToPlayed(MakeStory("a\xFF")));
    // The byte FF never occurs in UTF-8; EF BF BD is the encoding of U+FFFD, so "a\xFF" is stored
    // as "a" followed by those three bytes.
    EXPECT_EQ(StoredPlayed(), "{\"Ids\":[\"a\xEF\xBF\xBD\"]}");
}

TEST_F(AppSettingsTest, AStoryWithoutAnIdIsNeverRecorded) {
    Launch launch(data.Path());
    auto noId = MakeStory("x", false);
    auto emptyId = MakeStory("");
    launch.Settings->AddStoryToPlayed(noId);
    launch.Settings->AddStoryToPlayed(emptyId);
    EXPECT_FALSE(launch.Settings->IsStoryPlayedAlready(noId));
    EXPECT_FALSE(launch.Settings->IsStoryPlayedAlready(emptyId));
    // No file at all shows that not even an empty list was written.
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
}

// The text found under the stored key, the ids it must give, and whether reading it must log an
// error. A damaged text gives no ids.
struct StoredCase {
    std::string name;
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
    std::string stored;
    std::vector<std::string> ids;
    bool damaged;
};

class StoredPlayedStoriesTest : public AppSettingsTest,
                                public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredPlayedStoriesTest, AreReadOrLoggedAndReplacedOnTheNextAddition) {
    // The JSON library escapes the stored text, so even a broken inner list leaves settings.json
    // itself readable and the failure stays in the inner text.
    nlohmann::json file = {{AppSettings::STORED_PLAYED_STORIES, GetParam().stored}};
    GW::Test::WriteFile(data / "settings.json", file.dump());
    // Has to be in place before the Launch, because its constructor runs the frame that reads and
    // may log.
    GW::Test::LogCapture log;
    Launch launch(data.Path());
    EXPECT_EQ(launch.Settings->GetPlayedStories().Ids, GetParam().ids);
    // Compares in both directions: damaged text must log, and good text must not.
    EXPECT_EQ(log.HasError(AppSettings::STORED_PLAYED_STORIES), GetParam().damaged);
    launch.Settings->AddStoryToPlayed(MakeStory("new"));
    // The next addition writes the ids that were read plus the new one, so for damaged text the
    // stored list becomes ["new"] alone.
    auto expected = GetParam().ids;
    expected.push_back("new");
    EXPECT_EQ(StoredPlayed(), nlohmann::json({{"Ids", expected}}).dump());
}

// One bad element spoils the whole list: ["a", 7] gives no ids, not "a". An empty text counts as
// damaged, while {} is a good list with nothing in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPlayedStoriesTest,
    ::testing::Values(
        StoredCase{"EmptyObject", "{}", {}, false},
        StoredCase{"EmptyList", R"({"Ids":[]})", {}, false},
        StoredCase{"OtherMembersIgnored", R"({"Other":1, "Ids":["a"]})", {"a"}, false},
        StoredCase{"Spaced", " {\n \"Ids\" : [ \"a\" , \"b\" ] } ", {"a", "b"}, false},
        StoredCase{"NotJson", R"({"Ids":["a")", {}, true},
        StoredCase{"Garbage", "played: a, b", {}, true}, StoredCase{"Empty", "", {}, true},
        StoredCase{"List", R"(["a"])", {}, true},
        StoredCase{"IdsNotAList", R"({"Ids":"a"})", {}, true},
        StoredCase{"IdNotText", R"({"Ids":["a", 7]})", {}, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(AppSettingsTest, TheAppBuildComesFromTheBuiltinAsset) {
    Launch launch(data.Path());
    auto builtin = Engine::Assets::LoadText("Build");
    ASSERT_TRUE(builtin.has_value());
    EXPECT_EQ(launch.Settings->GetAppBuild(), GW::ParseDecimalInt32(*builtin));
    EXPECT_GT(launch.Settings->GetAppBuild(), 0);
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    Engine::Assets::SetOverride("Build", text(" 42\n"));
    // The override takes effect on a component that is already running, so the build is not fixed
    // at launch. The spaces and line break around the number are ignored.
    EXPECT_EQ(launch.Settings->GetAppBuild(), 42);
    Engine::Assets::SetOverride("Build", text("42a"));
    // Text after the digits spoils the whole number: "42a" gives 0, not 42.
    EXPECT_EQ(launch.Settings->GetAppBuild(), 0);
    EXPECT_EQ(launch.Settings->GetAppVersion(), Engine::Platform::AppVersion());
}

struct IntCase {
    std::string name;
    friend void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    int32_t expected;
};

class DecimalIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(DecimalIntTest, Parses) {
    EXPECT_EQ(GW::ParseDecimalInt32(GetParam().text), GetParam().expected);
}

// Spaces, tabs and line breaks at the ends are dropped, then one optional sign and plain digits
// must fill the rest; anything else gives 0, so a caller cannot tell bad text from a real 0.
// Values out of range are not clamped: 2147483647 is read, 2147483648 gives 0. At the low end
// -2147483648 must still be read, though its positive counterpart does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalIntTest,
    ::testing::Values(IntCase{"Plain", "15", 15}, IntCase{"SpaceEachSide", " 15 ", 15},
                      IntCase{"TabsAndNewlines", "\t15\r\n", 15}, IntCase{"Plus", "+3", 3},
                      IntCase{"Minus", "-3", -3}, IntCase{"LeadingZeros", "007", 7},
                      IntCase{"Max", "2147483647", 2147483647},
                      IntCase{"Min", "-2147483648", INT32_MIN},
                      IntCase{"Overflow", "2147483648", 0}, IntCase{"Underflow", "-2147483649", 0},
                      IntCase{"HugeOverflow", "99999999999999999999", 0},
                      IntCase{"Decimal", "15.0", 0}, IntCase{"Exponent", "1e3", 0},
                      IntCase{"Hex", "0x10", 0}, IntCase{"Word", "seven", 0},
                      IntCase{"TrailingLetter", "15a", 0}, IntCase{"InnerSpace", "1 5", 0},
                      IntCase{"SpaceAfterSign", "- 3", 0}, IntCase{"TwoSigns", "+-3", 0},
                      IntCase{"SignOnly", "+", 0}, IntCase{"MinusOnly", "-", 0},
                      IntCase{"Empty", "", 0}, IntCase{"SpacesOnly", "   ", 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
