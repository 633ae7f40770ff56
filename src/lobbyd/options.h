#pragma once
// The command line of qorsa-lobbyd.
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
    std::string minVersion = "2.117";
    // Cheapest password hashing, for tests only.
    bool fastHash = false;
    // --add-team: add this team to the database and exit.
    std::optional<std::string> addTeam;
    std::string teamAdmin;
    std::string teamMembers;
};

struct OptionsError {
    std::string message;
};

std::variant<Options, OptionsError> ParseOptions(const std::vector<std::string>& args);

const char* UsageText();

} // namespace qorsa::lobbyd
