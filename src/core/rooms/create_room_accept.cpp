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
            std::optional<TrackKey> downloaded);

// What is wrong with the room's fields and lists, or nullptr.
const char* FieldsRefusal(const lobby::RoomSettings& room, const AcceptDeps& deps) {
    // A negative limit is as meaningless as 0.
    if (room.DriverLimit <= 0) {
        return kBadDriverLimit;
    }
    if (!common::PassesSeparatorTest(room.Password)) {
        return kBadPassword;
    }
    if (!common::PassesSeparatorTest(room.RoomName)) {
        return kBadRoomName;
    }
    if (room.RoomName.empty()) {
        return kNoRoomName;
    }
    if (room.RoomGame == 0) {
        return kNoGame;
    }
    if (deps.roomExists && deps.roomExists(room.RoomName)) {
        return kRoomExists;
    }
    const content::GameEntry* game = deps.catalogue.FindGame(deps.catalogue.GameOf(room.RoomGame));
    if (game == nullptr) {
        return kInvalidGame;
    }
    if (game->FindTrack(room.TrackID) == nullptr) {
        return kInvalidTrack;
    }
    return nullptr;
}

// What the driver lacks to race the room's class, or nullptr.
const char* ProfileRefusal(const lobby::RoomSettings& room, const AcceptDeps& deps) {
    const auto profile = deps.profiles.find(room.RoomGame);
    if (profile == deps.profiles.end()) {
        return kNoProfile;
    }
    if (profile->second.vehicleByClass.count(room.Class) == 0) {
        return kNoVehicle;
    }
    return nullptr;
}

// Offers the missing track; once it is in, accepts again.
bool FetchTrackThenAccept(CreateRoomForm& form, const TypedFields& typed, const AcceptDeps& deps,
                          int gameId) {
    const lobby::RoomSettings& room = form.Settings();
    if (!deps.prompts.AskYesNo(kAskTrackDownload)) {
        return false;
    }
    switch (deps.downloadTrack(gameId, room.RoomGame, room.TrackID)) {
    case TrackRequest::Busy:
        deps.prompts.MessageBox(kDownloadInProgress);
        return false;
    case TrackRequest::NotListed:
    case TrackRequest::Cancelled:
        return false;
    case TrackRequest::Done:
        // The event loop ran meanwhile: what is sent is what the window holds now.
        return Accept(form, deps.readTyped ? deps.readTyped() : typed, deps,
                      TrackKey{room.RoomGame, room.TrackID});
    }
    return false;
}

bool Accept(CreateRoomForm& form, const TypedFields& typed, const AcceptDeps& deps,
            std::optional<TrackKey> downloaded) {
    if (form.IsViewMode()) {
        return false;
    }
    lobby::RoomSettings& room = form.Settings();
    room.Password = typed.password;
    room.RoomName = typed.roomName;
    room.RoomGame = form.List(ctl::kMod).SelectedData();
    room.Class = form.List(ctl::kClass).SelectedData();
    room.TrackID = form.List(ctl::kTrack).SelectedData();
    room.DriverLimit = common::AtoI(typed.driverLimit);

    const char* refusal = FieldsRefusal(room, deps);
    if (refusal == nullptr && deps.catalogue.IsF12002Family(room.RoomGame)) {
        const int gameId = deps.catalogue.GameOf(room.RoomGame);
        // The track just downloaded counts as installed: a failed download does not stop the room.
        const bool justFetched =
            downloaded && downloaded->mod == room.RoomGame && downloaded->track == room.TrackID;
        if (!justFetched && !deps.trackInstalled(gameId, room.RoomGame, room.TrackID)) {
            return FetchTrackThenAccept(form, typed, deps, gameId);
        }
        refusal = ProfileRefusal(room, deps);
    }
    if (refusal != nullptr) {
        deps.prompts.MessageBox(refusal);
        return false;
    }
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
