#pragma once
// The multiplayer lines of an F1 2002 family player profile (.PLR): what every member's game
// needs to join or host the room, and for the host every race rule of the room.
#include "core/games/race_journal.h"
#include "core/games/race_journal_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::platform {
class Prompts;
}
namespace qorsa::lobby {
struct RoomSettings;
}

namespace qorsa::games {

class InstallLayout;

// The car a member drives, as the profile names it.
struct ProfileVehicle {
    std::string vehicleFile; // see VehicleFileValue
    std::string driverName;  // the vehicle's catalogue driver name
};

// Lines that every member's profile gets.
struct MemberProfileSettings {
    // With manual data rates the driver's own rate lines stay.
    bool manualDatarates = true;
    // The room's visible-cars figure as the games take it (at least 6).
    int visibleCars = 32;
    // Set only when the room's class is the mod's, the driver has a car for it and the car is in
    // the class.
    std::optional<ProfileVehicle> vehicle;
    // The mod is "GTR", whose menus also need the allowed-vehicles filter.
    bool gtrAllowedVehicles = false;
};

// Driving aids a room allows (each true when allowed).
struct AllowedAids {
    bool steering = true;
    bool oppositeLock = true;
    bool braking = true;
    bool stability = true;
    bool spin = true;
    bool invunerability = true;
    bool autoShifting = true;
    bool traction = true;
    bool antiLock = true;
    bool pitLane = true;
    bool clutch = true;
};

// The game's "Multi Allowed Aids" mask: all aids allowed gives -1, steering help alone
// forbidden gives -129.
int AidsMask(const AllowedAids& aids);

// "MULTI Race Length": the percentage as a fraction with five decimals (10 -> "0.10000").
std::string RaceLengthText(int raceLength);

// The scene and AI lines of the host's profile; an empty text leaves that line as it is.
struct SceneLines {
    std::string sceneFile;
    std::string sceneDescription;
    std::string aiDatabaseFile;
};

// The race rules only the host's profile gets.
struct HostProfileRules {
    bool gameSpy = false;
    SceneLines scene;
    bool practice1 = true, practice2 = true, practice3 = true, practice4 = true;
    bool qually = true, warmUp = true;
    int weatherValue = 0;
    bool flagRules = true;
    int fuelUsage = 1;
    int tyreWear = 1;
    int mechFailsValue = 0;
    int raceLength = 10;
    int damageMultiplier = 100;
    AllowedAids aids;
};

// The room's allowed aids and rules as the profile writer takes them.
AllowedAids AllowedAidsOf(const lobby::RoomSettings& room);
HostProfileRules HostRulesOf(const lobby::RoomSettings& room, SceneLines scene);
// `visibleCars` is the rate rule's figure for the game; `modName` the mod's catalogue name.
MemberProfileSettings MemberSettingsOf(const lobby::RoomSettings& room, int visibleCars,
                                       std::optional<ProfileVehicle> vehicle,
                                       std::string_view modName);

// "Vehicle File": the season text without its leading backslash, upper-cased, the vehicles
// text, then the car's folder and file (".VEH" appended) upper-cased.
std::string VehicleFileValue(std::string_view seasonDir, std::string_view vehiclesDir,
                             std::string_view vehicleFolder, std::string_view vehicleFileName);

// Finds the track's scene (.SCN) and AI (.AIW) files below the game folder and builds the
// profile lines, as paths relative to the game folder the way "Vehicle File" is written:
// season text without its leading backslash (upper-cased) + tracks text + "\" + scene folder +
// "\" + the file's name as found on disk. A file not found leaves its line unchanged.
SceneLines FindSceneLines(const std::filesystem::path& gameFolder, std::string_view seasonDir,
                          std::string_view tracksDir, std::string_view trackFolder,
                          const ResolveUnder& resolve);

// The profile text with the member's lines set, then, for the host, the rule lines.
std::string ApplyRaceSettings(std::string profile, const MemberProfileSettings& member,
                              const HostProfileRules* host);

// Protects the profile in the journal (backup ".QORSA_BAK") and rewrites it atomically.
// Nothing is written when the profile cannot be read or protected; false then.
bool WriteRaceSettings(RaceJournal& journal, const std::filesystem::path& profile,
                       const MemberProfileSettings& member, const HostProfileRules* host);

std::filesystem::path ProfileBackupPath(const std::filesystem::path& profile);

// game folder + save directory + "\" + name + "\" + name + ".PLR" of the mod's game profile.
std::filesystem::path ProfilePath(const InstallLayout& layout, int mod);

// FindSceneLines for the room's track in the mod's installation.
SceneLines FindSceneLines(const InstallLayout& layout, int mod, std::string_view trackFolder,
                          const ResolveUnder& resolve);

// The driver's own rate for JOIN_ROOM: the "Net Data Rate" value without its quotes, as a
// decimal number. Without a game profile for the mod the user is told "Profile NOT FOUND !" and
// the result is empty.
std::string OwnNetworkRate(bool hasGameProfile, const std::filesystem::path& profile,
                           platform::Prompts& prompts);

} // namespace qorsa::games
