#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tools/gwcollect/EventStore.h"

struct pg_conn;

namespace GW::GwCollect {

// The events in a PostgreSQL database (or one that speaks its protocol), so that any number of
// collectors behind a load balancer share one store. The event id is the primary key; a re-sent
// event is skipped by ON CONFLICT DO NOTHING, also when two collectors get it at once. A commit
// waits for the server's WAL flush (synchronous_commit as the server sets it, on by default).
class PostgresStore : public EventStore {
public:
    static int SchemaVersion();

    static Base::Result<std::unique_ptr<PostgresStore>> Open(const std::string& url);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    Base::Status Store(const EventBatch& batch) override;
    Base::Status Query(const std::string& sql,
                       const std::function<void(const Columns&)>& row) override;
    std::string DayOf(const std::string& time) const override;

private:
    explicit PostgresStore(pg_conn* connection) : m_connection(connection) {}
    Base::Status Migrate();
    Base::Status Exec(const char* sql);
    // A lost connection (the server restarted) is made again before the next batch.
    Base::Status Reconnect();

    pg_conn* m_connection;
    std::string m_url;
    std::mutex m_mutex;
};

}  // namespace GW::GwCollect
