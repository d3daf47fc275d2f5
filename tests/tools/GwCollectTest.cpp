// gwcollect as a publisher runs it: a real process on a SQLite file in a temp folder, fed by the
// real app and by hand-made uploads on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/AnalyticsClient.h"
#include "platform/BuildSettings.h"
#include "support/TestSupport.h"
#include "testkit/ChildProcess.h"
#include "testkit/Ports.h"
#include "testkit/PostgresCluster.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ReadFile;
using GW::Test::TempDir;
using GW::Test::WriteFile;
using nlohmann::json;

const fs::path GWCOLLECT = GW_COLLECT_PATH;

using Row = std::map<std::string, std::string>;

// Every row of a query, each column by name, read while the collector may still run.
std::vector<Row> Query(const fs::path& db, const std::string& sql) {
    std::vector<Row> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(handle);
        sqlite3_close(handle);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(handle);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            auto* text = sqlite3_column_text(statement, i);
            row[sqlite3_column_name(statement, i)] =
                text ? reinterpret_cast<const char*>(text) : "";
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

// Where a test's collector stores: a SQLite file, or a PostgreSQL cluster of the test's own.
class Database {
public:
    explicit Database(bool postgres) {
        if (postgres)
            m_cluster = std::make_unique<GW::Test::PostgresCluster>();
    }
    bool Ready() const { return !m_cluster || m_cluster->Started(); }
    std::string Error() const { return m_cluster ? m_cluster->Error() : ""; }
    std::string Url() const {
        return m_cluster ? m_cluster->Url() : "sqlite:" + (m_dir / "events.db").string();
    }
    std::vector<Row> Rows(const std::string& sql) const {
        if (!m_cluster)
            return Query(m_dir / "events.db", sql);
        // psql, unaligned: a header line of the names, then one line a row.
        auto lines = m_cluster->Query(sql, "\x1f");
        std::vector<Row> rows;
        std::vector<std::string> names;
        auto split = [](const std::string& line) {
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t end; (end = line.find('\x1f', start)) != std::string::npos; start = end + 1)
                fields.push_back(line.substr(start, end - start));
            fields.push_back(line.substr(start));
            return fields;
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            auto fields = split(lines[i]);
            if (i == 0) {
                names = fields;
                continue;
            }
            Row row;
            for (size_t c = 0; c < names.size() && c < fields.size(); ++c)
                row[names[c]] = fields[c];
            rows.push_back(std::move(row));
        }
        return rows;
    }
    bool IsSqlite() const { return !m_cluster; }

private:
    TempDir m_dir;
    std::unique_ptr<GW::Test::PostgresCluster> m_cluster;
};

// A collector on its own port, stopped when the test ends.
class Collector {
public:
    // port 0: a free one.
    explicit Collector(const Database& db, int port = 0)
        : m_db(db), m_port(port > 0 ? port : GW::Test::FreePort()) {
        m_process = GW::Test::ChildProcess::Start({GWCOLLECT.string(), "serve", "--listen",
                                                   "127.0.0.1:" + std::to_string(m_port), "--db",
                                                   db.Url()});
        EXPECT_TRUE(m_process.Started()) << m_process.Error();
        for (int i = 0; i < 200 && m_process.Running() && !GW::Test::Accepts(m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_TRUE(GW::Test::Accepts(m_port)) << "gwcollect does not listen";
    }
    ~Collector() { m_process.Stop(std::chrono::seconds(5)); }
    void Kill() { m_process.Kill(); }
    int Port() const { return m_port; }

    std::string Url(const std::string& path = "/collect") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    httplib::Result Post(const std::string& body) {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(10, 0);
        return client.Post("/collect", body, "application/json");
    }
    std::vector<Row> Events() const {
        return m_db.Rows("SELECT * FROM events ORDER BY time, name");
    }

private:
    const Database& m_db;
    int m_port;
    GW::Test::ChildProcess m_process;
};

struct Backend {
    const char* name;
    bool postgres;
    friend void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }
};

// The same collector tests on both stores.
class GwCollect : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam().postgres && !GW_COLLECT_POSTGRES)
            GTEST_SKIP() << "this gwcollect was built without libpq (the arm64 build has none)";
        ASSERT_TRUE(db.Ready()) << db.Error();
    }
    Database db{GetParam().postgres && GW_COLLECT_POSTGRES};
};

