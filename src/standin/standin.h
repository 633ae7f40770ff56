#pragma once
// The game stand-in: behaves towards the client as the racing games do. Started as an
// F1 2002 family game it answers the host probe (as host), runs recorded races during which
// the replay marker "__vcr.tmp" exists in the game's replay folder, and closes after its run
// time or when told; started as a Ubi game it only stays open for its run time.
//
// Each start is recorded in "standin-run.txt" in the game folder (program name, command line,
// working folder, probe port) so that tests and curious users can see what the client did.
#include "standin/launch_info.h"
#include "standin/standin_settings.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>

namespace qorsa::standin {

inline constexpr std::string_view kRecordFileName = "standin-run.txt";
// Creating this file in the game folder closes the game (it is removed on the way out).
inline constexpr std::string_view kQuitFileName = "standin.quit";
inline constexpr std::string_view kReplayMarkerName = "__vcr.tmp";

struct RunContext {
    // The folder of the program file as started (the game folder; not a symlink's target).
    std::filesystem::path gameFolder;
    std::filesystem::path workingFolder;
    // Set asynchronously (SIGTERM, SIGINT) to close the game.
    const volatile std::sig_atomic_t* stop = nullptr;
};

// The settings file in the game folder, then the environment.
StandinSettings LoadSettings(const std::filesystem::path& gameFolder, const EnvReader& getEnv);

// The folders the game's configuration file (named on the command line, "Config.ini" when none)
// gives in its "[COMPONENTS]" section, below the game folder.
struct GameFolders {
    std::filesystem::path replayMarker; // <replay folder>/__vcr.tmp
    std::filesystem::path saveFolder;   // holds <profile>/<profile>.PLR
};
GameFolders ReadGameFolders(const std::filesystem::path& gameFolder, std::string_view configFile);

// The game records replays (and so has the marker while racing) when a player profile in the
// save folder has Record Replays="1"; with no profile at all it records as well.
bool RecordsReplays(const std::filesystem::path& saveFolder);

// Runs the session; returns the process exit code (2 for a program name that is no game).
int RunStandin(const LaunchInfo& launch, const StandinSettings& settings,
               const RunContext& context);

} // namespace qorsa::standin
