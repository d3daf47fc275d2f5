/*
 * Runs the analytics client against a collector on a local HTTP server and checks what arrives
 * there: the method, the body, the user agent and the envelope around each batch. The settings
 * carry the collector's address and are in place before a world is created. A test then logs
 * events, calls Flush and runs real frames until the client has finished, and only then looks at
 * the recorded requests and at what is left in the queue. Data folders are reused across worlds to
 * play several starts of one install.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>

#include "engine/Platform.h"
#include "platform/AnalyticsClient.h"
#include "platform/BuildSettings.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

namespace {

using GW::AnalyticsClient;
using nlohmann::json;

// What reached a route of the local collector.
struct Received {
    std::string Method;
    std::string Path;
    std::string Body;
    std::string UserAgent;
};

// A collector with a route that stores ("/collect": 204) and routes that answer as a test asks.
class Collector {
public:
    Collector() {
        // The handlers below keep copies of this function, which holds a pointer to the collector,
        // so the object must stay where it is; its mutex already rules out copying and moving.
        auto record = [this](const httplib::Request& req) {
            // Handlers run on the server's own threads while the test thread may be reading the
            // list.
            std::lock_guard lock(m_mutex);
            m_received.push_back(
                {req.method, req.path, req.body, req.get_header_value("User-Agent")});
        };
        auto store = [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 204;
        };
        auto fail = [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 500;
        };
        // A 3xx is answered for any method, so that a POST turned into a GET shows up too.
        auto redirect = [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // /moved/302/collect answers 302 and points to /collect; /moved/302/none answers 302
            // with no Location. The route admits only digits in the first part, so stoi has a
            // number to read.
            res.status = std::stoi(req.matches[1]);
            if (req.matches[2] != "none")
                res.set_header("Location", m_server.Url("/" + std::string(req.matches[2])));
        };
        auto& routes = m_server.Routes();
        // The GET routes record too. Without them a POST turned into a GET would get a 404 and
        // leave no trace for the method check to find.
        routes.Post("/collect", store).Get("/collect", store);
        routes.Post("/broken", fail).Get("/broken", fail);
        routes.Post(R"(/moved/(\d+)/(\w+))", redirect).Get(R"(/moved/(\d+)/(\w+))", redirect);
        // A fatal assertion cannot stand in a constructor, so a failed start marks the test as
        // failed but does not stop it.
        EXPECT_TRUE(m_server.Start());
    }
    std::string Url(const std::string& path) const { return m_server.Url(path); }
    std::vector<Received> Requests() {
        // The caller gets a copy made under the lock and can go through it while further requests
        // come in.
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    GW::Test::LocalHttpServer m_server;
    std::mutex m_mutex;
    std::vector<Received> m_received;
};

struct RedirectCase {
    // Also becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores.
    std::string name;
    int status;
    std::string target;  // "collect" stores, "broken" fails, "none" gives no Location
    bool delivered;
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

class AnalyticsRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

// curl would follow a 301 or 302 with a bodiless GET whose 2xx deleted the batch unseen. The
// POST must arrive as it was sent, and only a 2xx at the end of the chain deletes the batch.
TEST_P(AnalyticsRedirectTest, ARedirectKeepsThePostAndOnlyA2xxDeletesTheBatch) {
    const auto& c = GetParam();
    Collector collector;
    std::string url = collector.Url("/moved/" + std::to_string(c.status) + "/" + c.target);
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + url + R"("})");
    GW::Test::World world;
    GW::Test::LogCapture log;
    auto& client = world.Runtime().Get<AnalyticsClient>();
    client.LogEvent("gw_start_story", {{"story", "Case M"}, {"story_id", "m"}});
    client.Flush();
    // An empty queue cannot be the signal here, since the failing cases keep their event. One
    // attempt counted and no upload running means that the whole chain is over.
    ASSERT_TRUE(world.RealFramesUntil(
        [&] { return client.UploadAttempts() == 1 && !client.IsUploading(); }, 10));
    EXPECT_EQ(client.QueuedCount(), c.delivered ? 0u : 1u);
    auto requests = collector.Requests();
    ASSERT_FALSE(requests.empty());
    for (auto& r : requests) {
        EXPECT_EQ(r.Method, "POST") << r.Path;
        EXPECT_EQ(r.Body, requests[0].Body) << r.Path;
    }
    EXPECT_EQ(json::parse(requests[0].Body)["events"][0]["name"], "gw_start_story");
    // With a Location the last request is at the target, such as /collect; without one there is
    // nowhere to go, and the /moved path stays the last.
    EXPECT_EQ(requests.back().Path, c.target == "none" ? requests[0].Path : "/" + c.target);
    EXPECT_EQ(
        json::parse(GW::Test::ReadFile(world.DataFolder() / AnalyticsClient::QUEUE_FILE)).size(),
        c.delivered ? 0u : 1u);
}

// Four statuses each lead once to the route that stores and once to the one that fails; two cases
// without a Location make it ten.
INSTANTIATE_TEST_SUITE_P(
    Statuses, AnalyticsRedirectTest,
    ::testing::Values(RedirectCase{"Moved301", 301, "collect", true},
                      RedirectCase{"Found302", 302, "collect", true},
                      RedirectCase{"Temporary307", 307, "collect", true},
                      RedirectCase{"Permanent308", 308, "collect", true},
                      RedirectCase{"Moved301ToAFailure", 301, "broken", false},
                      RedirectCase{"Found302ToAFailure", 302, "broken", false},
                      RedirectCase{"Temporary307ToAFailure", 307, "broken", false},
                      RedirectCase{"Permanent308ToAFailure", 308, "broken", false},
                      RedirectCase{"Found302WithoutLocation", 302, "none", false},
                      RedirectCase{"Permanent308WithoutLocation", 308, "none", false}),
    [](const auto& info) { return info.param.name; });

// A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or b.
const std::regex UUID_TEXT("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// One start with the data folder that logs the events in the language and uploads them.
void UploadOnce(const std::filesystem::path& data, const std::vector<std::string>& names,
                const std::string& language, std::optional<int64_t> contentBuild = {}) {
    // Each call has a world of its own that ends on return, so two calls on one folder are two
    // starts with two sessions.
    GW::Test::World world;
    Engine::Platform::SetDataFolder(data);
    auto& client = world.Runtime().Get<AnalyticsClient>();
    // Language and content build are set before anything is logged, because an event goes up under
    // the envelope it was queued with.
    client.SetLanguage(language);
    if (contentBuild)
        client.SetContentBuild(*contentBuild);
    for (auto& name : names)
        client.LogEvent(name, {});
    client.Flush();
    // The queue has to drain before the world ends. Events left over would go up during the next
    // call on the same folder and upset the count of one request per call.
    EXPECT_TRUE(world.RealFramesUntil([&] { return client.QueuedCount() == 0; }, 10));
}

TEST(AnalyticsEnvelopeTest, ABatchSaysWhoSentItAndEachEventIsCountable) {
    Collector collector;
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector.Url("/collect") +
                                     R"("})");
    GW::Test::TempDir data, otherData;
    UploadOnce(data.Path(), {"a", "b", "c"}, "de");
    // The library the player reads (the content service tells it), once it is known.
    UploadOnce(data.Path(), {"d"}, "ja", 9);
    UploadOnce(otherData.Path(), {"e"}, "de");
    auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<json> docs;
    for (auto& r : requests) {
        EXPECT_EQ(r.UserAgent, "Gloamwick/" + Engine::Platform::AppVersion() + " (" +
                                   AnalyticsClient::PlatformName() + ")");
        docs.push_back(json::parse(r.Body));
    }
    const json& first = docs[0];
    for (const char* key : {"install", "session"})
        EXPECT_TRUE(std::regex_match(first[key].get<std::string>(), UUID_TEXT)) << key;
    EXPECT_EQ(first["app_version"], Engine::Platform::AppVersion());
    EXPECT_TRUE(std::regex_match(first["platform"].get<std::string>(),
                                 std::regex("linux-(x86_64|aarch64|arm|x86)")));
    EXPECT_EQ(first["language"], "de");
    // The first start was given no content build, and the envelope then says 0.
    EXPECT_EQ(first["content_build"], 0);
    // The same data folder is the same install in a new session; a new folder a new install.
    EXPECT_EQ(docs[1]["install"], first["install"]);
    EXPECT_NE(docs[1]["session"], first["session"]);
    EXPECT_EQ(docs[1]["language"], "ja");
    EXPECT_EQ(docs[1]["content_build"], 9);
    EXPECT_NE(docs[2]["install"], first["install"]);
    EXPECT_NE(docs[2]["session"], first["session"]);

    std::set<std::string> ids;
    for (auto& doc : docs)
        for (auto& event : doc["events"]) {
            ids.insert(event["id"].get<std::string>());
            EXPECT_TRUE(std::regex_match(event["id"].get<std::string>(), UUID_TEXT));
            EXPECT_TRUE(std::regex_match(event["time"].get<std::string>(),
                                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
                << event["time"];
        }
    // The three starts logged three, one and one events; a repeated id would leave the set smaller
    // than five.
    EXPECT_EQ(ids.size(), 5u);
    ASSERT_EQ(first["events"].size(), 3u);
    EXPECT_EQ(first["events"][2]["name"], "c");
}

// A queue left by an earlier start goes up under the envelope it was queued with, never mixed
// into one batch with this start's events.
TEST(AnalyticsEnvelopeTest, EventsOfAnEarlierSessionGoUpInTheirOwnBatch) {
    GW::Test::TempDir data;
    std::string earlierSession;
    {
        // With no address the event cannot leave, so it waits in the folder's queue file for the
        // next start.
        GW::ScopedBuildSettings none(R"({"analytics_url": ""})");
        GW::Test::World world;
        Engine::Platform::SetDataFolder(data.Path());
        auto& client = world.Runtime().Get<AnalyticsClient>();
        client.LogEvent("earlier", {});
        earlierSession = client.Session();
    }
    Collector collector;
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector.Url("/collect") +
                                     R"("})");
    GW::Test::World world;
    Engine::Platform::SetDataFolder(data.Path());
    auto& client = world.Runtime().Get<AnalyticsClient>();
    // This event joins a queue that already holds the one from the earlier start. A single Flush
    // has to send both, so the wait below ends only when the queue is empty.
    client.LogEvent("now", {});
    client.Flush();
    ASSERT_TRUE(world.RealFramesUntil([&] { return client.QueuedCount() == 0; }, 10));
    auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Requests are recorded as they arrive, so the older batch is expected first.
    auto earlier = json::parse(requests[0].Body), now = json::parse(requests[1].Body);
    EXPECT_EQ(earlier["session"], earlierSession);
    EXPECT_EQ(earlier["events"].size(), 1u);
    EXPECT_EQ(earlier["events"][0]["name"], "earlier");
    EXPECT_EQ(now["session"], client.Session());
    EXPECT_EQ(now["install"], earlier["install"]);
    EXPECT_EQ(now["events"][0]["name"], "now");
}

}  // namespace

namespace {

// The player says no: what is queued goes, nothing new is queued or sent, also in later starts,
// until the player says yes again.
TEST(AnalyticsSharingTest, SwitchedOffNothingIsQueuedOrSentAndTheQueueIsEmptied) {
    Collector collector;
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector.Url("/collect") +
                                     R"("})");
    GW::Test::TempDir data;
    auto queueFile = data / AnalyticsClient::QUEUE_FILE;
    {
        GW::Test::World world;
        Engine::Platform::SetDataFolder(data.Path());
        auto& client = world.Runtime().Get<AnalyticsClient>();
        EXPECT_EQ(client.GetSharing(), AnalyticsClient::Sharing::On);
        client.LogEvent("before", {});
        client.LogEvent("before", {});
        // Turning sharing off clears the queue at once, and the file becomes an empty array
        // instead of keeping the two events.
        client.SetSharing(AnalyticsClient::Sharing::Off);
        EXPECT_EQ(client.QueuedCount(), 0u);
        EXPECT_EQ(json::parse(GW::Test::ReadFile(queueFile)), json::array());
        client.LogAppOpen();
        client.LogEvent("after", {});
        EXPECT_EQ(client.QueuedCount(), 0u);
        client.Flush();
        // Runs 30 frames for each second of the batch delay and 5 more, so that a timed upload
        // would get its chance as well as the one asked for by Flush.
        world.Frames(static_cast<int>(AnalyticsClient::BATCH_DELAY_SECONDS * 30) + 5);
    }
    // Checked after the world has ended, so a request sent on its way out would count too.
    EXPECT_TRUE(collector.Requests().empty());
    // The choice is kept in the data folder, where the next start finds it.
    EXPECT_EQ(json::parse(GW::Test::ReadFile(data / "settings.json"))["GW.UsageEvents"], "off");
    {
        // A queue file from before (written by an older version, say) is not sent either.
        GW::Test::WriteFile(queueFile, R"([{"name": "old", "time": "t", "params": []}])");
        GW::Test::World world;
        Engine::Platform::SetDataFolder(data.Path());
        auto& client = world.Runtime().Get<AnalyticsClient>();
        EXPECT_EQ(client.GetSharing(), AnalyticsClient::Sharing::Off);
        EXPECT_EQ(client.QueuedCount(), 0u);
        EXPECT_EQ(json::parse(GW::Test::ReadFile(queueFile)), json::array());
        // The stored event was dropped while sharing was off, so switching it on brings nothing
        // back, and the one request carries only the new event.
        client.SetSharing(AnalyticsClient::Sharing::On);
        client.LogEvent("again", {});
        client.Flush();
        ASSERT_TRUE(world.RealFramesUntil([&] { return client.QueuedCount() == 0; }, 10));
    }
    auto requests = collector.Requests();
    ASSERT_EQ(requests.size(), 1u);
    auto events = json::parse(requests[0].Body)["events"];
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["name"], "again");
}

}  // namespace