std::string Uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

json Batch(int firstEvent, int count) {
    json events = json::array();
    for (int i = 0; i < count; ++i)
        events.push_back({{"id", Uuid(firstEvent + i)},
                          {"name", "gw_start_story"},
                          {"time", "2027-01-02T10:00:0" + std::to_string(i % 10) + ".250Z"},
                          {"params",
                           {{{"name", "story"}, {"value", "lighthouse"}},
                            {{"name", "story_id"}, {"value", "5c1e"}}}}});
    return {{"install", Uuid(900)},   {"session", Uuid(901)},
            {"app_version", "1.4.0"}, {"platform", "linux-x86_64"},
            {"language", "de"},       {"content_build", 3},
            {"events", events}};
}

// The app reads a story and marks it solved, in German; its events reach the collector once
// each, under the envelope of this install and session.
TEST_P(GwCollect, TheAppsEventsAreStoredOnceWithTheirEnvelope) {
    TempDir work;
    Collector collector(db);
    json settings = {{"maker_site_url", collector.Url("/")},
                     {"public_site_url", collector.Url("/")},
                     {"remote_config_url", collector.Url("/remote-config.json")},
                     {"content_folder_url", collector.Url("/prod/")},
                     {"analytics_url", collector.Url()}};
    WriteFile(work / "settings.json", settings.dump());
    WriteFile(work / "script.txt",
              "wait-scene 1 20\n"
              "select LanguagesPortrait de\n"
              "wait-frames 1\n"
              "tap OpenStoriesMenu\n"
              "wait-scene 2 10\n"
              "tap StoryEntry\n"
              "wait-scene 3 10\n"
              "wait 1\n"
              "tap ToggleInStoryMenu\n"
              "tap BackToStoriesMenu\n"
              "tap EndStoryPlayed\n"
              "wait-scene 2 10\n"
              // Past the batch delay, so the upload goes out before the app ends.
              "wait 4\n"
              "quit\n");
    auto run = GW::Test::RunProcess({GW_APP_PATH, "--headless", "--size", "540x960", "--data-dir",
                                     (work / "data").string(), "--settings",
                                     (work / "settings.json").string(), "--script",
                                     (work / "script.txt").string()});
    ASSERT_EQ(run.Status, 0) << run.Output;

    auto rows = collector.Events();
    std::map<std::string, int> names;
    for (auto& row : rows)
        ++names[row["name"]];
    EXPECT_EQ(names["gw_start_story"], 1);
    EXPECT_EQ(names["gw_end_story"], 1);
    EXPECT_EQ(names["app_open"], 1);
    ASSERT_EQ(rows.size(), 3u);
    auto stored = json::parse(ReadFile(work / "data/settings.json"));
    for (auto& row : rows) {
        EXPECT_EQ(row["install"], stored["GW.Install"]) << row["name"];
        EXPECT_EQ(row["session"], rows[0]["session"]);
        EXPECT_EQ(row["platform"].rfind("linux-", 0), 0u) << row["platform"];
        EXPECT_FALSE(row["app_version"].empty());
    }
    for (auto& row : rows)
        if (row["name"] != "app_open") {
            EXPECT_EQ(row["language"], "de") << row["name"];
            auto params = json::parse(row["params"]);
            ASSERT_EQ(params.size(), 2u);
            EXPECT_EQ(params[0]["name"], "story");
            EXPECT_FALSE(params[0]["value"].get<std::string>().empty());
            EXPECT_EQ(params[1]["name"], "story_id");
        }
    // The queue was emptied: everything the app logged is in the database.
    EXPECT_EQ(json::parse(ReadFile(work / "data/AnalyticsQueue.json")), json::array());
}

