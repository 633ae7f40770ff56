// AccountStore on PostgreSQL, shared by several lobby processes. One connection per lobby, used
// from the loop thread only; the writes of one loop round share one transaction. When the
// database goes away the lobby keeps serving from memory: writes to existing accounts are kept in
// order and written again once the connection is back, registrations are refused meanwhile, and
// what is kept, saved late or lost is reported.
#include "core/common/driver_names.h"
#include "core/common/text_fields.h"
#include "lobbyd/account_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

namespace qorsa::lobbyd {

namespace {

using Clock = std::chrono::steady_clock;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

bool AddLookAlikeKeys(PGconn* conn);

// Accounts and teams are found by name_key, the name with ASCII letters in upper case (the same
// folding as the other stores), so uniqueness does not depend on the database's collation.
// Version 2 adds look_alike_key (common::LookAlikeKey), which a new name must not share with any
// account; it is computed here, not in SQL, so that every store keys alike.
struct Migration {
    const char* sql;
    bool (*fill)(PGconn*);
};
constexpr Migration kMigrations[] = {
    {R"sql(
CREATE TABLE accounts (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    real_name TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    country INTEGER NOT NULL DEFAULT -1,
    upload_speed INTEGER NOT NULL DEFAULT 0,
    download_speed INTEGER NOT NULL DEFAULT 0,
    user_status TEXT NOT NULL DEFAULT '',
    profile_text TEXT NOT NULL DEFAULT '',
    total_laps INTEGER NOT NULL DEFAULT 0,
    total_races INTEGER NOT NULL DEFAULT 0,
    offline_races INTEGER NOT NULL DEFAULT 0,
    total_wins INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE teams (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    admin TEXT NOT NULL DEFAULT '',
    members TEXT NOT NULL DEFAULT ''
);
)sql",
     nullptr},
    {"ALTER TABLE accounts ADD COLUMN look_alike_key TEXT UNIQUE", AddLookAlikeKeys},
};
static_assert(std::size(kMigrations) == kAccountSchemaVersion);

// Any fixed number: it serialises the schema set-up of lobbies starting at the same moment.
constexpr const char* kSchemaLockSql = "SELECT pg_advisory_xact_lock(2117002117)";

constexpr const char* kAccountColumns =
    "password_hash, id, name, real_name, email, country, upload_speed, download_speed, "
    "user_status, profile_text, total_laps, total_races, offline_races, total_wins";

constexpr auto kConnectTimeout = std::chrono::seconds(5);
// How long one loop round may spend on a reconnection before going back to its clients.
constexpr auto kConnectSlice = std::chrono::milliseconds(50);
constexpr auto kRetryEvery = std::chrono::seconds(1);
// Writes kept while the database is away; past this each further one is reported lost.
constexpr std::size_t kMaxKept = 100000;
// A retry the database itself refuses (not an outage) this often gives the kept writes up.
constexpr int kMaxRefusedRetries = 3;

// The defaults come before the URI, so that a URI may set its own. Client encoding LATIN1 maps
// every byte to one character and back, so names and texts in any single-byte code page are kept
// exactly, whatever the database's encoding.
struct ConnectParams {
    explicit ConnectParams(const std::string& uri) { values[8] = uri.c_str(); }
    const char* keys[10] = {
        "connect_timeout",     "client_encoding",  "application_name", "options", "keepalives_idle",
        "keepalives_interval", "keepalives_count", "tcp_user_timeout", "dbname",  nullptr};
    std::array<const char*, 10> values = {
        "5",
        "LATIN1",
        "qorsa-lobbyd",
        "-c statement_timeout=5000 -c lock_timeout=5000 "
        "-c idle_in_transaction_session_timeout=60000 -c client_min_messages=warning",
        "10",
        "5",
        "3",
        "15000",
        nullptr,
        nullptr};
};

std::string Fold(std::string_view name) {
    return common::ToUpperAscii(name);
}

int IntAt(const PGresult* r, int row, int column) {
    return std::atoi(PQgetvalue(r, row, column));
}

Account ReadAccount(const PGresult* r, int row, int first) {
    Account a;
    a.id = std::atoll(PQgetvalue(r, row, first));
    a.name = PQgetvalue(r, row, first + 1);
    a.realName = PQgetvalue(r, row, first + 2);
    a.email = PQgetvalue(r, row, first + 3);
    a.country = IntAt(r, row, first + 4);
    a.uploadSpeed = IntAt(r, row, first + 5);
    a.downloadSpeed = IntAt(r, row, first + 6);
    a.userStatus = PQgetvalue(r, row, first + 7);
    a.profileText = PQgetvalue(r, row, first + 8);
    a.totalLaps = IntAt(r, row, first + 9);
    a.totalRaces = IntAt(r, row, first + 10);
    a.offlineRaces = IntAt(r, row, first + 11);
    a.totalWins = IntAt(r, row, first + 12);
    return a;
}

// One write, kept as SQL and values so that it can be run again after an outage.
struct Write {
    std::string what;
    const char* sql;
    std::vector<std::string> params;
};

Result Exec(PGconn* conn, const char* sql, const std::vector<std::string>& params = {}) {
    if (!conn) {
        return Result(nullptr, PQclear);
    }
    std::vector<const char*> values;
    for (const auto& p : params) {
        values.push_back(p.c_str());
    }
    return Result(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0),
                  PQclear);
}

bool CommandOk(const Result& r) {
    return r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
}

std::string ErrorOf(PGconn* conn) {
    std::string text = conn ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (auto& c : text) {
        if (c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return text;
}

// Keys the existing accounts for version 2, the oldest of those that look alike first: the
// others keep no key and log in as before, and the oldest's key keeps their look taken.
bool AddLookAlikeKeys(PGconn* conn) {
    const auto rows = Exec(conn, "SELECT id, name FROM accounts ORDER BY id");
    if (!rows || PQresultStatus(rows.get()) != PGRES_TUPLES_OK) {
        return false;
    }
    // Several accounts per statement: a migration of many accounts holds the schema lock briefly.
    constexpr int kBatch = 500;
    std::set<std::string> keys;
    std::vector<std::string> params;
    const auto flush = [&] {
        if (params.empty()) {
            return true;
        }
        std::string sql = "UPDATE accounts AS a SET look_alike_key = v.k FROM (VALUES ";
        for (std::size_t i = 0; i < params.size(); i += 2) {
            sql += (i ? ", ($" : "($") + std::to_string(i + 1) + "::bigint, $" +
                   std::to_string(i + 2) + "::text)";
        }
        sql += ") AS v(id, k) WHERE a.id = v.id";
        const bool ok = CommandOk(Exec(conn, sql.c_str(), params));
        params.clear();
        return ok;
    };
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        auto key = common::LookAlikeKey(PQgetvalue(rows.get(), i, 1));
        if (keys.insert(key).second) {
            params.push_back(PQgetvalue(rows.get(), i, 0));
            params.push_back(std::move(key));
        }
        if (params.size() == 2 * kBatch && !flush()) {
            return false;
        }
    }
    return flush();
}

// Creates or migrates the schema inside one transaction.
bool SetUpSchema(PGconn* conn, std::string* error) {
    const auto fail = [&](std::string text) {
        if (error) {
            *error = std::move(text);
        }
        Exec(conn, "ROLLBACK");
        return false;
    };
    if (!CommandOk(Exec(conn, "BEGIN")) ||
        PQresultStatus(Exec(conn, kSchemaLockSql).get()) != PGRES_TUPLES_OK ||
        !CommandOk(
            Exec(conn, "CREATE TABLE IF NOT EXISTS qorsa_schema (version INTEGER NOT NULL)"))) {
        return fail("cannot set up the schema: " + ErrorOf(conn));
    }
    auto r = Exec(conn, "SELECT version FROM qorsa_schema");
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        return fail("cannot read the schema version: " + ErrorOf(conn));
    }
    int version = 0;
    if (PQntuples(r.get()) == 0) {
        if (!CommandOk(Exec(conn, "INSERT INTO qorsa_schema (version) VALUES (0)"))) {
            return fail("cannot set up the schema: " + ErrorOf(conn));
        }
    } else {
        version = IntAt(r.get(), 0, 0);
    }
    if (version > kAccountSchemaVersion) {
        return fail("the database's schema version " + std::to_string(version) +
                    " is newer than this program's " + std::to_string(kAccountSchemaVersion));
    }
    for (int v = version; v < kAccountSchemaVersion; ++v) {
        // PQexec (not PQexecParams) runs a migration of several statements.
        Result step(PQexec(conn, kMigrations[v].sql), PQclear);
        if (!CommandOk(step) || (kMigrations[v].fill && !kMigrations[v].fill(conn))) {
            return fail("cannot migrate the schema to version " + std::to_string(v + 1) + ": " +
                        ErrorOf(conn));
        }
    }
    if (!CommandOk(Exec(conn, "UPDATE qorsa_schema SET version = $1",
                        {std::to_string(kAccountSchemaVersion)})) ||
        !CommandOk(Exec(conn, "COMMIT"))) {
        return fail("cannot set up the schema: " + ErrorOf(conn));
    }
    return true;
}

class PostgresAccountStore : public AccountStore {
public:
    PostgresAccountStore(std::string uri, PGconn* conn, std::FILE* report)
        : m_uri(std::move(uri)), m_conn(conn), m_report(report) {}

