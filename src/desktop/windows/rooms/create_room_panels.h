#pragma once
// Builds the create-room panels ("Create Room" and "Room Details") and the track download panel
// of the rooms list's join, and answers the rooms list's calls for them. Owned by the application
// object; the rooms list receives its functions.
#include "core/games/track_download.h"
#include "desktop/windows/rooms/create_room_dlg.h"

#include <functional>
#include <memory>
#include <string>

namespace qorsa::games {
class GameProfiles;
}
namespace qorsa::content {
class Downloads;
}
namespace qorsa::platform {
class PathResolver;
}

namespace qorsa::desktop {

class CTrackDownloadDlg;
struct RoomsDlgDeps;

struct RoomPanelPorts {
    const content::Catalogue* catalogue = nullptr;
    const games::GameProfiles* profiles = nullptr;
    lobby::LobbySession* session = nullptr;
    lobby::LobbyCommands* commands = nullptr;
    platform::Prompts* prompts = nullptr;
    accounts::PasswordProtector* protector = nullptr;
    content::Downloads* downloads = nullptr;
    const platform::PathResolver* paths = nullptr;
    // The partner site's base address, without a trailing slash.
    std::string partnerUrl;
    // The rooms list's join of a room by name with a password, after a join's download.
    std::function<void(const std::string& roomName, const std::string& password)> joinRoom;
    // Marks on the application object that the user asked to create a room.
    std::function<void()> creatingRoom;
    // Where downloads get their private folders; the system's temporary folder when empty.
    std::filesystem::path tempRoot;
};

class CreateRoomPanels {
public:
    // Fails loudly when a required port is missing.
    explicit CreateRoomPanels(RoomPanelPorts ports);
    ~CreateRoomPanels();
    // The panels' functions point back here.
    CreateRoomPanels(const CreateRoomPanels&) = delete;
    CreateRoomPanels& operator=(const CreateRoomPanels&) = delete;

    // The rooms list's "Create a new Room" panel.
    CCreateRoomDlg* BuildCreateRoom(ShellContext& context, CPopupButton* owner);
    // The rooms list's "Room Details" panel.
    CCreateRoomDlg* BuildRoomDetails(ShellContext& context, CPopupButton* owner);
    // Shows a listed room in the "Room Details" panel and opens it; the panel is built on first
    // use (with a hidden button of its own) unless BuildRoomDetails made it already.
    void ViewRoom(ShellContext& context, const std::string& roomName);

    // The join's track download: the panel opens, the track of the room is fetched and
    // installed, and the join follows. False when the room, its game or its track is unknown.
    bool DownloadTrackForRoom(ShellContext& context, const std::string& roomName,
                              const std::string& password);
    bool TrackDownloadOpen() const;
    CTrackDownloadDlg* JoinDownloadPanel() const { return m_joinPanel; }
    CCreateRoomDlg* CreatePanel() const { return m_create; }
    CCreateRoomDlg* DetailsPanel() const { return m_details; }

    void SetJoinRoom(std::function<void(const std::string&, const std::string&)> join) {
        m_ports.joinRoom = std::move(join);
    }
    // Gives the rooms list its Create, View and track download functions.
    void ConnectRoomsList(RoomsDlgDeps& deps, ShellContext& context);

private:
    CreateRoomDeps Deps();
    games::TrackDownloadDeps DownloadDeps();
    bool TrackInstalled(int game, int mod, int track) const;
    std::optional<std::filesystem::path> InstallFolder(int mod) const;
    static CPopupButton* HiddenButton(ShellContext& context);

    RoomPanelPorts m_ports;
    games::TrackDownloadDeps m_downloadDeps;
    CCreateRoomDlg* m_create = nullptr;
    CCreateRoomDlg* m_details = nullptr;
    CPopupButton* m_joinButton = nullptr;
    CTrackDownloadDlg* m_joinPanel = nullptr;
};

} // namespace qorsa::desktop
