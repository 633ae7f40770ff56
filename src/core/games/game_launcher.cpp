/*
 * Turns a room's settings into a running game. Launch calls Prepare, which picks the program and
 * writes the settings its game family needs, then StartGameProcess, which installs the game
 * database and physics files and starts the process through the watch. The request's stillWanted
 * check is asked between these steps, so a launch can be dropped before the game starts. The steps
 * that change game files share one journal, and RestoreFiles later restores from it and tells the
 * user which files failed.
 */
#include "core/games/game_launcher.h"

#include "core/games/game_process_watch.h"
#include "core/games/host_automation.h"
#include "core/games/launch_plan.h"
#include "core/games/mnset.h"
#include "core/games/mod_table.h"
#include "core/games/player_profile.h"
#include "core/games/ubi_ini.h"
#include "core/platform/prompts.h"

#include <algorithm>

namespace qorsa::games {

namespace fs = std::filesystem;

namespace {

// The result points into `cars`, so it is valid only while that list lives unchanged; both callers
// keep the list in a local for as long as they use the pointer.
const RaceVehicle* FindVehicle(const std::vector<RaceVehicle>& cars, int id) {
    const auto it = std::find_if(cars.begin(), cars.end(),
                                 [id](const RaceVehicle& car) { return car.id == id; });
    return it == cars.end() ? nullptr : &*it;
}

} // namespace

GameLauncher::GameLauncher(const RaceLookup& lookup, const platform::PathResolver& paths,
                           RaceJournal& journal, platform::Prompts& prompts, DownloadFile download,
                           fs::path physicsScratch, GameProcessWatch& watch)
    : m_lookup(lookup), m_paths(paths), m_layout(lookup, paths), m_journal(journal),
      m_prompts(prompts), m_download(std::move(download)),
      m_physicsScratch(std::move(physicsScratch)), m_watch(watch) {}

fs::path GameLauncher::Resolve(const std::string& windowsPath) const {
    return m_paths.Resolve(windowsPath);
}

// Empty when the mod has no profile or game folder, belongs to neither family, or its Ubi
// preparation fails. An empty result does not mean that no file was touched: the RS3 patch, for
// one, runs before the Windows folder is checked.
std::optional<PreparedLaunch> GameLauncher::Prepare(const LaunchRequest& request) {
    const lobby::RoomSettings& room = request.room;
    const int mod = room.RoomGame;
    if (!m_lookup.HasGameProfile(mod)) {
        return std::nullopt;
    }
    const std::string modName = m_lookup.ModNameOf(mod);
    const std::string folder = m_layout.GameFolder(mod);
    if (folder.empty()) {
        return std::nullopt;
    }

    PreparedLaunch prepared;
    // Set before the families part, because the Ubi branch also passes it to PrepareUbiLaunch.
    prepared.process.workingFolder = Resolve(folder);

    if (IsF12002Family(modName)) {
        WriteRaceSettings(request);
        const std::string config = ConfigFileName(modName);
        // Host and client both had their settings written above; the menu automation is for the
        // host alone, and a client's command line carries RoomInfo instead.
        if (request.isHost) {
            AutomateHostMenu(m_journal, Resolve(m_layout.OptionsDir(mod) + "\\F12K2.OSC"),
                             room.Ranked, m_prompts);
            prepared.process.commandLine = HostCommandLine(config);
        } else {
            prepared.process.commandLine = ClientCommandLine(room.RoomInfo, config);
        }
        prepared.process.program = Resolve(m_layout.ExecutablePath(mod));
        // Only this branch sets replayMarker; for the Ubi games Launch hands back the field as
        // PreparedLaunch left it.
        prepared.replayMarker = Resolve(ReplayMarkerPath(folder, m_layout.ReplayDir(mod)));
        return prepared;
    }

    if (IsUbiGame(modName)) {
        if (modName == "RS3") {
            // Its result does not decide the launch: a failed patch leaves the file as it was.
            const int game = m_lookup.GameOf(mod);
            // Without a game number the track folder cannot be looked up, so the patch is skipped
            // and the launch goes on.
            if (game != -1) {
                PatchMultiplayerSettings(
                    m_journal, Resolve(folder + "\\Save\\GM_2000\\Pseudos\\Net\\MNSET.PDS"),
                    MnsetSettingsOf(room, m_lookup.TrackFolder(game, room.TrackID),
                                    request.userName, m_lookup.ProfileVehicle(mod, room.Class)));
            }
        }
        const fs::path windowsFolder = m_paths.WindowsFolder();
        if (windowsFolder.empty()) {
            return std::nullopt;
        }
        UbiConnection connection;
        connection.hostAddress = room.RoomInfo;
        // With manual data rates the connection keeps its default rates and the request's figures
        // are ignored.
        if (!room.ManualDatarates) {
            connection.uploadRate = request.uploadRate;
            connection.downloadRate = request.downloadRate;
        }
        const auto exe = PrepareUbiLaunch(m_journal, windowsFolder, prepared.process.workingFolder,
                                          modName, connection, m_prompts);
        if (!exe) {
            return std::nullopt;
        }
        prepared.process.program = *exe;
        return prepared;
    }
    // A mod the client does not know how to start.
    return std::nullopt;
}

// Member settings are built for everyone, host rules for the host only, and both go into the
// player profile in one call. A mod without a game number gets nothing written, and Prepare
// carries on regardless.
void GameLauncher::WriteRaceSettings(const LaunchRequest& request) {
    const lobby::RoomSettings& room = request.room;
    const int mod = room.RoomGame;
    const int game = m_lookup.GameOf(mod);
    if (game == -1) {
        return;
    }
    const std::string folder = m_layout.GameFolder(mod);
    const std::string name = m_layout.InGameProfileName(mod);
    const std::string seasonDir = m_layout.SeasonDir(mod);
    const std::string vehiclesDir = m_layout.VehiclesDir(mod);

    // Stays empty when the class has no vehicle list, no profile vehicle is set for it, or the id
    // is not in that list. The other member settings are still written.
    std::optional<ProfileVehicle> vehicle;
    if (const auto cars = m_lookup.ClassVehicles(mod, room.Class)) {
        if (const auto id = m_lookup.ProfileVehicle(mod, room.Class)) {
            if (const RaceVehicle* car = FindVehicle(*cars, *id)) {
                vehicle = ProfileVehicle{
                    VehicleFileValue(seasonDir, vehiclesDir, car->ref.folder, car->ref.fileName),
                    car->driverName};
            }
        }
    }
    const MemberProfileSettings member =
        MemberSettingsOf(room, request.visibleCars, vehicle, m_lookup.ModNameOf(mod));

    std::optional<HostProfileRules> host;
    if (request.isHost) {
        SceneLines scene;
        // Without a track folder the scene lines keep their defaults and the host rules are built
        // all the same.
        if (const auto track = m_lookup.TrackFolder(game, room.TrackID)) {
            scene = FindSceneLines(Resolve(folder), seasonDir, m_layout.TracksDir(mod), *track,
                                   [this](const fs::path& base, std::string_view relative) {
                                       return m_paths.ResolveUnder(base, relative);
                                   });
        }
        host = HostRulesOf(room, std::move(scene));
    }

    // SaveDir is joined without a separator, so it must bring its own leading backslash: with
    // "\Save" and the name "Driver" the path ends in \Save\Driver\Driver.PLR.
    const fs::path profile =
        Resolve(folder + m_layout.SaveDir(mod) + "\\" + name + "\\" + name + ".PLR");
    // The qualifier is needed, as the plain name would find the member function of the same name.
    // A null last argument marks a member who is not the host.
    games::WriteRaceSettings(m_journal, profile, member, host ? &*host : nullptr);
}

void GameLauncher::InstallPhysics(const LaunchRequest& request, const DownloadFile& download) {
    const lobby::RoomSettings& room = request.room;
    const int mod = room.RoomGame;
    if (!IsF12002Family(m_lookup.ModNameOf(mod)) || m_lookup.GameOf(mod) == -1) {
        return;
    }
    const auto own = m_lookup.ProfileVehicle(mod, room.Class);
    const auto classCars = m_lookup.ClassVehicles(mod, room.Class);
    if (!own || !classCars) {
        return;
    }
    // The host gets the files of every car in the class, a client just those of his own. If his
    // car is not in the class list, the list stays empty and the install below still runs.
    std::vector<VehicleRef> cars;
    if (request.isHost) {
        for (const auto& car : *classCars) {
            cars.push_back(car.ref);
        }
    } else if (const RaceVehicle* car = FindVehicle(*classCars, *own)) {
        cars.push_back(car->ref);
    }
    const std::string season = m_layout.SeasonFolder(mod);
    PhysicsFolders folders;
    folders.vehiclesFolder = Resolve(season + m_layout.VehiclesDir(mod));
    folders.terrainFile = Resolve(season + m_layout.TracksDir(mod) + "\\terrain.ini");
    VehicleFiles files(m_journal, m_prompts, download,
                       [this](const fs::path& base, std::string_view relative) {
                           return m_paths.ResolveUnder(base, relative);
                       });
    // Unpacked for this launch only; the scratch copy goes when the archive object does.
    const PhysicsArchive archive(m_physicsScratch);
    files.InstallPhysics(mod, folders, cars, archive);
}

namespace {

// A request without a stillWanted callback cannot be withdrawn and counts as wanted.
bool Wanted(const LaunchRequest& request) {
    return !request.stillWanted || request.stillWanted();
}

} // namespace

// The returned function refers to the request and to this launcher, so it must not outlive either.
// It asks Wanted at each call, so once a launch is withdrawn its remaining downloads fail without
// being fetched. An empty m_download fails them as well.
DownloadFile GameLauncher::WantedDownload(const LaunchRequest& request) const {
    return [this, &request](const std::string& servicePath, const fs::path& target) {
        return Wanted(request) && m_download && m_download(servicePath, target);
    };
}

bool GameLauncher::StartGameProcess(const LaunchRequest& request, const PreparedLaunch& prepared) {
    const int mod = request.room.RoomGame;
    const std::string modName = m_lookup.ModNameOf(mod);
    const DownloadFile download = WantedDownload(request);
    // The configuration file of the Ubi games is their executable; it is never edited.
    fs::path config;
    if (IsF12002Family(modName)) {
        config = Resolve(m_layout.GameFolder(mod) + "\\" + ConfigFileName(modName));
    }
    InstallGameDatabase(m_journal, Resolve(m_layout.SeasonFolder(mod) + "\\game.gdb"), config,
                        request.room.QuallyLaps, download);
    // Withdrawn while the database was being installed: the physics step is skipped. Returning
    // false undoes nothing; files already changed wait for RestoreFiles.
    if (!Wanted(request)) {
        return false;
    }
    InstallPhysics(request, download);
    if (!Wanted(request)) {
        return false;
    }
    m_watch.Start(prepared.process);
    // The watch's first tick then finds no game and brings the lobby back.
    if (!m_watch.StartError().empty()) {
        m_prompts.MessageBox(m_watch.StartError());
    }
    // True even after a start error, so false means only that the launch was withdrawn before the
    // start.
    return true;
}

// Empty means no process start was attempted; a start that failed still returns the marker. The
// order of the tests matters, since `prepared` may be dereferenced only once it is known to hold a
// value.
std::optional<fs::path> GameLauncher::Launch(const LaunchRequest& request) {
    auto prepared = Prepare(request);
    // Preparing may have asked the user something.
    if (!prepared || !Wanted(request) || !StartGameProcess(request, *prepared)) {
        return std::nullopt;
    }
    return prepared->replayMarker;
}

void GameLauncher::RestoreFiles() {
    RestoreRaceFiles(m_journal, m_prompts);
}

RestoreReport RestoreRaceFiles(RaceJournal& journal, platform::Prompts& prompts) {
    RestoreReport report = journal.RestoreFromJournal();
    // All failed files go into one message, one path per line; a full success shows nothing.
    if (!report.failed.empty()) {
        std::string text = kRestoreFailedMessage;
        for (const auto& file : report.failed) {
            text += file.string() + "\n";
        }
        prompts.MessageBox(text);
    }
    return report;
}

RestoreReport RestoreLeftoverRaceFiles(RaceJournal& journal, platform::Prompts& prompts) {
    // With nothing recorded, the journal's restore is not called and the caller gets a default
    // report.
    if (journal.Entries().empty()) {
        return {};
    }
    return RestoreRaceFiles(journal, prompts);
}

} // namespace qorsa::games
