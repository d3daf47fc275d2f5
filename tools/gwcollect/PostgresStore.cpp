/*
 * Keeps events in PostgreSQL through a pool of libpq connections. Open leases a first connection,
 * brings the schema up to date on it and puts it in the pool; Store and Query then each lease one,
 * run a single statement and return it. The mutex guards only the list of idle connections: a
 * leased one belongs to its caller alone, which is what lets several threads work at once. Each
 * connection remembers which inserts were prepared in its session.
 */
#include "tools/gwcollect/PostgresStore.h"

#include <libpq-fe.h>

#include <set>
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

// Copies the connection's latest error without its trailing newline. Call it before anything else
// runs on that connection, since the next command replaces the text.
Base::Failure Fail(pg_conn* connection, const std::string& what) {
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return Base::Failure("Database", what + ": " + message);
}

using ResultPtr = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// PQexec accepts several statements in one string, which the migrations rely on. Rows are a
// success too, because taking the advisory lock is a SELECT.
Base::Status Exec(pg_conn* connection, const char* sql) {
    ResultPtr result(PQexec(connection, sql), PQclear);
    auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return Fail(connection, "database command failed");
    return std::monostate{};
}

// The columns a batch fills; the envelope's six are parameters $1..$6 shared by every row.
constexpr int ENVELOPE_PARAMETERS = 6;
// This count, the column list in InsertSql and the order in which Store pushes an event's values
// must change together.
constexpr int EVENT_PARAMETERS = 5;

// One INSERT of `events` rows: one round trip and, outside a transaction, one commit. A
// duplicate id (a re-sent event, also one inside the batch) is skipped.
std::string InsertSql(size_t events) {
    // The envelope's numbers repeat in every row while the event's run on. With 2 events the first
    // row uses $1..$6 and $7..$11; for the second p is 6 + 1 * 5 = 11, giving $12..$16.
    std::string sql =
        "INSERT INTO events (install, session, app_version, platform, language, content_build, "
        "id, name, time, params, story) VALUES ";
    for (size_t i = 0; i < events; ++i) {
        int p = ENVELOPE_PARAMETERS + static_cast<int>(i) * EVENT_PARAMETERS;
        sql += i ? ", " : "";
        sql += "($1, $2, $3, $4, $5, $6";
        for (int k = 1; k <= EVENT_PARAMETERS; ++k)
            sql += ", $" + std::to_string(p + k);
        sql += ")";
    }
    return sql + " ON CONFLICT (id) DO NOTHING";
}

}  // namespace

// One connection of the pool, with the inserts prepared on it (by number of rows).
struct PostgresStore::Connection {
    pg_conn* Handle = nullptr;
    // Must match what the server session holds: it is emptied whenever the session is replaced.
    std::set<size_t> Prepared;
    ~Connection() { PQfinish(Handle); }
};

// The version is the number of migrations, so appending one raises it by itself.
int PostgresStore::SchemaVersion() {
    return static_cast<int>(MIGRATIONS.size());
}

// The connection goes back to the pool even when migrating failed; the store that owns it is then
// destroyed with it.
Base::Result<std::unique_ptr<PostgresStore>> PostgresStore::Open(const std::string& url) {
    std::unique_ptr<PostgresStore> store(new PostgresStore(url));
    auto connection = store->Lease();
    if (!connection)
        return connection.Error();
    auto migrated = store->Migrate(connection.Value()->Handle);
    store->Return(std::move(connection.Value()));
    if (!migrated)
        return migrated.Error();
    return store;
}

PostgresStore::PostgresStore(std::string url) : m_url(std::move(url)) {}

PostgresStore::~PostgresStore() = default;

// Takes the most recently returned connection, or opens a new one when none is idle, so the pool
// grows to the largest number of callers at once. Whoever gets a connection must hand it to
// Return; one that is dropped instead is closed by its destructor.
Base::Result<std::unique_ptr<PostgresStore::Connection>> PostgresStore::Lease() {
    std::unique_ptr<Connection> connection;
    {
        // Held only while the list is changed: connecting can take long and must not stop other
        // threads.
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            connection = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!connection) {
        connection = std::make_unique<Connection>();
        connection->Handle = PQconnectdb(m_url.c_str());
    } else if (PQstatus(connection->Handle) != CONNECTION_OK) {
        // The server restarted or the link broke: the session, and what was prepared in it,
        // are gone.
        PQreset(connection->Handle);
        connection->Prepared.clear();
    }
    // PQstatus tells what the last operation found. A link that breaks while idle therefore fails
    // the command that first uses it, and the next Lease repairs it.
    if (PQstatus(connection->Handle) != CONNECTION_OK)
        return Fail(connection->Handle, "cannot connect to the database");
    return connection;
}

// Also right after a failed command, since Lease tests the connection before handing it out again.
void PostgresStore::Return(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(connection));
}

