// The collector's figures of bench/run, and the generated events behind them and behind
// docs/screens/report.png.
//   gw_bench_collect generate --db sqlite:PATH --events N [--days D] [--seed S]
//   gw_bench_collect report --gwcollect BIN --work DIR [--events N] [--runs R]
//   gw_bench_collect ingest --gwcollect BIN --work DIR [--events N]
// Prints one line per figure, "name: value unit", or "name: n/a (reason)".
//
// [Events] A month of a small publisher's readers, the same for the same seed: installs arrive
// each day (more as the month goes on, more at weekends), come back on later days now and then,
// and each session opens the app, starts one to three cases and finishes some of them. Content
// builds and app versions are released during the month and reach the installs with a delay.
//
// [Ingest] A real `gwcollect serve` on 127.0.0.1, fed by 4 senders posting batches of 50 events
// over kept-alive connections; events per second from the first post to the last 204. The same
// rows then go into a copy of the table by PostgreSQL's own COPY, over 4 connections, one COPY
// each: the fastest way the server takes them, the reference of the ratio.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <httplib.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "testkit/ChildProcess.h"
#include "testkit/Ports.h"
#include "testkit/PostgresCluster.h"
#include "tools/gwcollect/EventBatch.h"
#include "tools/gwcollect/EventStore.h"

namespace {

namespace fs = std::filesystem;
using GW::GwCollect::Event;
using GW::GwCollect::EventBatch;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// ---------------------------------------------------------------------------------------------
// [Events]

// Draws from a 64-bit Mersenne Twister by hand: the standard distributions differ between
// library versions, and the month must be the same everywhere.
class Dice {
public:
    explicit Dice(uint64_t seed) : m_engine(seed) {}
    // 0 .. n-1
    uint64_t Below(uint64_t n) { return m_engine() % n; }
    bool Chance(double p) { return static_cast<double>(m_engine() >> 11) * 0x1p-53 < p; }
    // An index of the weights, each as likely as its weight.
    size_t Pick(const std::vector<int>& weights) {
        int total = 0;
        for (int w : weights)
            total += w;
        int at = static_cast<int>(Below(static_cast<uint64_t>(total)));
        for (size_t i = 0; i < weights.size(); ++i)
            if ((at -= weights[i]) < 0)
                return i;
        return weights.size() - 1;
    }
    std::string Uuid() {
        uint64_t a = m_engine(), b = m_engine();
        char text[40];
        std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx",
                      static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xffff),
                      static_cast<unsigned>(a & 0xfff),
                      static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                      static_cast<unsigned long long>(b & 0xffffffffffffULL));
        return text;
    }

private:
    std::mt19937_64 m_engine;
};

struct Story {
    const char* Name;
    const char* Id;
    double FinishChance;  // of a reader who starts it, in one session
    int Weight;           // how often it is picked
};

const std::vector<Story> STORIES = {
    {"locked_study", "fa0e", 0.72, 14},  {"poisoned_tea", "0b1c", 0.64, 12},
    {"night_ferry", "77d2", 0.58, 10},   {"carillon_noon", "a913", 0.51, 9},
    {"museum_masks", "3c40", 0.47, 8},   {"orchid_house", "5e21", 0.55, 7},
    {"dead_air", "9f08", 0.36, 6},       {"skerry_light", "c2aa", 0.42, 5},
    {"chess_zugzwang", "e415", 0.28, 4}, {"vintage_cellar", "1d6b", 0.61, 4},
    {"wheel_of_death", "8a37", 0.33, 3}, {"glass_furnace", "46fe", 0.49, 3},
};

const std::vector<const char*> LANGUAGES = {"en", "de", "fr", "es", "it", "ru",    "pl",   "nl",
                                            "ko", "cs", "hu", "ro", "th", "zh_CN", "zh_TW"};
const std::vector<int> LANGUAGE_WEIGHTS = {30, 14, 10, 9, 6, 6, 5, 4, 4, 3, 2, 2, 2, 3, 2};

// Releases during the month: the day each came out.
struct Release {
    const char* AppVersion;
    int ContentBuild;
    int Day;
};
const std::vector<Release> RELEASES = {{"1.4.0", 12, -60}, {"1.4.2", 13, 9}, {"1.5.0", 14, 20}};

