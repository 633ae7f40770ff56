#pragma once
// The lobby connection of the program: socket, connection, session, commands and dispatcher,
// wired to the main window and its panels.
#include "core/content/text_fetcher.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "core/lobby/reconnect.h"
#include "core/platform/clock.h"
#include "desktop/platform/qt_lobby_socket.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace qorsa::desktop {

class CMainFrameDlg;

// How the link makes a dropped session again.
struct ReconnectOptions {
    lobby::BackoffPolicy policy;
    // The user's setting, read at each drop.
    std::function<bool()> enabled = [] { return true; };
    std::function<bool()> inGame;
    // After a login made again (the game profiles' announcement).
    std::function<void()> loggedInAgain;
};

class LobbyLink final : public lobby::LobbyHost, private lobby::ReconnectShell {
public:
    LobbyLink(content::TextFetcher& fetcher, content::ServiceUrls urls,
              platform::ProcessRunner& processes, std::filesystem::path programFile,
              std::function<void(int)> endProcess);
    ~LobbyLink() override;

    // Before AttachMain.
    void SetReconnectOptions(ReconnectOptions options) { m_reconnectOptions = std::move(options); }
    // Before the main window is built: its status line and message boxes become the lobby's.
    void AttachMain(CMainFrameDlg& main);
    // After it is built: the login and registration panels receive their replies.
    void AttachPanels(CMainFrameDlg& main);

    // Reads the server's address from the service and connects.
    void Connect();
    void Send(const std::string& command);

    lobby::LobbySession& Session() { return m_session; }
    lobby::LobbyWindows& Windows() { return m_windows; }
    lobby::LobbyCommands* Commands() { return m_commands.get(); }
    // Valid after AttachMain.
    lobby::Reconnector* Reconnect() { return m_reconnect.get(); }

    std::filesystem::path ProgramFile() const override { return m_programFile; }
    std::filesystem::path RunTimeFolder() const override {
        return m_runTimeFolder.empty() ? m_programFile.parent_path() : m_runTimeFolder;
    }
    void SetRunTimeFolder(std::filesystem::path folder) { m_runTimeFolder = std::move(folder); }
    void EndProcess(int exitCode) override;
    // The update copy talks to the same service as this client.
    std::string ForwardedArguments() const override { return m_forwarded; }
    bool LastUpdateFailed() const override { return m_lastUpdateFailed; }
    void SetLastUpdateFailed(bool failed) { m_lastUpdateFailed = failed; }

private:
    // ReconnectShell.
    bool ReconnectAllowed() const override;
    bool InGame() const override;
    void ShowReconnectState(const std::string& status, bool cancellable) override;
    void WakeIn(std::int64_t ms) override;
    void ConnectToLobby() override { Connect(); }
    std::vector<std::string> JoinedChatRooms() const override;
    void JoinRaceRoom(const std::string& roomName) override;
    void LoggedInAgain() override;
    void ShowServerLine(const std::string& text) override;

    platform::ProcessRunner& m_processes;
    std::filesystem::path m_programFile;
    std::filesystem::path m_runTimeFolder;
    std::function<void(int)> m_endProcess;
    std::string m_forwarded;
    bool m_lastUpdateFailed = false;
    QtLobbySocket m_socket;
    lobby::LobbyConnection m_connection;
    lobby::LobbySession m_session;
    lobby::LobbyWindows m_windows;
    std::unique_ptr<lobby::LobbyCommands> m_commands;
    std::unique_ptr<lobby::LobbyDispatcher> m_dispatcher;
    ReconnectOptions m_reconnectOptions;
    platform::SteadyClock m_clock;
    QTimer m_reconnectTimer;
    CMainFrameDlg* m_main = nullptr;
    std::unique_ptr<lobby::Reconnector> m_reconnect;
};

} // namespace qorsa::desktop
