/*
 * Reads the user's folders from the process environment into a UserEnvironment, then derives the
 * config and data folders from those stored texts alone. FromProcess is the one step that touches
 * the process, so a hand-filled UserEnvironment works just as well.
 */
#include "core/platform/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qorsa::platform {
namespace {

// An unset variable and an empty one both come back as empty text, so callers treat them alike.
std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Relative XDG folders are invalid by the XDG rules and must be ignored.
bool IsUsableAbsolute(const std::string& text) {
    return !text.empty() && std::filesystem::path(text).is_absolute();
}

} // namespace

UserEnvironment UserEnvironment::FromProcess() {
    UserEnvironment env;
    env.home = EnvText("HOME");
    if (env.home.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
            env.home = entry->pw_dir;
        }
    }
    env.xdgConfigHome = EnvText("XDG_CONFIG_HOME");
    env.xdgDataHome = EnvText("XDG_DATA_HOME");
    env.winePrefix = EnvText("WINEPREFIX");
    return env;
}

std::filesystem::path UserEnvironment::ConfigHome() const {
    // With home "/home/a", the value "/cfg" is used as it is, while "cfg" or an empty value gives
    // "/home/a/.config".
    if (IsUsableAbsolute(xdgConfigHome)) {
        return xdgConfigHome;
    }
    return std::filesystem::path(home) / ".config";
}

std::filesystem::path UserEnvironment::DataHome() const {
    if (IsUsableAbsolute(xdgDataHome)) {
        return xdgDataHome;
    }
    return std::filesystem::path(home) / ".local" / "share";
}

} // namespace qorsa::platform
