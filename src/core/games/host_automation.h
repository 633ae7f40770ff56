#pragma once
// F1 2002 family host automation: the front-end menu script (F12K2.OSC) is rewritten so the
// host's game opens on the multiplayer rules page with the room's rules and offers no way to
// change them, and the service's game database is installed with the room's qualifying laps.
#include "core/games/race_journal.h"
#include "core/games/race_journal_files.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::games {

class InstallLayout;

struct MenuEdit {
    // The edited script, or nullopt when a searched text is missing or the script's blocks do
    // not fit together; the script must then stay as it is.
    std::optional<std::string> text;
    // Why the script could not be edited (empty on success).
    std::string reason;
};

// The edits of the menu script for a ranked or an unranked room, applied to the script's text.
MenuEdit AutomateHostMenuText(const std::string& script, bool ranked);

// The mod's files that the automation edits, as native paths.
std::filesystem::path MenuScriptPath(const InstallLayout& layout, int mod);   // options \F12K2.OSC
std::filesystem::path GameDatabasePath(const InstallLayout& layout, int mod); // season \game.gdb
// Empty outside the F1 2002 family.
std::filesystem::path ConfigFilePath(const InstallLayout& layout, int mod);

std::filesystem::path MenuScriptBackupPath(const std::filesystem::path& script);
std::filesystem::path GameDatabaseBackupPath(const std::filesystem::path& gameDatabase);
std::filesystem::path ConfigBackupPath(const std::filesystem::path& configFile);

// Protects the menu script (backup: its name + "QORSA2") and rewrites it. The user is told when
// the script cannot be read or written, or why it was left unchanged. True when it was edited.
bool AutomateHostMenu(RaceJournal& journal, const std::filesystem::path& script, bool ranked,
                      platform::Prompts& prompts);

// The service's "/game.gdb" replaces the game database (backup "game.gdb.qorsa2") with the
// room's qualifying laps, and the configuration's "GAME_DATABASE=" names it. A failed download
// leaves the game's own database. An empty `configFile` is left out.
void InstallGameDatabase(RaceJournal& journal, const std::filesystem::path& gameDatabase,
                         const std::filesystem::path& configFile, int qualifyLaps,
                         const DownloadFile& download);

} // namespace qorsa::games