    ~PostgresAccountStore() override {
        Commit();
        if (!m_kept.empty()) {
            for (const auto& w : m_kept) {
                Report("not saved (database unavailable at exit): " + w.what);
            }
        }
        PQfinish(m_conn);
    }

    bool NameTaken(std::string_view name) override {
        const auto r =
            Query("SELECT 1 FROM accounts WHERE look_alike_key = $1", {common::LookAlikeKey(name)});
        return r && PQntuples(r.get()) > 0;
    }

    Status Register(const NewAccount& a) override {
        const auto rows = Change(
            {"registration of " + a.name,
             "INSERT INTO accounts (name, name_key, password_hash, real_name, email, country, "
             "upload_speed, download_speed, look_alike_key) "
             "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT DO NOTHING",
             {a.name, Fold(a.name), a.passwordHash, a.realName, a.email, std::to_string(a.country),
              std::to_string(a.uploadSpeed), std::to_string(a.downloadSpeed),
              common::LookAlikeKey(a.name)}},
            false);
        if (!rows) {
            return Status::Failed;
        }
        return *rows > 0 ? Status::Ok : Status::NameTaken;
    }

    std::optional<Credentials> FindCredentials(std::string_view name) override {
        const std::string sql = std::string("SELECT ") + kAccountColumns +
                                " FROM accounts WHERE name_key = $1 AND name = $2";
        const auto r = Query(sql.c_str(), {Fold(name), std::string(name)});
        if (!r || PQntuples(r.get()) == 0) {
            return std::nullopt;
        }
        return Credentials{PQgetvalue(r.get(), 0, 0), ReadAccount(r.get(), 0, 1)};
    }

