#pragma once
// The checks a new room passes before CREATE_ROOM is sent, in their order, each refusal with its
// message; then the settings are remembered for the next room.
#include "core/games/game_profile.h"
#include "core/rooms/create_room_form.h"

#include <functional>
#include <string>

namespace qorsa::accounts {
class PasswordProtector;
}
namespace qorsa::content {
class Catalogue;
}
namespace qorsa::platform {
class Prompts;
class Settings;
} // namespace qorsa::platform

namespace qorsa::rooms {

inline constexpr const char* kBadDriverLimit = "Please specify a valid Driver Limit";
inline constexpr const char* kBadPassword = "Password contains invalid characters.";
inline constexpr const char* kBadRoomName = "Room Name contains invalid characters.";
inline constexpr const char* kNoRoomName = "Please enter Room name";
inline constexpr const char* kNoGame = "Please specify Game for room";
inline constexpr const char* kRoomExists = "A room with that name already exists.";
inline constexpr const char* kInvalidGame = "Please select valid Game";
inline constexpr const char* kInvalidTrack = "Please select valid Track";
inline constexpr const char* kAskTrackDownload =
    "You do not have the selected track installed for this mod.\nWould you like to download it "
    "now ?";
inline constexpr const char* kDownloadInProgress = "Track Download already in progress";
inline constexpr const char* kNoProfile = "No Profile found for this Game/Mod";
inline constexpr const char* kNoVehicle = "No Vehicle Selected for this Class in your Profile";

// How a track download asked for by Accept ended.
enum class TrackRequest {
    // The panel was busy with another download.
    Busy,
    // The game or the track is not in the catalogue.
    NotListed,
    // The user cancelled: the room is not created.
    Cancelled,
    // Downloaded and installed, or the download failed: the checks go on.
    Done,
};

// The texts typed into the window's edits.
struct TypedFields {
    std::string roomName;
    std::string password;
    std::string driverLimit;
};

struct AcceptDeps {
    const content::Catalogue& catalogue;
    const games::GameProfileTable& profiles;
    platform::Prompts& prompts;
    // Whether the rooms directory holds a room of that exact name.
    std::function<bool(const std::string& roomName)> roomExists;
    // Whether the track is installed for the mod (always true outside the F1 2002 family).
    std::function<bool(int game, int mod, int track)> trackInstalled;
    std::function<TrackRequest(int game, int mod, int track)> downloadTrack;
    // The edits' texts as they are now: read again after the download's wait, in which the
    // event loop ran. Null: the texts given to AcceptRoom stand.
    std::function<TypedFields()> readTyped;
    // Where the settings are remembered; null to remember nothing.
    platform::Settings* store = nullptr;
    accounts::PasswordProtector* protector = nullptr;
};

// Takes the typed fields and the lists' selections into the form's record, checks it and
// remembers it. False after showing the refusal's message (or none where the user said No or
// cancelled); the record then holds what was typed, and nothing is remembered. After a track
// download every check runs again on the fields as they are then.
bool AcceptRoom(CreateRoomForm& form, const TypedFields& typed, const AcceptDeps& deps);

} // namespace qorsa::rooms