// A re-sent batch (its 204 was lost, or a second collector got it) adds nothing; a batch that
// overlaps adds only its new events. A new collector on the same file keeps the rows and the
// schema as they were.
TEST_P(GwCollect, AnEventIsStoredOnceHoweverOftenItArrives) {
    {
        Collector collector(db);
        for (int i = 0; i < 2; ++i) {
            auto answer = collector.Post(Batch(1, 50).dump());
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 204) << answer->body;
        }
        EXPECT_EQ(collector.Events().size(), 50u);
    }
    Collector again(db);
    auto answer = again.Post(Batch(41, 20).dump());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204) << answer->body;
    auto rows = again.Events();
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(rows[0]["install"], Uuid(900));
    EXPECT_EQ(rows[0]["language"], "de");
    EXPECT_EQ(rows[0]["content_build"], "3");
    // The same event twice inside one batch (one multi-row insert on PostgreSQL) counts once.
    json twice = Batch(100, 2);
    twice["events"][1]["id"] = twice["events"][0]["id"];
    answer = again.Post(twice.dump());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204) << answer->body;
    EXPECT_EQ(again.Events().size(), 61u);
    // One row per migration: the second collector applied none again.
    EXPECT_EQ(db.Rows("SELECT version FROM schema_version").size(), 2u);
    if (db.IsSqlite()) {
        EXPECT_EQ(db.Rows("PRAGMA journal_mode")[0]["journal_mode"], "wal");
    }
}

// Four senders at once, as many installs upload together: every batch is answered 204 and every
// event stored, each on its own (PostgreSQL: each request on a pooled connection of its own).
TEST_P(GwCollect, BatchesSentSideBySideAreAllStored) {
    Collector collector(db);
    constexpr int SENDERS = 4, BATCHES = 10, EVENTS = 50;
    std::vector<std::thread> senders;
    std::atomic<int> stored = 0;
    for (int s = 0; s < SENDERS; ++s)
        senders.emplace_back([&, s] {
            for (int b = 0; b < BATCHES; ++b) {
                json batch = Batch(1 + (s * BATCHES + b) * EVENTS, EVENTS);
                batch["session"] = Uuid(2000 + s);
                auto answer = collector.Post(batch.dump());
                stored += answer && answer->status == 204;
            }
        });
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(stored, SENDERS * BATCHES);
    auto rows = db.Rows("SELECT count(*) AS n, count(DISTINCT session) AS sessions FROM events");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["n"], std::to_string(SENDERS * BATCHES * EVENTS));
    EXPECT_EQ(rows[0]["sessions"], std::to_string(SENDERS));
}

// The collector dies with SIGKILL while the app uploads. Whatever it had committed stays; the app
// re-sends what it got no answer for, and the ids keep the re-sent events from counting twice.
TEST_P(GwCollect, AKilledCollectorLosesNothingAndCountsNothingTwice) {
    auto collector = std::make_unique<Collector>(db);
    const int port = collector->Port();
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector->Url() + R"("})");
    GW::Test::World world;
    auto& client = world.Runtime().Get<GW::AnalyticsClient>();
    const int total = 3 * static_cast<int>(GW::AnalyticsClient::MAX_BATCH_EVENTS) + 20;
    for (int i = 0; i < total; ++i)
        client.LogEvent("gw_start_story", {{"story", "case " + std::to_string(i)}});
    client.Flush();
    // One batch answered, the next one on its way.
    ASSERT_TRUE(world.RealFramesUntil(
        [&] { return client.UploadAttempts() >= 1 && client.IsUploading(); }, 10));
    collector->Kill();
    ASSERT_TRUE(world.RealFramesUntil([&] { return !client.IsUploading(); }, 10));
    EXPECT_GT(client.QueuedCount(), 0u);
    collector.reset();
    collector = std::make_unique<Collector>(db, port);
    client.Flush();
    ASSERT_TRUE(world.RealFramesUntil([&] { return client.QueuedCount() == 0; }, 20));
    auto rows = db.Rows("SELECT count(*) AS n FROM events");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["n"], std::to_string(total));
}

