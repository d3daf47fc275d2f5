#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/gwcollect/EventStore.h"

struct pg_conn;

namespace GW::GwCollect {

// The events in a PostgreSQL database (or one that speaks its protocol), so that any number of
// collectors behind a load balancer share one store. The event id is the primary key; a re-sent
// event is skipped by ON CONFLICT DO NOTHING, also when two collectors get it at once. A batch is
// one prepared multi-row INSERT, one round trip and one commit, which waits for the server's WAL
// flush (synchronous_commit as the server sets it, on by default). Each request thread takes a
// connection of its own from a pool, so batches are stored side by side and their commits share
// the server's flushes.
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
    struct Connection;
    explicit PostgresStore(std::string url);
    // An idle connection, or a new one; a broken one is made again first (the server
    // restarted), so the next batch goes through.
    Base::Result<std::unique_ptr<Connection>> Lease();
    void Return(std::unique_ptr<Connection> connection);
    Base::Status Migrate(pg_conn* connection);

    std::string m_url;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

}  // namespace GW::GwCollect
