#include "desktop/app/lobby_link.h"

#include "desktop/app/main_frame_dlg.h"
#include "desktop/windows/accounts/login_dlg.h"

#include <algorithm>

namespace qorsa::desktop {

LobbyLink::LobbyLink(content::TextFetcher& fetcher, content::ServiceUrls urls,
                     platform::ProcessRunner& processes, std::filesystem::path programFile,
                     std::function<void(int)> endProcess)
    : m_processes(processes), m_programFile(std::move(programFile)),
      m_endProcess(std::move(endProcess)),
      m_forwarded(urls.service.find_first_of(" \t\"") == std::string::npos
                      ? " --service " + urls.service
                      : std::string()),
      m_connection(m_socket, fetcher, std::move(urls)) {
    m_socket.SetConnection(&m_connection);
    m_reconnectTimer.setSingleShot(true);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, [this] {
        if (m_reconnect) {
            m_reconnect->Tick();
        }
    });
}

LobbyLink::~LobbyLink() {
    m_reconnectTimer.stop();
    if (m_dispatcher) {
        m_dispatcher->SetSessionKeeper(nullptr);
    }
    m_socket.SetConnection(nullptr);
    m_connection.SetListener(nullptr);
}

void LobbyLink::AttachMain(CMainFrameDlg& main) {
    platform::Prompts& prompts = main.StatusPrompts();
    m_commands =
        std::make_unique<lobby::LobbyCommands>(m_connection, prompts, m_session, m_windows);
    m_dispatcher = std::make_unique<lobby::LobbyDispatcher>(m_session, m_windows, *m_commands,
                                                            prompts, m_processes, *this);
    m_connection.SetListener(m_dispatcher.get());
    m_windows.main = &main;
    m_main = &main;
    m_reconnect = std::make_unique<lobby::Reconnector>(m_session, *m_commands,
                                                       static_cast<lobby::ReconnectShell&>(*this),
                                                       m_clock, m_reconnectOptions.policy);
    m_dispatcher->SetSessionKeeper(m_reconnect.get());
}

void LobbyLink::AttachPanels(CMainFrameDlg& main) {
    m_windows.login = main.LoginPanel();
    m_windows.registration = main.LoginPanel();
}

void LobbyLink::Connect() {
    m_connection.ConnectToLobby();
}

void LobbyLink::Send(const std::string& command) {
    m_connection.SendCommand(command);
}

bool LobbyLink::ReconnectAllowed() const {
    return m_reconnectOptions.enabled && m_reconnectOptions.enabled();
}

bool LobbyLink::InGame() const {
    return m_reconnectOptions.inGame && m_reconnectOptions.inGame();
}

void LobbyLink::ShowReconnectState(const std::string& status, bool cancellable) {
    if (status.empty()) {
        m_reconnectTimer.stop();
    }
    if (m_main != nullptr) {
        m_main->ShowReconnect(status, cancellable);
    }
}

void LobbyLink::WakeIn(std::int64_t ms) {
    m_reconnectTimer.start(static_cast<int>(std::clamp<std::int64_t>(ms, 0, 3600000)));
}

std::vector<std::string> LobbyLink::JoinedChatRooms() const {
    return m_windows.chat ? m_windows.chat->JoinedChatRooms() : std::vector<std::string>();
}

void LobbyLink::JoinRaceRoom(const std::string& roomName) {
    if (m_windows.rooms != nullptr) {
        m_windows.rooms->Rejoin(roomName);
    }
}

void LobbyLink::LoggedInAgain() {
    if (m_reconnectOptions.loggedInAgain) {
        m_reconnectOptions.loggedInAgain();
    }
    // The server starts every login in the foreground.
    if (m_session.Background() && m_commands) {
        m_commands->Background(true);
    }
}

void LobbyLink::ShowServerLine(const std::string& text) {
    if (m_windows.chat != nullptr) {
        m_windows.chat->ShowServerLine(text);
    }
}

void LobbyLink::EndProcess(int exitCode) {
    if (m_endProcess) {
        m_endProcess(exitCode);
    }
}

} // namespace qorsa::desktop
