/*
 * Puts game files back in two passes. RestoreGameFilesAtStartup first has the race journal undo
 * what a race left behind, then RestoreMenuScripts walks the list from MenuScriptRestores and
 * copies each backup that exists. Planning the list reads the profiles and the layout and leaves
 * the checking of backups to the copying step.
 */
#include "core/app/startup_restore.h"

#include "core/games/game_launcher.h"
#include "core/games/host_automation.h"
#include "core/games/install_layout.h"
#include "core/games/race_journal_files.h"

namespace qorsa::app {

std::vector<MenuScriptCopy> MenuScriptRestores(const games::GameProfileTable& profiles,
                                               const games::InstallLayout& layout) {
    std::vector<MenuScriptCopy> copies;
    // The table is ordered by mod identifier.
    for (const auto& [mod, profile] : profiles) {
        if (!layout.IsF12002Family(mod) || layout.GameFolder(mod).empty()) {
            continue;
        }
        const std::filesystem::path script = games::MenuScriptPath(layout, mod);
        copies.push_back({mod, script, games::MenuScriptBackupPath(script)});
    }
    return copies;
}

std::vector<std::filesystem::path> RestoreMenuScripts(const games::GameProfileTable& profiles,
                                                      const games::InstallLayout& layout) {
    std::vector<std::filesystem::path> restored;
    for (const MenuScriptCopy& copy : MenuScriptRestores(profiles, layout)) {
        std::error_code ec;
        // The error_code form makes a failed lookup count as "no backup" instead of throwing, so
        // one bad path cannot stop the remaining restores.
        if (!std::filesystem::is_regular_file(copy.backup, ec)) {
            continue;
        }
        // A failed copy is left out of the result and the loop goes on with the next profile.
        if (games::CopyFileAtomic(copy.backup, copy.script)) {
            restored.push_back(copy.script);
        }
    }
    return restored;
}

void RestoreGameFilesAtStartup(games::RaceJournal& journal, platform::Prompts& prompts,
                               const games::GameProfileTable& profiles,
                               const games::InstallLayout& layout) {
    games::RestoreLeftoverRaceFiles(journal, prompts);
    RestoreMenuScripts(profiles, layout);
}

} // namespace qorsa::app
