/*
 * Runs the analytics service in a test world and checks what ends up in the client's queue, in the
 * queue file and at a local HTTP collector. A Launch stands for one run of the app: events logged
 * through its service are queued by AnalyticsClient, and the world's frames carry the batch delay,
 * the upload and the retry forward. Tests declare the build settings and the data folder before
 * the Launch, so both outlive the app that uses them.
 */
#include "app/Analytics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Platform.h"
#include "platform/AnalyticsClient.h"
#include "platform/BuildSettings.h"
#include "proto/Stories.pb.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

namespace {

using GW::Analytics;
using GW::AnalyticsClient;
using nlohmann::json;

// A local analytics collector: keeps every upload body and answers with the chosen status.
class Collector {
public:
    Collector() {
        m_server.Routes().Post("/collect",
                               [this](const httplib::Request& req, httplib::Response& res) {
                                   // Counted before the status is looked at, so a refused upload
                                   // shows in Requests() although its body is not kept.
                                   m_server.RecordRequest();
                                   std::lock_guard lock(m_mutex);
                                   res.status = m_status;
                                   if (m_status < 300)
                                       m_bodies.push_back(req.body);
                               });
        // ASSERT_TRUE returns from the function and cannot be used in a constructor; a failed
        // start is recorded and the test goes on.
        EXPECT_TRUE(m_server.Start());
    }
    // The handler runs on a server thread while the test runs its frames, so the status is changed
    // under the same lock; it applies from the next request that takes the lock.
    void Answer(int status) {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    std::string Url() const { return m_server.Url("/collect"); }
    int Requests() const { return m_server.RequestCount(); }
    // The events of every accepted upload, in order.
    std::vector<json> Events() {
        std::lock_guard lock(m_mutex);
        std::vector<json> out;
        for (auto& body : m_bodies) {
            // Batches are flattened: uploads of two events and one event come back as three
            // entries. Tests that care about batching therefore look at Requests() as well.
            json doc = json::parse(body);
            for (auto& e : doc["events"])
                out.push_back(e);
        }
        return out;
    }

private:
    GW::Test::LocalHttpServer m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_bodies;
    int m_status = 200;
};

GW::Proto::Story MakeStory(const std::string& editorName, const std::string& id,
                           bool withId = true) {
    GW::Proto::Story story;
    story.set_editorname(editorName);
    // Without this call the id message is absent, which is not the same as an id holding an empty
    // value.
    if (withId)
        story.mutable_id()->set_value(id);
    return story;
}

json Params(const json& event) {
    return event["params"];
}

// One run of the app on a data folder. A second Launch on the same folder plays a restart, because
// the queue is kept there.
struct Launch {
    explicit Launch(const std::filesystem::path& data) {
        // Set before the service is created, so that stored events are looked for in the test's
        // own folder.
        Engine::Platform::SetDataFolder(data);
        Service = world.Runtime().CreateObject("Analytics")->AddComponent<Analytics>();
        world.Frame();
    }
    std::vector<json> Queued() const {
        std::vector<json> out;
        // Each queued event is a JSON text; parsing it lets tests compare values without depending
        // on spacing or key order.
        for (auto& text : Service->GetRuntime().Get<AnalyticsClient>().QueuedEvents())
            out.push_back(json::parse(text));
        return out;
    }
    GW::Test::World world;
    Analytics* Service = nullptr;
};

TEST(AnalyticsTest, EventsCarryTheirParametersInOrder) {
    GW::ScopedBuildSettings settings(R"({"analytics_url": ""})");
    GW::Test::TempDir data;
    Launch launch(data.Path());
    ASSERT_EQ(launch.world.Runtime().Find<Analytics>(), launch.Service);
    launch.Service->AppOpened();
    launch.Service->StartStory(MakeStory("The Lighthouse", "id-1"));
    launch.Service->EndStory(MakeStory("The Lighthouse", "id-1"));
    launch.Service->StartStory(MakeStory("No Id", "", false));
    auto events = launch.Queued();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["name"], AnalyticsClient::EVENT_APP_OPEN);
    // An event without parameters carries an empty list, not null or a missing key.
    EXPECT_EQ(Params(events[0]), json::array());
    EXPECT_EQ(events[1]["name"], "gw_start_story");
    // The parameters are an array, so this comparison also fixes their order: the same two entries
    // swapped would fail.
    EXPECT_EQ(Params(events[1]), json::parse(R"([{"name":"story","value":"The Lighthouse"},
                                                 {"name":"story_id","value":"id-1"}])"));
    EXPECT_EQ(events[2]["name"], "gw_end_story");
    EXPECT_EQ(Params(events[2]), Params(events[1]));
    // A story without an id still sends the parameter, empty.
    EXPECT_EQ(Params(events[3]), json::parse(R"([{"name":"story","value":"No Id"},
                                                 {"name":"story_id","value":""}])"));
}

TEST(AnalyticsTest, EventsReachTheCollectorInOneBatchAndLeaveTheQueue) {
    Collector collector;
    // The quotes at the inner ends of both raw strings belong to the JSON, so the URL lands inside
    // a JSON string.
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector.Url() + R"("})");
    GW::Test::TempDir data;
    Launch launch(data.Path());
    launch.Service->AppOpened();
    launch.Service->StartStory(MakeStory("Case A", "a"));
    launch.Service->EndStory(MakeStory("Case A", "a"));
    // Logged together, uploaded together, after the batch delay on the app's clock.
    launch.world.Frame();
    // No request after one frame shows that logging does not upload by itself; one request for
    // three events, below, shows that they shared a batch.
    EXPECT_EQ(collector.Requests(), 0);
    ASSERT_TRUE(launch.world.RealFramesUntil([&] { return collector.Events().size() == 3; }, 10));
    EXPECT_EQ(collector.Requests(), 1);
    auto events = collector.Events();
    EXPECT_EQ(events[0]["name"], AnalyticsClient::EVENT_APP_OPEN);
    EXPECT_EQ(events[1]["name"], "gw_start_story");
    EXPECT_EQ(events[2]["name"], "gw_end_story");
    EXPECT_EQ(Params(events[2])[0]["value"], "Case A");
    EXPECT_EQ(Params(events[2])[1]["value"], "a");
    // The collector holds the events before the client has dealt with the answer, so the queue may
    // empty some frames later and needs a wait of its own.
    ASSERT_TRUE(launch.world.RealFramesUntil(
        [&] { return launch.world.Runtime().Get<AnalyticsClient>().QueuedCount() == 0; }, 5));
    // The file must be emptied too, or the next launch would send the same events again.
    EXPECT_EQ(json::parse(GW::Test::ReadFile(data / AnalyticsClient::QUEUE_FILE)), json::array());
}

