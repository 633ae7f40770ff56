#pragma once
// The command line of qorsa-lobbyd.
#include "lobbyd/lobby.h"
#include "lobbyd/lobby_server.h"
#include "lobbyd/web_service.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qorsa::lobbyd {

struct Options {
    int port = -1;
    std::string db;
    std::string bind = "127.0.0.1";
    std::string webRoot;
    int webPort = -1;
    // With both, the lobby port speaks TLS only (PEM files; SIGHUP reads them again).
    std::string tlsCert;
    std::string tlsKey;
    // A plain TCP port beside the TLS one; off when negative.
    int plainPort = -1;
    // Cheapest password hashing, for tests only.
    bool fastHash = false;
    bool help = false;
    // --add-team: add this team to the database and exit.
    std::optional<std::string> addTeam;
    std::string teamAdmin;
    std::string teamMembers;
    // --import-sqlite: copy this SQLite lobby's accounts and teams into --db and exit.
    std::optional<std::string> importSqlite;
    // The minimum version and the limits.
    LobbySettings lobby;
    ServerLimits server;
    WebLimits web;
};

struct OptionsError {
    std::string message;
};

std::variant<Options, OptionsError> ParseOptions(const std::vector<std::string>& args);

// The usage text, with every limit and its default.
std::string UsageText();

} // namespace qorsa::lobbyd