    std::optional<Account> Find(std::string_view name) override {
        auto found = FindCredentials(name);
        if (!found) {
            return std::nullopt;
        }
        return std::move(found->account);
    }

    bool UpdateProfile(std::string_view name, std::string_view realName, std::string_view email,
                       int country, int uploadSpeed, int downloadSpeed) override {
        return Update({"profile of " + std::string(name),
                       "UPDATE accounts SET real_name = $3, email = $4, country = $5, "
                       "upload_speed = $6, download_speed = $7 "
                       "WHERE name_key = $1 AND name = $2",
                       {Fold(name), std::string(name), std::string(realName), std::string(email),
                        std::to_string(country), std::to_string(uploadSpeed),
                        std::to_string(downloadSpeed)}});
    }

    bool SetPasswordHash(std::string_view name, std::string_view hash) override {
        return Update({"new password of " + std::string(name),
                       "UPDATE accounts SET password_hash = $3 WHERE name_key = $1 AND name = $2",
                       {Fold(name), std::string(name), std::string(hash)}});
    }

    bool SetUserStatus(std::string_view name, std::string_view status) override {
        return Update({"status of " + std::string(name),
                       "UPDATE accounts SET user_status = $3 WHERE name_key = $1 AND name = $2",
                       {Fold(name), std::string(name), std::string(status)}});
    }

    bool AddOnlineRace(std::string_view name) override {
        return Update({"a race in the career of " + std::string(name),
                       "UPDATE accounts SET total_races = total_races + 1 "
                       "WHERE name_key = $1 AND name = $2",
                       {Fold(name), std::string(name)}});
    }

    Status AddTeam(const Team& team) override {
        const auto rows = Change({"team " + team.name,
                                  "INSERT INTO teams (name, name_key, admin, members) "
                                  "VALUES ($1, $2, $3, $4) ON CONFLICT (name_key) DO NOTHING",
                                  {team.name, Fold(team.name), team.admin, team.members}},
                                 false);
        if (!rows) {
            return Status::Failed;
        }
        return *rows > 0 ? Status::Ok : Status::NameTaken;
    }