TEST(AnalyticsTest, EventsSurviveARestartWhileTheCollectorIsDown) {
    Collector collector;
    GW::Test::TempDir data;
    std::vector<std::string> queued;
    {
        // This block is the first run. At its end the app and these settings are gone; the data
        // folder and the copied queue remain for comparison with the second run.
        GW::ScopedBuildSettings down(R"({"analytics_url": "http://127.0.0.1:)" +
                                     std::to_string(GW::Test::ClosedPort()) + R"(/collect"})");
        Launch launch(data.Path());
        launch.Service->AppOpened();
        launch.Service->StartStory(MakeStory("Case B", "b"));
        auto& client = launch.world.Runtime().Get<AnalyticsClient>();
        client.Flush();
        // The attempt count alone could be reached while the upload is still running; the queue is
        // checked once it has ended.
        ASSERT_TRUE(launch.world.RealFramesUntil(
            [&] { return client.UploadAttempts() == 1 && !client.IsUploading(); }, 10));
        EXPECT_EQ(client.QueuedCount(), 2u);
        queued = client.QueuedEvents();
    }
    GW::ScopedBuildSettings up(R"({"analytics_url": ")" + collector.Url() + R"("})");
    Launch again(data.Path());
    // The stored texts must come back unchanged and in the same order.
    EXPECT_EQ(again.world.Runtime().Get<AnalyticsClient>().QueuedEvents(), queued);
    // The backlog goes up without waiting for a new event.
    ASSERT_TRUE(again.world.RealFramesUntil([&] { return collector.Events().size() == 2; }, 10));
    auto events = collector.Events();
    EXPECT_EQ(events[0], json::parse(queued[0]));
    EXPECT_EQ(events[1], json::parse(queued[1]));
}

