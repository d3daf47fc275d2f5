#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace GW::Test {

// A PostgreSQL cluster of its own for one test or bench run: initdb in a temporary folder, a server
// on a free port of 127.0.0.1 with its socket in that folder, stopped and removed with the object.
// Run as root, the cluster belongs to the "postgres" user (PostgreSQL refuses to run as root).
class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // False when PostgreSQL is not installed or did not start; Error() says why.
    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }
    // postgresql://gw@127.0.0.1:PORT/postgres
    std::string Url() const;
    // The lines psql prints for a query, unaligned: the column names, then one line a row, the
    // fields split by separator.
    std::vector<std::string> Query(const std::string& sql, const std::string& separator) const;

private:
    // The command as the cluster's owner, without a shell.
    std::vector<std::string> AsOwner(std::vector<std::string> argv) const;

    std::filesystem::path m_dir;
    std::string m_bin;
    int m_port = 0;
    bool m_asPostgres = false;
    bool m_started = false;
    std::string m_error;
};

}  // namespace GW::Test
