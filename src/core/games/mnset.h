#pragma once
// Racing Simulation 3's multiplayer settings file MNSET.PDS: a fixed byte layout whose bytes at
// known offsets carry the room's race settings.
#include "core/games/race_journal.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qorsa::lobby {
struct RoomSettings;
}

namespace qorsa::games {

class InstallLayout;

struct MnsetSettings {
    int damageValue = 0;
    int distance = 0;
    int weatherValue = 0;
    // The track's folder text converted to a number; empty when the track is not in the catalogue.
    std::optional<int> track;
    std::string roomName;
    std::string userName;
    // The driver's vehicle identifier for the room's class; empty when he has none.
    std::optional<int> vehicleId;
    bool fullRace = true;
    int minimumLevel = 0;
    int driverLimit = 4;
    bool collisions = true;
    bool autoGears = true;
};

// The room's values; `trackFolder` is the catalogue folder text of the room's track (nullopt
// when the track is not in the catalogue), `vehicleId` the driver's car for the room's class.
MnsetSettings MnsetSettingsOf(const lobby::RoomSettings& room,
                              const std::optional<std::string>& trackFolder, std::string userName,
                              std::optional<int> vehicleId);

// game folder + "\Save\GM_2000\Pseudos\Net\MNSET.PDS"
std::filesystem::path MnsetPath(const InstallLayout& layout, int mod);

// MNSET.PDS + ".QORSA_BAK"
std::filesystem::path MnsetBackupPath(const std::filesystem::path& mnset);

// The bytes with the settings patched in; bytes beyond the end of a short file are not added.
std::string PatchMnsetBytes(std::string bytes, const MnsetSettings& settings);

// Protects MNSET.PDS in the journal (backup ".QORSA_BAK") and rewrites it patched. False, with the
// file unchanged, when it cannot be read or written or the room's track is unknown.
bool PatchMultiplayerSettings(RaceJournal& journal, const std::filesystem::path& mnset,
                              const MnsetSettings& settings);

} // namespace qorsa::games
