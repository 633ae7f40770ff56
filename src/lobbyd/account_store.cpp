/*
 * Keeps accounts and teams in SQLite or in memory and picks a store from the form of the database
 * string. Opening a SQLite file creates or migrates its schema in one transaction before a store
 * object exists. From then on the first write of a round opens a transaction, later writes join it
 * and Commit ends it; reads use the same connection and so see writes not yet committed. Names
 * follow two rules in both stores: lookups need the exact spelling, while Register refuses a name
 * that differs from another just in ASCII case or shares its look-alike key.
 */
#include "lobbyd/account_store.h"

#include "core/common/driver_names.h"
#include "core/common/text_fields.h"
#include "core/platform/sqlite_db.h"

#include <filesystem>
#include <set>
#include <utility>

namespace qorsa::lobbyd {

namespace {

using platform::SqliteDb;
using platform::SqliteStatement;

// Runs at each opening, with IF NOT EXISTS leaving present tables alone. look_alike_key is not
// listed: SetUpSchema adds it with ALTER TABLE to new files too, and that would fail on a column
// already there.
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

// The unique index compares without case; the first term finds the row through it and the second
// keeps only the exact spelling. A lone "= ?1 COLLATE BINARY" cannot use the index and scans.
#define QORSA_EXACT_NAME "name = ?1 AND name = ?1 COLLATE BINARY"

// Column 0 is the hash and columns 1 to 13 are in the order ReadAccount expects.
// ReadSqliteAccountStore cuts this text at " WHERE ", so that word has to stay, with a space on
// each side.
constexpr const char* kLookupSql =
    "SELECT password_hash, id, name, real_name, email, country, upload_speed, download_speed, "
    "user_status, profile_text, total_laps, total_races, offline_races, total_wins "
    "FROM accounts WHERE " QORSA_EXACT_NAME;

// Reads by position from the id's column on: with first = 1 the name is column 2 and total_wins
// column 13, so the SELECT has to keep this order.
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

std::vector<Team> ReadTeams(const SqliteDb& db);

// Version 2 keys accounts by what their names show as (LookAlikeKey), unique, so that a new name
// is compared with every existing one as it shows. Of existing accounts that look alike, the
// oldest takes the key; the others keep no key and log in as before.
bool AddLookAlikeKeys(SqliteDb& db) {
    // Names are read in full before updating, so that the SELECT is finished when rows of the same
    // table change.
    std::vector<std::pair<sqlite3_int64, std::string>> accounts;
    {
        SqliteStatement st(db, "SELECT id, name FROM accounts ORDER BY id");
        int rc = SQLITE_ROW;
        while ((rc = st.Step()) == SQLITE_ROW) {
            accounts.emplace_back(st.ColumnInt(0), st.Column(1));
        }
        if (rc != SQLITE_DONE) {
            return false;
        }
    }
    SqliteStatement set(db, "UPDATE accounts SET look_alike_key = ?2 WHERE id = ?1");
    std::set<std::string> keys;
    for (const auto& [id, name] : accounts) {
        auto key = common::LookAlikeKey(name);
        // With ids 3 and 8 sharing a key, 3 comes first and gets it while 8 keeps NULL. The unique
        // index made below accepts repeated NULLs, but would fail on a repeated key.
        if (!keys.insert(key).second) {
            continue;
        }
        set.Reset().Bind(1, id).Bind(2, key);
        if (!set.Run()) {
            return false;
        }
    }
    return db.Exec("CREATE UNIQUE INDEX accounts_look_alike_key ON accounts (look_alike_key)");
}

// Creates or migrates the schema; the caller holds the write lock, so that lobbies starting
// together migrate once and a failure leaves the file as it was.
bool SetUpSchema(SqliteDb& db) {
    int version = 0;
    {
        SqliteStatement st(db, "PRAGMA user_version");
        if (st.Step() != SQLITE_ROW) {
            return false;
        }
        version = static_cast<int>(st.ColumnInt(0));
    }
    if (version > kAccountSchemaVersion) {
        return false;
    }
    // Version 1 is the first schema; files written before it was numbered say 0 and hold it too.
    if (!db.Exec(kSchema)) {
        return false;
    }
    // A new file passes here as well, with version 0: it gets the tables above, then the column,
    // then the index. The column has to come first because AddLookAlikeKeys updates it.
    if (version < 2 && (!db.Exec("ALTER TABLE accounts ADD COLUMN look_alike_key TEXT") ||
                        !AddLookAlikeKeys(db))) {
        return false;
    }
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(kAccountSchemaVersion);
    return db.Exec(setVersion.c_str());
}

class SqliteAccountStore : public AccountStore {
public:
    explicit SqliteAccountStore(SqliteDb db) : m_db(std::move(db)) {}
    // Commits writes made since the last Commit; m_db is still open here, as members are destroyed
    // after this body.
    ~SqliteAccountStore() override { Commit(); }

