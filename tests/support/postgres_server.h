#pragma once
// PostgreSQL for tests: the server of the test run (scripts/test.sh starts one and names its
// socket folder in QORSA_TEST_PG_SOCKET), a fresh database on it per test, and a private server
// that a test may stop and start again.
#include "support/temp_folder.h"

#include <optional>
#include <string>

namespace qorsa::test {

// The socket folder of the test run's server; empty when the run has none.
std::string SharedPostgresSocket();

// A new empty database on the server listening in `socketDir`, as a connection URI; empty when
// it could not be made.
std::string NewPostgresDatabase(const std::string& socketDir);

// Runs a SQL statement on the database at `uri`; its first value, or nullopt on an error.
std::optional<std::string> PostgresValue(const std::string& uri, const std::string& sql);

// A server of its own in a temporary folder (initdb, then started); stopped when it goes.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Running() const { return m_running; }
    // Stops the server (connections are closed, new ones refused) and starts it again on the
    // same data.
    bool Stop();
    bool Start();
    std::string SocketDir() const { return m_dir.Path().string(); }

private:
    TempFolder m_dir;
    bool m_running = false;
};

} // namespace qorsa::test
