/*
 * Builds the create-room window, the room details window and a separate track download panel for
 * joining, and connects them to the program's services. One set of download dependencies serves
 * all of them, handed out by address or reference. Many callbacks capture this object, so it must
 * outlive the windows and the rooms list that hold them. The details and join panels are made when
 * first needed and then reused.
 */
#include "desktop/windows/rooms/create_room_panels.h"

#include "core/content/catalogue.h"
#include "core/games/game_launcher_lookup.h"
#include "core/games/game_profile.h"
#include "core/games/install_layout.h"
#include "core/lobby/lobby_session.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "desktop/windows/rooms/track_download_dlg.h"

#include <stdexcept>

namespace qorsa::desktop {

// DownloadDeps() already reads m_ports in the initializer list, so m_ports must be declared ahead
// of m_downloadDeps. This also splits the checks: the ports dereferenced there are tested there,
// the others in the body.
CreateRoomPanels::CreateRoomPanels(RoomPanelPorts ports)
    : m_ports(std::move(ports)), m_downloadDeps(DownloadDeps()) {
    if (!m_ports.profiles || !m_ports.commands || !m_ports.protector || !m_ports.paths) {
        throw std::invalid_argument("the room panels lack a piece they need");
    }
}

CreateRoomPanels::~CreateRoomPanels() = default;

games::TrackDownloadDeps CreateRoomPanels::DownloadDeps() {
    if (!m_ports.catalogue || !m_ports.downloads || !m_ports.prompts || !m_ports.session) {
        throw std::invalid_argument("the track download lacks a piece it needs");
    }
    games::TrackDownloadDeps deps{*m_ports.catalogue, *m_ports.downloads, *m_ports.prompts,
                                  *m_ports.session};
    deps.partnerUrl = m_ports.partnerUrl;
    deps.tempRoot = m_ports.tempRoot;
    // Runs when a download asks for the folder, not now, so the paths port may still be unchecked
    // at this point.
    deps.installFolder = [this](int mod) { return InstallFolder(mod); };
    deps.joinRoom = [this](const std::string& room, const std::string& password) {
        // Tested at the time of the call, so a program without this port simply does not join.
        if (m_ports.joinRoom) {
            m_ports.joinRoom(room, password);
        }
    };
    return deps;
}

CreateRoomDeps CreateRoomPanels::Deps() {
    CreateRoomDeps deps;
    deps.catalogue = m_ports.catalogue;
    // The window gets the address of the table and not a copy, so the table must live as long as
    // the window.
    deps.profiles = &m_ports.profiles->Table();
    deps.session = m_ports.session;
    deps.commands = m_ports.commands;
    deps.prompts = m_ports.prompts;
    deps.protector = m_ports.protector;
    deps.trackInstalled = [this](int game, int mod, int track) {
        return TrackInstalled(game, mod, track);
    };
    deps.trackDownload = &m_downloadDeps;
    deps.creatingRoom = m_ports.creatingRoom;
    return deps;
}

// The lookup and layout are built for each question, so the answer follows the present catalogue
// and profiles.
bool CreateRoomPanels::TrackInstalled(int game, int mod, int track) const {
    const games::CatalogueRaceLookup lookup(*m_ports.catalogue, *m_ports.profiles);
    return games::InstallLayout(lookup, *m_ports.paths).TrackInstalled(game, mod, track);
}

std::optional<std::filesystem::path> CreateRoomPanels::InstallFolder(int mod) const {
    const games::CatalogueRaceLookup lookup(*m_ports.catalogue, *m_ports.profiles);
    return games::TrackInstallFolder(games::InstallLayout(lookup, *m_ports.paths), mod);
}

CCreateRoomDlg* CreateRoomPanels::BuildCreateRoom(ShellContext& context, CPopupButton* owner) {
    m_create = new CCreateRoomDlg(context, owner, Deps());
    return m_create;
}

CCreateRoomDlg* CreateRoomPanels::BuildRoomDetails(ShellContext& context, CPopupButton* owner) {
    m_details = new CCreateRoomDlg(context, owner, Deps());
    m_details->SetViewMode(true);
    return m_details;
}

// Does nothing for a name that is no longer in the directory. The room is filled in before the
// panel opens, so a reused panel does not come up with the previous room.
void CreateRoomPanels::ViewRoom(ShellContext& context, const std::string& roomName) {
    const auto& rooms = m_ports.session->Directory().Rooms();
    const auto room = rooms.find(roomName);
    if (room == rooms.end()) {
        return;
    }
    if (m_details == nullptr) {
        auto* button = HiddenButton(context);
        button->Attach(BuildRoomDetails(context, button), false, false);
    }
    m_details->ShowRoom(room->second);
    if (m_details->Owner() != nullptr) {
        m_details->Owner()->Open();
    }
}

CPopupButton* CreateRoomPanels::HiddenButton(ShellContext& context) {
    // A hidden button in the main window carries the panel, as the rooms list's would.
    auto* button = new CPopupButton(context.skin, context.mainWindow);
    button->hide();
    return button;
}

bool CreateRoomPanels::TrackDownloadOpen() const {
    return m_joinButton != nullptr && m_joinButton->IsOpen();
}

// Returns false without opening anything when the room is gone or a join download is already open;
// otherwise the panel's own answer is passed on.
bool CreateRoomPanels::DownloadTrackForRoom(ShellContext& context, const std::string& roomName,
                                            const std::string& password) {
    const auto& rooms = m_ports.session->Directory().Rooms();
    const auto room = rooms.find(roomName);
    if (room == rooms.end() || TrackDownloadOpen()) {
        return false;
    }
    if (m_joinPanel == nullptr) {
        m_joinButton = HiddenButton(context);
        m_joinPanel = new CTrackDownloadDlg(context, m_joinButton, m_downloadDeps);
        m_joinButton->Attach(m_joinPanel, false, false);
    }
    const lobby::RoomSettings& settings = room->second;
    // RoomGame is used as the mod, and the catalogue derives the game from it.
    const int game = m_ports.catalogue->GameOf(settings.RoomGame);
    // Opens the panel: the check above has established that it is closed.
    m_joinButton->Toggle();
    return m_joinPanel->DownloadTrack(game, settings.RoomGame, settings.TrackID, password, true);
}

void CreateRoomPanels::ConnectRoomsList(RoomsDlgDeps& deps, ShellContext& context) {
    // The lambdas keep this address after the call returns, so the context must outlive the rooms
    // list's callbacks. buildCreateRoom is given its own context when called.
    ShellContext* shell = &context;
    deps.buildCreateRoom = [this](ShellContext& c, CPopupButton* owner) -> CQORSABaseDlg* {
        return BuildCreateRoom(c, owner);
    };
    deps.viewRoom = [this, shell](const std::string& room) { ViewRoom(*shell, room); };
    deps.viewOpen = [this] { return m_details != nullptr && m_details->IsPanelOpen(); };
    deps.trackDownloadOpen = [this] { return TrackDownloadOpen(); };
    deps.downloadTrack = [this, shell](const std::string& room, const std::string& password) {
        return DownloadTrackForRoom(*shell, room, password);
    };
}

} // namespace qorsa::desktop
