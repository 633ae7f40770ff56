#pragma once
// The rooms list's rules: what each row shows, the create and view buttons, and joining a room
// with every check made before anything is sent. The window renders and forwards; every text
// and every command is decided here.
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/room_settings.h"
#include "core/platform/prompts.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::content {
class Catalogue;
}

namespace qorsa::rooms {

inline constexpr const char* kCreateWhileDownloadingText =
    "You create a room while downloading a track.\nCancel the track download before joining";
inline constexpr const char* kNoProfilesText = "No Profiles Created !";
inline constexpr const char* kLeaveBeforeCreatingText =
    "You are already in a room ! \nYou must leave before creating a new one.";
inline constexpr const char* kJoinWhileDownloadingText =
    "You cannot join another room while downloading a track.\nCancel the track download before "
    "joining";
inline constexpr const char* kAlreadyInRoomText = "You are already in a room";
inline constexpr const char* kSelectRoomText = "Please select a room to join.";
inline constexpr const char* kGameNotInstalledText =
    "Game not installed\n\nPlease set your profiles before racing";
inline constexpr const char* kNoClassVehicleText =
    "You dont have a Vechile selected in your Profile for this Class";
inline constexpr const char* kActiveRoomText = "Active Room detected";
inline constexpr const char* kRaceAlreadyStartedText = "The race has already started in this room";
inline constexpr const char* kHotLapRoomText = "This room is in HOTLAP mode, you cannot enter";
inline constexpr const char* kGateCrashersText = "GateCrashers not allowed in this room !";
inline constexpr const char* kDownloadTrackQuestion =
    "You do not have the track installed for this race.\n\nDo you want QORSA to download and "
    "install the track now ?";
inline constexpr const char* kIncorrectPasswordText = "Incorrect Password";
inline constexpr const char* kJoiningText = "Joining Room...";
inline constexpr const char* kProfileNotFoundText = "In-Game profile not found";
inline constexpr const char* kRoomFullText = "Cannot join. The room is full";
inline constexpr const char* kProfileTakenText =
    "Cannot join. A driver in the room is using the same In-Game Profile name";
inline constexpr const char* kSelectRoomToViewText = "Please select a room to View";
inline constexpr const char* kPasswordPromptText =
    "This room is password protected.\nEnter Password";

// What one row of the list shows.
struct RoomRow {
    std::string room;
    std::string game;
    std::string track;
    std::string status;
    // Index into the mod icons (0: the first, for mods without their own).
    int modIcon = 0;
    // Index into the status icons (0: the first, for statuses without their own).
    int statusIcon = 0;

    bool operator==(const RoomRow&) const = default;
};

// Mods with their own icon, in icon order after the first.
inline constexpr int kModsWithIcons[] = {1, 2, 4, 5, 6, 9, 10, 11, 12, 13};
// Statuses with their own icon, in icon order.
inline constexpr const char* kStatusesWithIcons[] = {
    "OPEN", "PASSWORDED", "SOLO", "SOLO CLOSED", "PRACTICE", "PRACTICE CLOSED", "RACING", "HOTLAP"};

RoomRow RoomRowOf(const lobby::RoomSettings& room, const content::Catalogue& catalogue);
int ModIconOf(int mod);
int StatusIconOf(const std::string& status);
// "   %d": three blanks and the echo time.
std::string PingText(int milliseconds);
// Whether the room's host is measured: status exactly "OPEN", "PASSWORDED" or "SOLO".
bool IsPingedStatus(const std::string& status);

// What the joining rules need to know of the driver's games.
class JoinLookup {
public:
    virtual ~JoinLookup() = default;
    virtual bool HasAnyGameProfile() const = 0;
    virtual bool HasGameProfile(int mod) const = 0;
    virtual bool HasClassVehicle(int mod, int classId) const = 0;
    virtual bool IsF12002Family(int mod) const = 0;
    virtual bool TrackInstalled(int mod, int track) const = 0;
    // The player-profile name of the driver's game profile for the mod.
    virtual std::string ProfileName(int mod) const = 0;
    // The driver's own network rate for JOIN_ROOM, read from the game's files (may tell the user
    // when a file is missing).
    virtual std::string OwnNetworkRate(int mod) = 0;
};

// What the rules ask of the rooms list window.
class RoomsListView {
public:
    virtual ~RoomsListView() = default;
    virtual bool TrackDownloadOpen() const = 0;
    // The selected row's room name; nullopt without a selection.
    virtual std::optional<std::string> SelectedRoom() const = 0;
    virtual void AskPassword() = 0;
    // The list's own status line.
    virtual void SetStatusLine(const std::string& text) = 0;
    virtual void OpenCreateRoom() = 0;
    virtual void OpenRoomView(const std::string& roomName) = 0;
    // Opens the track download for the room and waits for it; the join of the pending room
    // follows the download with `password`, and a download that fails or is cancelled leaves the
    // driver in no room. False when there is no track download to open.
    virtual bool StartTrackDownload(const std::string& roomName, const std::string& password) = 0;
};

class RoomsList {
public:
    RoomsList(lobby::LobbySession& session, lobby::LobbyCommands& commands,
              platform::Prompts& prompts, JoinLookup& lookup, RoomsListView* view);
    ~RoomsList();

    // The rooms list window; null detaches it (no selection, no download open, nothing shown).
    void AttachView(RoomsListView* view);
    // A join waits for its track download.
    bool TrackDownloadOpen() const { return m_view->TrackDownloadOpen(); }

    void PressCreate();
    // The join button and a double click on a row.
    void PressJoin();
    void PressView();
    // The password prompt's OK.
    void PasswordEntered(const std::string& password);
    // The join itself; also after a finished track download.
    void Join(const std::string& roomName, const std::string& password);

    // ROOM_CREATED, once the row is there: one's own new room is joined at once.
    void RoomCreated(const lobby::RoomSettings& room);
    // After a reconnect: joins the room the user was a member of again, even though the session
    // still names it as the current room.
    void Rejoin(const std::string& roomName);
    void RoomFull();
    void RoomProfileFound();
    // JOINED_ROOM for the driver: the join has ended.
    void Joined();

private:
    bool InRoom() const { return m_session.CurrentRoom() != nullptr; }
    void Abort();
    // JOIN_ROOM with the user's profile and network rate, after the typed password if any.
    void SendJoin(const lobby::RoomSettings& room, const std::string& password);

    lobby::LobbySession& m_session;
    lobby::LobbyCommands& m_commands;
    platform::Prompts& m_prompts;
    JoinLookup& m_lookup;
    class DetachedView;
    std::unique_ptr<RoomsListView> m_detached;
    RoomsListView* m_view;
    // What the user typed for the room he last joined: a lobby that keeps its passwords wants
    // it again when he rejoins after a reconnect.
    std::string m_typedPassword;
};

} // namespace qorsa::rooms
