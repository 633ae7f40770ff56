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

namespace {

// The script is still what the host automation made of its copy, for a ranked or an unranked
// room: nothing has changed it since the race, so the copy is the script to give back. A script
// changed after the race (a mod update, the user's own edit) is the newer one and stays.
bool StillAutomated(const std::string& script, const std::string& copy) {
    for (const bool ranked : {true, false}) {
        const games::MenuEdit edit = games::AutomateHostMenuText(copy, ranked);
        if (edit.text && *edit.text == script) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::filesystem::path> RestoreMenuScripts(const games::GameProfileTable& profiles,
                                                      const games::InstallLayout& layout) {
    std::vector<std::filesystem::path> restored;
    for (const MenuScriptCopy& copy : MenuScriptRestores(profiles, layout)) {
        const auto backup = games::ReadFileBytes(copy.backup);
        const auto script = games::ReadFileBytes(copy.script);
        if (!backup || !script || *backup == *script || !StillAutomated(*script, *backup)) {
            continue;
        }
        if (games::WriteFileAtomic(copy.script, *backup)) {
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
