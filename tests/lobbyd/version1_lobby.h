#pragma once
// Lobby databases as lobbies of schema version 1 wrote them, before accounts carried the key of
// what their names look like: names then were unique only without ASCII letter case, so
// accounts whose names show alike may both be there.
#include <string>
#include <vector>

namespace qorsa::lobbyd::testing {

struct Version1Account {
    std::string name;
    std::string passwordHash;
    int totalRaces = 0;
};

// Writes a SQLite lobby file at `path` holding the accounts; false when it could not.
bool WriteVersion1SqliteLobby(const std::string& path,
                              const std::vector<Version1Account>& accounts);
// The same in the empty PostgreSQL database at `uri`.
bool WriteVersion1PostgresLobby(const std::string& uri,
                                const std::vector<Version1Account>& accounts);

} // namespace qorsa::lobbyd::testing
