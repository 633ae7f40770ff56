#include "lobbyd/account_store.h"

#include <sodium.h>
#include <sqlite3.h>

#include <utility>

namespace qorsa::lobbyd {

namespace {

// A prepared statement that finalises itself; values are always bound, never spliced.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Valid() const { return m_stmt != nullptr; }
    Statement& Bind(int index, std::string_view text) {
        if (m_stmt) {
            sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
        return *this;
    }
    Statement& Bind(int index, long long value) {
        if (m_stmt) {
            sqlite3_bind_int64(m_stmt, index, value);
        }
        return *this;
    }
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(m_stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }
    long long Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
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
CREATE TABLE IF NOT EXISTS teams (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    admin TEXT NOT NULL DEFAULT '',
    members TEXT NOT NULL DEFAULT ''
);
)sql";

constexpr const char* kAccountColumns =
    "id, name, real_name, email, country, upload_speed, download_speed, user_status, "
    "profile_text, total_laps, total_races, offline_races, total_wins";

Account ReadAccount(const Statement& st, int first) {
    Account a;
    a.id = st.Int(first);
    a.name = st.Text(first + 1);
    a.realName = st.Text(first + 2);
    a.email = st.Text(first + 3);
    a.country = static_cast<int>(st.Int(first + 4));
    a.uploadSpeed = static_cast<int>(st.Int(first + 5));
    a.downloadSpeed = static_cast<int>(st.Int(first + 6));
    a.userStatus = st.Text(first + 7);
    a.profileText = st.Text(first + 8);
    a.totalLaps = static_cast<int>(st.Int(first + 9));
    a.totalRaces = static_cast<int>(st.Int(first + 10));
    a.offlineRaces = static_cast<int>(st.Int(first + 11));
    a.totalWins = static_cast<int>(st.Int(first + 12));
    return a;
}

} // namespace

std::optional<AccountStore> AccountStore::Open(const std::string& path, HashStrength strength) {
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 2000);
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    return AccountStore(db, strength);
}

AccountStore::AccountStore(AccountStore&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_strength(other.m_strength) {}

AccountStore& AccountStore::operator=(AccountStore&& other) noexcept {
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_strength = other.m_strength;
    }
    return *this;
}

AccountStore::~AccountStore() {
    sqlite3_close(m_db);
}

std::optional<std::string> AccountStore::HashPassword(std::string_view password) const {
    const auto ops = m_strength == HashStrength::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                             : crypto_pwhash_OPSLIMIT_MIN;
    const auto mem = m_strength == HashStrength::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                             : crypto_pwhash_MEMLIMIT_MIN;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), ops, mem) != 0) {
        return std::nullopt;
    }
    return std::string(hash);
}

AccountStore::Status AccountStore::Register(const NewAccount& account) {
    {
        Statement check(m_db, "SELECT 1 FROM accounts WHERE name = ?1");
        check.Bind(1, account.name);
        const int rc = check.Step();
        if (rc == SQLITE_ROW) {
            return Status::NameTaken;
        }
        if (rc != SQLITE_DONE) {
            return Status::Failed;
        }
    }
    const auto hash = HashPassword(account.password);
    if (!hash) {
        return Status::Failed;
    }
    Statement insert(m_db, "INSERT INTO accounts (name, password_hash, real_name, email, country, "
                           "upload_speed, download_speed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.Bind(1, account.name)
        .Bind(2, *hash)
        .Bind(3, account.realName)
        .Bind(4, account.email)
        .Bind(5, account.country)
        .Bind(6, account.uploadSpeed)
        .Bind(7, account.downloadSpeed);
    const int rc = insert.Step();
    if (rc == SQLITE_CONSTRAINT) {
        return Status::NameTaken;
    }
    return rc == SQLITE_DONE ? Status::Ok : Status::Failed;
}

std::optional<Account> AccountStore::Verify(std::string_view name, std::string_view password) {
    const std::string sql = std::string("SELECT password_hash, ") + kAccountColumns +
                            " FROM accounts WHERE name = ?1 COLLATE BINARY";
    Statement st(m_db, sql.c_str());
    st.Bind(1, name);
    if (st.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    const auto hash = st.Text(0);
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) {
        return std::nullopt;
    }
    return ReadAccount(st, 1);
}

std::optional<Account> AccountStore::Find(std::string_view name) {
    const std::string sql =
        std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE name = ?1 COLLATE BINARY";
    Statement st(m_db, sql.c_str());
    st.Bind(1, name);
    if (st.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return ReadAccount(st, 0);
}

bool AccountStore::UpdateProfile(std::string_view name, std::string_view newPassword,
                                 std::string_view realName, std::string_view email, int country,
                                 int uploadSpeed, int downloadSpeed) {
    Statement st(m_db, "UPDATE accounts SET real_name = ?2, email = ?3, country = ?4, "
                       "upload_speed = ?5, download_speed = ?6 WHERE name = ?1 COLLATE BINARY");
    st.Bind(1, name)
        .Bind(2, realName)
        .Bind(3, email)
        .Bind(4, country)
        .Bind(5, uploadSpeed)
        .Bind(6, downloadSpeed);
    if (st.Step() != SQLITE_DONE) {
        return false;
    }
    if (newPassword.empty()) {
        return true;
    }
    const auto hash = HashPassword(newPassword);
    if (!hash) {
        return false;
    }
    Statement pw(m_db, "UPDATE accounts SET password_hash = ?2 WHERE name = ?1 COLLATE BINARY");
    pw.Bind(1, name).Bind(2, *hash);
    return pw.Step() == SQLITE_DONE;
}

bool AccountStore::SetUserStatus(std::string_view name, std::string_view status) {
    Statement st(m_db, "UPDATE accounts SET user_status = ?2 WHERE name = ?1 COLLATE BINARY");
    st.Bind(1, name).Bind(2, status);
    return st.Step() == SQLITE_DONE;
}

bool AccountStore::AddOnlineRace(std::string_view name) {
    Statement st(m_db, "UPDATE accounts SET total_races = total_races + 1 "
                       "WHERE name = ?1 COLLATE BINARY");
    st.Bind(1, name);
    return st.Step() == SQLITE_DONE;
}

AccountStore::Status AccountStore::AddTeam(const Team& team) {
    Statement st(m_db, "INSERT INTO teams (name, admin, members) VALUES (?1, ?2, ?3)");
    st.Bind(1, team.name).Bind(2, team.admin).Bind(3, team.members);
    const int rc = st.Step();
    if (rc == SQLITE_CONSTRAINT) {
        return Status::NameTaken;
    }
    return rc == SQLITE_DONE ? Status::Ok : Status::Failed;
}

std::vector<Team> AccountStore::Teams() {
    std::vector<Team> teams;
    Statement st(m_db, "SELECT name, admin, members FROM teams ORDER BY id");
    while (st.Step() == SQLITE_ROW) {
        teams.push_back({st.Text(0), st.Text(1), st.Text(2)});
    }
    return teams;
}

} // namespace qorsa::lobbyd
