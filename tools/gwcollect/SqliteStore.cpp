/*
 * Keeps the events in one SQLite file through a single connection. Open configures the connection
 * and brings the schema up to date before anyone gets the store; after that Store and Query take
 * turns under one mutex, since a connection can hold only one transaction at a time. Migrate and
 * Store share a pattern: BEGIN IMMEDIATE, a Rollback guard, the work, COMMIT, and only then
 * disarming the guard, so each early return undoes the whole step.
 */
#include "tools/gwcollect/SqliteStore.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace GW::GwCollect {

namespace {

// Each entry is one version of the schema; a new one is appended, never edited.
const std::vector<const char*> MIGRATIONS = {
    R"(CREATE TABLE events (
         id TEXT PRIMARY KEY NOT NULL,
         install TEXT NOT NULL,
         session TEXT NOT NULL,
         app_version TEXT NOT NULL,
         platform TEXT NOT NULL,
         language TEXT NOT NULL,
         content_build INTEGER NOT NULL,
         name TEXT NOT NULL,
         time TEXT NOT NULL,
         params TEXT NOT NULL,
         received TEXT NOT NULL
       ) WITHOUT ROWID;
       CREATE INDEX events_time ON events (time);
       CREATE INDEX events_name ON events (name, time);)",
    // The report counts in SQL: the story of an event gets a column of its own (filled from the
    // parameters of the rows stored before), and each of the report's passes reads one covering
    // index in its order instead of the table.
    R"(ALTER TABLE events ADD COLUMN story TEXT NOT NULL DEFAULT '';
       UPDATE events SET story = coalesce((SELECT json_extract(p.value, '$.value')
                                           FROM json_each(params) p
                                           WHERE json_extract(p.value, '$.name') = 'story'
                                           LIMIT 1), '')
         WHERE params LIKE '%"story"%';
       CREATE INDEX events_envelope ON events (install, session, content_build, app_version, time);
       CREATE INDEX events_story ON events (name, story, install);
       CREATE INDEX events_language ON events (name, language, install);)",
};

// sqlite3_errmsg describes the latest call on the connection, so this must run before any other
// call on it. In a return statement it does: the text is built before the guards' destructors
// finalize or roll back.
Base::Failure Fail(sqlite3* db, const std::string& what) {
    return Base::Failure("Database", what + ": " + sqlite3_errmsg(db));
}

Base::Status Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is allocated by SQLite and must go back through sqlite3_free, so it is
        // copied first.
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return Base::Failure("Database", text);
    }
    return std::monostate{};
}

// Ends a transaction that was not committed.
struct Rollback {
    sqlite3* Db;
    // Cleared only after COMMIT has succeeded. A COMMIT that fails because the file is busy leaves
    // the transaction open, and the next BEGIN would then fail.
    bool Armed = true;
    ~Rollback() {
        if (Armed)
            sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

std::string UtcNowText() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

// The version is the number of migrations, so appending an entry raises it by itself.
int SqliteStore::SchemaVersion() {
    return static_cast<int>(MIGRATIONS.size());
}

Base::Result<std::unique_ptr<SqliteStore>> SqliteStore::Open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // SQLite usually hands out a handle even when opening fails, and it must be closed too. The
    // store therefore takes it before rc is checked.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db));
    if (rc != SQLITE_OK)
        return Fail(db, "cannot open " + file.string());
    // Waits up to 10 seconds for another process's lock instead of failing at once. It is set
    // first so that the journal change and the migration wait as well.
    sqlite3_busy_timeout(db, 10000);
    // WAL lets other connections read while one writes; FULL syncs the log at each commit, so a
    // stored batch survives a power loss.
    if (auto set = Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); !set)
        return set.Error();
    if (auto migrated = store->Migrate(); !migrated)
        return migrated.Error();
    return store;
}

SqliteStore::~SqliteStore() {
    // sqlite3_close refuses while statements are open; each method finalizes its own before it
    // returns.
    sqlite3_close(m_db);
}

