#pragma once
// The user's game profiles: per mod, where the game is installed, which in-game player profile to
// prepare and which car to drive in each class. Stored in the settings, checked against the
// catalogue at start-up and announced to the lobby.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::content {
class Catalogue;
}
namespace qorsa::platform {
class PathResolver;
class Prompts;
class Settings;
} // namespace qorsa::platform

namespace qorsa::games {

struct GameProfile {
    // The game's folder, Windows style, without a trailing backslash.
    std::string path;
    // The in-game player profile: <player folder>\<name>\<name>.PLR.
    std::string profileName;
    // Class identifier -> vehicle identifier; a class missing here has no car chosen.
    std::map<std::int32_t, std::int32_t> vehicleByClass;

    bool operator==(const GameProfile&) const = default;
};

// Mod identifier -> profile; every walk goes in ascending mod identifier.
using GameProfileTable = std::map<std::int32_t, GameProfile>;

// Sends one lobby command line (without its line end).
using CommandSender = std::function<void(const std::string&)>;
// True when the marker file of the mod (its configuration file, empty for a mod without one)
// exists in the game folder `path`.
using MarkerCheck = std::function<bool(std::int32_t modId, const std::string& path)>;

inline constexpr std::string_view kGameProfilesKey = "QORSA\\GameProfiles4";

inline constexpr const char* kProfileNotVerifiedMessage =
    "Your Profiles could not be fully verified.\n\nThis could be because of an invalid vehicle "
    "selection\nor possibly you had a car selected in your profile\nthat has now been deleted from "
    "the QORSA system.\n\nPlease check your Profiles before racing.";

class GameProfiles {
public:
    GameProfiles(const content::Catalogue& catalogue, platform::Settings& settings,
                 platform::Prompts& prompts, MarkerCheck markerCheck);

    // Fills the table from the settings, keeping only profiles that pass verification, then
    // rewrites the settings from the table. When the catalogue holds no mods (its tables did not
    // load) nothing can be verified: the table stays empty and the stored profiles are left
    // untouched for the next start.
    void LoadGameProfiles();
    // Rewrites the settings from the table; with `announce` sends the announcement afterwards.
    void SaveGameProfiles(bool announce = false, std::string_view driverName = {},
                          const CommandSender& send = {});
    // True when the profile can be used for the mod; a class or vehicle unknown to the catalogue
    // shows the warning box, a missing marker file fails silently.
    bool VerifyGameProfile(std::int32_t modId, const GameProfile& profile) const;
    // GAME_RESET, then one GAME line per profile in ascending mod identifier.
    void AnnounceGames(std::string_view driverName, const CommandSender& send) const;

    std::string ProfileNameFor(std::int32_t modId) const;
    std::string PathFor(std::int32_t modId) const;
    const GameProfile* Find(std::int32_t modId) const;

    const GameProfileTable& Table() const { return m_table; }
    // The game profiles window replaces the whole table when the user saves.
    void Replace(GameProfileTable table) { m_table = std::move(table); }

private:
    const content::Catalogue& m_catalogue;
    platform::Settings& m_settings;
    platform::Prompts& m_prompts;
    MarkerCheck m_markerCheck;
    GameProfileTable m_table;
};

// The announcement lines for a table, without line ends.
std::vector<std::string> AnnouncementLines(const GameProfileTable& table,
                                           const content::Catalogue& catalogue,
                                           std::string_view driverName);

// The usual marker check: the marker file that `markerFileOf` names for the mod's catalogue name,
// looked up in the game folder through the resolver.
MarkerCheck MakeMarkerCheck(const content::Catalogue& catalogue,
                            const platform::PathResolver& paths,
                            std::function<std::string(std::string_view modName)> markerFileOf);

// Whether `path` + "\" + `markerFile` exists (just the folder when the marker is empty), with the
// path's components matched the way the resolver does.
bool MarkerFileExists(const platform::PathResolver& paths, std::string_view path,
                      std::string_view markerFile);

// The most recently used in-game player profile in a player folder: the subfolder N whose N.PLR
// was written last; on a tie the first in name order wins. Empty when there is none.
std::string NewestPlayerProfile(const platform::PathResolver& paths,
                                const std::filesystem::path& playerFolder);

} // namespace qorsa::games