struct RefusalCase {
    std::string name;
    int status;
    bool dropped;
    // gtest finds this function by argument-dependent lookup and shows the case's name in its
    // messages instead of the bytes of the struct.
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class AnalyticsRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refusal would be repeated for the same batch every minute for ever: it drops the batch.
// "Later" (408, 429), a server error or no answer keeps it.
TEST_P(AnalyticsRefusalTest, ARefusedBatchIsDroppedOnceAndAnyOtherFailureKeepsIt) {
    const auto& c = GetParam();
    Collector collector;
    collector.Answer(c.status);
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector.Url() + R"("})");
    GW::Test::TempDir data;
    // Declared before the Launch, so errors logged during startup count in the checks below as
    // well.
    GW::Test::LogCapture log;
    Launch launch(data.Path());
    auto& client = launch.world.Runtime().Get<AnalyticsClient>();
    launch.Service->StartStory(MakeStory("Case R", "r"));
    client.Flush();
    ASSERT_TRUE(launch.world.RealFramesUntil(
        [&] { return client.UploadAttempts() == 1 && !client.IsUploading(); }, 10));
    EXPECT_EQ(client.QueuedCount(), c.dropped ? 0u : 1u);
    // Memory and file must agree: a dropped batch left in the file would return at the next
    // launch, and a kept one missing from it would be lost.
    EXPECT_EQ(json::parse(GW::Test::ReadFile(data / AnalyticsClient::QUEUE_FILE)).size(),
              c.dropped ? 0u : 1u);
    if (c.dropped) {
        // An assertion that ends the test, because the next check reads Errors[0].
        ASSERT_EQ(log.Errors.size(), 1u);
        // The words in parentheses follow libcurl's message for an HTTP error status, so the
        // expected text depends on that wording too. For 413 it ends in "returned error: 413);
        // dropped its 1 event(s)".
        EXPECT_EQ(log.Errors[0],
                  "Analytics: the collector refused an upload (The requested URL "
                  "returned error: " +
                      std::to_string(c.status) + "); dropped its 1 event(s)");
    } else {
        // The streamed Errors[0] is evaluated only when the check fails, which means the list has
        // an entry.
        EXPECT_TRUE(log.Errors.empty()) << log.Errors[0];
    }
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Statuses, AnalyticsRefusalTest,
                         ::testing::Values(RefusalCase{"BadRequest", 400, true},
                                           RefusalCase{"Forbidden", 403, true},
                                           RefusalCase{"TooLarge", 413, true},
                                           RefusalCase{"RequestTimeout", 408, false},
                                           RefusalCase{"TooManyRequests", 429, false},
                                           RefusalCase{"ServerError", 500, false},
                                           RefusalCase{"Unavailable", 503, false}),
                         [](const auto& info) { return info.param.name; });

// Ids and names come from content packages, which may carry any bytes: the event is written
// with U+FFFD and logging it never throws.
TEST(AnalyticsTest, InvalidUtf8IsWrittenReplacedInsteadOfThrown) {
    GW::ScopedBuildSettings settings(R"({"analytics_url": ""})");
    GW::Test::TempDir data;
    Launch launch(data.Path());
    // Two kinds of damage: the byte FF occurs nowhere in UTF-8, and C3 opens a two-byte sequence
    // that the end of the text cuts off.
    EXPECT_NO_THROW(launch.Service->StartStory(MakeStory("Case \xFF", "id-\xC3")));
    auto events = launch.Queued();
    ASSERT_EQ(events.size(), 1u);
    // EF BF BD is U+FFFD in UTF-8; the text before the bad byte is kept.
    EXPECT_EQ(Params(events[0])[0]["value"], "Case \xEF\xBF\xBD");
    EXPECT_EQ(Params(events[0])[1]["value"], "id-\xEF\xBF\xBD");
}

TEST(AnalyticsTest, AFailedUploadIsRetriedAfterThePauseOnTheAppsClock) {
    Collector collector;
    collector.Answer(500);
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector.Url() + R"("})");
    GW::Test::TempDir data;
    Launch launch(data.Path());
    auto& client = launch.world.Runtime().Get<AnalyticsClient>();
    launch.Service->StartStory(MakeStory("Case C", "c"));
    ASSERT_TRUE(launch.world.RealFramesUntil([&] { return client.UploadAttempts() == 1; }, 10));
    EXPECT_EQ(client.QueuedCount(), 1u);
    collector.Answer(200);
    // Just short of the retry pause: nothing is sent.
    launch.world.Frames(static_cast<int>(AnalyticsClient::RETRY_SECONDS * 30) - 3);
    // The frame count takes 30 frames as one second of app time: a pause of 60 seconds would give
    // 60 * 30 - 3 = 1797 frames, three short of the retry.
    EXPECT_EQ(collector.Requests(), 1);
    ASSERT_TRUE(launch.world.RealFramesUntil([&] { return collector.Events().size() == 1; }, 10));
    // The failed upload and the accepted retry; no new event was logged to set off the second one.
    EXPECT_EQ(collector.Requests(), 2);
}

}  // namespace
