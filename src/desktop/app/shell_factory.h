#pragma once
// Builds every window of the program from the client object: the main window's needs, the menu's
// panels (game profiles, chat, drivers, rooms with their room window, teams), the create-room,
// "Room Details" and track download panels, and the self-update panel. The program and the tests
// build their windows through the same factory; tests hand in their own ports.
#include "core/app/client.h"
#include "core/app/startup.h"
#include "core/content/text_fetcher.h"
#include "core/rooms/echo_times.h"
#include "desktop/app/main_frame_dlg.h"

#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace qorsa::desktop {

class ChatExtras;
class CChatDlg;
class CreateRoomPanels;
class CRoomsDlg;
class DriverWindows;
struct RoomPanelPorts;
struct RoomsDlgDeps;
class LobbyLink;

struct ShellPorts {
    content::TextFetcher* fetcher = nullptr;
    accounts::PasswordProtector* protector = nullptr;
    platform::ProcessRunner* processes = nullptr;
    // Null: no game profiles window and no race.
    const platform::PathResolver* paths = nullptr;
    content::ServiceUrls urls;
    // The sound played for waiting private lines.
    QString ringFile;
    // Where downloads get their private folders; the system's temporary folder when empty.
    std::filesystem::path tempRoot;
    // The ignore list, notifications and chat history; may be null.
    ChatExtras* extras = nullptr;
    // A modal message box with one OK button, and a Yes/No question (true for Yes).
    std::function<void(const std::string&)> messageBox;
    std::function<bool(const std::string&)> askYesNo;
    // Opens a link from a chat pane or a profile page; empty: the main window's browser panel.
    std::function<void(const QString&)> openLink;
    // A balloon from the notification area; empty: the main window's.
    std::function<void(const std::string&)> balloon;
    // The game profiles window's folder picker; empty: the platform's picker.
    std::function<std::optional<std::string>(const std::string&)> pickFolder;
    // Builds the self-update panel of the update copy; empty: a framed panel saying so.
    MainFrameDeps::UpdatePanelBuilder autoUpdatePanel;
    // Timer periods; tests shorten them.
    int probeTickMs = rooms::RoomVisit::kProbeTickMs;
    int monitorTickMs = rooms::RoomVisit::kMonitorTickMs;
    int echoTickMs = rooms::EchoTimes::kTickMs;
};

class ShellFactory {
public:
    ShellFactory(LobbyLink& link, ShellPorts ports);
    ~ShellFactory();
    ShellFactory(const ShellFactory&) = delete;
    ShellFactory& operator=(const ShellFactory&) = delete;

    // What the main window is made from; tests change it before making the window.
    MainFrameDeps MainWindowDeps(const app::AutoUpdateMode& mode = {});
    // The made window, before its Create: the lobby's status line and message boxes become its.
    void AttachMainWindow(CMainFrameDlg& main);
    // After its Create: the login and registration panels receive the lobby's replies.
    void MainWindowCreated(CMainFrameDlg& main);

    LobbyPanelBuilders PanelBuilders();
    CQORSABaseDlg* BuildChatWindow(ShellContext& context, CPopupButton* button);
    CQORSABaseDlg* BuildGameProfilesPanel(ShellContext& context, CPopupButton* button);
    CQORSABaseDlg* BuildRoomsPanel(ShellContext& context, CPopupButton* owner);
    // What the rooms list (and its room window) is made from; valid once racing is set up.
    RoomsDlgDeps RoomsPanelDeps(ShellContext& context);
    CreateRoomPanels& RoomPanels();
    // What the create-room, "Room Details" and track download panels are made from.
    RoomPanelPorts RoomPanelsPorts();

    // The windows last built; null once their owners have destroyed them.
    CMainFrameDlg* MainWindow() const { return m_main; }
    CChatDlg* ChatWindow() const;
    CRoomsDlg* RoomsWindow() const;
    DriverWindows& Drivers() { return *m_drivers; }
    app::Client& Client() { return m_client; }

private:
    void OpenLink(const QString& url);
    // The hooks several windows are given.
    std::function<void(const QString&)> OpenLinkHook();
    std::function<bool()> InGameQuery();
    std::function<lobby::LobbyCommands*()> CommandsQuery();

    LobbyLink& m_link;
    app::Client& m_client;
    ShellPorts m_ports;
    std::unique_ptr<DriverWindows> m_drivers;
    std::unique_ptr<CreateRoomPanels> m_roomPanels;
    QPointer<CMainFrameDlg> m_main;
    QPointer<CChatDlg> m_chat;
    QPointer<CRoomsDlg> m_rooms;
};

} // namespace qorsa::desktop