// A fixed set of events for the report: two installs, three sessions on two days, two stories
// in two languages.
void PostReportEvents(Collector& collector) {
    struct Story {
        int id;
        const char* name;
        const char* time;
        const char* story;
    };
    auto batch = [](int install, int session, const char* language, int build, const char* version,
                    const std::vector<Story>& events) {
        json doc = Batch(0, 0);
        doc["install"] = Uuid(install);
        doc["session"] = Uuid(session);
        doc["language"] = language;
        doc["content_build"] = build;
        doc["app_version"] = version;
        for (auto& e : events)
            doc["events"].push_back({{"id", Uuid(e.id)},
                                     {"name", e.name},
                                     {"time", e.time},
                                     {"params",
                                      {{{"name", "story"}, {"value", e.story}},
                                       {{"name", "story_id"}, {"value", "x"}}}}});
        return doc.dump();
    };
    for (auto& body : {batch(900, 901, "de", 3, "1.4.0",
                             {{1, "gw_start_story", "2027-01-02T10:00:00.000Z", "lighthouse"},
                              {2, "gw_end_story", "2027-01-02T10:20:00.000Z", "lighthouse"}}),
                       batch(900, 902, "de", 3, "1.4.0",
                             {{3, "gw_start_story", "2027-01-03T09:00:00.000Z", "lighthouse"}}),
                       batch(910, 911, "en", 4, "1.5.0",
                             {{4, "gw_start_story", "2027-01-03T20:00:00.000Z", "lighthouse"},
                              {5, "gw_start_story", "2027-01-03T20:05:00.000Z", "gear_loop"},
                              {6, "gw_end_story", "2027-01-03T20:40:00.000Z", "gear_loop"}})}) {
        auto answer = collector.Post(body);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 204) << answer->body;
    }
}

// The report of the fixed events: its figures, counted by each database.
TEST_P(GwCollect, TheReportShowsTheFiguresOfTheStoredEvents) {
    Collector collector(db);
    ASSERT_NO_FATAL_FAILURE(PostReportEvents(collector));
    TempDir out;
    auto run = GW::Test::RunProcess(
        {GWCOLLECT.string(), "report", "--db", db.Url(), "--out", (out / "report").string()});
    ASSERT_EQ(run.Status, 0) << run.Output;
    std::string page = ReadFile(out / "report/index.html");
    for (const char* expected :
         {"<b>2</b>installs", "<b>3</b>sessions", "<b>6</b>events",
          "<b>100 %</b>of readers finished a case",
          // story, opened, finished, readers, finished by, share
          "<tr><td>lighthouse</td><td>3</td><td>1</td><td>2</td><td>1</td><td>50 %</td></tr>",
          "<tr><td>gear_loop</td><td>1</td><td>1</td><td>1</td><td>1</td><td>100 %</td></tr>",
          "<tr><td>de</td><td>2</td><td>1</td><td>1</td><td>1</td><td>100 %</td></tr>",
          "<tr><td>en</td><td>2</td><td>1</td><td>1</td><td>1</td><td>100 %</td></tr>",
          "<title>2027-01-02: 1 new install</title>", "<title>2027-01-03: 2 sessions</title>",
          ">Jan 2</text>", ">1.5.0</text>", ">build 4</text>", ">1 install, 50 %</text>",
          "Usage events from 2027-01-02 to 2027-01-03", "<svg"})
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    // Nothing to run and nothing to fetch: it opens the same offline.
    for (const char* absent : {"<script", "http://", "https://", "src="})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
}

