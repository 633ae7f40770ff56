#include "desktop/app/lobby_link.h"

#include "desktop/accounts/login_dlg.h"
#include "desktop/ui/main_frame_dlg.h"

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
}

LobbyLink::~LobbyLink() {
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

void LobbyLink::EndProcess(int exitCode) {
    if (m_endProcess) {
        m_endProcess(exitCode);
    }
}

} // namespace qorsa::desktop
