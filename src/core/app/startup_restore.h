#pragma once
// Game files put back when the program starts: first whatever a race left edited (the race
// journal of a run that ended while a game was prepared or running), then the menu script of
// every F1 2002 family game profile from its "QORSA2" copy.
#include "core/games/game_profile.h"

#include <filesystem>
#include <vector>

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::games {
class InstallLayout;
class RaceJournal;
} // namespace qorsa::games

namespace qorsa::app {

struct MenuScriptCopy {
    int mod = 0;
    std::filesystem::path script;
    std::filesystem::path backup;
    bool operator==(const MenuScriptCopy&) const = default;
};

// The menu scripts to restore, one per game profile of an F1 2002 family mod, in ascending mod
// identifier. Whether the copy exists is decided when it is put back.
std::vector<MenuScriptCopy> MenuScriptRestores(const games::GameProfileTable& profiles,
                                               const games::InstallLayout& layout);

// Copies each existing backup over its script where the script still holds what the host
// automation wrote from that backup (written beside it and renamed, so an interrupted copy never
// leaves half a script); a missing backup, or a script changed since, changes nothing. The
// scripts put back.
std::vector<std::filesystem::path> RestoreMenuScripts(const games::GameProfileTable& profiles,
                                                      const games::InstallLayout& layout);

// The whole start-up restore, race journal first so that a script a crashed race left edited is
// put back before the menu-script copies are looked at.
void RestoreGameFilesAtStartup(games::RaceJournal& journal, platform::Prompts& prompts,
                               const games::GameProfileTable& profiles,
                               const games::InstallLayout& layout);

} // namespace qorsa::app
