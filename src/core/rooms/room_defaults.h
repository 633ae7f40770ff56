#pragma once
// The settings of the host's last room, remembered in the settings store for the next one.
#include "core/lobby/room_settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace qorsa::accounts {
class PasswordProtector;
}
namespace qorsa::platform {
class Settings;
}

namespace qorsa::rooms {

inline constexpr std::string_view kCreateRoomOptionsKey = "QORSA\\CreateRoomOptions";

// Fills `settings` from the store: texts (at most 255 bytes), 32-bit numbers and one-byte flags.
// A missing or mistyped value leaves its field as it was; GT, NGT and 24H are never read back.
// The password may be sealed or, from an older installation, plain.
void LoadRememberedSettings(const platform::Settings& store, accounts::PasswordProtector& protector,
                            lobby::RoomSettings& settings);

// Writes every remembered value, in the order the names below give, the password sealed.
// False when the store refused a write.
bool SaveRememberedSettings(platform::Settings& store, accounts::PasswordProtector& protector,
                            const lobby::RoomSettings& settings);

// The value names in the order they are written ("FullRace" comes twice).
std::vector<std::string> RememberedValueNames();

} // namespace qorsa::rooms
