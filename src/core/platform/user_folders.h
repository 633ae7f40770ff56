#pragma once
// The per-user folders, taken from the environment once so that callers and tests can pass
// another environment instead of the process's own.
#include <filesystem>
#include <string>

namespace qorsa::platform {

struct UserEnvironment {
    std::string home;          // HOME, else the password database's entry
    std::string xdgConfigHome; // XDG_CONFIG_HOME
    std::string xdgDataHome;   // XDG_DATA_HOME
    std::string winePrefix;    // WINEPREFIX

    static UserEnvironment FromProcess();

    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    std::filesystem::path ConfigHome() const;
    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    std::filesystem::path DataHome() const;
};

} // namespace qorsa::platform
