#pragma once
// The rules of the game profiles window: a working copy of the game profile table edited mod by
// mod (game folder, in-game player profile, a car per class), the add-on car install, and the
// save. The window only renders GameProfilesState and forwards the user's choices.
#include "core/accounts/addon_car_install.h"
#include "core/content/download_progress_view.h"
#include "core/games/game_profile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::content {
class Catalogue;
struct VehicleEntry;
} // namespace qorsa::content
namespace qorsa::lobby {
class LobbyCommands;
}
namespace qorsa::platform {
class PathResolver;
class Settings;
class Prompts;
} // namespace qorsa::platform

namespace qorsa::accounts {

inline constexpr const char* kGameProfilesTitle = "Game Profiles";
inline constexpr const char* kDownloadingTitle = "Game Profiles - Downloading AddonCar...";
inline constexpr const char* kMarkerNotFoundSuffix = " not found at this path";
inline constexpr const char* kNoInGameProfileText = "No In-Game profile found for this Game/Mod.";
inline constexpr const char* kNoValidInGameProfileText =
    "No VALID In-Game profile found for this Game/Mod.";
inline constexpr const char* kInstallQuestion =
    "You do not have this vehicle installed.\nWould you like to download & install it now ?";
inline constexpr const char* kNotAvailableText =
    "This car is not installed and not available for autodownload.\nYou may not select it unless "
    "you install the car manually";
inline constexpr const char* kCancelDownloadQuestion = "Cancel the vehicle download ?";

struct ListItem {
    std::string text;
    std::int32_t id = 0;
    bool operator==(const ListItem&) const = default;
};

// A sorted drop-down list: entries in alphabetical order of their texts, letter case ignored.
struct ListState {
    std::vector<ListItem> items;
    int selected = -1;
    // By the window's rules; every list is also disabled while an add-on car installs.
    bool enabled = true;

    const ListItem* Selected() const {
        return selected >= 0 && selected < static_cast<int>(items.size()) ? &items[selected]
                                                                          : nullptr;
    }
};

struct GameProfilesState {
    std::string title = kGameProfilesTitle;
    ListState mods;
    std::string path;
    ListState profileNames;
    ListState classes;
    ListState vehicles;
    // An add-on car is being installed: lists and save disabled.
    bool busy = false;
    std::string status;
    // The service page of the chosen mod and vehicle.
    std::string page;
};

// The vehicle's line in the list: text 3 and " - " when there is one, folder, " - ", text 1,
// " - ", driver name.
std::string VehicleLine(const content::VehicleEntry& vehicle);

// Sends the announcement of `table` through the lobby commands: GAME_RESET, then one GAME line
// per profile in ascending mod identifier.
void AnnounceGames(lobby::LobbyCommands& commands, const games::GameProfileTable& table,
                   const content::Catalogue& catalogue);

class GameProfilesWindow : private content::DownloadProgressView {
public:
    struct Ports {
        const content::Catalogue& catalogue;
        const platform::PathResolver& paths;
        platform::Prompts& prompts;
        std::string serviceUrl;
        // Makes the add-on install for an address; empty when add-ons cannot be installed.
        std::function<std::unique_ptr<AddOnCarInstall>(const std::string& address,
                                                       content::DownloadProgressView* view)>
            startAddOn;
        // Replaces the table by the working copy, stores it and announces it.
        std::function<void(const games::GameProfileTable&)> save;
        // Where the mod last shown is remembered, so the window opens on it; null: nowhere.
        platform::Settings* store = nullptr;
    };

    explicit GameProfilesWindow(Ports ports);
    ~GameProfilesWindow() override;

    // A fresh working copy; the mods list filled and the mod last shown (else the first) shown.
    void Setup(const games::GameProfileTable& table, std::string driverName);

    void ChooseMod(std::int32_t modId);
    void ChooseClass(std::int32_t classId);
    void ChooseVehicle(std::int32_t vehicleId);
    void ChooseProfileName(const std::string& name);
    // The folder picker's title for the shown mod.
    // "Browse to " and the mod's marker file; "Browse to the game folder" without one.
    std::string BrowseTitle() const;
    // The shown mod's marker file, which the title names: the picker asks for it.
    std::string MarkerFile() const;
    // Where the picker opens: the shown mod's game folder when it is a folder, else drive C.
    std::filesystem::path BrowseStart() const;
    // A folder was chosen in the picker (a cancelled picker changes nothing and is not passed).
    void Browse(const std::string& folder);

    // Save: the table is replaced and announced; true when the window is to close.
    bool Save();
    // Close without saving; asks first while an add-on car downloads. True when it may close.
    bool Close();

    // Advances an add-on install; the shell calls it from a timer while Busy().
    void Poll();
    bool Busy() const { return m_state.busy; }

    const GameProfilesState& State() const { return m_state; }
    const games::GameProfileTable& WorkingCopy() const { return m_working; }
    std::int32_t ShownMod() const { return m_mod; }

    static constexpr const char* kWindowKey = "QORSA\\GameProfilesWindow";
    static constexpr const char* kLastModValue = "LastMod";

private:
    // The mod shown when none is remembered.
    int FirstShownMod() const;
    void SetProgressRange(std::int64_t) override {}
    void SetProgressPosition(std::int64_t) override {}
    void SetStatusText(const std::string& text) override { m_state.status = text; }

    void ShowMod();
    void FillClasses();
    void FillVehicles(std::int32_t classId);
    void FillProfileNames(const std::string& gameFolder);
    void FillUbiName();
    void UpdatePage();
    void SelectVehicle(std::int32_t vehicleId);
    bool IsF12002Family() const;
    std::string PlayerFolderText(const std::string& gameFolder) const;
    bool VehicleFilePresent(const content::VehicleEntry& vehicle) const;
    void Accept(std::int32_t classId, std::int32_t vehicleId);
    void EndInstall();

    Ports m_ports;
    GameProfilesState m_state;
    games::GameProfileTable m_working;
    std::string m_driverName;
    std::int32_t m_mod = -1;
    std::unique_ptr<AddOnCarInstall> m_install;
    // The class and vehicle the add-on install is for.
    std::int32_t m_installClass = 0;
    std::int32_t m_installVehicle = 0;
};

} // namespace qorsa::accounts