    // An account without a key needs no extra check: its key is missing because another account
    // holds the same one, and that account is found here.
    bool NameTaken(std::string_view name) override {
        SqliteStatement check(m_db, "SELECT 1 FROM accounts WHERE look_alike_key = ?1");
        check.Bind(1, common::LookAlikeKey(name));
        return check.Step() == SQLITE_ROW;
    }

    // Relies on the unique indexes instead of asking NameTaken, so check and insert are one step.
    // A clash in case or in look gives SQLITE_CONSTRAINT, which undoes this INSERT alone and
    // leaves earlier writes of the round in the transaction.
    Status Register(const NewAccount& a) override {
        Write();
        SqliteStatement insert(m_db, "INSERT INTO accounts (name, password_hash, real_name, email, "
                                     "country, upload_speed, download_speed, look_alike_key) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        insert.Bind(1, a.name)
            .Bind(2, a.passwordHash)
            .Bind(3, a.realName)
            .Bind(4, a.email)
            .Bind(5, a.country)
            .Bind(6, a.uploadSpeed)
            .Bind(7, a.downloadSpeed)
            .Bind(8, common::LookAlikeKey(a.name));
        const int rc = insert.Step();
        if (rc == SQLITE_CONSTRAINT) {
            return Status::NameTaken;
        }
        return rc == SQLITE_DONE ? Status::Ok : Status::Failed;
    }

    // For a stored "Racer", "racer" reaches the row through the index but fails the binary
    // comparison, so the result is nullopt.
    std::optional<Credentials> FindCredentials(std::string_view name) override {
        SqliteStatement st(m_db, kLookupSql);
        st.Bind(1, name);
        if (st.Step() != SQLITE_ROW) {
            return std::nullopt;
        }
        return Credentials{st.Column(0), ReadAccount(st, 1)};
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
        Write();
        SqliteStatement st(m_db, "UPDATE accounts SET real_name = ?2, email = ?3, country = ?4, "
                                 "upload_speed = ?5, download_speed = ?6 WHERE " QORSA_EXACT_NAME);
        st.Bind(1, name)
            .Bind(2, realName)
            .Bind(3, email)
            .Bind(4, country)
            .Bind(5, uploadSpeed)
            .Bind(6, downloadSpeed);
        return st.Run();
    }

    bool SetPasswordHash(std::string_view name, std::string_view hash) override {
        return Update("UPDATE accounts SET password_hash = ?2 WHERE " QORSA_EXACT_NAME, name, hash);
    }

    bool SetUserStatus(std::string_view name, std::string_view status) override {
        return Update("UPDATE accounts SET user_status = ?2 WHERE " QORSA_EXACT_NAME, name, status);
    }

    bool AddOnlineRace(std::string_view name) override {
        Write();
        SqliteStatement st(m_db, "UPDATE accounts SET total_races = total_races + 1 "
                                 "WHERE " QORSA_EXACT_NAME);
        st.Bind(1, name);
        return st.Run();
    }

    // Team names clash by ASCII case through the table's UNIQUE column; look-alike keys are not
    // used for teams.
    Status AddTeam(const Team& team) override {
        Write();
        SqliteStatement st(m_db, "INSERT INTO teams (name, admin, members) VALUES (?1, ?2, ?3)");
        st.Bind(1, team.name).Bind(2, team.admin).Bind(3, team.members);
        const int rc = st.Step();
        if (rc == SQLITE_CONSTRAINT) {
            return Status::NameTaken;
        }
        return rc == SQLITE_DONE ? Status::Ok : Status::Failed;
    }

    std::vector<Team> Teams() override { return ReadTeams(m_db); }

    // Unlike Register, this accepts a name that merely looks like another: if its key is held, the
    // inner SELECT yields no row, which becomes NULL, and the unique index lets that pass. The
    // same name in another case still gives NameTaken. The id in c is ignored and SQLite assigns
    // one.
    Status Import(const Credentials& c) override {
        Write();
        const auto& a = c.account;
        SqliteStatement st(m_db, "INSERT INTO accounts (name, password_hash, real_name, email, "
                                 "country, upload_speed, download_speed, user_status, "
                                 "profile_text, total_laps, total_races, offline_races, "
                                 "total_wins, look_alike_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                                 "?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                 // One that looks like an account there already comes without
                                 // the key, as existing look-alikes do.
                                 "(SELECT ?14 WHERE NOT EXISTS "
                                 "(SELECT 1 FROM accounts WHERE look_alike_key = ?14)))");
        st.Bind(1, a.name)
            .Bind(2, c.passwordHash)
            .Bind(3, a.realName)
            .Bind(4, a.email)
            .Bind(5, a.country)
            .Bind(6, a.uploadSpeed)
            .Bind(7, a.downloadSpeed)
            .Bind(8, a.userStatus)
            .Bind(9, a.profileText)
            .Bind(10, a.totalLaps)
            .Bind(11, a.totalRaces)
            .Bind(12, a.offlineRaces)
            .Bind(13, a.totalWins)
            .Bind(14, common::LookAlikeKey(a.name));
        const int rc = st.Step();
        if (rc == SQLITE_CONSTRAINT) {
            return Status::NameTaken;
        }
        return rc == SQLITE_DONE ? Status::Ok : Status::Failed;
    }

    bool Commit() override {
        if (!m_inTransaction) {
            return true;
        }
        m_inTransaction = false;
        return m_db.Exec("COMMIT");
    }

private:
    // Opens the round's transaction at its first write.
    void Write() {
        // IMMEDIATE takes the write lock at the start rather than at the first changed row. Three
        // writes in a round share one BEGIN; a failed BEGIN leaves the flag false, so the next
        // write tries again.
        if (!m_inTransaction) {
            m_inTransaction = m_db.Exec("BEGIN IMMEDIATE");
        }
    }

    // sql has to use ?1 for the name, as QORSA_EXACT_NAME does, and ?2 for the value.
    bool Update(const char* sql, std::string_view name, std::string_view value) {
        Write();
        SqliteStatement st(m_db, sql);
        st.Bind(1, name).Bind(2, value);
        return st.Run();
    }

    SqliteDb m_db;
    bool m_inTransaction = false;
};

std::vector<Team> ReadTeams(const SqliteDb& db) {
    std::vector<Team> teams;
    SqliteStatement st(db, "SELECT name, admin, members FROM teams ORDER BY id");
    while (st.Step() == SQLITE_ROW) {
        teams.push_back({st.Column(0), st.Column(1), st.Column(2)});
    }
    return teams;
}

// Two names are the same when they differ only in ASCII letter case, as in the SQLite index.
std::string Fold(std::string_view name) {
    return common::ToUpperAscii(name);
}

} // namespace

const char* SqliteAccountLookupSql() {
    return kLookupSql;
}

std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string& path) {
    SqliteDb db(path);
    // WAL lets a write round commit without rewriting the main file; NORMAL syncs at
    // checkpoints only, which a crash survives without corruption.
    if (!db.Ok() || !db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")) {
        return nullptr;
    }
    // Taken before the version is read: with a plain BEGIN two lobbies could both read version 1
    // and both try to add the column. The journal mode is set earlier because SQLite can't switch
    // to WAL inside a transaction.
    if (!db.Exec("BEGIN IMMEDIATE")) {
        return nullptr;
    }
    if (!SetUpSchema(db) || !db.Exec("COMMIT")) {
        // Also reached when COMMIT itself fails; tables, keys and version number are undone
        // together.
        db.Exec("ROLLBACK");
        return nullptr;
    }
    return std::make_unique<SqliteAccountStore>(std::move(db));
}

bool IsPostgresUri(std::string_view db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<AccountStore> OpenAccountStore(const std::string& db, std::string* error) {
    if (IsPostgresUri(db)) {
        return OpenPostgresAccountStore(db, error);
    }
    auto store = OpenSqliteAccountStore(db);
    if (!store && error) {
        *error = "cannot open the SQLite database " + db;
    }
    return store;
}

std::optional<StoreContents> ReadSqliteAccountStore(const std::string& path) {
    // An import never creates a missing source.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    SqliteDb db(path);
    if (!db.Ok()) {
        return std::nullopt;
    }
    // Cuts the name condition off, leaving "... FROM accounts", and sorts oldest first, so a
    // caller that imports in this order gives the key of look-alikes to the oldest. look_alike_key
    // isn't among the columns, so a version 1 file can be read without migrating it.
    std::string sql = kLookupSql;
    sql = sql.substr(0, sql.find(" WHERE ")) + " ORDER BY id";
    SqliteStatement st(db, sql.c_str());
    // Preparing fails when the table or one of the columns is missing, which marks the file as no
    // lobby.
    if (!st.Ok()) {
        return std::nullopt;
    }
    StoreContents contents;
    while (st.Step() == SQLITE_ROW) {
        contents.accounts.push_back({st.Column(0), ReadAccount(st, 1)});
    }
    contents.teams = ReadTeams(db);
    return contents;
}

// Finds the account whose name folds alike, then compares the spelling: "racer" finds "Racer"
// under "RACER" and gives null. The pointer leads into the map, so changes through it change the
// store; later insertions don't invalidate it, but Reset does.
Credentials* MemoryAccountStore::Exact(std::string_view name) {
    const auto it = m_accounts.find(Fold(name));
    return it != m_accounts.end() && it->second.account.name == name ? &it->second : nullptr;
}

bool MemoryAccountStore::NameTaken(std::string_view name) {
    return m_lookAlikeKeys.count(common::LookAlikeKey(name)) != 0;
}

AccountStore::Status MemoryAccountStore::Register(const NewAccount& a) {
    Credentials c;
    c.passwordHash = a.passwordHash;
    c.account.id = m_nextId;
    c.account.name = a.name;
    c.account.realName = a.realName;
    c.account.email = a.email;
    c.account.country = a.country;
    c.account.uploadSpeed = a.uploadSpeed;
    c.account.downloadSpeed = a.downloadSpeed;
    // NameTaken is asked first, so a look-alike is turned away before the map changes; emplace
    // then refuses a name with the same folded key. A refused name uses up no id.
    if (NameTaken(a.name) || !m_accounts.emplace(Fold(a.name), std::move(c)).second) {
        return Status::NameTaken;
    }
    m_lookAlikeKeys.insert(common::LookAlikeKey(a.name));
    ++m_nextId;
    return Status::Ok;
}

std::optional<Credentials> MemoryAccountStore::FindCredentials(std::string_view name) {
    if (const auto* c = Exact(name)) {
        return *c;
    }
    return std::nullopt;
}

std::optional<Account> MemoryAccountStore::Find(std::string_view name) {
    if (const auto* c = Exact(name)) {
        return c->account;
    }
    return std::nullopt;
}

bool MemoryAccountStore::UpdateProfile(std::string_view name, std::string_view realName,
                                       std::string_view email, int country, int uploadSpeed,
                                       int downloadSpeed) {
    // An unknown name or another spelling changes nothing and gives false, as in the three methods
    // below.
    auto* c = Exact(name);
    if (!c) {
        return false;
    }
    c->account.realName = realName;
    c->account.email = email;
    c->account.country = country;
    c->account.uploadSpeed = uploadSpeed;
    c->account.downloadSpeed = downloadSpeed;
    return true;
}

bool MemoryAccountStore::SetPasswordHash(std::string_view name, std::string_view hash) {
    auto* c = Exact(name);
    if (c) {
        c->passwordHash = hash;
    }
    return c != nullptr;
}

bool MemoryAccountStore::SetUserStatus(std::string_view name, std::string_view status) {
    auto* c = Exact(name);
    if (c) {
        c->account.userStatus = status;
    }
    return c != nullptr;
}

bool MemoryAccountStore::AddOnlineRace(std::string_view name) {
    auto* c = Exact(name);
    if (c) {
        ++c->account.totalRaces;
    }
    return c != nullptr;
}

AccountStore::Status MemoryAccountStore::AddTeam(const Team& team) {
    for (const auto& t : m_teams) {
        // Folding both sides matches the NOCASE column of the SQLite table.
        if (Fold(t.name) == Fold(team.name)) {
            return Status::NameTaken;
        }
    }
    m_teams.push_back(team);
    return Status::Ok;
}

std::vector<Team> MemoryAccountStore::Teams() {
    return m_teams;
}

AccountStore::Status MemoryAccountStore::Import(const Credentials& account) {
    Credentials c = account;
    c.account.id = m_nextId;
    // NameTaken isn't asked, so just a folded-name clash is refused. std::move alone moves
    // nothing, so Fold still reads the name whichever argument is evaluated first; afterwards c is
    // spent and the key comes from account.
    if (!m_accounts.emplace(Fold(c.account.name), std::move(c)).second) {
        return Status::NameTaken;
    }
    // Kept also when it looks like an account there already, as the other stores do.
    m_lookAlikeKeys.insert(common::LookAlikeKey(account.account.name));
    ++m_nextId;
    return Status::Ok;
}

} // namespace qorsa::lobbyd
