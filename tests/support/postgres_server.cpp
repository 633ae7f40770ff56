/*
 * Controls PostgreSQL servers through a shell script and talks to them with libpq over a Unix
 * socket folder. Each query opens and closes its own connection, so nothing stays connected
 * between calls. PostgresServer keeps only whether its server runs, judged by the script's exit
 * code.
 */
#include "support/postgres_server.h"

#include "support/lobbyd_process.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace qorsa::test {

namespace {

std::string Script() {
    return QORSA_SOURCE_DIR "/scripts/pg-test-server.sh";
}

// The host part is left empty and the folder is given as `host`, which libpq takes as a socket
// directory when it starts with a slash.
std::string Uri(const std::string& socketDir, const std::string& database) {
    return "postgresql:///" + database + "?host=" + socketDir + "&user=postgres";
}

} // namespace

std::string SharedPostgresSocket() {
    const char* dir = std::getenv("QORSA_TEST_PG_SOCKET");
    return dir ? dir : "";
}

// An empty string means success without a row, as after CREATE DATABASE, and also a first value
// that is SQL NULL.
std::optional<std::string> PostgresValue(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    std::optional<std::string> value;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, sql.c_str());
        const auto status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0) {
            value = PQgetvalue(r, 0, 0);
        } else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            value = "";
        }
        PQclear(r);
    }
    PQfinish(conn);
    return value;
}

std::string NewPostgresDatabase(const std::string& socketDir) {
    // Test processes run in parallel: the name carries the process and a random part.
    static std::atomic<int> counter{0};
    std::random_device random;
    const std::string name = "qorsa_test_" + std::to_string(getpid()) + "_" +
                             std::to_string(counter++) + "_" + std::to_string(random() % 100000);
    // Tests for nullopt, not for an empty value, because a successful CREATE DATABASE yields "".
    // The statement runs on the "postgres" database, as the new one does not exist yet.
    if (!PostgresValue(Uri(socketDir, "postgres"), "CREATE DATABASE " + name)) {
        return "";
    }
    return Uri(socketDir, name);
}

PostgresServer::PostgresServer() {
    m_running = Start();
}

PostgresServer::~PostgresServer() {
    Stop();
}

bool PostgresServer::Start() {
    m_running = RunProgram(Script(), {"start", SocketDir()}) == 0;
    return m_running;
}

bool PostgresServer::Stop() {
    if (!m_running) {
        return true;
    }
    // When the script fails, the server still counts as running, so the destructor tries again.
    // That happens before m_dir removes the folder.
    m_running = RunProgram(Script(), {"stop", SocketDir()}) != 0;
    return !m_running;
}

} // namespace qorsa::test
