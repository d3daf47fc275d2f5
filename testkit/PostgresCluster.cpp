/*
 * Builds a throwaway PostgreSQL cluster in the constructor and removes it in the destructor. The
 * constructor makes the folder, gives it to the postgres user when running as root, runs initdb
 * and starts the server; the first step that fails leaves its reason in m_error and m_started
 * false. The destructor goes by m_started and m_dir, so it also cleans up after a construction
 * that stopped halfway.
 */
#include "testkit/PostgresCluster.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "testkit/ChildProcess.h"
#include "testkit/Ports.h"

namespace GW::Test {

namespace {

// Debian keeps the server programs out of PATH, one folder per major version.
std::string ServerBin() {
    std::error_code ec;
    std::string best;
    // With ec, a missing folder gives an empty loop instead of an exception, and the empty result
    // becomes the "not installed" error.
    for (auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        if (std::filesystem::exists(entry.path() / "bin/initdb") && entry.path().string() > best)
            best = entry.path().string();
    return best.empty() ? best : best + "/bin/";
}

}  // namespace

PostgresCluster::PostgresCluster() : m_bin(ServerBin()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "gw-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        m_error = "cannot make a temporary folder for the cluster";
        return;
    }
    // mkdtemp has replaced the X's in place, so pattern now holds the real folder name.
    m_dir = pattern;
    if (m_bin.empty()) {
        m_error = "PostgreSQL is not installed (scripts/setup installs postgresql)";
        return;
    }
    if (geteuid() == 0) {
        // mkdtemp makes the folder accessible to its owner alone, so without the chown the
        // postgres user could not enter it.
        struct passwd* owner = getpwnam("postgres");
        if (!owner || chown(m_dir.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
            m_error = "no postgres user to own the cluster";
            return;
        }
        m_asPostgres = true;
    }
    // Trust authentication is what lets Url() do without a password.
    auto init = RunProcess(AsOwner({m_bin + "initdb", "-D", (m_dir / "data").string(), "-A",
                                    "trust", "-U", "gw", "-E", "UTF8", "--no-sync"}));
    if (init.Status != 0) {
        m_error = "initdb failed: " + init.Output;
        return;
    }
    m_port = FreePort();
    // With -w, pg_ctl returns only when the server is ready or the start has failed, so no polling
    // follows. The text after -o is one argument, handed on to the server as its options.
    auto start = RunProcess(AsOwner({m_bin + "pg_ctl", "-D", (m_dir / "data").string(), "-l",
                                     (m_dir / "server.log").string(), "-w", "-o",
                                     "-p " + std::to_string(m_port) + " -k " + m_dir.string() +
                                         " -c listen_addresses=127.0.0.1",
                                     "start"}));
    if (start.Status != 0) {
        m_error = "pg_ctl start failed: " + start.Output;
        return;
    }
    m_started = true;
}

PostgresCluster::~PostgresCluster() {
    if (m_started)
        RunProcess(AsOwner(
            {m_bin + "pg_ctl", "-D", (m_dir / "data").string(), "-m", "immediate", "-w", "stop"}));
    // The server has been stopped by now, so it no longer writes into the folder being removed.
    std::error_code ec;
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, ec);
}

std::vector<std::string> PostgresCluster::AsOwner(std::vector<std::string> argv) const {
    // The "--" keeps runuser from taking the command's own options, such as -D, for its own.
    if (m_asPostgres)
        argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return argv;
}

std::string PostgresCluster::Url() const {
    return "postgresql://gw@127.0.0.1:" + std::to_string(m_port) + "/postgres";
}

std::vector<std::string> PostgresCluster::Query(const std::string& sql,
                                                const std::string& separator) const {
    RunOptions options;
    // Otherwise a message from psql could pass for a row.
    options.CollectErrors = false;
    auto result = RunProcess(
        {"psql", Url(), "-X", "-A", "-F", separator, "-P", "footer=off", "-c", sql}, options);
    std::vector<std::string> lines;
    size_t start = 0;
    // "id\n7\n" gives "id" and "7" with no empty line at the end; a last line without a newline is
    // added after the loop.
    for (size_t end; (end = result.Output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(result.Output.substr(start, end - start));
    if (start < result.Output.size())
        lines.push_back(result.Output.substr(start));
    return lines;
}

}  // namespace GW::Test
