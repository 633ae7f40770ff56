/*
 * Answers questions about a game from its mod name, using a fixed table for most names and direct
 * comparisons for the rest. The lookups share one exact, case-sensitive search, and an unknown
 * name leads to an empty or false answer instead of an error.
 */
#include "core/games/mod_table.h"

#include "core/lobby/reach_texts.h"

#include <array>

namespace qorsa::games {
namespace {

struct ModRow {
    std::string_view name;
    std::string_view configFile;
    bool f12002Family;
};

// The size must match the number of rows: too small does not compile, and too large adds rows with
// an empty name, which an empty mod name would then match.
constexpr std::array<ModRow, 10> kMods{{
    {"F1 2002", "Config.ini", true},
    {"GTR", "GTR2002Config.ini", true},
    {"Alfa 147", "Alfa147.ini", true},
    {"BMW M3", "M3Config.ini", true},
    {"F1 Turbo", "TURBOConfig.ini", true},
    {"F1 95", "Config95.ini", true},
    {"M3League", "M3OLConfig.ini", true},
    {"XRL", "XRL.ini", true},
    {"BPR", "BPR1996.ini", true},
    {"RS3", "RS3.exe", false},
}};

// The pointer refers to the constant table, so it stays valid for the whole run; null means that
// the name is not listed.
const ModRow* FindMod(std::string_view modName) {
    for (const auto& row : kMods) {
        if (row.name == modName) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::string ConfigFileName(std::string_view modName) {
    const auto* row = FindMod(modName);
    return row ? std::string(row->configFile) : std::string();
}

bool IsF12002Family(std::string_view modName) {
    const auto* row = FindMod(modName);
    return row && row->f12002Family;
}

bool IsUbiGame(std::string_view modName) {
    return modName == "RS3" || modName == "F1RC";
}

std::string ExecutableName(std::string_view modName) {
    if (IsF12002Family(modName)) {
        return "\\F1_2002.exe";
    }
    if (modName == "RS3") {
        return "\\RS3.exe";
    }
    // F1RC has no table row, so it is recognised here and in IsUbiGame by name alone.
    if (modName == "F1RC") {
        return "\\F1RC.exe";
    }
    return {};
}

} // namespace qorsa::games

namespace qorsa::games {

std::vector<platform::PortRequest> HostGamePorts(std::string_view modName) {
    if (IsF12002Family(modName)) {
        return lobby::F12002HostPorts();
    }
    // The Ubi games host through DirectPlay 8: its default host port and the game's own.
    if (IsUbiGame(modName)) {
        return {{platform::PortProtocol::Udp, 2302}, {platform::PortProtocol::Udp, 6073}};
    }
    return {};
}

} // namespace qorsa::games
