#pragma once
// Accounts, careers and teams of the lobby, kept in one SQLite file. Passwords are stored only
// as libsodium password hashes; every statement binds its values.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/sqlite_db.h"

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
    std::string password;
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

enum class HashStrength {
    Interactive, // libsodium's interactive limits, for real use
    Minimal,     // the smallest limits libsodium allows, for tests and fuzzing only
};

class AccountStore {
public:
    enum class Status { Ok, NameTaken, Failed };

    // Opens (creating when needed) the database at `path`; ":memory:" gives a private one.
    static std::optional<AccountStore> Open(const std::string& path, HashStrength strength);

    AccountStore(AccountStore&&) noexcept = default;
    AccountStore& operator=(AccountStore&&) noexcept = default;

    // Names are unique regardless of ASCII letter case.
    Status Register(const NewAccount& account);
    // The account whose name matches exactly and whose password verifies.
    std::optional<Account> Verify(std::string_view name, std::string_view password);
    std::optional<Account> Find(std::string_view name);

    // An empty password keeps the current one.
    bool UpdateProfile(std::string_view name, std::string_view newPassword,
                       std::string_view realName, std::string_view email, int country,
                       int uploadSpeed, int downloadSpeed);
    bool SetUserStatus(std::string_view name, std::string_view status);
    bool AddOnlineRace(std::string_view name);

    Status AddTeam(const Team& team);
    std::vector<Team> Teams();

private:
    AccountStore(platform::SqliteDb db, HashStrength strength)
        : m_db(std::move(db)), m_strength(strength) {}
    std::optional<std::string> HashPassword(std::string_view password) const;

    platform::SqliteDb m_db;
    HashStrength m_strength;
};

} // namespace qorsa::lobbyd
