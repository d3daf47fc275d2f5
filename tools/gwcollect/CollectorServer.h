#pragma once

#include <memory>
#include <string>

#include "tools/gwcollect/EventStore.h"

namespace httplib {
class Server;
}

namespace GW::GwCollect {

// The HTTP side of the collector: every POST is one upload of the app. It answers 204 once the
// batch is committed, 400 with the reason for a batch that breaks the schema, 413 for a body over
// MAX_BODY_BYTES, 500 when the database failed (the app keeps the batch and tries again).
// GET / answers 200, for load balancers' health checks.
class CollectorServer {
public:
    static constexpr size_t MAX_BODY_BYTES = 1024 * 1024;

    explicit CollectorServer(EventStore& store);
    ~CollectorServer();

    // Serves until Stop; false (with the reason) when the address cannot be bound.
    bool Listen(const std::string& host, int port, std::string& error);
    // From any thread or a signal's watcher.
    void Stop();

private:
    EventStore& m_store;
    std::unique_ptr<httplib::Server> m_server;
};

}  // namespace GW::GwCollect