std::string TimeText(std::time_t seconds, int millis) {
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

// The first second of the month the events fall in: 2026-12-01, UTC.
constexpr std::time_t MONTH_START = 1796083200;

// The sessions of a month with about `installsPerDay` new installs a day, by their install's
// first day.
std::vector<std::vector<EventBatch>> MakeMonth(double installsPerDay, int days, uint64_t seed) {
    Dice dice(seed);
    std::vector<std::vector<EventBatch>> byDay(static_cast<size_t>(days));
    for (int day = 0; day < days; ++day) {
        const bool weekend = (day + 2) % 7 >= 5;  // 2026-12-01 is a Tuesday
        const double growth = 0.6 + 0.8 * day / std::max(1, days - 1);
        const int newInstalls =
            static_cast<int>(installsPerDay * growth * (weekend ? 1.35 : 1.0) + 0.5);
        for (int i = 0; i < newInstalls; ++i) {
            const std::string install = dice.Uuid();
            const char* language = LANGUAGES[dice.Pick(LANGUAGE_WEIGHTS)];
            const int lag = static_cast<int>(dice.Below(8));
            for (int d = day; d < days; ++d) {
                if (d > day && !dice.Chance(0.18))
                    continue;
                EventBatch session;
                session.Install = install;
                session.Session = dice.Uuid();
                session.Platform = dice.Chance(0.8) ? "linux-x86_64" : "linux-aarch64";
                session.Language = language;
                const Release* release = &RELEASES[0];
                for (auto& r : RELEASES)
                    if (d >= r.Day + lag)
                        release = &r;
                session.AppVersion = release->AppVersion;
                session.ContentBuild = release->ContentBuild;
                std::time_t at = MONTH_START + static_cast<std::time_t>(d) * 86400 +
                                 static_cast<std::time_t>(dice.Below(86400 - 3 * 3600));
                auto add = [&](const char* name, const Story* story) {
                    Event event;
                    event.Id = dice.Uuid();
                    event.Name = name;
                    event.Time = TimeText(at, static_cast<int>(dice.Below(1000)));
                    event.Story = story ? story->Name : "";
                    event.ParamsJson =
                        story
                            ? nlohmann::json::array({{{"name", "story"}, {"value", story->Name}},
                                                     {{"name", "story_id"}, {"value", story->Id}}})
                                  .dump()
                            : "[]";
                    session.Events.push_back(std::move(event));
                };
                add("app_open", nullptr);
                const int cases = 1 + static_cast<int>(dice.Below(3));
                std::vector<int> weights;
                for (auto& s : STORIES)
                    weights.push_back(s.Weight);
                for (int c = 0; c < cases; ++c) {
                    const Story& story = STORIES[dice.Pick(weights)];
                    at += 20 + static_cast<std::time_t>(dice.Below(120));
                    add("gw_start_story", &story);
                    at += 300 + static_cast<std::time_t>(dice.Below(1800));
                    if (dice.Chance(story.FinishChance))
                        add("gw_end_story", &story);
                }
                byDay[static_cast<size_t>(day)].push_back(std::move(session));
            }
        }
    }
    return byDay;
}

// Sessions, each one batch of the app, until `events` events are made. A first month sized by a
// guess tells how many events an install brings; the second is sized to hold a little more
// than asked, so the count is reached on the month's last day.
std::vector<EventBatch> MakeSessions(int64_t events, int days, uint64_t seed) {
    const double guess = static_cast<double>(events) / 10.0 / days;
    int64_t made = 0;
    for (auto& day : MakeMonth(guess, days, seed))
        for (auto& session : day)
            made += static_cast<int64_t>(session.Events.size());
    auto byDay = MakeMonth(guess * static_cast<double>(events) /
                               static_cast<double>(std::max<int64_t>(made, 1)) * 1.01,
                           days, seed);
    std::vector<EventBatch> sessions;
    made = 0;
    for (auto& day : byDay)
        for (auto& session : day) {
            if (made >= events)
                return sessions;
            if (made + static_cast<int64_t>(session.Events.size()) > events)
                session.Events.resize(static_cast<size_t>(events - made));
            made += static_cast<int64_t>(session.Events.size());
            sessions.push_back(std::move(session));
        }
    return sessions;
}

// Fills a new SQLite store with the sessions. The collector makes the schema (its migrations);
// the rows then go in in one transaction without waiting for the disk, since a bench store
// needs no durability and a million commits would take most of an hour.
int Generate(const std::string& db, int64_t events, int days, uint64_t seed) {
    if (!db.starts_with("sqlite:")) {
        std::cerr << "gw_bench_collect: generate writes to sqlite:PATH\n";
        return 2;
    }
    const fs::path file = db.substr(7);
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(file.string() + suffix, ec);
    if (auto store = GW::GwCollect::EventStore::Open(db); !store) {
        std::cerr << "gw_bench_collect: " << store.Error().Text() << "\n";
        return 1;
    }
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_exec(handle, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(handle,
                       "INSERT INTO events (id, install, session, app_version, platform, "
                       "language, content_build, name, time, params, received, story) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    int64_t stored = 0;
    for (const EventBatch& session : MakeSessions(events, days, seed))
        for (const Event& event : session.Events) {
            auto text = [&](int column, const std::string& value) {
                sqlite3_bind_text(insert, column, value.c_str(), static_cast<int>(value.size()),
                                  SQLITE_STATIC);
            };
            text(1, event.Id);
            text(2, session.Install);
            text(3, session.Session);
            text(4, session.AppVersion);
            text(5, session.Platform);
            text(6, session.Language);
            sqlite3_bind_int64(insert, 7, session.ContentBuild);
            text(8, event.Name);
            text(9, event.Time);
            text(10, event.ParamsJson);
            const std::string received = event.Time.substr(0, 19) + "Z";
            text(11, received);
            text(12, event.Story);
            stored += sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
    sqlite3_finalize(insert);
    bool committed = sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(handle);
    if (!committed || stored != events) {
        std::cerr << "gw_bench_collect: stored " << stored << " of " << events << " events\n";
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// [Report]

int ReportFigure(const std::string& gwcollect, const fs::path& work, int64_t events, int runs) {
    fs::create_directories(work);
    const std::string db = "sqlite:" + (work / "report.db").string();
    if (int made = Generate(db, events, 30, 1); made != 0) {
        std::cout << "report_1m_events_seconds: n/a (the events could not be generated)\n";
        return made;
    }
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        auto start = Steady::now();
        auto run = GW::Test::RunProcess(
            {gwcollect, "report", "--db", db, "--out", (work / "report").string()});
        if (run.Status != 0) {
            std::cout << "report_1m_events_seconds: n/a (gwcollect report failed: " << run.Output
                      << ")\n";
            return 1;
        }
        seconds.push_back(std::chrono::duration<double>(Steady::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const std::string name = events == 1000000
                                 ? "report_1m_events_seconds"
                                 : "report_" + std::to_string(events) + "_events_seconds";
    std::cout << name << ": " << Fixed(seconds[seconds.size() / 2], 2) << " s\n";
    return 0;
}

// ---------------------------------------------------------------------------------------------
// [Ingest]

constexpr int SENDERS = 4;
constexpr size_t BATCH_EVENTS = 50;

// The month's events regrouped into uploads of 50, each under the envelope of its first
// session, as request bodies; `rows` are the same batches for COPY.
struct Uploads {
    std::vector<std::string> Bodies;
    std::vector<EventBatch> Rows;
};

Uploads MakeUploads(int64_t events) {
    Uploads uploads;
    EventBatch batch;
    for (EventBatch& session : MakeSessions(events, 30, 2))
        for (Event& event : session.Events) {
            if (batch.Events.empty()) {
                batch = session;
                batch.Events.clear();
            }
            batch.Events.push_back(std::move(event));
            if (batch.Events.size() == BATCH_EVENTS) {
                uploads.Rows.push_back(std::move(batch));
                batch = {};
            }
        }
    if (!batch.Events.empty())
        uploads.Rows.push_back(std::move(batch));
    for (const EventBatch& b : uploads.Rows) {
        nlohmann::json list = nlohmann::json::array();
        for (const Event& e : b.Events)
            list.push_back({{"id", e.Id},
                            {"name", e.Name},
                            {"time", e.Time},
                            {"params", nlohmann::json::parse(e.ParamsJson)}});
        uploads.Bodies.push_back(nlohmann::json{
            {"install", b.Install},
            {"session", b.Session},
            {"app_version", b.AppVersion},
            {"platform", b.Platform},
            {"language", b.Language},
            {"content_build", b.ContentBuild},
            {"events", list}}.dump());
    }
    return uploads;
}

// Runs each of the senders' jobs on its own thread; the wall time from start to the last end.
double OnSenders(const std::function<void(int sender)>& job) {
    auto start = Steady::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < SENDERS; ++s)
        threads.emplace_back(job, s);
    for (auto& t : threads)
        t.join();
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Events per second into a real `gwcollect serve` on the database, or a reason for none.
std::variant<double, std::string> Feed(const std::string& gwcollect, const std::string& db,
                                       const fs::path& log, const Uploads& uploads) {
    const int port = GW::Test::FreePort();
    GW::Test::SpawnOptions options;
    options.Output = log;
    auto server = GW::Test::ChildProcess::Start(
        {gwcollect, "serve", "--listen", "127.0.0.1:" + std::to_string(port), "--db", db}, options);
    for (int i = 0; i < 400 && server.Running() && !GW::Test::Accepts(port); ++i)
        std::this_thread::sleep_for(25ms);
    if (!GW::Test::Accepts(port))
        return "gwcollect serve did not start; see " + log.string();
    std::atomic<size_t> next = 0;
    std::atomic<int> failed = 0;
    double seconds = OnSenders([&](int) {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        // As libcurl does: the body goes out without waiting for the ACK of the headers.
        client.set_tcp_nodelay(true);
        client.set_read_timeout(60, 0);
        for (size_t i; (i = next++) < uploads.Bodies.size();) {
            auto answer = client.Post("/collect", uploads.Bodies[i], "application/json");
            if (!answer || answer->status != 204)
                ++failed;
        }
    });
    server.Stop(10s);
    if (failed > 0)
        return std::to_string(failed.load()) + " uploads were not stored; see " + log.string();
    int64_t events = 0;
    for (auto& b : uploads.Rows)
        events += static_cast<int64_t>(b.Events.size());
    return static_cast<double>(events) / seconds;
}

// COPY's text form of a value: backslash, tab and line ends escaped.
void CopyField(std::string& out, const std::string& value) {
    for (char c : value) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r')
            out += '\\';
        out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    }
}

// Events per second that PostgreSQL's COPY takes the same rows at, into a table like the
// collector's (its keys and indexes), one COPY per sender's connection.
std::variant<double, std::string> Copy(const std::string& url, const Uploads& uploads) {
    std::vector<pg_conn*> connections;
    auto done = [&] {
        for (auto* c : connections)
            PQfinish(c);
    };
    for (int s = 0; s < SENDERS; ++s) {
        connections.push_back(PQconnectdb(url.c_str()));
        if (PQstatus(connections.back()) != CONNECTION_OK) {
            std::string why = PQerrorMessage(connections.back());
            done();
            return "cannot connect for COPY: " + why;
        }
    }
    PQclear(PQexec(connections[0], "CREATE TABLE events_copy (LIKE events INCLUDING ALL)"));
    // Each sender's rows, made before the clock starts: the batches dealt out in turn.
    std::vector<std::string> data(SENDERS);
    int64_t events = 0;
    for (size_t i = 0; i < uploads.Rows.size(); ++i) {
        const EventBatch& b = uploads.Rows[i];
        std::string& out = data[i % SENDERS];
        for (const Event& e : b.Events) {
            for (const std::string* field :
                 {&e.Id, &b.Install, &b.Session, &b.AppVersion, &b.Platform, &b.Language}) {
                CopyField(out, *field);
                out += '\t';
            }
            out += std::to_string(b.ContentBuild) + '\t';
            for (const std::string* field : {&e.Name, &e.Time, &e.ParamsJson}) {
                CopyField(out, *field);
                out += '\t';
            }
            CopyField(out, e.Story);
            out += '\n';
            ++events;
        }
    }
    std::atomic<int> failed = 0;
    double seconds = OnSenders([&](int s) {
        pg_conn* c = connections[static_cast<size_t>(s)];
        PQclear(PQexec(c,
                       "COPY events_copy (id, install, session, app_version, platform, "
                       "language, content_build, name, time, params, story) FROM STDIN"));
        const std::string& rows = data[static_cast<size_t>(s)];
        bool sent = PQputCopyData(c, rows.data(), static_cast<int>(rows.size())) == 1 &&
                    PQputCopyEnd(c, nullptr) == 1;
        PGresult* result = PQgetResult(c);
        if (!sent || PQresultStatus(result) != PGRES_COMMAND_OK)
            ++failed;
        PQclear(result);
        while ((result = PQgetResult(c)))
            PQclear(result);
    });
    std::string why = failed > 0 ? PQerrorMessage(connections[0]) : "";
    done();
    if (failed > 0)
        return "COPY failed: " + why;
    return static_cast<double>(events) / seconds;
}

int IngestFigures(const std::string& gwcollect, const fs::path& work, int64_t events) {
    fs::create_directories(work);
    const Uploads uploads = MakeUploads(events);
    auto print = [](const char* name, const std::variant<double, std::string>& figure) {
        if (auto* rate = std::get_if<double>(&figure))
            std::cout << name << ": " << Fixed(*rate, 0) << " events/s\n";
        else
            std::cout << name << ": n/a (" << std::get<std::string>(figure) << ")\n";
    };
    std::error_code ec;
    const fs::path sqlite = work / "ingest.db";
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(sqlite.string() + suffix, ec);
    print("collector_sqlite_events_per_second",
          Feed(gwcollect, "sqlite:" + sqlite.string(), work / "serve-sqlite.log", uploads));

    GW::Test::PostgresCluster cluster;
    if (!cluster.Started()) {
        for (const char* name :
             {"collector_postgres_events_per_second", "postgres_copy_events_per_second",
              "collector_postgres_vs_copy_ratio"})
            std::cout << name << ": n/a (" << cluster.Error() << ")\n";
        return 0;
    }
    auto collector = Feed(gwcollect, cluster.Url(), work / "serve-postgres.log", uploads);
    print("collector_postgres_events_per_second", collector);
    auto copy = Copy(cluster.Url(), uploads);
    print("postgres_copy_events_per_second", copy);
    if (std::holds_alternative<double>(collector) && std::holds_alternative<double>(copy))
        std::cout << "collector_postgres_vs_copy_ratio: "
                  << Fixed(std::get<double>(collector) / std::get<double>(copy), 2) << " x\n";
    else
        std::cout << "collector_postgres_vs_copy_ratio: n/a (a side was not measured)\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"gw_bench_collect: the collector's bench figures and generated events"};
    app.require_subcommand(1);
    std::string db, gwcollect, work;
    int64_t events = 1000000;
    int days = 30, runs = 3;
    uint64_t seed = 1;
    auto* generate = app.add_subcommand("generate", "fill a new SQLite store with a month");
    generate->add_option("--db", db, "sqlite:PATH")->required();
    generate->add_option("--events", events)->capture_default_str();
    generate->add_option("--days", days)->capture_default_str();
    generate->add_option("--seed", seed)->capture_default_str();
    auto* report = app.add_subcommand("report", "time gwcollect report on a generated store");
    report->add_option("--gwcollect", gwcollect)->required();
    report->add_option("--work", work)->required();
    report->add_option("--events", events)->capture_default_str();
    report->add_option("--runs", runs)->capture_default_str();
    int64_t uploads = 100000;
    auto* ingest = app.add_subcommand("ingest", "events per second into gwcollect serve, and COPY");
    ingest->add_option("--gwcollect", gwcollect)->required();
    ingest->add_option("--work", work)->required();
    ingest->add_option("--events", uploads)->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    if (*ingest)
        return IngestFigures(gwcollect, work, uploads);
    if (*generate)
        return Generate(db, events, days, seed);
    if (*report)
        return ReportFigure(gwcollect, work, events, std::max(1, runs));
    return 0;
}
