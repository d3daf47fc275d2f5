#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/Result.h"
#include "tools/gwcollect/EventStore.h"

struct sqlite3;

namespace GW::GwCollect {

// The events in one SQLite file, each stored once under its id. Opening brings the file's schema
// up to date with the migrations it has not had yet (table schema_version). Writes are in WAL
// mode with synchronous=FULL: a batch is on disk when Store returns, and a kill loses nothing
// that was committed.
class SqliteStore : public EventStore {
public:
    // The migrations, in order; schema_version holds how many were applied.
    static int SchemaVersion();

    static Base::Result<std::unique_ptr<SqliteStore>> Open(const std::filesystem::path& file);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    Base::Status Store(const EventBatch& batch) override;
    Base::Status Query(const std::string& sql,
                       const std::function<void(const Columns&)>& row) override;
    std::string DayOf(const std::string& time) const override;

private:
    explicit SqliteStore(sqlite3* db) : m_db(db) {}
    Base::Status Migrate();

    sqlite3* m_db;
    std::mutex m_mutex;
};

}  // namespace GW::GwCollect
