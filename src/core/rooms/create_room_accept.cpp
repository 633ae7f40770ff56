/*
 * Decides whether a room may be created from what the window holds. AcceptRoom starts Accept,
 * which copies the typed texts and list selections into the form's record, then runs the checks
 * from cheap text tests to catalogue, track and profile lookups, stopping at the first that fails.
 * A finished track download makes Accept call itself, so the whole sequence runs again on fresh
 * input. Settings are saved only after every check has passed.
 */
#include "core/rooms/create_room_accept.h"

#include "core/common/text_fields.h"
#include "core/content/catalogue.h"
#include "core/platform/prompts.h"
#include "core/rooms/room_defaults.h"

#include <optional>

namespace qorsa::rooms {

namespace {

// Names the track a download just finished for, so that the repeated pass does not ask for it
// again.
struct TrackKey {
    int mod = 0;
    int track = 0;
};

bool Accept(CreateRoomForm& form, const TypedFields& typed, const AcceptDeps& deps,
            std::optional<TrackKey> downloaded) {
    // A form in view mode is turned down before its record is touched, and without a message.
    if (form.IsViewMode()) {
        return false;
    }
    // A reference to the form's own record, so the values written here stay there even when a
    // later check refuses.
    lobby::RoomSettings& room = form.Settings();
    room.Password = typed.password;
    room.RoomName = typed.roomName;
    room.RoomGame = form.List(ctl::kMod).SelectedData();
    room.Class = form.List(ctl::kClass).SelectedData();
    room.TrackID = form.List(ctl::kTrack).SelectedData();
    room.DriverLimit = common::AtoI(typed.driverLimit);

    auto refuse = [&](const char* message) {
        deps.prompts.MessageBox(message);
        return false;
    };
    // A negative limit is as meaningless as 0.
    if (room.DriverLimit <= 0) {
        return refuse(kBadDriverLimit);
    }
    if (!common::PassesSeparatorTest(room.Password)) {
        return refuse(kBadPassword);
    }
    if (!common::PassesSeparatorTest(room.RoomName)) {
        return refuse(kBadRoomName);
    }
    if (room.RoomName.empty()) {
        return refuse(kNoRoomName);
    }
    if (room.RoomGame == 0) {
        return refuse(kNoGame);
    }
    // An unset roomExists skips this check.
    if (deps.roomExists && deps.roomExists(room.RoomName)) {
        return refuse(kRoomExists);
    }
    // RoomGame holds the mod's id; the catalogue maps it to the game that owns the track list.
    const int gameId = deps.catalogue.GameOf(room.RoomGame);
    const content::GameEntry* game = deps.catalogue.FindGame(gameId);
    if (game == nullptr) {
        return refuse(kInvalidGame);
    }
    if (game->FindTrack(room.TrackID) == nullptr) {
        return refuse(kInvalidTrack);
    }
    // Tracks, profile and vehicle are checked for this family alone; other games go straight to
    // saving.
    if (deps.catalogue.IsF12002Family(room.RoomGame)) {
        // The track just downloaded counts as installed: a failed download does not stop the room.
        const bool justFetched =
            downloaded && downloaded->mod == room.RoomGame && downloaded->track == room.TrackID;
        // If mod 5, track 7 was fetched but the window now shows track 8, the keys differ, so
        // track 8 goes through the installed test and may prompt again.
        if (!justFetched && !deps.trackInstalled(gameId, room.RoomGame, room.TrackID)) {
            if (!deps.prompts.AskYesNo(kAskTrackDownload)) {
                return false;
            }
            switch (deps.downloadTrack(gameId, room.RoomGame, room.TrackID)) {
            case TrackRequest::Busy:
                return refuse(kDownloadInProgress);
            // These two refuse without a message from here.
            case TrackRequest::NotListed:
            case TrackRequest::Cancelled:
                return false;
            case TrackRequest::Done:
                // The event loop ran meanwhile: what is sent is what the window holds now.
                return Accept(form, deps.readTyped ? deps.readTyped() : typed, deps,
                              TrackKey{room.RoomGame, room.TrackID});
            }
        }
        const auto profile = deps.profiles.find(room.RoomGame);
        if (profile == deps.profiles.end()) {
            return refuse(kNoProfile);
        }
        // The profile must have an entry for the chosen class; the entry's value is not looked at.
        if (profile->second.vehicleByClass.count(room.Class) == 0) {
            return refuse(kNoVehicle);
        }
    }
    // Both are needed; with either one null nothing is remembered and the room is still accepted.
    if (deps.store != nullptr && deps.protector != nullptr) {
        // A store that cannot be written does not stop the room.
        SaveRememberedSettings(*deps.store, *deps.protector, room);
    }
    return true;
}

} // namespace

bool AcceptRoom(CreateRoomForm& form, const TypedFields& typed, const AcceptDeps& deps) {
    return Accept(form, typed, deps, std::nullopt);
}

} // namespace qorsa::rooms
