#pragma once
// Starts the racing game for the room the driver is in. Every game file that a race changes is
// protected in the race journal before it is written, so the return from the game - or, after a
// crash, the next start-up - puts every original back, for the host and for the clients alike.
#include "core/games/install_layout.h"
#include "core/games/physics_archive.h"
#include "core/games/race_journal.h"
#include "core/games/race_journal_files.h"
#include "core/games/vehicle_files.h"
#include "core/lobby/room_settings.h"
#include "core/platform/process.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::games {

class GameProcessWatch;

// A car of a class as the catalogue lists it.
struct RaceVehicle {
    int id = 0;
    VehicleRef ref;
    std::string driverName;
};

// What the launch needs from the catalogue and the driver's game profiles beyond the layout.
class RaceLookup : public ModLookup {
public:
    virtual bool HasGameProfile(int mod) const = 0;
    // The cars of the class in the class's order; nullopt when the class is not one of the mod's.
    virtual std::optional<std::vector<RaceVehicle>> ClassVehicles(int mod, int classId) const = 0;
    // The vehicle the driver's game profile holds for the class; nullopt when none.
    virtual std::optional<int> ProfileVehicle(int mod, int classId) const = 0;
};

struct LaunchRequest {
    lobby::RoomSettings room;
    std::string userName;
    bool isHost = false;
    // The data-rate rule's figures for this driver.
    int visibleCars = 6;
    std::uint32_t uploadRate = 0;
    std::uint32_t downloadRate = 0;
    // Asked after every wait of the launch (downloads and message boxes run the event loop, in
    // which the driver may leave or the room close); false stops the launch before the game
    // starts. Empty: always wanted.
    std::function<bool()> stillWanted;
};

// What a prepared launch starts.
struct PreparedLaunch {
    platform::ProcessSpec process;
    // Native path of the replay marker; empty for games without one.
    std::filesystem::path replayMarker;
};

// The room's side of a launch: the room logic decides when, this does the work.
class GameStarter {
public:
    virtual ~GameStarter() = default;
    // Writes the game files and starts the game. nullopt when a preparation step failed (the user
    // has been told where that step has a message); nothing is started then. Otherwise the
    // replay marker to watch (empty for games without one).
    virtual std::optional<std::filesystem::path> Launch(const LaunchRequest& request) = 0;
    // Puts back every game file changed for the race.
    virtual void RestoreFiles() = 0;
};

class GameLauncher final : public GameStarter {
public:
    GameLauncher(const RaceLookup& lookup, const platform::PathResolver& paths,
                 RaceJournal& journal, platform::Prompts& prompts, DownloadFile download,
                 std::filesystem::path physicsScratch, GameProcessWatch& watch);

    // Puts back what the last restore had to leave, then protects every file the launch may
    // change in one journal write (the user is told, and nothing is changed or started, when
    // the journal cannot be written), then writes the files and starts the game.
    std::optional<std::filesystem::path> Launch(const LaunchRequest& request) override;
    void RestoreFiles() override;

    // Puts back the originals that the last restore could not (a full disk), unless a game is
    // being launched or runs: called when the lobby comes back to the user. Quiet while they
    // still cannot be; the status line says when they are back. True when none are left.
    bool RestoreDeferredFiles();

private:
    // The preparation: race settings, host menu script and command line for the F1 2002 family,
    // ubi.ini (and MNSET.PDS for "RS3") for the Ubi games. nullopt when it failed.
    std::optional<PreparedLaunch> Prepare(const LaunchRequest& request);
    PreparedLaunch PrepareF12002(const LaunchRequest& request, const std::string& modName,
                                 const std::string& folder, PreparedLaunch prepared);
    std::optional<PreparedLaunch> PrepareUbi(const LaunchRequest& request,
                                             const std::string& modName, PreparedLaunch prepared);
    // The game database, the physics, then the process through the watch. False when the launch
    // stopped being wanted during one of its waits: no process is started then.
    bool StartGameProcess(const LaunchRequest& request, const PreparedLaunch& prepared,
                          const PhysicsArchive* archive);
    // Every file the launch may change, with its backup.
    std::vector<JournalEntry> LaunchFiles(const LaunchRequest& request,
                                          const PhysicsArchive* archive) const;
    // The cars whose files the launch prepares (the host: the class, a client: his own car);
    // nullopt when the launch installs no physics.
    std::optional<std::vector<VehicleRef>> PhysicsCars(const LaunchRequest& request) const;
    VehicleFiles MakeVehicleFiles(const DownloadFile& download) const;
    std::filesystem::path Resolve(const std::string& windowsPath) const;
    void WriteRaceSettings(const LaunchRequest& request);
    void InstallPhysics(const LaunchRequest& request, const DownloadFile& download,
                        const PhysicsArchive& archive);
    // The service downloader that fetches nothing more once the launch is no longer wanted.
    DownloadFile WantedDownload(const LaunchRequest& request) const;

    const RaceLookup& m_lookup;
    const platform::PathResolver& m_paths;
    InstallLayout m_layout;
    RaceJournal& m_journal;
    platform::Prompts& m_prompts;
    DownloadFile m_download;
    // Where the embedded physics set is unpacked for a launch (a folder of the user's own).
    std::filesystem::path m_physicsScratch;
    GameProcessWatch& m_watch;
    bool m_launching = false;
};

// The message shown when some originals could not be put back; they stay in the journal and are
// tried again when the lobby comes back, at the next launch and at the next start-up.
inline constexpr const char* kRestoreFailedMessage =
    "Some game files could not be restored after the race:\n";
inline constexpr const char* kRestoreDiskFullAdvice =
    "The disk is full. Free some space on it: the files are put back as soon as you come back "
    "to the lobby, and before the next launch.";
inline constexpr const char* kRestoreRetryAdvice =
    "They are tried again when you come back to the lobby, and before the next launch.";

// The launch stops before the game starts when a backup cannot get a copy of its own.
inline constexpr const char* kNoRoomForBackupMessage =
    "The game was not started: the disk has no room for the backup of\n";

// The one message of a launch refused because the journal cannot be written in `folder`.
std::string JournalUnwritableMessage(const std::filesystem::path& folder);

// Puts back every game file recorded in the journal; reports the files that could not be.
RestoreReport RestoreRaceFiles(RaceJournal& journal, platform::Prompts& prompts);

// Called at start-up: a journal left by a run that ended while a game was prepared or running
// (a crash, a kill, a power cut) still names the originals; they are put back now.
RestoreReport RestoreLeftoverRaceFiles(RaceJournal& journal, platform::Prompts& prompts);

} // namespace qorsa::games
