#pragma once
// The lobby connection's transport over QSslSocket: plain TCP for a plain address, TLS checked
// against the system's certificate authorities (and an added one) and the host name for a
// tls:// address. Forwards the socket's connected, data and closed events to the core's
// LobbyConnection on the user-interface thread; a TLS address is never served in plain.
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_transport.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

namespace qorsa::desktop {

class QtLobbySocket final : public QObject, public lobby::LobbyTransport {
    Q_OBJECT
public:
    // How long the stream must stay quiet before a message without its closing ";" counts.
    static constexpr int kIdleFlushMs = 100;
    // How long closing waits for commands still queued (the LOGOUT of a close) to be written.
    static constexpr int kCloseFlushMs = 1000;
    // A TLS handshake not finished by then was not answered by a TLS server.
    static constexpr int kHandshakeMs = 15000;

    explicit QtLobbySocket(QObject* parent = nullptr);
    ~QtLobbySocket() override;

    // The receiver of the socket's events; not owned.
    void SetConnection(lobby::LobbyConnection* connection) { m_connection = connection; }

    // Trusts the authorities of this PEM file besides the system's, for a self-hosted lobby.
    // Returns how many certificates it held.
    int AddAuthorities(const std::string& pemFile);

    bool Connect(const lobby::ServerAddress& server) override;
    void Send(std::string_view bytes) override;
    void Close() override;

    // The socket layer's error code for a failed connect.
    static int ErrorCode(QAbstractSocket::SocketError error);
    // The reason the core names for the chain check's errors.
    static lobby::TlsRefusal Refusal(const QList<QSslError>& errors);

private:
    void OnConnected();
    void OnSslErrors(const QList<QSslError>& errors);
    void OnError(QAbstractSocket::SocketError error);
    void RefuseTls(lobby::TlsRefusal reason);
    void OnReadyRead();
    void OnDisconnected();
    void DropSocket();

    lobby::LobbyConnection* m_connection = nullptr;
    QPointer<QSslSocket> m_socket;
    QList<QSslCertificate> m_authorities;
    QTimer m_idle;
    QTimer m_handshake;
    bool m_tls = false;
    // The TCP connection of a TLS address stands; its handshake may not be done.
    bool m_tcpUp = false;
    // Between Connect and the connected (or failed) event.
    bool m_connecting = false;
};

} // namespace qorsa::desktop