    std::vector<Team> Teams() override {
        // While the database is away the last list read stands in.
        if (const auto r = Query("SELECT name, admin, members FROM teams ORDER BY id", {})) {
            m_teams.clear();
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                m_teams.push_back({PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1),
                                   PQgetvalue(r.get(), i, 2)});
            }
        }
        return m_teams;
    }

    Status Import(const Credentials& c) override {
        const auto& a = c.account;
        const auto rows = Change(
            {"import of " + a.name,
             "INSERT INTO accounts (name, name_key, password_hash, real_name, email, country, "
             "upload_speed, download_speed, user_status, profile_text, total_laps, total_races, "
             "offline_races, total_wins, look_alike_key) "
             "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, "
             // An account that looks like one there already comes without the key, as
             // existing look-alikes do.
             "(SELECT $15::text WHERE NOT EXISTS "
             "(SELECT 1 FROM accounts WHERE look_alike_key = $15))) "
             "ON CONFLICT DO NOTHING",
             {a.name, Fold(a.name), c.passwordHash, a.realName, a.email, std::to_string(a.country),
              std::to_string(a.uploadSpeed), std::to_string(a.downloadSpeed), a.userStatus,
              a.profileText, std::to_string(a.totalLaps), std::to_string(a.totalRaces),
              std::to_string(a.offlineRaces), std::to_string(a.totalWins),
              common::LookAlikeKey(a.name)}},
            false);
        if (!rows) {
            return Status::Failed;
        }
        return *rows > 0 ? Status::Ok : Status::NameTaken;
    }

    bool Commit() override {
        if (m_inTransaction) {
            m_inTransaction = false;
            const auto r = Exec(m_conn, "COMMIT");
            // A transaction the server aborted answers COMMIT with ROLLBACK.
            if (CommandOk(r) && std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0) {
                m_round.clear();
            } else {
                Lost(ErrorOf(m_conn));
            }
        }
        if (!m_kept.empty()) {
            Retry();
        }
        return m_kept.empty();
    }

    bool Available() override { return Connected(); }

