#pragma once
// The lobby connection's transport over QTcpSocket: forwards the socket's connected, data and
// closed events to the core's LobbyConnection on the user-interface thread.
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_transport.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace qorsa::desktop {

class QtLobbySocket final : public QObject, public lobby::LobbyTransport {
    Q_OBJECT
public:
    // How long the stream must stay quiet before a message without its closing ";" counts.
    static constexpr int kIdleFlushMs = 100;
    // How long closing waits for commands still queued (the LOGOUT of a close) to be written.
    static constexpr int kCloseFlushMs = 1000;

    explicit QtLobbySocket(QObject* parent = nullptr);
    ~QtLobbySocket() override;

    // The receiver of the socket's events; not owned.
    void SetConnection(lobby::LobbyConnection* connection) { m_connection = connection; }

    bool Connect(const std::string& host, int port) override;
    void Send(std::string_view bytes) override;
    void Close() override;

    // The socket layer's error code for a failed connect.
    static int ErrorCode(QAbstractSocket::SocketError error);

private:
    void OnConnected();
    void OnError(QAbstractSocket::SocketError error);
    void OnReadyRead();
    void OnDisconnected();
    void DropSocket();

    lobby::LobbyConnection* m_connection = nullptr;
    QPointer<QTcpSocket> m_socket;
    QTimer m_idle;
    // Between Connect and the connected (or failed) event.
    bool m_connecting = false;
};

} // namespace qorsa::desktop
