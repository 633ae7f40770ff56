#include "lobbyd/account_store.h"

#include <sodium.h>

#include <utility>

namespace qorsa::lobbyd {

namespace {

using platform::SqliteStatement;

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

Account ReadAccount(const SqliteStatement& st, int first) {
    Account a;
    a.id = st.ColumnInt(first);
    a.name = st.Column(first + 1);
    a.realName = st.Column(first + 2);
    a.email = st.Column(first + 3);
    a.country = static_cast<int>(st.ColumnInt(first + 4));
    a.uploadSpeed = static_cast<int>(st.ColumnInt(first + 5));
    a.downloadSpeed = static_cast<int>(st.ColumnInt(first + 6));
    a.userStatus = st.Column(first + 7);
    a.profileText = st.Column(first + 8);
    a.totalLaps = static_cast<int>(st.ColumnInt(first + 9));
    a.totalRaces = static_cast<int>(st.ColumnInt(first + 10));
    a.offlineRaces = static_cast<int>(st.ColumnInt(first + 11));
    a.totalWins = static_cast<int>(st.ColumnInt(first + 12));
    return a;
}

} // namespace

std::optional<AccountStore> AccountStore::Open(const std::string& path, HashStrength strength) {
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    platform::SqliteDb db(path);
    if (!db.Ok() || !db.Exec(kSchema)) {
        return std::nullopt;
    }
    return AccountStore(std::move(db), strength);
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
        SqliteStatement check(m_db, "SELECT 1 FROM accounts WHERE name = ?1");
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
    SqliteStatement insert(m_db,
                           "INSERT INTO accounts (name, password_hash, real_name, email, country, "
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
    SqliteStatement st(m_db, sql.c_str());
    st.Bind(1, name);
    if (st.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    const auto hash = st.Column(0);
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) {
        return std::nullopt;
    }
    return ReadAccount(st, 1);
}

std::optional<Account> AccountStore::Find(std::string_view name) {
    const std::string sql =
        std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE name = ?1 COLLATE BINARY";
    SqliteStatement st(m_db, sql.c_str());
    st.Bind(1, name);
    if (st.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return ReadAccount(st, 0);
}

bool AccountStore::UpdateProfile(std::string_view name, std::string_view newPassword,
                                 std::string_view realName, std::string_view email, int country,
                                 int uploadSpeed, int downloadSpeed) {
    SqliteStatement st(m_db,
                       "UPDATE accounts SET real_name = ?2, email = ?3, country = ?4, "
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
    SqliteStatement pw(m_db,
                       "UPDATE accounts SET password_hash = ?2 WHERE name = ?1 COLLATE BINARY");
    pw.Bind(1, name).Bind(2, *hash);
    return pw.Step() == SQLITE_DONE;
}

bool AccountStore::SetUserStatus(std::string_view name, std::string_view status) {
    SqliteStatement st(m_db, "UPDATE accounts SET user_status = ?2 WHERE name = ?1 COLLATE BINARY");
    st.Bind(1, name).Bind(2, status);
    return st.Step() == SQLITE_DONE;
}

bool AccountStore::AddOnlineRace(std::string_view name) {
    SqliteStatement st(m_db, "UPDATE accounts SET total_races = total_races + 1 "
                             "WHERE name = ?1 COLLATE BINARY");
    st.Bind(1, name);
    return st.Step() == SQLITE_DONE;
}

AccountStore::Status AccountStore::AddTeam(const Team& team) {
    SqliteStatement st(m_db, "INSERT INTO teams (name, admin, members) VALUES (?1, ?2, ?3)");
    st.Bind(1, team.name).Bind(2, team.admin).Bind(3, team.members);
    const int rc = st.Step();
    if (rc == SQLITE_CONSTRAINT) {
        return Status::NameTaken;
    }
    return rc == SQLITE_DONE ? Status::Ok : Status::Failed;
}

std::vector<Team> AccountStore::Teams() {
    std::vector<Team> teams;
    SqliteStatement st(m_db, "SELECT name, admin, members FROM teams ORDER BY id");
    while (st.Step() == SQLITE_ROW) {
        teams.push_back({st.Column(0), st.Column(1), st.Column(2)});
    }
    return teams;
}

} // namespace qorsa::lobbyd
