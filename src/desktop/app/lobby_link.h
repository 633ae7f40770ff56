#pragma once
// The Qt side of the client: the lobby socket and the reconnect's timer, and the client object
// built on them. The main window attaches its status line, message boxes and reconnect status.
#include "core/app/client.h"
#include "desktop/platform/qt_lobby_socket.h"

#include <QTimer>

#include <memory>

namespace qorsa::desktop {

class CMainFrameDlg;

class LobbyLink final : private app::ReconnectView {
public:
    // `ports` without a timer: the link gives its own, and its socket unless `ports` names
    // another transport (tests record what the client writes).
    explicit LobbyLink(app::ClientPorts ports);
    ~LobbyLink() override;

    // Before the main window is built: its status line and message boxes become the lobby's.
    void AttachMain(CMainFrameDlg& main);
    // After it is built: the login and registration panels receive their replies.
    void AttachPanels(CMainFrameDlg& main);

    app::Client& Client() { return *m_client; }
    // Reads the server's address from the service and connects.
    void Connect() { m_client->Connect(); }
    void Send(const std::string& command) { m_client->Send(command); }
    lobby::LobbySession& Session() { return m_client->Session(); }
    lobby::LobbyWindows& Windows() { return m_client->Windows(); }
    lobby::LobbyCommands* Commands() { return &m_client->Commands(); }
    lobby::Reconnector* Reconnect() { return &m_client->Reconnect(); }
    // The address of the current (or last) connection.
    const lobby::ServerAddress& Server() { return m_client->Connection().Server(); }
    // Trusts the authorities of this PEM file for tls:// lobbies; how many it held.
    int AddAuthorities(const std::string& pemFile) { return m_socket.AddAuthorities(pemFile); }

private:
    void ShowReconnectState(const std::string& status, bool cancellable) override;

    QtLobbySocket m_socket;
    QTimer m_reconnectTimer;
    // Where workers' results are queued; it outlives the client, which stops its workers.
    QObject m_uiQueue;
    CMainFrameDlg* m_main = nullptr;
    std::unique_ptr<app::Client> m_client;
};

} // namespace qorsa::desktop