// A usage error exits 2, as gwpack's do, with the usage of the command on stderr.
TEST(GwCollectUsage, AUsageErrorExitsTwoWithTheUsage) {
    struct Case {
        std::vector<std::string> args;
        const char* usage;
    };
    for (const Case& c : {Case{{}, "serve"}, Case{{"serve"}, "--db"},
                          Case{{"report", "--db", "sqlite:x.db"}, "--out"},
                          Case{{"serve", "--db", "sqlite:x.db", "--bogus"}, "--listen"}}) {
        std::vector<std::string> argv{GWCOLLECT.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto run = GW::Test::RunProcess(argv);
        EXPECT_EQ(run.Status, 2) << run.Output;
        EXPECT_NE(run.Output.find(c.usage), std::string::npos) << run.Output;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, GwCollect,
                         ::testing::Values(Backend{"Sqlite", false}, Backend{"Postgres", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page as a browser shows it: headless Chromium (Debian's) lays out the report of the fixed
// events. Its text holds the figures, every chart is parsed as SVG, and the screenshot shows
// the charts' colours, not a blank or broken page.
TEST(GwCollectReport, ChromiumShowsTheFiguresAndTheCharts) {
    Database db(false);
    {
        Collector collector(db);
        ASSERT_NO_FATAL_FAILURE(PostReportEvents(collector));
    }
    TempDir out;
    auto made = GW::Test::RunProcess(
        {GWCOLLECT.string(), "report", "--db", db.Url(), "--out", (out / "report").string()});
    ASSERT_EQ(made.Status, 0) << made.Output;
    const std::string page = "file://" + (out / "report/index.html").string();
    // A profile of its own, so runs side by side share nothing; no sandbox, which needs a user
    // namespace that test machines may not grant.
    auto chromium = [&](std::vector<std::string> args, bool collectErrors) {
        std::vector<std::string> argv = {
            "chromium",      "--headless",        "--no-sandbox",
            "--disable-gpu", "--hide-scrollbars", "--user-data-dir=" + (out / "profile").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(page);
        GW::Test::RunOptions options;
        options.CollectErrors = collectErrors;
        options.Limit = std::chrono::seconds(90);
        return GW::Test::RunProcess(argv, options);
    };
    auto dom = chromium({"--dump-dom"}, false);
    ASSERT_EQ(dom.Status, 0) << "chromium (scripts/setup installs it): " << dom.Output;
    std::string text;
    bool inTag = false;
    for (char c : dom.Output) {
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag)
            text += c;
    }
    for (const char* expected :
         {"2installs", "3sessions", "6events", "100 %of readers finished a case", "lighthouse",
          "3 opened, 1 finished", "gear_loop", "50 %", "1.5.0", "build 3"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    size_t charts = 0;
    for (size_t at = 0; (at = dom.Output.find("<svg class=\"chart\"", at)) != std::string::npos;
         ++at)
        ++charts;
    EXPECT_EQ(charts, 7u);

    const fs::path shot = out / "report.png";
    auto screenshot = chromium({"--window-size=1000,2400", "--screenshot=" + shot.string()}, true);
    ASSERT_EQ(screenshot.Status, 0) << screenshot.Output;
    ASSERT_TRUE(fs::exists(shot)) << screenshot.Output;
    // The share of the picture in each chart colour (ImageMagick).
    auto share = [&](const char* colour) {
        auto run = GW::Test::RunProcess({"convert", shot.string(), "-fill", "white", "+opaque",
                                         colour, "-fill", "black", "-opaque", colour, "-format",
                                         "%[fx:1-mean]", "info:"});
        return run.Status == 0 ? std::atof(run.Output.c_str()) : -1.0;
    };
    for (const char* colour : {"#2b6cb0", "#dd8a2e", "#2f855a", "#bcd3ee"})
        EXPECT_GT(share(colour), 0.0005) << colour;
    auto size = GW::Test::RunProcess({"identify", "-format", "%w %h", shot.string()});
    EXPECT_EQ(size.Output, "1000 2400");
}

// A store written by a collector of the first schema: the migration that gives each event its
// story column fills it from the parameters of the rows already there, so the report counts the
// old events as it counts new ones.
TEST(GwCollectMigration, TheEventsOfAnOlderStoreKeepTheirStories) {
    TempDir dir;
    const fs::path file = dir / "events.db";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
    const char* v1 = R"(
        CREATE TABLE schema_version (version INTEGER NOT NULL);
        INSERT INTO schema_version VALUES (1);
        CREATE TABLE events (id TEXT PRIMARY KEY NOT NULL, install TEXT NOT NULL,
          session TEXT NOT NULL, app_version TEXT NOT NULL, platform TEXT NOT NULL,
          language TEXT NOT NULL, content_build INTEGER NOT NULL, name TEXT NOT NULL,
          time TEXT NOT NULL, params TEXT NOT NULL, received TEXT NOT NULL) WITHOUT ROWID;
        INSERT INTO events VALUES
          ('e1', 'i1', 's1', '1.4.0', 'linux-x86_64', 'de', 3, 'gw_start_story',
           '2027-01-02T10:00:00.000Z',
           '[{"name":"story_id","value":"5c1e"},{"name":"story","value":"lighthouse"}]', ''),
          ('e2', 'i1', 's1', '1.4.0', 'linux-x86_64', 'de', 3, 'gw_end_story',
           '2027-01-02T10:30:00.000Z', '[{"name":"story","value":"lighthouse"}]', ''),
          ('e3', 'i1', 's1', '1.4.0', 'linux-x86_64', 'de', 3, 'app_open',
           '2027-01-02T09:59:00.000Z', '[]', '');)";
    ASSERT_EQ(sqlite3_exec(handle, v1, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    sqlite3_close(handle);

    auto run =
        GW::Test::RunProcess({GWCOLLECT.string(), "report", "--db", "sqlite:" + file.string(),
                              "--out", (dir / "report").string()});
    ASSERT_EQ(run.Status, 0) << run.Output;
    std::string page = ReadFile(dir / "report/index.html");
    for (const char* expected :
         {"<b>1</b>installs", "<b>3</b>events",
          "<tr><td>lighthouse</td><td>1</td><td>1</td><td>1</td><td>1</td><td>100 %</td></tr>"})
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    auto stories = Query(file, "SELECT id, story FROM events ORDER BY id");
    ASSERT_EQ(stories.size(), 3u);
    EXPECT_EQ(stories[0]["story"], "lighthouse");
    EXPECT_EQ(stories[2]["story"], "");
}

struct RefusalCase {
    const char* name;
    std::function<std::string()> body;
    int status;
    std::string reason;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

json Without(json doc, const std::string& key) {
    doc.erase(key);
    return doc;
}

json With(json doc, const json::json_pointer& at, json value) {
    doc[at] = std::move(value);
    return doc;
}

const RefusalCase REFUSALS[] = {
    {"NotJson", [] { return std::string("{\"install\":"); }, 400, "the body is not JSON"},
    {"NotAnObject", [] { return std::string("[]"); }, 400, "the body is not a JSON object"},
    {"NoInstall", [] { return Without(Batch(1, 1), "install").dump(); }, 400, "install: missing"},
    {"SessionNotAUuid", [] { return With(Batch(1, 1), "/session"_json_pointer, "s-1").dump(); },
     400, "session: not in the expected form"},
    {"ContentBuildAsText",
     [] { return With(Batch(1, 1), "/content_build"_json_pointer, "3").dump(); }, 400,
     "content_build: not an integer from 0 to 2147483647"},
    {"UnknownMember", [] { return With(Batch(1, 1), "/user"_json_pointer, "me").dump(); }, 400,
     "user: not a member of this object"},
    {"NoEvents", [] { return With(Batch(1, 1), "/events"_json_pointer, json::array()).dump(); },
     400, "events: empty"},
    {"TooManyEvents", [] { return Batch(1, 101).dump(); }, 400, "events: more than 100 events"},
    {"TimeWithoutMilliseconds",
     [] { return With(Batch(1, 2), "/events/1/time"_json_pointer, "2027-01-02T10:00:00Z").dump(); },
     400, "events[1].time: not in the expected form"},
    {"EventIdMissing",
     [] {
         json doc = Batch(1, 1);
         doc["events"][0].erase("id");
         return doc.dump();
     },
     400, "events[0].id: missing"},
    {"ValueTooLong",
     [] {
         return With(Batch(1, 1), "/events/0/params/0/value"_json_pointer, std::string(101, 'x'))
             .dump();
     },
     400, "events[0].params[0].value: longer than 100 characters"},
    {"OverOneMebibyte", [] { return std::string(1024 * 1024 + 1, ' '); }, 413, ""},
};

class GwCollectRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refused batch says why and stores nothing of itself; the collector goes on taking the next.
TEST_P(GwCollectRefusalTest, ABadBatchIsRefusedWithTheReasonAndStoresNothing) {
    const auto& c = GetParam();
    Database db(false);
    Collector collector(db);
    auto answer = collector.Post(c.body());
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, c.status);
    if (!c.reason.empty()) {
        EXPECT_EQ(answer->body, c.reason + "\n");
    }
    EXPECT_TRUE(collector.Events().empty());
    auto good = collector.Post(Batch(7, 1).dump());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 204);
    EXPECT_EQ(collector.Events().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Batches, GwCollectRefusalTest, ::testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