private:
    void Report(const std::string& text) {
        if (m_report) {
            std::fprintf(m_report, "qorsa-lobbyd: %s\n", text.c_str());
            std::fflush(m_report);
        }
    }

    // The connection, reconnecting when it was lost: at most once a second, and in slices so
    // that the loop goes on serving while the handshake runs. (A host name in the URI is still
    // resolved synchronously; a Unix socket or an address is not looked up.)
    bool Connected() {
        if (!m_connecting && m_conn && PQstatus(m_conn) == CONNECTION_OK) {
            return true;
        }
        const auto now = Clock::now();
        if (!m_connecting) {
            if (now < m_nextAttempt) {
                return false;
            }
            m_nextAttempt = now + kRetryEvery;
            PQfinish(m_conn);
            const ConnectParams params(m_uri);
            m_conn = PQconnectStartParams(params.keys, params.values.data(), 1);
            if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) {
                return ConnectFailed();
            }
            m_connecting = true;
            m_connectDeadline = now + kConnectTimeout;
            m_poll = PGRES_POLLING_WRITING;
        }
        const auto sliceEnd = now + kConnectSlice;
        for (;;) {
            if (m_poll == PGRES_POLLING_OK) {
                m_connecting = false;
                if (m_down) {
                    m_down = false;
                    Report("database reachable again");
                }
                return true;
            }
            if (m_poll == PGRES_POLLING_FAILED) {
                return ConnectFailed();
            }
            const auto at = Clock::now();
            if (at >= m_connectDeadline) {
                return ConnectFailed();
            }
            if (at >= sliceEnd) {
                return false;
            }
            const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(
                std::min(sliceEnd, m_connectDeadline) - at);
            pollfd p{PQsocket(m_conn),
                     static_cast<short>(m_poll == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            if (p.fd < 0) {
                return ConnectFailed();
            }
            if (poll(&p, 1, static_cast<int>(waitMs.count())) > 0) {
                m_poll = PQconnectPoll(m_conn);
            }
        }
    }

    bool ConnectFailed() {
        m_connecting = false;
        if (!m_down) {
            m_down = true;
            Report("database unavailable, retrying every second: " + ErrorOf(m_conn));
        }
        return false;
    }

    // The round's transaction failed: its writes are kept to be written again.
    void Lost(const std::string& why) {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK &&
            PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            Exec(m_conn, "ROLLBACK");
        }
        m_inTransaction = false;
        if (PQstatus(m_conn) != CONNECTION_OK) {
            // A restarted server may be back already: try at once.
            m_nextAttempt = Clock::now();
            if (!m_down) {
                m_down = true;
                Report("database connection lost: " + why);
            }
        }
        for (auto& w : m_round) {
            Keep(std::move(w));
        }
        m_round.clear();
    }

    void Keep(Write w) {
        if (m_kept.size() >= kMaxKept) {
            Report("not saved (too many writes waiting for the database): " + w.what);
            return;
        }
        if (m_kept.empty()) {
            Report("keeping writes until the database takes them");
        }
        m_kept.push_back(std::move(w));
    }

    Result Query(const char* sql, const std::vector<std::string>& params) {
        if (!Connected()) {
            return Result(nullptr, PQclear);
        }
        auto r = Exec(m_conn, sql, params);
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            Lost(ErrorOf(m_conn));
            return Result(nullptr, PQclear);
        }
        return r;
    }

    // Runs a write in the round's transaction and says how many rows it changed; nullopt when
    // the database did not take it. A write that must not wait (`kept` false: a new name needs
    // an answer now) simply fails; the others queue behind writes kept earlier.
    std::optional<long> Change(Write w, bool keep) {
        if (keep && !m_kept.empty()) {
            Keep(std::move(w));
            return std::nullopt;
        }
        if (!Connected()) {
            if (keep) {
                Keep(std::move(w));
            }
            return std::nullopt;
        }
        if (!m_inTransaction) {
            if (!CommandOk(Exec(m_conn, "BEGIN"))) {
                Lost(ErrorOf(m_conn));
                if (keep) {
                    Keep(std::move(w));
                }
                return std::nullopt;
            }
            m_inTransaction = true;
        }
        const auto r = Exec(m_conn, w.sql, w.params);
        if (!CommandOk(r)) {
            Lost(ErrorOf(m_conn));
            if (keep) {
                Keep(std::move(w));
            }
            return std::nullopt;
        }
        const long rows = std::atol(PQcmdTuples(r.get()));
        m_round.push_back(std::move(w));
        return rows;
    }

    // True when the account was there or the write waits for the database; the lobby goes on
    // with its live state either way.
    bool Update(Write w) {
        const auto rows = Change(std::move(w), true);
        return !rows || *rows > 0;
    }

    // Writes the kept writes in one transaction, in their order.
    void Retry() {
        if (!Connected() || !CommandOk(Exec(m_conn, "BEGIN"))) {
            return;
        }
        std::vector<std::string> missing;
        for (const auto& w : m_kept) {
            const auto r = Exec(m_conn, w.sql, w.params);
            if (!CommandOk(r)) {
                RetryRefused();
                return;
            }
            if (std::atol(PQcmdTuples(r.get())) == 0) {
                missing.push_back(w.what);
            }
        }
        const auto r = Exec(m_conn, "COMMIT");
        if (!CommandOk(r) || std::strcmp(PQcmdStatus(r.get()), "COMMIT") != 0) {
            RetryRefused();
            return;
        }
        Report("writes kept while the database was away: " + std::to_string(m_kept.size()) +
               " saved");
        for (const auto& what : missing) {
            Report("not saved (taken or gone meanwhile): " + what);
        }
        m_kept.clear();
        m_refusedRetries = 0;
    }

    void RetryRefused() {
        const std::string why = ErrorOf(m_conn);
        if (PQstatus(m_conn) == CONNECTION_OK) {
            Exec(m_conn, "ROLLBACK");
            // The server is there and says no: after a few tries the writes are given up, loudly.
            if (++m_refusedRetries >= kMaxRefusedRetries) {
                Report("the database refuses the kept writes: " + why);
                for (const auto& w : m_kept) {
                    Report("not saved: " + w.what);
                }
                m_kept.clear();
                m_refusedRetries = 0;
            }
            return;
        }
        m_nextAttempt = Clock::now() + kRetryEvery;
        if (!m_down) {
            m_down = true;
            Report("database connection lost: " + why);
        }
    }

    std::string m_uri;
    PGconn* m_conn;
    std::FILE* m_report;
    bool m_inTransaction = false;
    // Writes of the open transaction, kept until it commits.
    std::vector<Write> m_round;
    // Writes waiting for the database, oldest first.
    std::deque<Write> m_kept;
    int m_refusedRetries = 0;
    std::vector<Team> m_teams;
    bool m_down = false;
    bool m_connecting = false;
    PostgresPollingStatusType m_poll = PGRES_POLLING_WRITING;
    Clock::time_point m_nextAttempt{};
    Clock::time_point m_connectDeadline{};
};

} // namespace

std::unique_ptr<AccountStore> OpenPostgresAccountStore(const std::string& uri, std::string* error,
                                                       std::FILE* report) {
    const ConnectParams params(uri);
    PGconn* conn = PQconnectdbParams(params.keys, params.values.data(), 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        if (error) {
            *error = "cannot connect to the database: " + ErrorOf(conn);
        }
        PQfinish(conn);
        return nullptr;
    }
    if (!SetUpSchema(conn, error)) {
        PQfinish(conn);
        return nullptr;
    }
    return std::make_unique<PostgresAccountStore>(uri, conn, report);
}

} // namespace qorsa::lobbyd
