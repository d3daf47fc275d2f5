// gwcollect: the usage-event collector. serve takes the app's uploads (POST to analytics_url)
// and stores each event once in a database; report makes a static page of what was stored.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "tools/gwcollect/CollectorServer.h"
#include "tools/gwcollect/EventStore.h"
#include "tools/gwcollect/Report.h"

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

int WriteReport(const std::string& db, const std::string& out) {
    auto store = EventStore::Open(db);
    if (!store) {
        std::cerr << "gwcollect: " << store.Error().Text() << "\n";
        return 1;
    }
    if (auto written = Report::Write(*store.Value(), out); !written) {
        std::cerr << "gwcollect: " << written.Error().Text() << "\n";
        return 1;
    }
    std::cout << "gwcollect: report written to "
              << (std::filesystem::path(out) / Report::PAGE).string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"gwcollect: collects the app's usage events"};
    app.require_subcommand(1);
    std::string listen = "127.0.0.1:8080", db;
    auto* serve = app.add_subcommand("serve", "take uploads of usage events and store them");
    serve->add_option("--listen", listen, "ADDR:PORT to listen on")->capture_default_str();
    serve->add_option("--db", db, "the database: sqlite:PATH or postgresql://...")->required();
    std::string out;
    auto* report = app.add_subcommand("report", "write a static HTML page of the stored events");
    report->add_option("--db", db, "the database: sqlite:PATH or postgresql://...")->required();
    report->add_option("--out", out, "the folder to write index.html into")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // 2 like every other tool here (CLI11's own codes are above 100); the usage of the
        // command that was meant goes to stderr.
        const CLI::App* used = &app;
        for (const CLI::App* sub : app.get_subcommands())
            used = sub;
        std::cerr << "gwcollect: " << e.what() << "\n\n" << used->help();
        return 2;
    }
    if (*serve)
        return Serve(listen, db);
    if (*report)
        return WriteReport(db, out);
    return 0;
}
