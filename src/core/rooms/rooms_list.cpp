/*
 * Decides what the room list's buttons do and takes the driver from a selected row into a room. A
 * join runs from PressJoin, by way of the password question if the room has one, to Join, which
 * checks status, track and password, and on to SendJoin, which sends the command; RoomCreated
 * enters at Join and Rejoin at SendJoin. Join makes the room current before its checks, so a
 * refusal after that point has to go through Abort.
 */
#include "core/rooms/rooms_list.h"

#include "core/content/catalogue.h"
#include "core/lobby/room_password.h"

#include <iterator>

namespace qorsa::rooms {

// Icons are numbered from 1 by place in the table, so the first mod there gives 1 and the third 3;
// 0 stands for a mod without an icon.
int ModIconOf(int mod) {
    for (std::size_t i = 0; i < std::size(kModsWithIcons); ++i) {
        if (kModsWithIcons[i] == mod) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// Numbered from 0, unlike ModIconOf, so an unknown status gets the same number as the first one in
// the table.
int StatusIconOf(const std::string& status) {
    for (std::size_t i = 0; i < std::size(kStatusesWithIcons); ++i) {
        if (status == kStatusesWithIcons[i]) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

std::string PingText(int milliseconds) {
    return "   " + std::to_string(milliseconds);
}

bool IsPingedStatus(const std::string& status) {
    return status == "OPEN" || status == "PASSWORDED" || status == "SOLO";
}

// Lookups that find nothing leave their text short instead of failing: a GTR room whose class is
// unknown shows "GTR-", and an unknown track leaves the track text unset.
RoomRow RoomRowOf(const lobby::RoomSettings& room, const content::Catalogue& catalogue) {
    RoomRow row;
    row.room = room.RoomName;
    row.status = room.RoomStatus;
    row.modIcon = ModIconOf(room.RoomGame);
    row.statusIcon = StatusIconOf(room.RoomStatus);
    row.game = catalogue.ModNameOf(room.RoomGame);
    if (row.game == "GTR") {
        const content::ModEntry* mod = catalogue.FindMod(room.RoomGame);
        const content::ClassEntry* cls = mod ? mod->FindClass(room.Class) : nullptr;
        row.game += "-" + (cls ? cls->name : std::string());
    }
    if (const content::GameEntry* game = catalogue.FindGame(catalogue.GameOf(room.RoomGame))) {
        if (const content::TrackEntry* track = game->FindTrack(room.TrackID)) {
            row.track = track->trackName;
        }
    }
    return row;
}

class RoomsList::DetachedView final : public RoomsListView {
public:
    bool TrackDownloadOpen() const override { return false; }
    std::optional<std::string> SelectedRoom() const override { return std::nullopt; }
    void AskPassword() override {}
    void SetStatusLine(const std::string&) override {}
    void OpenCreateRoom() override {}
    void OpenRoomView(const std::string&) override {}
    bool StartTrackDownload(const std::string&, const std::string&) override { return false; }
};

RoomsList::RoomsList(lobby::LobbySession& session, lobby::LobbyCommands& commands,
                     platform::Prompts& prompts, JoinLookup& lookup, RoomsListView* view)
    : m_session(session), m_commands(commands), m_prompts(prompts), m_lookup(lookup),
      m_detached(std::make_unique<DetachedView>()), m_view(m_detached.get()) {
    AttachView(view);
}

RoomsList::~RoomsList() = default;

void RoomsList::AttachView(RoomsListView* view) {
    m_view = view != nullptr ? view : m_detached.get();
}

void RoomsList::PressCreate() {
    if (m_view->TrackDownloadOpen()) {
        m_prompts.MessageBox(kCreateWhileDownloadingText);
    } else if (!m_lookup.HasAnyGameProfile()) {
        m_prompts.MessageBox(kNoProfilesText);
    } else if (InRoom()) {
        m_prompts.MessageBox(kLeaveBeforeCreatingText);
    } else {
        m_view->OpenCreateRoom();
    }
}

// Checks what can be told from the list before the session is touched. A room that has gone from
// the directory since it was selected ends the press without a message.
void RoomsList::PressJoin() {
    if (m_view->TrackDownloadOpen()) {
        m_prompts.MessageBox(kJoinWhileDownloadingText);
        return;
    }
    if (InRoom()) {
        m_prompts.MessageBox(kAlreadyInRoomText);
        return;
    }
    const auto selected = m_view->SelectedRoom();
    if (!selected) {
        m_prompts.MessageBox(kSelectRoomText);
        return;
    }
    const lobby::RoomSettings* room = m_session.Directory().FindRoom(*selected);
    if (room == nullptr) {
        return;
    }
    if (!m_lookup.HasGameProfile(room->RoomGame)) {
        m_prompts.MessageBox(kGameNotInstalledText);
        return;
    }
    if (!m_lookup.HasClassVehicle(room->RoomGame, room->Class)) {
        m_prompts.MessageBox(kNoClassVehicleText);
        return;
    }
    if (!room->Password.empty()) {
        // Remembered for PasswordEntered, which is given only the password.
        m_session.PendingRoomName() = room->RoomName;
        m_view->AskPassword();
        return;
    }
    // Copied: the join may let the rooms map change.
    const std::string name = room->RoomName;
    Join(name, "");
}

void RoomsList::PasswordEntered(const std::string& password) {
    // A copy, since Abort inside Join clears the pending name, and a reference would see it
    // emptied.
    const std::string name = m_session.PendingRoomName();
    Join(name, password);
}

void RoomsList::Abort() {
    m_session.ClearCurrentRoom();
    m_session.PendingRoomName().clear();
    m_view->SetStatusLine("");
}

void RoomsList::Joined() {
    m_view->SetStatusLine("");
}

void RoomsList::Join(const std::string& roomName, const std::string& password) {
    if (InRoom()) {
        m_prompts.MessageBox(kActiveRoomText);
        return;
    }
    if (!m_session.SetCurrentRoom(roomName)) {
        Abort();
        return;
    }
    // Copied: a question below runs the event loop, in which the rooms map may be rebuilt.
    const lobby::RoomSettings room = *m_session.CurrentRoom();
    const bool family = m_lookup.IsF12002Family(room.RoomGame);
    // A race under way shuts drivers out only in this family; a RACING room of another game goes
    // on to the checks below, while HOTLAP is refused for both.
    if (room.RoomStatus == "RACING" && family) {
        m_prompts.MessageBox(kRaceAlreadyStartedText);
        Abort();
        return;
    }
    if (room.RoomStatus == "HOTLAP") {
        m_prompts.MessageBox(kHotLapRoomText);
        Abort();
        return;
    }
    if (room.RoomStatus.find("CLOSED") != std::string::npos) {
        m_prompts.MessageBox(kGateCrashersText);
        Abort();
        return;
    }
    if (family && !m_lookup.TrackInstalled(room.RoomGame, room.TrackID)) {
        if (!m_prompts.AskYesNo(kDownloadTrackQuestion)) {
            Abort();
            return;
        }
        // Set before the download, which waits and then joins the pending room.
        m_session.PendingRoomName() = room.RoomName;
        if (!m_view->StartTrackDownload(room.RoomName, password)) {
            Abort();
        }
        return;
    }
    // A lobby that keeps the password checks it itself; an older one sends it for this check.
    const bool kept = room.Password == lobby::kKeptPassword;
    // A room without a password holds an empty one, which matches the "" that PressJoin passes.
    if (!kept && password != room.Password) {
        Abort();
        m_prompts.MessageBox(kIncorrectPasswordText);
        return;
    }
    SendJoin(room, password);
}

// `room` has to be the caller's own copy, as it is in both callers, because the rooms map may
// change while a prompt is open.
void RoomsList::SendJoin(const lobby::RoomSettings& room, const std::string& password) {
    const bool family = m_lookup.IsF12002Family(room.RoomGame);
    m_view->SetStatusLine(kJoiningText);
    const std::string rate = m_lookup.OwnNetworkRate(room.RoomGame);
    if (!m_lookup.HasGameProfile(room.RoomGame)) {
        m_prompts.MessageBox(kProfileNotFoundText);
        Abort();
        return;
    }
    const std::string profile = family ? m_lookup.ProfileName(room.RoomGame) : std::string();
    // JoinRoom carries no password, so it is offered ahead of the join.
    if (!password.empty()) {
        m_commands.OfferRoomPassword(room.RoomName, password);
    }
    // Stored even when empty, so that a password from an earlier room is not kept for this one;
    // Rejoin reads it.
    m_typedPassword = password;
    m_commands.JoinRoom(room.RoomName, family, profile, rate);
}

// Goes on only when the session's CreatedRoom is set and the user is the host, so rooms opened by
// others are ignored. The room's own password is passed along, so the comparison in Join succeeds.
void RoomsList::RoomCreated(const lobby::RoomSettings& room) {
    if (!m_session.CreatedRoom() || room.HostName != m_session.UserName()) {
        return;
    }
    Join(room.RoomName, room.Password);
}

// The room he sat in: its track is there and its password known, and a race it runs now may
// be his own (the lobby kept his seat), so none of the joining checks apply.
void RoomsList::Rejoin(const std::string& roomName) {
    m_session.ClearCurrentRoom();
    if (!m_session.SetCurrentRoom(roomName)) {
        return;
    }
    const lobby::RoomSettings room = *m_session.CurrentRoom();
    // With kKeptPassword the room record does not hold the real password, so the one given at the
    // last join is used.
    SendJoin(room, room.Password == lobby::kKeptPassword ? m_typedPassword : room.Password);
}

// The refusal comes after Join has made the room current, which Abort takes back.
void RoomsList::RoomFull() {
    m_prompts.MessageBox(kRoomFullText);
    Abort();
}

void RoomsList::RoomProfileFound() {
    m_prompts.MessageBox(kProfileTakenText);
    Abort();
}

void RoomsList::PressView() {
    const auto selected = m_view->SelectedRoom();
    if (!selected) {
        m_prompts.MessageBox(kSelectRoomToViewText);
        return;
    }
    m_view->OpenRoomView(*selected);
}

} // namespace qorsa::rooms