Base::Status SqliteStore::Migrate() {
    // BEGIN IMMEDIATE: two collectors starting on one file do not both apply a migration.
    if (auto begun = Exec(m_db, "BEGIN IMMEDIATE"); !begun)
        return begun;
    Rollback rollback{m_db};
    if (auto made =
            Exec(m_db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        !made)
        return made;
    // On a new file the table is empty and max() gives NULL, which reads as 0, so all migrations
    // run.
    int version = 0;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT max(version) FROM schema_version", -1, &query, nullptr);
    if (query && sqlite3_step(query) == SQLITE_ROW)
        version = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    if (version > SchemaVersion())
        return Base::Failure("Database",
                             "the database has schema version " + std::to_string(version) +
                                 ", newer than this gwcollect (" + std::to_string(SchemaVersion()) +
                                 "): update gwcollect");
    // Version v has the first v entries applied, so entry v is the next: a file at version 1 runs
    // MIGRATIONS[1] and is marked 2. All steps share one transaction, so a failure in a later one
    // also undoes the earlier ones, and an entry must not contain its own BEGIN or COMMIT.
    for (int v = version; v < SchemaVersion(); ++v) {
        if (auto applied = Exec(m_db, MIGRATIONS[static_cast<size_t>(v)]); !applied)
            return Base::Failure(
                "Database", "migration " + std::to_string(v + 1) + ": " + applied.Error().Message);
        std::string mark =
            "INSERT INTO schema_version (version) VALUES (" + std::to_string(v + 1) + ")";
        if (auto marked = Exec(m_db, mark.c_str()); !marked)
            return marked;
    }
    if (auto committed = Exec(m_db, "COMMIT"); !committed)
        return committed;
    rollback.Armed = false;
    return std::monostate{};
}

// Stores the batch as a whole or not at all. An event whose id is already there is skipped without
// an error, so a batch can be sent again after a failure.
Base::Status SqliteStore::Store(const EventBatch& batch) {
    std::lock_guard lock(m_mutex);
    if (auto begun = Exec(m_db, "BEGIN IMMEDIATE"); !begun)
        return begun;
    Rollback rollback{m_db};
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(
            m_db,
            "INSERT OR IGNORE INTO events (id, install, session, app_version, "
            "platform, language, content_build, name, time, params, received, story) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            -1, &insert, nullptr) != SQLITE_OK)
        return Fail(m_db, "cannot prepare the insert");
    // Declared after the rollback guard and so destroyed before it: the statement is finalized by
    // the time ROLLBACK runs.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(insert, sqlite3_finalize);
    const std::string received = UtcNowText();
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so each value must live until
    // the step is done. The batch and received outlast the loop; a temporary string would not.
    auto text = [&](int column, const std::string& value) {
        sqlite3_bind_text(insert, column, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
    };
    for (const Event& event : batch.Events) {
        text(1, event.Id);
        text(2, batch.Install);
        text(3, batch.Session);
        text(4, batch.AppVersion);
        text(5, batch.Platform);
        text(6, batch.Language);
        sqlite3_bind_int64(insert, 7, batch.ContentBuild);
        text(8, event.Name);
        text(9, event.Time);
        text(10, event.ParamsJson);
        text(11, received);
        text(12, event.Story);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return Fail(m_db, "cannot store event " + event.Id);
        // A statement must be reset before it takes new bindings for the next event.
        sqlite3_reset(insert);
    }
    if (auto committed = Exec(m_db, "COMMIT"); !committed)
        return committed;
    rollback.Armed = false;
    return std::monostate{};
}

// Hands over the rows one at a time while the mutex is held, so a slow callback holds up Store.
// The views point into SQLite's own memory and last only until the next step; a callback copies
// what it keeps.
Base::Status SqliteStore::Query(const std::string& sql,
                                const std::function<void(const Columns&)>& row) {
    std::lock_guard lock(m_mutex);
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK)
        return Fail(m_db, "cannot read the events");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(query, sqlite3_finalize);
    Columns columns(static_cast<size_t>(sqlite3_column_count(query)));
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        for (size_t i = 0; i < columns.size(); ++i) {
            int c = static_cast<int>(i);
            // The text is fetched before its length, because this call may convert the value, such
            // as an integer count, and change its size. NULL becomes an empty view.
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, c));
            columns[i] =
                text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(query, c)))
                     : std::string_view();
        }
        row(columns);
    }
    // The loop also ends on an error, perhaps after some rows were handed over, so the caller must
    // discard its partial figures.
    if (rc != SQLITE_DONE)
        return Fail(m_db, "cannot read the events");
    return std::monostate{};
}

// Returns a piece of SQL, not a day: "min(time)" becomes "substr(min(time), 1, 10)", which the
// database evaluates to "2024-05-01".
std::string SqliteStore::DayOf(const std::string& time) const {
    // Times are stored as the app sends them, "2024-05-01T12:00:00.123Z".
    return "substr(" + time + ", 1, 10)";
}

}  // namespace GW::GwCollect
