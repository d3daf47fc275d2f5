/*
 * Checks the limits the analytics client puts on its queue: the length of names and values, the
 * number of parameters, the total bytes, and what it makes of a queue file that is full, damaged
 * or too large. The settings give no collector address, so logged events stay put and can be read
 * back as JSON text. Tests of a stored queue write the file first, then point a second world at
 * that folder and fetch its client.
 */
#include "platform/AnalyticsClient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Platform.h"
#include "platform/BuildSettings.h"
#include "support/TestSupport.h"

namespace {

using GW::AnalyticsClient;
using GW::AnalyticsParameter;
using nlohmann::json;

// No collector: events stay in the queue, where the tests read them.
class AnalyticsClientTest : public ::testing::Test {
protected:
    // The newest event is at the back. At least one event must be queued, as back() on an empty
    // container is undefined.
    json Last() { return json::parse(Client().QueuedEvents().back()); }
    AnalyticsClient& Client() { return world.Runtime().Get<AnalyticsClient>(); }

    // Members are built in this order: the settings are in place before the world exists, and the
    // capture comes last, so it collects only what is logged once the world stands.
    GW::ScopedBuildSettings settings{R"({"analytics_url": ""})"};
    GW::Test::World world;
    GW::Test::LogCapture log;
};

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST_F(AnalyticsClientTest, ALongEventNameIsCutTo40CharactersAndLoggedOnce) {
    std::string name = Repeat("n", 41);
    Client().LogEvent(name, {});
    Client().LogEvent(name, {});
    EXPECT_EQ(Last()["name"], Repeat("n", 40));
    // Two calls with the same long name leave one error. The capture keeps counting through the
    // test, so the same total at the end shows that the 40-character name logged nothing.
    EXPECT_EQ(log.Errors.size(), 1u);
    EXPECT_TRUE(log.HasError(name));
    // Exactly 40 is kept whole.
    Client().LogEvent(Repeat("m", 40), {});
    EXPECT_EQ(Last()["name"], Repeat("m", 40));
    EXPECT_EQ(log.Errors.size(), 1u);
}

TEST_F(AnalyticsClientTest, OnlyTheFirst25ParametersAreKeptAndThatIsLoggedOnce) {
    std::vector<AnalyticsParameter> params;
    // p0 to p25 are 26 parameters, one over the limit, so p25 is the one to go.
    for (int i = 0; i < 26; ++i)
        params.push_back({"p" + std::to_string(i), std::to_string(i)});
    Client().LogEvent("many", params);
    Client().LogEvent("many", params);
    auto kept = Last()["params"];
    ASSERT_EQ(kept.size(), 25u);
    EXPECT_EQ(kept[0]["name"], "p0");
    EXPECT_EQ(kept[24]["name"], "p24");
    EXPECT_EQ(log.Errors.size(), 1u);
    EXPECT_TRUE(log.HasError("many"));
    params.pop_back();
    Client().LogEvent("exactly", params);
    EXPECT_EQ(Last()["params"].size(), 25u);
    EXPECT_EQ(log.Errors.size(), 1u);
}

TEST_F(AnalyticsClientTest, ALongValueIsCutTo100CharactersNeverInsideOne) {
    // Two bytes per character: the cut counts characters, not bytes.
    Client().LogEvent("e", {{"text", Repeat("\xC3\xA9", 101)}, {"short", Repeat("x", 100)}});
    Client().LogEvent("e", {{"text", Repeat("\xC3\xA9", 150)}});
    auto first = json::parse(Client().QueuedEvents()[0])["params"];
    // 101 characters are 202 bytes and become 100 characters in 200 bytes; a cut at 100 bytes
    // would keep only 50.
    EXPECT_EQ(first[0]["value"], Repeat("\xC3\xA9", 100));
    EXPECT_EQ(first[1]["value"], Repeat("x", 100));
    EXPECT_EQ(log.Errors.size(), 1u);
    EXPECT_TRUE(log.HasError("'text'"));
}

TEST_F(AnalyticsClientTest, AFullQueueDropsItsOldestEventsFirst) {
    Client().LogEvent("first", {});
    size_t oneEvent = Client().QueuedEvents()[0].size();
    // Room for three events but not for four. Going by their names, "second", "third" and "fourth"
    // together need two bytes more than three times the size of "first", which the 10 spare bytes
    // cover.
    Client().SetQueueLimitBytes(oneEvent * 3 + 10);
    Client().LogEvent("second", {});
    Client().LogEvent("third", {});
    EXPECT_TRUE(log.Errors.empty());
    Client().LogEvent("fourth", {});
    ASSERT_EQ(Client().QueuedCount(), 3u);
    EXPECT_EQ(json::parse(Client().QueuedEvents()[0])["name"], "second");
    EXPECT_TRUE(log.HasError("dropped the 1 oldest"));
    // The file holds what the queue holds.
    auto file = json::parse(GW::Test::ReadFile(world.DataFolder() / AnalyticsClient::QUEUE_FILE));
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[2]["name"], "fourth");
}

