#pragma once
// Accounts, careers and teams of the lobby, behind one interface so that a deployment can keep
// them in SQLite (one host), in memory (tests, fuzzing) or in PostgreSQL shared by several lobby
// processes. The store never sees a password: only hashes made by PasswordHasher on a worker.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobbyd {

struct Account {
    long long id = 0;
    std::string name;
    std::string realName;
    std::string email;
    int country = -1;
    int uploadSpeed = 0;
    int downloadSpeed = 0;
    std::string userStatus;
    std::string profileText;
    int totalLaps = 0;
    int totalRaces = 0;
    int offlineRaces = 0;
    int totalWins = 0;
};

struct NewAccount {
    std::string name;
    std::string passwordHash;
    std::string realName;
    std::string email;
    int country = -1;
    int uploadSpeed = 0;
    int downloadSpeed = 0;
};

struct Team {
    std::string name;
    std::string admin;
    std::string members;
};

// An account with its stored password hash, for verifying a login.
struct Credentials {
    std::string passwordHash;
    Account account;
};

class AccountStore {
public:
    enum class Status { Ok, NameTaken, Failed };

    virtual ~AccountStore() = default;

    // Names are unique regardless of ASCII letter case, and a name is taken by any that looks
    // like it (common::LookAlikeKey). Accounts made before that rule may look alike; they keep
    // their names.
    virtual bool NameTaken(std::string_view name) = 0;
    virtual Status Register(const NewAccount& account) = 0;
    // Lookups by exact name.
    virtual std::optional<Credentials> FindCredentials(std::string_view name) = 0;
    virtual std::optional<Account> Find(std::string_view name) = 0;

    virtual bool UpdateProfile(std::string_view name, std::string_view realName,
                               std::string_view email, int country, int uploadSpeed,
                               int downloadSpeed) = 0;
    virtual bool SetPasswordHash(std::string_view name, std::string_view hash) = 0;
    virtual bool SetUserStatus(std::string_view name, std::string_view status) = 0;
    virtual bool AddOnlineRace(std::string_view name) = 0;

    virtual Status AddTeam(const Team& team) = 0;
    virtual std::vector<Team> Teams() = 0;

    // Copies an account with its career as it is (for moving a lobby to another store); the id
    // is the store's own.
    virtual Status Import(const Credentials& account) = 0;

    // Writes since the last call become durable together; the loop calls it once per round.
    // False when something written is not durable yet (a shared store keeps it and retries).
    virtual bool Commit() { return true; }
    // False while the store cannot reach its database: lookups find nothing and registrations
    // fail, so the lobby says why instead of "not found".
    virtual bool Available() { return true; }
};

// The current schema version of the stores that keep one.
inline constexpr int kAccountSchemaVersion = 2;

// SQLite in one file (":memory:" for a private one), in WAL mode; writes of one loop round
// share one transaction.
std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string& path);
// The SQL of the SQLite store's lookup by name (one parameter), for checking its query plan.
const char* SqliteAccountLookupSql();

// PostgreSQL through a libpq connection URI ("postgresql://..."); the schema is created or
// migrated first. Null with `error` set when the database cannot be reached or is newer than
// this program. Each statement and connection attempt is bounded in time; what cannot be written
// while the database is away is kept, retried at every Commit, and reported on `report`.
std::unique_ptr<AccountStore> OpenPostgresAccountStore(const std::string& uri, std::string* error,
                                                       std::FILE* report = stderr);

// A file path opens SQLite, a "postgresql://" or "postgres://" URI PostgreSQL.
bool IsPostgresUri(std::string_view db);
std::unique_ptr<AccountStore> OpenAccountStore(const std::string& db, std::string* error);

// Everything a SQLite lobby keeps, read for --import-sqlite; nullopt when the file is no lobby.
struct StoreContents {
    std::vector<Credentials> accounts;
    std::vector<Team> teams;
};
std::optional<StoreContents> ReadSqliteAccountStore(const std::string& path);

// Everything in memory, lost at exit. Reset() forgets every account and team.
class MemoryAccountStore : public AccountStore {
public:
    bool NameTaken(std::string_view name) override;
    Status Register(const NewAccount& account) override;
    std::optional<Credentials> FindCredentials(std::string_view name) override;
    std::optional<Account> Find(std::string_view name) override;
    bool UpdateProfile(std::string_view name, std::string_view realName, std::string_view email,
                       int country, int uploadSpeed, int downloadSpeed) override;
    bool SetPasswordHash(std::string_view name, std::string_view hash) override;
    bool SetUserStatus(std::string_view name, std::string_view status) override;
    bool AddOnlineRace(std::string_view name) override;
    Status AddTeam(const Team& team) override;
    std::vector<Team> Teams() override;
    Status Import(const Credentials& account) override;

    void Reset() { *this = MemoryAccountStore(); }

private:
    Credentials* Exact(std::string_view name);

    // Keyed by the name with ASCII letters folded to one case.
    std::map<std::string, Credentials> m_accounts;
    // What every account's name looks like.
    std::set<std::string> m_lookAlikeKeys;
    std::vector<Team> m_teams;
    long long m_nextId = 1;
};

} // namespace qorsa::lobbyd
