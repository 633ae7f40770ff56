/*
 * Edits a working copy of the game profile table, which gives each mod a folder, an in-game
 * profile name and a vehicle per class. Setup takes the copy and shows one mod; later choices
 * update m_state, which holds what is displayed, and the copy, which goes out only when Save hands
 * it to the save port. A vehicle whose file is missing can start an add-on install. While it runs,
 * m_state.busy blocks changes of mod, folder, class and vehicle, and Poll has to be called until
 * it ends. AnnounceGames stands apart and tells the lobby which games a table holds.
 */
#include "core/accounts/game_profiles_window.h"

#include "core/common/text_fields.h"
#include "core/content/catalogue.h"
#include "core/games/install_layout.h"
#include "core/games/mod_table.h"
#include "core/games/vehicle_files.h"
#include "core/lobby/lobby_commands.h"
#include "core/platform/path_resolver.h"
#include "core/platform/prompts.h"
#include "core/platform/settings_store.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace qorsa::accounts {
namespace {

// Compares byte by byte after lowering each character, so "alpha" comes before "Beta", which a
// plain comparison would put first.
bool LessIgnoringCase(const ListItem& a, const ListItem& b) {
    return std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
                                        [](char x, char y) {
                                            // std::tolower is undefined for negative values other
                                            // than EOF, and a plain char above 127 can be
                                            // negative; hence the cast.
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

ListState Sorted(std::vector<ListItem> items) {
    // Stable, so texts that differ only in case, or not at all, keep the order in which the caller
    // collected them.
    std::stable_sort(items.begin(), items.end(), LessIgnoringCase);
    ListState list;
    list.items = std::move(items);
    return list;
}

// Row of the first item with this id, or -1, which the callers also store directly as "nothing
// selected".
int IndexOf(const ListState& list, std::int32_t id) {
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (list.items[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The install layout's view of the working copy; `folderOverride` stands for the mod's folder
// while Browse checks a folder that is not in the copy yet.
class WorkingLookup final : public games::ModLookup {
public:
    WorkingLookup(const content::Catalogue& catalogue, const games::GameProfileTable& working,
                  std::string folderOverride = {})
        : m_catalogue(catalogue), m_working(working), m_override(std::move(folderOverride)) {}
    std::string ModNameOf(int mod) const override { return m_catalogue.ModNameOf(mod); }
    int GameOf(int mod) const override { return m_catalogue.GameOf(mod); }
    std::optional<std::string> TrackFolder(int, int) const override { return std::nullopt; }
    std::string GameFolder(int mod) const override {
        // The override answers for whichever mod is asked about. An empty one counts as no
        // override, and the working copy is asked instead.
        if (!m_override.empty()) {
            return m_override;
        }
        const auto it = m_working.find(mod);
        return it == m_working.end() ? std::string() : it->second.path;
    }
    std::string InGameProfileName(int mod) const override {
        const auto it = m_working.find(mod);
        return it == m_working.end() ? std::string() : it->second.profileName;
    }

private:
    const content::Catalogue& m_catalogue;
    const games::GameProfileTable& m_working;
    std::string m_override;
};

} // namespace

// Text of a vehicle's row, which is also its sort key. With vehicleText3 "GT", folder "Red",
// vehicleText1 "Car 7" and driver "Bob" it gives "GT - Red - Car 7 - Bob"; with vehicleText3
// empty, "Red - Car 7 - Bob".
std::string VehicleLine(const content::VehicleEntry& v) {
    std::string line;
    if (!v.vehicleText3.empty()) {
        line = v.vehicleText3 + " - ";
    }
    return line + v.folder + " - " + v.vehicleText1 + " - " + v.driverName;
}

void AnnounceGames(lobby::LobbyCommands& commands, const games::GameProfileTable& table,
                   const content::Catalogue& catalogue) {
    // The reset goes first, so the games sent after it form a new list. A profile without chosen
    // vehicles is still announced, with an empty class list.
    commands.GameReset();
    for (const auto& [mod, profile] : table) {
        std::vector<lobby::ClassVehicle> classes;
        for (const auto& [classId, vehicleId] : profile.vehicleByClass) {
            classes.push_back({mod, classId, vehicleId});
        }
        commands.Game(catalogue.ModNameOf(mod), profile.profileName, classes);
    }
}

GameProfilesWindow::GameProfilesWindow(Ports ports) : m_ports(std::move(ports)) {}

GameProfilesWindow::~GameProfilesWindow() = default;

void GameProfilesWindow::Setup(const games::GameProfileTable& table, std::string driverName) {
    if (m_state.busy) {
        return; // the install in progress belongs to the copy being edited
    }
    m_working = table;
    m_driverName = std::move(driverName);
    std::vector<ListItem> mods;
    for (const auto& [gameId, game] : m_ports.catalogue.Games()) {
        for (const auto& [modId, mod] : game.mods) {
            mods.push_back({mod.name, modId});
        }
    }
    // Starts from a fresh state, so lists, path and page of an earlier Setup do not show through
    // when the new table lacks them.
    m_state = GameProfilesState{};
    m_state.mods = Sorted(std::move(mods));
    if (m_state.mods.items.empty()) {
        // -1 stands for no mod: Browse refuses to run with it, and the page address carries
        // mod_id=-1.
        m_mod = -1;
        UpdatePage();
        return;
    }
    m_state.mods.selected = FirstShownMod();
    if (m_ports.store != nullptr) {
        // A remembered mod that the catalogue no longer lists falls back to the first shown.
        if (const auto last = m_ports.store->GetDword(kWindowKey, kLastModValue)) {
            // ChooseMod stores the id as an unsigned 32-bit value; the cast back restores the
            // sign, so an id of -5, stored as 4294967291, is found again.
            const int index = IndexOf(m_state.mods, static_cast<std::int32_t>(*last));
            if (index >= 0) {
                m_state.mods.selected = index;
            }
        }
    }
    m_mod = m_state.mods.items[static_cast<std::size_t>(m_state.mods.selected)].id;
    ShowMod();
}

int GameProfilesWindow::FirstShownMod() const {
    // A newcomer meets a mod he has set up, else the base game "F1 2002", else the first mod;
    // not whichever mod sorts first.
    const auto& items = m_state.mods.items;
    // Walks the displayed order, so of several mods already set up the alphabetically first one
    // wins. Setup must have filled both the copy and the mod list, and the list must not be empty,
    // since the fallback is row 0.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (m_working.count(items[i].id) != 0) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].text == "F1 2002") {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// An unknown id changes nothing. The busy check keeps m_mod fixed during an install, because
// Accept files the finished vehicle under the current m_mod.
void GameProfilesWindow::ChooseMod(std::int32_t modId) {
    const int index = IndexOf(m_state.mods, modId);
    if (index < 0 || m_state.busy) {
        return;
    }
    m_state.mods.selected = index;
    m_mod = modId;
    if (m_ports.store != nullptr) {
        // A store that cannot be written only forgets the choice.
        m_ports.store->SetDword(kWindowKey, kLastModValue, static_cast<std::uint32_t>(modId));
    }
    ShowMod();
}

bool GameProfilesWindow::IsF12002Family() const {
    return m_ports.catalogue.IsF12002Family(m_mod);
}

std::string GameProfilesWindow::MarkerFile() const {
    return games::ConfigFileName(m_ports.catalogue.ModNameOf(m_mod));
}

// Rebuilds the lists below the mod from its entry in the working copy. They are emptied first, so
// a mod without an entry or without a folder shows none of the previous mod's rows.
void GameProfilesWindow::ShowMod() {
    m_state.classes = {};
    m_state.vehicles = {};
    m_state.profileNames = {};
    m_state.path.clear();
    const auto found = m_working.find(m_mod);
    if (found != m_working.end()) {
        const games::GameProfile& profile = found->second;
        m_state.path = profile.path;
        if (!profile.path.empty()) {
            FillClasses();
            if (const ListItem* first = m_state.classes.Selected()) {
                FillVehicles(first->id);
            }
            // The first stored choice replaces the default class. If that entry is class 3 with
            // vehicle 40, class 3 is selected, its vehicles are listed and row 40 is marked. The
            // order matters: SelectVehicle searches the list that FillVehicles has just built.
            if (!profile.vehicleByClass.empty()) {
                const auto& [classId, vehicleId] = *profile.vehicleByClass.begin();
                m_state.classes.selected = IndexOf(m_state.classes, classId);
                FillVehicles(classId);
                SelectVehicle(vehicleId);
                if (IsF12002Family()) {
                    FillProfileNames(profile.path);
                    // Stays -1 when the stored name has no folder any more, so no other profile
                    // appears to be chosen.
                    m_state.profileNames.selected = -1;
                    for (std::size_t i = 0; i < m_state.profileNames.items.size(); ++i) {
                        if (m_state.profileNames.items[i].text == profile.profileName) {
                            m_state.profileNames.selected = static_cast<int>(i);
                        }
                    }
                } else {
                    FillUbiName();
                }
            }
        }
    }
    UpdatePage();
}

void GameProfilesWindow::FillClasses() {
    std::vector<ListItem> items;
    const content::GameEntry* game = m_ports.catalogue.FindGame(m_ports.catalogue.GameOf(m_mod));
    const content::ModEntry* mod = game ? game->FindMod(m_mod) : nullptr;
    if (mod != nullptr) {
        for (const auto& [classId, entry] : mod->classes) {
            items.push_back({entry.name, classId});
        }
    }
    m_state.classes = Sorted(std::move(items));
    m_state.classes.selected = m_state.classes.items.empty() ? -1 : 0;
    // With a single class there is nothing to choose, so the list is enabled only from two rows
    // on.
    m_state.classes.enabled = m_state.classes.items.size() > 1;
}

void GameProfilesWindow::FillVehicles(std::int32_t classId) {
    std::vector<ListItem> items;
    const content::GameEntry* game = m_ports.catalogue.FindGame(m_ports.catalogue.GameOf(m_mod));
    const content::ModEntry* mod = game ? game->FindMod(m_mod) : nullptr;
    const content::ClassEntry* cls = mod ? mod->FindClass(classId) : nullptr;
    if (cls != nullptr) {
        for (const auto& [vehicleId, vehicle] : cls->vehicles) {
            items.push_back({VehicleLine(vehicle), vehicleId});
        }
    }
    m_state.vehicles = Sorted(std::move(items));
}

void GameProfilesWindow::SelectVehicle(std::int32_t vehicleId) {
    m_state.vehicles.selected = IndexOf(m_state.vehicles, vehicleId);
}

// Passes the folder as the lookup's override, because Browse calls this after erasing the mod's
// entry, when the working copy can no longer name a folder.
std::string GameProfilesWindow::PlayerFolderText(const std::string& gameFolder) const {
    const WorkingLookup lookup(m_ports.catalogue, m_working, gameFolder);
    const games::InstallLayout layout(lookup, m_ports.paths);
    return gameFolder + layout.SaveDir(m_mod);
}

void GameProfilesWindow::FillProfileNames(const std::string& gameFolder) {
    std::vector<ListItem> items;
    const std::filesystem::path folder = m_ports.paths.Resolve(PlayerFolderText(gameFolder));
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing; the loop then
    // ends and the list holds what was read so far, possibly nothing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(ec) && name != "." && name != ".." &&
            common::PassesSeparatorTest(name)) {
            // The id is 0 for each name, so profile rows have to be matched by text and never
            // through IndexOf.
            items.push_back({name, 0});
        }
    }
    m_state.profileNames = Sorted(std::move(items));
    m_state.profileNames.enabled = m_state.profileNames.items.size() > 1;
}

// Outside the F1 2002 family the name is derived from the driver's name rather than from folders,
// so the list has one fixed, disabled row.
void GameProfilesWindow::FillUbiName() {
    m_state.profileNames = {};
    m_state.profileNames.items.push_back({lobby::UbiProfileName(m_driverName), 0});
    m_state.profileNames.selected = 0;
    m_state.profileNames.enabled = false;
}

void GameProfilesWindow::UpdatePage() {
    const ListItem* vehicle = m_state.vehicles.Selected();
    // Has to be called again after the mod or the selected vehicle changes, as the address holds
    // both ids. Mod 12 with vehicle 345 ends in "mod_id=12&veh_id=345"; without a selected vehicle
    // it ends in "veh_id=-1".
    m_state.page = m_ports.serviceUrl +
                   "/profiles/profile_settings.php?mod_id=" + std::to_string(m_mod) +
                   "&veh_id=" + std::to_string(vehicle ? vehicle->id : -1);
}

std::string GameProfilesWindow::BrowseTitle() const {
    // A game without a marker file is found by its folder.
    const std::string marker = MarkerFile();
    return marker.empty() ? std::string("Browse to the game folder") : "Browse to " + marker;
}

// Opens at the shown folder only while it still exists as a directory; a path that was moved or
// removed falls back to the drive root.
std::filesystem::path GameProfilesWindow::BrowseStart() const {
    std::error_code ec;
    if (!m_state.path.empty()) {
        const std::filesystem::path folder = m_ports.paths.Resolve(m_state.path);
        if (std::filesystem::is_directory(folder, ec)) {
            return folder;
        }
    }
    return m_ports.paths.Resolve("c:\\");
}

void GameProfilesWindow::Browse(const std::string& folder) {
    if (m_state.busy || m_mod < 0) {
        return;
    }
    // The old entry goes before the new folder is checked. Each early return below therefore
    // leaves the mod without an entry, and a Save after that hands over a copy without this mod.
    m_working.erase(m_mod);
    const std::string marker = MarkerFile();
    if (!games::MarkerFileExists(m_ports.paths, folder, marker)) {
        m_ports.prompts.MessageBox(marker + kMarkerNotFoundSuffix);
        m_state.vehicles = {};
        m_state.path.clear();
        m_state.profileNames = {};
        UpdatePage();
        return;
    }
    m_state.path = folder;
    std::string profileName;
    if (IsF12002Family()) {
        FillProfileNames(folder);
        const std::string newest = games::NewestPlayerProfile(
            m_ports.paths, m_ports.paths.Resolve(PlayerFolderText(folder)));
        if (newest.empty()) {
            m_ports.prompts.MessageBox(kNoInGameProfileText);
            return;
        }
        int index = -1;
        for (std::size_t i = 0; i < m_state.profileNames.items.size(); ++i) {
            if (m_state.profileNames.items[i].text == newest) {
                index = static_cast<int>(i);
            }
        }
        // The newest profile is looked up separately from the list, which leaves out names that
        // fail the separator test. A newest profile with such a name has no row and is refused
        // here.
        if (index < 0) {
            m_ports.prompts.MessageBox(kNoValidInGameProfileText);
            return;
        }
        m_state.profileNames.selected = index;
        profileName = newest;
    } else {
        FillUbiName();
    }
    // Replaces the whole entry, so vehicles chosen for the former folder are forgotten and each
    // class has to be chosen again. Outside the F1 2002 family the stored profile name is empty,
    // though the list shows the derived one.
    m_working[m_mod] = games::GameProfile{folder, profileName, {}};
    FillClasses();
    if (const ListItem* first = m_state.classes.Selected()) {
        FillVehicles(first->id);
    } else {
        m_state.vehicles = {};
    }
    UpdatePage();
}

void GameProfilesWindow::ChooseProfileName(const std::string& name) {
    const auto found = m_working.find(m_mod);
    if (found == m_working.end()) {
        return;
    }
    found->second.profileName = name;
    for (std::size_t i = 0; i < m_state.profileNames.items.size(); ++i) {
        if (m_state.profileNames.items[i].text == name) {
            m_state.profileNames.selected = static_cast<int>(i);
        }
    }
}

// Lists the class's vehicles and marks the one stored for it, if there is one. Switching classes
// writes nothing to the working copy; only Accept does.
void GameProfilesWindow::ChooseClass(std::int32_t classId) {
    const int index = IndexOf(m_state.classes, classId);
    if (index < 0 || m_state.busy) {
        return;
    }
    m_state.classes.selected = index;
    FillVehicles(classId);
    const auto found = m_working.find(m_mod);
    if (found != m_working.end()) {
        const auto vehicle = found->second.vehicleByClass.find(classId);
        if (vehicle != found->second.vehicleByClass.end()) {
            SelectVehicle(vehicle->second);
        }
    }
    UpdatePage();
}

// Looks for the vehicle's file under the folder stored in the working copy, without an override.
// Folder "Red" and file name "Car7" give "Red\Car7.VEH" below the vehicles folder.
bool GameProfilesWindow::VehicleFilePresent(const content::VehicleEntry& vehicle) const {
    const WorkingLookup lookup(m_ports.catalogue, m_working);
    const games::InstallLayout layout(lookup, m_ports.paths);
    // Without a game folder there is nothing to build the vehicles folder from, so the file counts
    // as absent.
    if (layout.GameFolder(m_mod).empty()) {
        return false;
    }
    const auto folders = games::PhysicsFoldersOf(layout, m_mod);
    std::error_code ec;
    return std::filesystem::is_regular_file(
        m_ports.paths.ResolveUnder(folders.vehiclesFolder,
                                   vehicle.folder + "\\" + vehicle.fileName + ".VEH"),
        ec);
}

void GameProfilesWindow::ChooseVehicle(std::int32_t vehicleId) {
    const ListItem* cls = m_state.classes.Selected();
    const int index = IndexOf(m_state.vehicles, vehicleId);
    if (index < 0 || cls == nullptr || m_state.busy) {
        return;
    }
    const std::int32_t classId = cls->id;
    m_state.vehicles.selected = index;
    UpdatePage();
    const content::GameEntry* game = m_ports.catalogue.FindGame(m_ports.catalogue.GameOf(m_mod));
    const content::ModEntry* mod = game ? game->FindMod(m_mod) : nullptr;
    const content::ClassEntry* entry = mod ? mod->FindClass(classId) : nullptr;
    const content::VehicleEntry* vehicle = entry ? entry->FindVehicle(vehicleId) : nullptr;
    if (vehicle == nullptr) {
        return;
    }
    // Only the F1 2002 family is checked for the file on disk; for other mods the choice is stored
    // at once.
    if (!IsF12002Family() || VehicleFilePresent(*vehicle)) {
        Accept(classId, vehicleId);
        return;
    }
    // Takes back the highlighted row only. A vehicle accepted earlier for this class stays in the
    // working copy.
    const auto refuse = [this] { m_state.vehicles.selected = -1; };
    if (vehicle->addOnAddress.empty()) {
        m_ports.prompts.MessageBox(kNotAvailableText);
        refuse();
        return;
    }
    // A yes without a startAddOn port ends like a no, as nothing could carry out the install.
    if (!m_ports.prompts.AskYesNo(kInstallQuestion) || !m_ports.startAddOn) {
        refuse();
        return;
    }
    std::string address = vehicle->addOnAddress;
    // An address starting with a slash is relative to the service: "/files/car7" becomes
    // serviceUrl followed by "/files/car7". Others are used as they stand.
    if (!address.empty() && address.front() == '/') {
        address = m_ports.serviceUrl + address;
    }
    // The busy flag and the target are set before the start, so that EndInstall, which the Poll
    // below can already reach, finds the class and vehicle to accept.
    m_state.busy = true;
    m_state.title = kDownloadingTitle;
    m_installClass = classId;
    m_installVehicle = vehicleId;
    m_install = m_ports.startAddOn(address, this);
    Poll();
}

// Stores the choice in the working copy, replacing the class's former vehicle. A mod without an
// entry, one whose folder was never set, is left out.
void GameProfilesWindow::Accept(std::int32_t classId, std::int32_t vehicleId) {
    const auto found = m_working.find(m_mod);
    if (found != m_working.end()) {
        found->second.vehicleByClass[classId] = vehicleId;
    }
}

// Drives the install one step and, once it reports the end, applies the result. Calls without an
// install in progress do nothing.
void GameProfilesWindow::Poll() {
    if (!m_install) {
        return;
    }
    m_install->Poll();
    if (m_install->Finished()) {
        EndInstall();
    }
}

void GameProfilesWindow::EndInstall() {
    // Read before the reset, which destroys the install that holds the answer.
    const bool ok = m_install->Succeeded();
    m_install.reset();
    if (ok) {
        Accept(m_installClass, m_installVehicle);
    } else if (const ListItem* cls = m_state.classes.Selected();
               cls != nullptr && cls->id == m_installClass) {
        m_state.vehicles.selected = -1;
    }
    m_state.busy = false;
    m_state.title = kGameProfilesTitle;
    m_state.status.clear();
}

// Refused during an install, whose vehicle is not in the copy until it succeeds. Otherwise the
// result is true even when no save port is set.
bool GameProfilesWindow::Save() {
    if (m_state.busy) {
        return false;
    }
    if (m_ports.save) {
        m_ports.save(m_working);
    }
    return true;
}

// False means the window must stay open, because the user chose to keep the download. The question
// is asked only in the download phase; at other times closing goes ahead without it. The working
// copy is not saved here.
bool GameProfilesWindow::Close() {
    if (m_install && m_install->Downloading()) {
        if (!m_ports.prompts.AskYesNo(kCancelDownloadQuestion)) {
            return false;
        }
        m_install->CancelDownload();
    }
    return true;
}

} // namespace qorsa::accounts