// A queue at its cap of small events is stored with an envelope per event, several times the
// events' own bytes: the next start reads it whole, not as a damaged file.
TEST_F(AnalyticsClientTest, AFullQueueOfSmallEventsIsReadBackWhole) {
    GW::Test::TempDir data;
    const json envelope = {{"install", std::string(36, 'a')},
                           {"session", std::string(36, 'b')},
                           {"app_version", "0.1.0"},
                           {"platform", "linux-x86_64"},
                           {"language", "en"},
                           {"content_build", 1}};
    json queue = json::array();
    size_t eventBytes = 0;
    while (eventBytes < AnalyticsClient::DEFAULT_QUEUE_LIMIT_BYTES - 200) {
        json event = {{"name", "e"}, {"time", "2027-01-02T21:14:03.512Z"}};
        // The size is taken before the envelope goes in: the event alone is 46 bytes of JSON, with
        // its envelope 239. The sum therefore stops just below the cap while the file grows to
        // about five times as much.
        eventBytes += event.dump().size();
        event["envelope"] = envelope;
        queue.push_back(event);
    }
    GW::Test::WriteFile(data / AnalyticsClient::QUEUE_FILE, queue.dump());
    ASSERT_GT(queue.dump().size(), 2 * AnalyticsClient::DEFAULT_QUEUE_LIMIT_BYTES);
    GW::Test::World other;
    Engine::Platform::SetDataFolder(data.Path());
    auto& client = other.Runtime().Get<AnalyticsClient>();
    // The exact count is left open; a file taken for damaged would leave the queue empty.
    EXPECT_GT(client.QueuedCount(), queue.size() / 2);
    EXPECT_FALSE(
        std::filesystem::exists(data / (std::string(AnalyticsClient::QUEUE_FILE) + ".damaged")));
}

TEST_F(AnalyticsClientTest, ADamagedQueueFileIsLoggedAndReplaced) {
    GW::Test::TempDir data;
    GW::Test::WriteFile(data / AnalyticsClient::QUEUE_FILE, "[{\"name\": \"half");
    {
        // The block ends this start before the file is read back; the folder is declared outside
        // and outlives it.
        GW::Test::World other;
        Engine::Platform::SetDataFolder(data.Path());
        other.Runtime().Get<AnalyticsClient>().LogAppOpen();
        EXPECT_EQ(other.Runtime().Get<AnalyticsClient>().QueuedCount(), 1u);
        EXPECT_TRUE(log.HasError(AnalyticsClient::QUEUE_FILE));
    }
    auto file = json::parse(GW::Test::ReadFile(data / AnalyticsClient::QUEUE_FILE));
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0]["name"], AnalyticsClient::EVENT_APP_OPEN);
}

TEST_F(AnalyticsClientTest, AnOverfullQueueFileIsTrimmedToTheCapWhenLoaded) {
    GW::Test::TempDir data;
    // Each event about 1 KiB; the file holds the newest last, as the client writes it.
    const std::string filler(1000, 'x');
    json events = json::array();
    // 400 events of about 1 KB make some 400 KB, which has to exceed the cap for anything to be
    // dropped. The numbered names show which end was trimmed: e399, the newest, must survive.
    for (int i = 0; i < 400; ++i)
        events.push_back({{"name", "e" + std::to_string(i)}, {"v", filler}});
    GW::Test::WriteFile(data / AnalyticsClient::QUEUE_FILE, events.dump());
    GW::Test::World other;
    Engine::Platform::SetDataFolder(data.Path());
    auto& client = other.Runtime().Get<AnalyticsClient>();
    size_t bytes = 0;
    for (auto& e : client.QueuedEvents())
        bytes += e.size();
    EXPECT_LE(bytes, AnalyticsClient::DEFAULT_QUEUE_LIMIT_BYTES);
    ASSERT_GT(client.QueuedCount(), 0u);
    EXPECT_EQ(json::parse(client.QueuedEvents().back())["name"], "e399");
    EXPECT_TRUE(log.HasError("dropped the"));
    // The file is trimmed too, before anything new is logged.
    auto file = json::parse(GW::Test::ReadFile(data / AnalyticsClient::QUEUE_FILE));
    EXPECT_EQ(file.size(), client.QueuedCount());
}

}  // namespace
