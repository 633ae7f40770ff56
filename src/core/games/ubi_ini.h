#pragma once
// The Ubi games (Racing Simulation 3, F1 Racing Championship) read their multiplayer connection
// from their section of the shared ubi.ini in the Windows folder.
#include "core/games/race_journal.h"
#include "core/games/race_journal_files.h"

#include <cstdint>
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

class DataRate;

// "[Racing Simulation 3]" for "RS3", "[F1 Racing Championship]" for "F1RC", else empty.
std::string UbiSection(std::string_view modName);

// windows folder + "\UbiSoft\ubi.ini"
std::filesystem::path UbiIniPath(const std::filesystem::path& windowsFolder,
                                 const ResolveUnder& resolve = JoinWindowsPath);

// ubi.ini + ".QORSA_BAK"
std::filesystem::path UbiIniBackupPath(const std::filesystem::path& ini);

struct UbiConnection {
    std::string hostAddress; // the room's RoomInfo
    // Empty with manual data rates: the driver's own rates stay.
    std::optional<std::uint32_t> uploadRate;
    std::optional<std::uint32_t> downloadRate;
};

// The room's host address, and unless the room has manual data rates, the rate rule's figures
// for driver `me`.
UbiConnection UbiConnectionOf(const lobby::RoomSettings& room, const DataRate& rate,
                              const std::string& me);

enum class UbiEdit { Edited, NoSection };

// The ubi.ini text with the game's section set; keys are searched from the section's start to
// the end of the text, and a missing key adds nothing.
UbiEdit EditUbiIniText(std::string& text, std::string_view modName, const UbiConnection& c);

// Writes the connection into ubi.ini (protected in the journal, backup ".QORSA_BAK") and returns
// the game's executable, or nullopt after telling the user why the launch cannot go on.
std::optional<std::filesystem::path>
PrepareUbiLaunch(RaceJournal& journal, const std::filesystem::path& windowsFolder,
                 const std::filesystem::path& gameFolder, std::string_view modName,
                 const UbiConnection& connection, platform::Prompts& prompts,
                 const ResolveUnder& resolve = JoinWindowsPath);

// The driver's own rates from ubi.ini for JOIN_ROOM: upload, "-", download.
std::string UbiOwnNetworkRate(const std::filesystem::path& windowsFolder, std::string_view modName,
                              const ResolveUnder& resolve = JoinWindowsPath);

} // namespace qorsa::games
