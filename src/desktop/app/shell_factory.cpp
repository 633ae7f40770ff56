/*
 * Connects the client object to the program's windows. Each builder fills a struct with borrowed
 * pointers and callbacks from the client and the ports, then makes a window from it. The
 * constructor prepares the driver windows, AttachMainWindow supplies the main window before it is
 * created, and MainWindowCreated connects its panels afterwards. Main, chat and rooms windows are
 * held through QPointer, so callbacks must test for null when they run. Many callbacks capture the
 * factory itself, so it has to outlive their last call.
 */
#include "desktop/app/shell_factory.h"

#include <QPointer>

#include "core/accounts/game_profiles_window.h"
#include "core/content/package_verify.h"
#include "desktop/app/lobby_link.h"
#include "desktop/windows/accounts/driver_windows.h"
#include "desktop/windows/accounts/game_profiles_dlg.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/chat/chat_extras.h"
#include "desktop/windows/rooms/create_room_panels.h"
#include "desktop/windows/rooms/rooms_dlg.h"

#include <QDir>

namespace qorsa::desktop {

// The ports are moved into m_ports, so the body must read m_ports and not the emptied parameter.
// No main window exists at this point: every callback that needs one looks at m_main when it runs.
ShellFactory::ShellFactory(LobbyLink& link, ShellPorts ports)
    : m_link(link), m_client(link.Client()), m_ports(std::move(ports)) {
    DriverWindowDeps d;
    d.session = &m_client.Session();
    d.commands = CommandsQuery();
    d.pending = &m_client.PendingPrivateLines();
    d.privateChat = &m_client.PrivateChat();
    d.appearance = &m_client.Appearance();
    d.fetcher = m_ports.fetcher;
    d.partnerUrl = m_ports.urls.partner;
    d.ringFile = m_ports.ringFile;
    d.openLink = OpenLinkHook();
    d.messageBox = m_ports.messageBox;
    d.balloon = m_ports.balloon;
    // Without a balloon port the main window shows the text. If there is no main window at that
    // moment, the text is dropped.
    if (!d.balloon) {
        d.balloon = [this](const std::string& text) {
            if (m_main != nullptr) {
                m_main->Notify(text);
            }
        };
    }
    d.mainMinimised = [this] { return m_main != nullptr && m_main->isMinimized(); };
    d.startAttention = [this] {
        if (m_main != nullptr) {
            m_main->Flash();
        }
    };
    d.inGame = InGameQuery();
    d.extras = m_ports.extras;
    m_drivers = std::make_unique<DriverWindows>(std::move(d), m_client.Windows());
    // The client receives plain pointers into the extras here, and the destructor has to take them
    // back.
    if (ChatExtras* extras = m_ports.extras) {
        m_client.ChatRooms().SetHistory(&extras->History(), &extras->Ignored());
        m_client.PrivateChat().SetWatch(&extras->Watch(), &extras->History());
    }
}

// Members are still alive while this body runs, so the client lets go of its callback and pointers
// before the driver windows and room panels are destroyed. Clearing is done even if no main window
// or extras were ever attached.
ShellFactory::~ShellFactory() {
    m_client.PendingPrivateLines().SetOnChange({});
    // The extras go with the shell; the client stays a little longer.
    m_client.ChatRooms().SetHistory(nullptr);
    m_client.PrivateChat().SetWatch(nullptr, nullptr);
}

CChatDlg* ShellFactory::ChatWindow() const {
    return m_chat;
}

CRoomsDlg* ShellFactory::RoomsWindow() const {
    return m_rooms;
}

// The hook goes through OpenLink, so the choice between the port and the main window is made at
// each click, not when the hook is handed out.
std::function<void(const QString&)> ShellFactory::OpenLinkHook() {
    return [this](const QString& url) { OpenLink(url); };
}

std::function<bool()> ShellFactory::InGameQuery() {
    return [this] { return m_client.InGame(); };
}

// Gives a query instead of a pointer, so the caller asks the client for its commands each time it
// needs them.
std::function<lobby::LobbyCommands*()> ShellFactory::CommandsQuery() {
    return [this] { return &m_client.Commands(); };
}

// The port takes precedence over the main window. With neither present the link is ignored.
void ShellFactory::OpenLink(const QString& url) {
    if (m_ports.openLink) {
        m_ports.openLink(url);
    } else if (m_main != nullptr) {
        m_main->OpenLink(url);
    }
}

// Can be called before AttachMainWindow, because nothing here needs m_main at once. The callbacks
// reach the client's connection, session and reconnect objects at the time of the call.
MainFrameDeps ShellFactory::MainWindowDeps(const app::AutoUpdateMode& mode) {
    MainFrameDeps deps;
    deps.urls = m_ports.urls;
    deps.fetcher = m_ports.fetcher;
    deps.protector = m_ports.protector;
    deps.send = [this](const std::string& command) { m_client.Send(command); };
    deps.connectToLobby = [this] { m_client.Connect(); };
    deps.downloads = &m_client.Downloads();
    deps.pump = &m_client.Pump();
    // Closing the program stops every download before anything else.
    deps.cancelDownloads = [this] { m_client.Close(); };
    deps.commands = CommandsQuery();
    deps.backgroundChanged = [this](bool background) {
        m_client.Session().SetBackground(background);
    };
    deps.lobbyInFront = [this] { m_client.LobbyInFront(); };
    deps.announceGameProfiles = [this] { m_client.AnnounceGameProfiles(); };
    deps.messageBox = m_ports.messageBox;
    deps.askYesNo = m_ports.askYesNo;
    deps.inGame = InGameQuery();
    deps.loginSent = [this](const std::string& user, const std::string& password) {
        m_client.Reconnect().LoginSent(user, password);
    };
    deps.lobbyAddress = [this] { return m_client.Connection().Lobby(); };
    deps.cancelReconnect = [this] { m_client.Reconnect().Cancel(); };
    deps.reconnectNow = [this] { m_client.Reconnect().ReconnectNow(); };
    deps.reconnectWaiting = [this] { return m_client.Reconnect().Waiting(); };
    deps.userLoggedIn = [this](const std::string& user) { m_client.LoggedIn(user); };
    deps.panels = PanelBuilders();
    deps.autoUpdatePanel = m_ports.autoUpdatePanel;
    deps.watch = &m_client.GameWatch();
    deps.autoUpdate = mode.active;
    deps.updateNumber = mode.number;
    return deps;
}

// Sets m_main first, which brings the constructor's balloon, minimised and attention callbacks to
// life.
void ShellFactory::AttachMainWindow(CMainFrameDlg& main) {
    m_main = &main;
    m_link.AttachMain(main);
    // Held private lines show on the main window and the tray whether or not the drivers list
    // is open.
    accounts::PendingPrivateLines& pending = m_client.PendingPrivateLines();
    // Runs on each change and works the sign out again from the current senders. The QPointer
    // turns the handler into a no-op once the window is destroyed. The captured reference names
    // the client's own list, not a local copy, so it stays usable after this method returns.
    pending.SetOnChange([window = QPointer<CMainFrameDlg>(&main), &pending] {
        if (window) {
            window->ShowWaitingLines(accounts::WaitingLinesSign(pending.Senders()));
        }
    });
}

void ShellFactory::MainWindowCreated(CMainFrameDlg& main) {
    m_link.AttachPanels(main);
}

// Only stores closures; a panel is built when its closure is called.
LobbyPanelBuilders ShellFactory::PanelBuilders() {
    LobbyPanelBuilders builders;
    builders.rooms = [this](ShellContext& context, CPopupButton* owner) {
        return BuildRoomsPanel(context, owner);
    };
    builders.refreshRooms = [this] {
        // The rooms view is looked up on each refresh, since it may be null or closed; then there
        // is nothing to rebuild.
        lobby::RoomsView* rooms = m_client.Windows().rooms;
        if (rooms != nullptr && rooms->IsOpen()) {
            rooms->RebuildList();
        }
    };
    builders.chat = [this](ShellContext& context, CPopupButton* button) {
        return BuildChatWindow(context, button);
    };
    builders.gameProfiles = [this](ShellContext& context, CPopupButton* button) {
        return BuildGameProfilesPanel(context, button);
    };
    m_drivers->Install(builders);
    return builders;
}

CQORSABaseDlg* ShellFactory::BuildChatWindow(ShellContext& context, CPopupButton* button) {
    // The values are matched to the fields by position, so their order must follow the declaration
    // of ChatDlgDeps. The empty braces leave the field after the link hook at its default.
    ChatDlgDeps deps{m_client.Commands(),
                     m_client.Session(),
                     m_client.ChatRooms(),
                     m_client.Prompts(),
                     m_client.Appearance(),
                     OpenLinkHook(),
                     {},
                     m_ports.extras};
    m_chat = new CChatDlg(context, button, std::move(deps));
    return m_chat;
}

// Returns null when there is no path resolver, so callers must accept a missing panel.
CQORSABaseDlg* ShellFactory::BuildGameProfilesPanel(ShellContext& context, CPopupButton* button) {
    if (m_ports.paths == nullptr) {
        return nullptr;
    }
    GameProfilesDlgDeps deps;
    deps.catalogue = &m_client.Catalogue();
    deps.paths = m_ports.paths;
    deps.prompts = &m_client.Prompts();
    deps.fetcher = m_ports.fetcher;
    deps.downloads = &m_client.Downloads();
    deps.processes = m_ports.processes;
    deps.clock = &m_client.Clock();
    deps.serviceUrl = m_ports.urls.service;
    deps.key = content::BuildPublicKey();
    deps.tempRoot =
        m_ports.tempRoot.empty() ? QDir::tempPath().toStdString() : m_ports.tempRoot.string();
    // Asks the client for the profiles on each call and answers with an empty table while there
    // are none.
    deps.table = [this] {
        games::GameProfiles* profiles = m_client.GameProfiles();
        return profiles != nullptr ? profiles->Table() : games::GameProfileTable();
    };
    deps.driverName = [this] { return m_client.Session().UserName(); };
    // The order matters: the table is replaced, then saved, and the announcement reads it back
    // from the profiles, so the lobby hears of the new games and not the old ones. Without
    // profiles nothing is saved or announced.
    deps.save = [this](const games::GameProfileTable& table) {
        games::GameProfiles* profiles = m_client.GameProfiles();
        if (profiles == nullptr) {
            return;
        }
        profiles->Replace(table);
        profiles->SaveGameProfiles(false);
        accounts::AnnounceGames(m_client.Commands(), profiles->Table(), m_client.Catalogue());
    };
    deps.pickFolder = m_ports.pickFolder;
    return new CGameProfilesDlg(context, button, std::move(deps));
}

// Made on first use and kept for the life of the factory. The ports are read only at that first
// call, so later calls do not pick up a changed profiles pointer.
CreateRoomPanels& ShellFactory::RoomPanels() {
    if (!m_roomPanels) {
        m_roomPanels = std::make_unique<CreateRoomPanels>(RoomPanelsPorts());
    }
    return *m_roomPanels;
}

// The profiles pointer is taken as it is now, and may be null. The temporary folder is passed on
// unchanged, even when empty; the fallback to the system's folder used for the profiles window is
// not applied here.
RoomPanelPorts ShellFactory::RoomPanelsPorts() {
    RoomPanelPorts ports;
    ports.catalogue = &m_client.Catalogue();
    ports.profiles = m_client.GameProfiles();
    ports.session = &m_client.Session();
    ports.commands = &m_client.Commands();
    ports.prompts = &m_client.Prompts();
    ports.protector = m_ports.protector;
    ports.downloads = &m_client.Downloads();
    ports.paths = m_ports.paths;
    ports.partnerUrl = m_ports.urls.partner;
    ports.tempRoot = m_ports.tempRoot;
    // After a join's download the rooms list goes on with the join; LobbyCommands marks the
    // session when CREATE_ROOM goes out.
    ports.joinRoom = [this](const std::string& room, const std::string& password) {
        // The rooms list is fetched when the join happens; without one the request is dropped.
        if (rooms::RoomsList* rules = m_client.RoomsList()) {
            rules->Join(room, password);
        }
    };
    return ports;
}

CQORSABaseDlg* ShellFactory::BuildRoomsPanel(ShellContext& context, CPopupButton* owner) {
    // Without paths or a journal there is no race to run: the menu shows its empty rooms panel.
    if (!m_client.RacingSetUp()) {
        return nullptr;
    }
    m_rooms = new CRoomsDlg(context, owner, RoomsPanelDeps(context));
    return m_rooms;
}

// Fills two levels: the rooms list's own needs and, nested in them, those of the room window.
RoomsDlgDeps ShellFactory::RoomsPanelDeps(ShellContext& context) {
    RoomsDlgDeps deps;
    deps.session = &m_client.Session();
    deps.commands = &m_client.Commands();
    deps.windows = &m_client.Windows();
    deps.prompts = &m_client.Prompts();
    deps.rules = m_client.RoomsList();
    deps.catalogue = &m_client.Catalogue();
    deps.inGame = InGameQuery();
    deps.echo = m_client.EchoTimes();
    deps.echoTickMs = m_ports.echoTickMs;
    // Receives the struct half filled. The room fields assigned below are written after this call,
    // so they replace anything it put in them.
    RoomPanels().ConnectRoomsList(deps, context);
    // A reference into deps, so these assignments end up in the returned struct.
    RoomDlgDeps& room = deps.room;
    room.session = &m_client.Session();
    room.commands = &m_client.Commands();
    room.windows = &m_client.Windows();
    room.prompts = &m_client.Prompts();
    room.visit = m_client.Visit();
    room.mods = m_client.RaceLookup();
    room.probeTickMs = m_ports.probeTickMs;
    room.monitorTickMs = m_ports.monitorTickMs;
    room.sendChat = [this](const std::string& typed) { m_client.SendRoomChat(typed); };
    room.appearance = &m_client.Appearance();
    return deps;
}

} // namespace qorsa::desktop
