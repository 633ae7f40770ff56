/*
 * Carries one race launch from the room's settings to a running game, and puts the changed game
 * files back afterwards. Launch retries leftover restores, has LaunchFiles name what may change,
 * protects those files in the journal, writes the settings through Prepare and ends in
 * StartGameProcess. The journal is the state that launching and restoring share, so a file has to
 * be listed there before a step writes it. Downloads and message boxes let the room change
 * meanwhile, which is why Wanted is asked again between steps.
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

const RaceVehicle* FindVehicle(const std::vector<RaceVehicle>& cars, int id) {
    const auto it = std::find_if(cars.begin(), cars.end(),
                                 [id](const RaceVehicle& car) { return car.id == id; });
    // The pointer leads into the caller's vector, so it is good only while that vector lives
    // unchanged. Null means that no car of the list has the id.
    return it == cars.end() ? nullptr : &*it;
}

} // namespace

// The lookup, paths, journal, prompts and watch are kept as references and have to outlive the
// launcher; the downloader and the scratch path become its own.
GameLauncher::GameLauncher(const RaceLookup& lookup, const platform::PathResolver& paths,
                           RaceJournal& journal, platform::Prompts& prompts, DownloadFile download,
                           fs::path physicsScratch, GameProcessWatch& watch)
    : m_lookup(lookup), m_paths(paths), m_layout(lookup, paths), m_journal(journal),
      m_prompts(prompts), m_download(std::move(download)),
      m_physicsScratch(std::move(physicsScratch)), m_watch(watch) {}

fs::path GameLauncher::Resolve(const std::string& windowsPath) const {
    return m_paths.Resolve(windowsPath);
}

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
    // Set before the branch because both families run in this folder, and PrepareUbi also hands it
    // to PrepareUbiLaunch.
    prepared.process.workingFolder = Resolve(folder);

    if (IsF12002Family(modName)) {
        return PrepareF12002(request, modName, folder, std::move(prepared));
    }
    if (IsUbiGame(modName)) {
        return PrepareUbi(request, modName, std::move(prepared));
    }
    // A mod the client does not know how to start.
    return std::nullopt;
}

PreparedLaunch GameLauncher::PrepareF12002(const LaunchRequest& request, const std::string& modName,
                                           const std::string& folder, PreparedLaunch prepared) {
    const lobby::RoomSettings& room = request.room;
    const int mod = room.RoomGame;
    WriteRaceSettings(request);
    const std::string config = ConfigFileName(modName);
    // LaunchFiles protects the menu script for the host only, so the script may be edited in this
    // branch but not in the client's. The client's command line also needs RoomInfo, the host's
    // only the configuration file.
    if (request.isHost) {
        AutomateHostMenu(m_journal, MenuScriptPath(m_layout, mod), room.Ranked, m_prompts);
        prepared.process.commandLine = HostCommandLine(config);
    } else {
        prepared.process.commandLine = ClientCommandLine(room.RoomInfo, config);
    }
    prepared.process.program = Resolve(m_layout.ExecutablePath(mod));
    // PrepareUbi leaves this path empty. Launch then returns an optional that holds an empty path,
    // which still means started, unlike nullopt.
    prepared.replayMarker = Resolve(ReplayMarkerPath(folder, m_layout.ReplayDir(mod)));
    return prepared;
}

std::optional<PreparedLaunch> GameLauncher::PrepareUbi(const LaunchRequest& request,
                                                       const std::string& modName,
                                                       PreparedLaunch prepared) {
    const lobby::RoomSettings& room = request.room;
    const int mod = room.RoomGame;
    if (modName == "RS3") {
        // Its result does not decide the launch: a failed patch leaves the file as it was.
        const int game = m_lookup.GameOf(mod);
        if (game != -1) {
            PatchMultiplayerSettings(m_journal, MnsetPath(m_layout, mod),
                                     MnsetSettingsOf(room, m_lookup.TrackFolder(game, room.TrackID),
                                                     request.userName,
                                                     m_lookup.ProfileVehicle(mod, room.Class)));
        }
    }
    const fs::path windowsFolder = m_paths.WindowsFolder();
    // LaunchFiles leaves ubi.ini out of the journal on this same condition, so going on without
    // the folder would mean working on an unprotected file.
    if (windowsFolder.empty()) {
        return std::nullopt;
    }
    UbiConnection connection;
    connection.hostAddress = room.RoomInfo;
    // With manual data rates the connection keeps its default rates and the figures of the request
    // are not passed on.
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

void GameLauncher::WriteRaceSettings(const LaunchRequest& request) {
    const lobby::RoomSettings& room = request.room;
    const int mod = room.RoomGame;
    const int game = m_lookup.GameOf(mod);
    // Without a game for the mod the player profile stays as it is, but PrepareF12002 still goes
    // on to build the command line.
    if (game == -1) {
        return;
    }
    const std::string folder = m_layout.GameFolder(mod);
    const std::string name = m_layout.InGameProfileName(mod);
    const std::string seasonDir = m_layout.SeasonDir(mod);
    const std::string vehiclesDir = m_layout.VehiclesDir(mod);

    // Stays empty unless the class belongs to the mod, the driver has chosen a car for it and that
    // car is in the class. With cars 10 and 14 in the class and 12 in the profile, FindVehicle
    // gives null and the other member settings are written without a vehicle.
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
        // An unknown track leaves the scene lines empty; the host's rules are still made from the
        // room.
        if (const auto track = m_lookup.TrackFolder(game, room.TrackID)) {
            scene = FindSceneLines(Resolve(folder), seasonDir, m_layout.TracksDir(mod), *track,
                                   [this](const fs::path& base, std::string_view relative) {
                                       return m_paths.ResolveUnder(base, relative);
                                   });
        }
        host = HostRulesOf(room, std::move(scene));
    }

    // The games:: prefix is needed because the bare name would find this method itself. A null
    // last argument marks a client's launch, which writes no host rules.
    games::WriteRaceSettings(m_journal, ProfilePath(m_layout, mod), member,
                             host ? &*host : nullptr);
}

// An empty list differs from nullopt: it still counts as a launch with physics. With cars 10, 12
// and 14 in the class and 12 chosen, the host gets all three and a client only 12; a client whose
// chosen car is 99 gets an empty list.
std::optional<std::vector<VehicleRef>>
GameLauncher::PhysicsCars(const LaunchRequest& request) const {
    const lobby::RoomSettings& room = request.room;
    const int mod = room.RoomGame;
    if (!IsF12002Family(m_lookup.ModNameOf(mod)) || m_lookup.GameOf(mod) == -1) {
        return std::nullopt;
    }
    const auto own = m_lookup.ProfileVehicle(mod, room.Class);
    const auto classCars = m_lookup.ClassVehicles(mod, room.Class);
    // This holds for the host too: without a chosen car he gets no physics, although his list is
    // made from the whole class.
    if (!own || !classCars) {
        return std::nullopt;
    }
    std::vector<VehicleRef> cars;
    if (request.isHost) {
        for (const auto& car : *classCars) {
            cars.push_back(car.ref);
        }
    } else if (const RaceVehicle* car = FindVehicle(*classCars, *own)) {
        cars.push_back(car->ref);
    }
    return cars;
}

// The caller supplies the downloader: LaunchFiles passes the plain one, InstallPhysics the one
// that stops when the launch is no longer wanted.
VehicleFiles GameLauncher::MakeVehicleFiles(const DownloadFile& download) const {
    return VehicleFiles(m_journal, m_prompts, download, ResolveWith(m_paths));
}

void GameLauncher::InstallPhysics(const LaunchRequest& request, const DownloadFile& download,
                                  const PhysicsArchive& archive) {
    // The cars are worked out again from the same request, so they match the ones LaunchFiles
    // protected as long as the lookup answers the same.
    if (const auto cars = PhysicsCars(request)) {
        const int mod = request.room.RoomGame;
        MakeVehicleFiles(download).InstallPhysics(mod, PhysicsFoldersOf(m_layout, mod), *cars,
                                                  archive);
    }
}

// Has to mirror the writers: a step of Prepare or StartGameProcess that changes another file needs
// an entry here under the same condition, or that file would have no original to go back to.
std::vector<JournalEntry> GameLauncher::LaunchFiles(const LaunchRequest& request,
                                                    const PhysicsArchive* archive) const {
    const int mod = request.room.RoomGame;
    const std::string modName = m_lookup.ModNameOf(mod);
    std::vector<JournalEntry> files;
    const auto add = [&files](const fs::path& file, fs::path backup, AfterRestore after) {
        if (!file.empty()) {
            files.push_back({file, std::move(backup), after});
        }
    };
    if (IsF12002Family(modName)) {
        const fs::path profile = ProfilePath(m_layout, mod);
        add(profile, ProfileBackupPath(profile), AfterRestore::DeleteBackup);
        if (request.isHost) {
            const fs::path script = MenuScriptPath(m_layout, mod);
            add(script, MenuScriptBackupPath(script), AfterRestore::KeepBackup);
        }
        const fs::path config = ConfigFilePath(m_layout, mod);
        add(config, ConfigBackupPath(config), AfterRestore::DeleteBackup);
    }
    // Listed for every mod, since StartGameProcess calls InstallGameDatabase without asking for
    // the family.
    const fs::path database = GameDatabasePath(m_layout, mod);
    add(database, GameDatabaseBackupPath(database), AfterRestore::KeepBackup);
    if (modName == "RS3") {
        const fs::path mnset = MnsetPath(m_layout, mod);
        add(mnset, MnsetBackupPath(mnset), AfterRestore::DeleteBackup);
    }
    if (IsUbiGame(modName) && !m_paths.WindowsFolder().empty()) {
        const fs::path ini = UbiIniPath(m_paths.WindowsFolder());
        add(ini, UbiIniBackupPath(ini), AfterRestore::DeleteBackup);
    }
    const auto cars = PhysicsCars(request);
    // Launch unpacks the archive only when PhysicsCars gives a list; a null archive therefore
    // stands for a launch without physics.
    if (archive != nullptr && cars) {
        const auto physics =
            MakeVehicleFiles(m_download)
                .FilesToProtect(PhysicsFoldersOf(m_layout, mod), archive->RootPhysicsFiles(mod),
                                archive->Terrain(mod).has_value(), *cars);
        files.insert(files.end(), physics.begin(), physics.end());
    }
    return files;
}

namespace {

// The empty case is tested first because calling an empty std::function throws.
bool Wanted(const LaunchRequest& request) {
    return !request.stillWanted || request.stillWanted();
}

} // namespace

// The returned function holds the launcher and the request by reference and must not be kept
// beyond the launch. It asks before each download, so once the driver has left, the remaining
// files of a series fail at once; without a downloader it reports failure too.
DownloadFile GameLauncher::WantedDownload(const LaunchRequest& request) const {
    return [this, &request](const std::string& servicePath, const fs::path& target) {
        return Wanted(request) && m_download && m_download(servicePath, target);
    };
}

bool GameLauncher::StartGameProcess(const LaunchRequest& request, const PreparedLaunch& prepared,
                                    const PhysicsArchive* archive) {
    const int mod = request.room.RoomGame;
    const DownloadFile download = WantedDownload(request);
    // The configuration file of the Ubi games is their executable; it is never edited.
    InstallGameDatabase(m_journal, GameDatabasePath(m_layout, mod), ConfigFilePath(m_layout, mod),
                        request.room.QuallyLaps, download);
    if (!Wanted(request)) {
        return false;
    }
    if (archive != nullptr) {
        InstallPhysics(request, download, *archive);
    }
    if (!Wanted(request)) {
        return false;
    }
    // The game writes some files in place: each backup must be a file of its own by then.
    const auto shared = m_journal.SeparateBackups();
    // One file without a backup of its own is enough to stop, and only the first is named in the
    // message.
    if (!shared.empty()) {
        m_prompts.MessageBox(kNoRoomForBackupMessage + shared.front().string());
        return false;
    }
    m_watch.Start(prepared.process);
    // The watch's first tick then finds no game and brings the lobby back.
    if (!m_watch.StartError().empty()) {
        m_prompts.MessageBox(m_watch.StartError());
    }
    // True even after a start error: Launch then returns the marker as for a started game and
    // leaves the way back to the watch.
    return true;
}

std::optional<fs::path> GameLauncher::Launch(const LaunchRequest& request) {
    // Before anything else: a later protection would keep them held instead of putting them back.
    RestoreDeferredFiles();
    const int mod = request.room.RoomGame;
    // Refused before the journal is written, so a mod without a profile or folder adds no entries
    // to it.
    if (!m_lookup.HasGameProfile(mod) || m_layout.GameFolder(mod).empty()) {
        return std::nullopt;
    }
    // While the flag is set, RestoreDeferredFiles restores nothing; otherwise a call from the
    // event loop during a download or message box could undo files just prepared. The destructor
    // clears the flag on every way out. The restore at the top of Launch has to stay ahead of this
    // object, or it would be skipped as well.
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(m_launching);
    // Unpacked for this launch only; the scratch copy goes when the archive object does.
    std::optional<PhysicsArchive> archive;
    if (PhysicsCars(request)) {
        archive.emplace(m_physicsScratch);
    }
    const PhysicsArchive* physics = archive ? &*archive : nullptr;
    if (!m_journal.ProtectAll(LaunchFiles(request, physics))) {
        m_prompts.MessageBox(JournalUnwritableMessage(m_journal.File().parent_path()));
        return std::nullopt;
    }
    auto prepared = Prepare(request);
    // Preparing may have asked the user something.
    if (!prepared || !Wanted(request) || !StartGameProcess(request, *prepared, physics)) {
        // Some files may have been changed by now. They are not put back here; that is left to a
        // later restore from the journal.
        return std::nullopt;
    }
    return prepared->replayMarker;
}

// Does not ask whether a launch or a game is under way, as RestoreDeferredFiles does, so the
// caller has to choose the moment.
void GameLauncher::RestoreFiles() {
    RestoreRaceFiles(m_journal, m_prompts);
}

bool GameLauncher::RestoreDeferredFiles() {
    // The originals must stay in their backups while a game is prepared or runs. The result still
    // tells whether anything is left: true for an empty journal, false for one with entries.
    if (m_launching || m_watch.GameRunning() || m_journal.Empty()) {
        return m_journal.Empty();
    }
    // Goes straight to the journal because RestoreRaceFiles would open a message box at each
    // failed retry.
    const RestoreReport report = m_journal.RestoreFromJournal();
    if (report.failed.empty()) {
        m_prompts.SetStatusText("The game files of the last race are back as they were.");
    }
    return report.failed.empty();
}

std::string JournalUnwritableMessage(const fs::path& folder) {
    return "The game was not started and no game file was changed: QORSA cannot write the list "
           "of the game files it backs up for a race in\n" +
           folder.string() + "\nMake that folder writable, then launch again.";
}

RestoreReport RestoreRaceFiles(RaceJournal& journal, platform::Prompts& prompts) {
    RestoreReport report = journal.RestoreFromJournal();
    if (!report.failed.empty()) {
        std::string text = kRestoreFailedMessage;
        // Two failed files give the heading, two lines with their paths and then one advice,
        // chosen by whether the disk was full.
        for (const auto& file : report.failed) {
            text += file.string() + "\n";
        }
        text += report.diskFull ? kRestoreDiskFullAdvice : kRestoreRetryAdvice;
        prompts.MessageBox(text);
    }
    return report;
}

// An empty journal gives a default report and no message.
RestoreReport RestoreLeftoverRaceFiles(RaceJournal& journal, platform::Prompts& prompts) {
    if (journal.Empty()) {
        return {};
    }
    return RestoreRaceFiles(journal, prompts);
}

} // namespace qorsa::games
