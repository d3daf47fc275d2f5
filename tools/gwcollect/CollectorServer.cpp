/*
 * Turns each POST, whatever its path, into one parse and one store call, and maps the first step
 * that fails to an HTTP status. The constructor registers the handlers, Listen then blocks its
 * caller while serving, and Stop makes that call return.
 */
#include "tools/gwcollect/CollectorServer.h"

#include <httplib.h>

#include <iostream>

namespace GW::GwCollect {

CollectorServer::CollectorServer(EventStore& store)
    : m_store(store), m_server(std::make_unique<httplib::Server>()) {
    // A longer body is refused with 413 before it is read whole.
    m_server->set_payload_max_length(MAX_BODY_BYTES);
    m_server->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("gwcollect\n", "text/plain");
    });
    m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() > MAX_BODY_BYTES) {
            res.status = 413;
            res.set_content("the body is larger than 1 MiB\n", "text/plain");
            return;
        }
        auto batch = EventBatch::Parse(req.body);
        if (!batch) {
            res.status = 400;
            res.set_content(batch.Error().Message + "\n", "text/plain");
            return;
        }
        // The database's own error text goes to the log only; the client gets a general message.
        if (auto stored = m_store.Store(batch.Value()); !stored) {
            std::cerr << "gwcollect: " << stored.Error().Text() << "\n";
            res.status = 500;
            res.set_content("the events could not be stored\n", "text/plain");
            return;
        }
        res.status = 204;
    });
}

// Defined here because the header only declares httplib::Server, and unique_ptr needs the full
// type to delete it.
CollectorServer::~CollectorServer() = default;

bool CollectorServer::Listen(const std::string& host, int port, std::string& error) {
    // Binding apart from serving lets a taken address be reported at once.
    if (!m_server->bind_to_port(host, port)) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    m_server->listen_after_bind();
    return true;
}

void CollectorServer::Stop() {
    m_server->stop();
}

}  // namespace GW::GwCollect
