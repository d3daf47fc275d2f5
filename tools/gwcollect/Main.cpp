// gwcollect: the usage-event collector. serve takes the app's uploads (POST to analytics_url)
// and stores each event once in a database.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "tools/gwcollect/CollectorServer.h"
#include "tools/gwcollect/EventStore.h"

namespace {

using namespace GW::GwCollect;

int Serve(const std::string& listen, const std::string& db) {
    auto colon = listen.rfind(':');
    int port = -1;
    if (colon != std::string::npos) {
        try {
            port = std::stoi(listen.substr(colon + 1));
        } catch (const std::exception&) {
        }
    }
    if (port < 0 || port > 65535) {
        std::cerr << "gwcollect: --listen wants ADDR:PORT, e.g. 127.0.0.1:8080, not '" << listen
                  << "'\n";
        return 2;
    }
    auto store = EventStore::Open(db);
    if (!store) {
        std::cerr << "gwcollect: " << store.Error().Text() << "\n";
        return 1;
    }
    CollectorServer server(*store.Value());

    // SIGTERM and SIGINT end the server after the requests in progress: a batch being stored
    // is committed (and answered) or never was.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread watcher([&] {
        int received = 0;
        sigwait(&signals, &received);
        server.Stop();
    });
    std::string error;
    std::cout << "gwcollect: listening on " << listen << ", storing in " << db << std::endl;
    bool served = server.Listen(listen.substr(0, colon), port, error);
    if (!served)
        std::cerr << "gwcollect: " << error << "\n";
    // Wake the watcher if the server ended on its own.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"gwcollect: collects the app's usage events"};
    app.require_subcommand(1);
    std::string listen = "127.0.0.1:8080", db;
    auto* serve = app.add_subcommand("serve", "take uploads of usage events and store them");
    serve->add_option("--listen", listen, "ADDR:PORT to listen on")->capture_default_str();
    serve->add_option("--db", db, "the database: sqlite:PATH or postgresql://...")->required();
    CLI11_PARSE(app, argc, argv);
    if (*serve)
        return Serve(listen, db);
    return 0;
}