// Everything runs in one transaction, and PostgreSQL rolls back table changes too, so a failed
// step leaves the schema and its recorded version as they were.
Base::Status PostgresStore::Migrate(pg_conn* connection) {
    if (auto begun = Exec(connection, "BEGIN"); !begun)
        return begun;
    // The status is built before this runs, so it keeps the text of the real error, which ROLLBACK
    // would replace.
    auto fail = [&](Base::Status status) {
        PQclear(PQexec(connection, "ROLLBACK"));
        return status;
    };
    // Collectors starting together migrate one after the other.
    std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")";
    // The lock ends with the transaction. It must come before the version is read, or two
    // collectors could both read 0 and both create the tables.
    if (auto locked = Exec(connection, lock.c_str()); !locked)
        return fail(locked);
    if (auto made = Exec(connection,
                         "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        !made)
        return fail(made);
    // A table just created has no rows and max gives NULL; coalesce makes that version 0.
    ResultPtr current(PQexec(connection, "SELECT coalesce(max(version), 0) FROM schema_version"),
                      PQclear);
    if (PQresultStatus(current.get()) != PGRES_TUPLES_OK)
        return fail(Fail(connection, "cannot read the schema version"));
    int version = std::atoi(PQgetvalue(current.get(), 0, 0));
    if (version > SchemaVersion())
        return fail(
            Base::Failure("Database", "the database has schema version " + std::to_string(version) +
                                          ", newer than this gwcollect (" +
                                          std::to_string(SchemaVersion()) + "): update gwcollect"));
    // Version v means the first v entries have been applied, so entry v is next: a database at 1
    // runs MIGRATIONS[1] and records 2.
    for (int v = version; v < SchemaVersion(); ++v) {
        if (auto applied = Exec(connection, MIGRATIONS[static_cast<size_t>(v)]); !applied)
            return fail(Base::Failure(
                "Database", "migration " + std::to_string(v + 1) + ": " + applied.Error().Message));
        std::string mark =
            "INSERT INTO schema_version (version) VALUES (" + std::to_string(v + 1) + ")";
        if (auto marked = Exec(connection, mark.c_str()); !marked)
            return fail(marked);
    }
    if (auto committed = Exec(connection, "COMMIT"); !committed)
        return fail(committed);
    return std::monostate{};
}

// No BEGIN is needed: a single INSERT is atomic by itself, so either all new events of the batch
// are stored or none.
Base::Status PostgresStore::Store(const EventBatch& batch) {
    auto leased = Lease();
    if (!leased)
        return leased.Error();
    std::unique_ptr<Connection> connection = std::move(leased.Value());
    pg_conn* handle = connection->Handle;
    const size_t n = batch.Events.size();
    // The text of the insert depends only on the number of rows, so one prepared statement per
    // batch size serves all batches of that size.
    const std::string name = "insert_" + std::to_string(n);
    if (!connection->Prepared.contains(n)) {
        // No parameter types are given; the server works them out from the columns, so uuid,
        // timestamptz and jsonb can all be sent as text.
        ResultPtr prepared(PQprepare(handle, name.c_str(), InsertSql(n).c_str(), 0, nullptr),
                           PQclear);
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            auto failure = Fail(handle, "cannot prepare the insert");
            Return(std::move(connection));
            return failure;
        }
        connection->Prepared.insert(n);
    }
    // Needs a name of its own: values keeps only pointers, and this string must live until the
    // insert has run.
    const std::string build = std::to_string(batch.ContentBuild);
    std::vector<const char*> values = {batch.Install.c_str(),    batch.Session.c_str(),
                                       batch.AppVersion.c_str(), batch.Platform.c_str(),
                                       batch.Language.c_str(),   build.c_str()};
    values.reserve(ENVELOPE_PARAMETERS + n * EVENT_PARAMETERS);
    for (const Event& event : batch.Events)
        for (const std::string* value :
             {&event.Id, &event.Name, &event.Time, &event.ParamsJson, &event.Story})
            values.push_back(value->c_str());
    // Null lengths and formats mean that all parameters are zero-terminated text.
    ResultPtr inserted(PQexecPrepared(handle, name.c_str(), static_cast<int>(values.size()),
                                      values.data(), nullptr, nullptr, 0),
                       PQclear);
    Base::Status status = std::monostate{};
    if (PQresultStatus(inserted.get()) != PGRES_COMMAND_OK)
        status = Fail(handle, "cannot store the batch of " + batch.Install);
    // Only after Fail has read the error: once returned, the connection may be in use by another
    // thread.
    Return(std::move(connection));
    return status;
}

// The whole result is fetched before the first call of row. The connection stays leased during
// those calls, so a callback that queries again gets a different one.
Base::Status PostgresStore::Query(const std::string& sql,
                                  const std::function<void(const Columns&)>& row) {
    auto leased = Lease();
    if (!leased)
        return leased.Error();
    std::unique_ptr<Connection> connection = std::move(leased.Value());
    ResultPtr result(PQexec(connection->Handle, sql.c_str()), PQclear);
    Base::Status status = std::monostate{};
    // A statement that yields no result set, such as an UPDATE, ends up here as well.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        status = Fail(connection->Handle, "cannot read the events");
    } else {
        Columns columns(static_cast<size_t>(PQnfields(result.get())));
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            for (size_t i = 0; i < columns.size(); ++i) {
                int c = static_cast<int>(i);
                // The views point into the result and columns is reused for the next row, so a
                // callback must copy what it keeps. For NULL the length is 0, which gives "".
                columns[i] = std::string_view(PQgetvalue(result.get(), r, c),
                                              static_cast<size_t>(PQgetlength(result.get(), r, c)));
            }
            row(columns);
        }
    }
    Return(std::move(connection));
    return status;
}

// The parentheses let time be a whole expression such as min(time). Converting to UTC first keeps
// the day independent of the session's time zone.
std::string PostgresStore::DayOf(const std::string& time) const {
    return "to_char((" + time + ") AT TIME ZONE 'UTC', 'YYYY-MM-DD')";
}

}  // namespace GW::GwCollect
