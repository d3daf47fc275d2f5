#include "tools/gwcollect/PostgresStore.h"

#include <libpq-fe.h>

#include <vector>

namespace GW::GwCollect {

namespace {

// Each entry is one version of the schema; a new one is appended, never edited.
const std::vector<const char*> MIGRATIONS = {
    R"(CREATE TABLE events (
         id uuid PRIMARY KEY,
         install uuid NOT NULL,
         session uuid NOT NULL,
         app_version text NOT NULL,
         platform text NOT NULL,
         language text NOT NULL,
         content_build integer NOT NULL,
         name text NOT NULL,
         time timestamptz NOT NULL,
         params jsonb NOT NULL,
         received timestamptz NOT NULL DEFAULT now()
       );
       CREATE INDEX events_time ON events (time);
       CREATE INDEX events_name ON events (name, time);)",
    // The report counts in SQL, grouped by the story of an event: a column of its own, filled
    // from the parameters of the rows stored before.
    R"(ALTER TABLE events ADD COLUMN story text NOT NULL DEFAULT '';
       UPDATE events SET story = coalesce((SELECT p->>'value' FROM jsonb_array_elements(params) p
                                           WHERE p->>'name' = 'story' LIMIT 1), '')
         WHERE params @> '[{"name": "story"}]';)",
};

// Any number for the advisory lock under which one collector at a time migrates.
constexpr long long MIGRATION_LOCK = 0x67776376;

Base::Failure Fail(pg_conn* connection, const std::string& what) {
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return Base::Failure("Database", what + ": " + message);
}

using ResultPtr = std::unique_ptr<PGresult, void (*)(PGresult*)>;

}  // namespace

int PostgresStore::SchemaVersion() {
    return static_cast<int>(MIGRATIONS.size());
}

Base::Result<std::unique_ptr<PostgresStore>> PostgresStore::Open(const std::string& url) {
    std::unique_ptr<PostgresStore> store(new PostgresStore(PQconnectdb(url.c_str())));
    store->m_url = url;
    if (PQstatus(store->m_connection) != CONNECTION_OK)
        return Fail(store->m_connection, "cannot connect to the database");
    if (auto migrated = store->Migrate(); !migrated)
        return migrated.Error();
    return store;
}

PostgresStore::~PostgresStore() {
    PQfinish(m_connection);
}

Base::Status PostgresStore::Exec(const char* sql) {
    ResultPtr result(PQexec(m_connection, sql), PQclear);
    auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return Fail(m_connection, "database command failed");
    return std::monostate{};
}

Base::Status PostgresStore::Reconnect() {
    if (PQstatus(m_connection) == CONNECTION_OK)
        return std::monostate{};
    PQreset(m_connection);
    if (PQstatus(m_connection) != CONNECTION_OK)
        return Fail(m_connection, "lost the database");
    return std::monostate{};
}

Base::Status PostgresStore::Migrate() {
    if (auto begun = Exec("BEGIN"); !begun)
        return begun;
    auto fail = [&](Base::Status status) {
        PQclear(PQexec(m_connection, "ROLLBACK"));
        return status;
    };
    // Collectors starting together migrate one after the other.
    std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")";
    if (auto locked = Exec(lock.c_str()); !locked)
        return fail(locked);
    if (auto made = Exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        !made)
        return fail(made);
    ResultPtr current(PQexec(m_connection, "SELECT coalesce(max(version), 0) FROM schema_version"),
                      PQclear);
    if (PQresultStatus(current.get()) != PGRES_TUPLES_OK)
        return fail(Fail(m_connection, "cannot read the schema version"));
    int version = std::atoi(PQgetvalue(current.get(), 0, 0));
    if (version > SchemaVersion())
        return fail(
            Base::Failure("Database", "the database has schema version " + std::to_string(version) +
                                          ", newer than this gwcollect (" +
                                          std::to_string(SchemaVersion()) + "): update gwcollect"));
    for (int v = version; v < SchemaVersion(); ++v) {
        if (auto applied = Exec(MIGRATIONS[static_cast<size_t>(v)]); !applied)
            return fail(Base::Failure(
                "Database", "migration " + std::to_string(v + 1) + ": " + applied.Error().Message));
        std::string mark =
            "INSERT INTO schema_version (version) VALUES (" + std::to_string(v + 1) + ")";
        if (auto marked = Exec(mark.c_str()); !marked)
            return fail(marked);
    }
    if (auto committed = Exec("COMMIT"); !committed)
        return fail(committed);
    return std::monostate{};
}

Base::Status PostgresStore::Store(const EventBatch& batch) {
    std::lock_guard lock(m_mutex);
    if (auto connected = Reconnect(); !connected)
        return connected;
    if (auto begun = Exec("BEGIN"); !begun)
        return begun;
    const std::string build = std::to_string(batch.ContentBuild);
    for (const Event& event : batch.Events) {
        const char* values[] = {event.Id.c_str(),       batch.Install.c_str(),
                                batch.Session.c_str(),  batch.AppVersion.c_str(),
                                batch.Platform.c_str(), batch.Language.c_str(),
                                build.c_str(),          event.Name.c_str(),
                                event.Time.c_str(),     event.ParamsJson.c_str(),
                                event.Story.c_str()};
        ResultPtr inserted(
            PQexecParams(m_connection,
                         "INSERT INTO events (id, install, session, app_version, platform, "
                         "language, content_build, name, time, params, story) VALUES ($1, $2, $3, "
                         "$4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT (id) DO NOTHING",
                         11, nullptr, values, nullptr, nullptr, 0),
            PQclear);
        if (PQresultStatus(inserted.get()) != PGRES_COMMAND_OK) {
            auto failure = Fail(m_connection, "cannot store event " + event.Id);
            PQclear(PQexec(m_connection, "ROLLBACK"));
            return failure;
        }
    }
    if (auto committed = Exec("COMMIT"); !committed)
        return committed;
    return std::monostate{};
}

Base::Status PostgresStore::Query(const std::string& sql,
                                  const std::function<void(const Columns&)>& row) {
    std::lock_guard lock(m_mutex);
    if (auto connected = Reconnect(); !connected)
        return connected;
    ResultPtr result(PQexec(m_connection, sql.c_str()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return Fail(m_connection, "cannot read the events");
    Columns columns(static_cast<size_t>(PQnfields(result.get())));
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        for (size_t i = 0; i < columns.size(); ++i) {
            int c = static_cast<int>(i);
            columns[i] = std::string_view(PQgetvalue(result.get(), r, c),
                                          static_cast<size_t>(PQgetlength(result.get(), r, c)));
        }
        row(columns);
    }
    return std::monostate{};
}

std::string PostgresStore::DayOf(const std::string& time) const {
    return "to_char((" + time + ") AT TIME ZONE 'UTC', 'YYYY-MM-DD')";
}

}  // namespace GW::GwCollect
