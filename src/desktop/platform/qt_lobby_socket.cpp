#include "desktop/platform/qt_lobby_socket.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QString>

#include <algorithm>

namespace qorsa::desktop {

QtLobbySocket::QtLobbySocket(QObject* parent) : QObject(parent) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleFlushMs);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_connection != nullptr) {
            m_connection->FlushHeldData();
        }
    });
    m_handshake.setSingleShot(true);
    m_handshake.setInterval(kHandshakeMs);
    connect(&m_handshake, &QTimer::timeout, this, [this] { RefuseTls(lobby::TlsRefusal::NotTls); });
}

int QtLobbySocket::AddAuthorities(const std::string& pemFile) {
    const auto found = QSslCertificate::fromPath(QString::fromStdString(pemFile), QSsl::Pem,
                                                 QSslCertificate::PatternSyntax::FixedString);
    m_authorities.append(found);
    return static_cast<int>(found.size());
}

lobby::TlsRefusal QtLobbySocket::Refusal(const QList<QSslError>& errors) {
    using R = lobby::TlsRefusal;
    const auto has = [&](std::initializer_list<QSslError::SslError> kinds) {
        return std::any_of(errors.begin(), errors.end(), [&](const QSslError& e) {
            return std::find(kinds.begin(), kinds.end(), e.error()) != kinds.end();
        });
    };
    // An issuer nobody trusts makes whatever else the certificate says meaningless.
    if (has({QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain,
             QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
             QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted})) {
        return R::UnknownIssuer;
    }
    if (has({QSslError::HostNameMismatch})) {
        return R::WrongName;
    }
    if (has({QSslError::CertificateExpired})) {
        return R::Expired;
    }
    if (has({QSslError::CertificateNotYetValid})) {
        return R::NotYetValid;
    }
    if (has({QSslError::CertificateRevoked})) {
        return R::Revoked;
    }
    return R::BadCertificate;
}

QtLobbySocket::~QtLobbySocket() {
    DropSocket();
}

int QtLobbySocket::ErrorCode(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return lobby::kSocketConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        return lobby::kSocketAddressNotAvailable;
    case QAbstractSocket::SocketTimeoutError:
        return lobby::kSocketTimedOut;
    case QAbstractSocket::NetworkError:
        return lobby::kSocketHostUnreachable;
    default:
        return lobby::kSocketOtherError;
    }
}

bool QtLobbySocket::Connect(const lobby::ServerAddress& server) {
    DropSocket();
    m_socket = new QSslSocket(this);
    m_tls = server.tls;
    // A TLS lobby counts as connected once its chain and name are accepted, never before.
    connect(m_socket, m_tls ? &QSslSocket::encrypted : &QSslSocket::connected, this,
            &QtLobbySocket::OnConnected);
    m_tcpUp = false;
    connect(m_socket, &QSslSocket::connected, this, [this] { m_tcpUp = true; });
    connect(m_socket, &QSslSocket::sslErrors, this, &QtLobbySocket::OnSslErrors);
    connect(m_socket, &QSslSocket::errorOccurred, this, &QtLobbySocket::OnError);
    // Received lines and the close are handled from the event loop, not inside the socket's own
    // signal: a handler may open a message box whose loop drops (and deletes) this socket.
    QSslSocket* const socket = m_socket;
    connect(m_socket, &QSslSocket::readyRead, this, &QtLobbySocket::OnReadyRead,
            Qt::QueuedConnection);
    connect(
        m_socket, &QSslSocket::disconnected, this,
        [this, socket] {
            if (m_socket != nullptr && m_socket == socket) {
                OnDisconnected();
            }
        },
        Qt::QueuedConnection);
    m_connecting = true;
    // A port outside 0..65535 cannot be reached; Qt reports the failure as an event.
    const int port = server.port;
    const quint16 qport = port >= 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
    const QString host =
        QString::fromLatin1(server.host.data(), static_cast<qsizetype>(server.host.size()));
    if (!m_tls) {
        m_socket->connectToHost(host, qport);
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.addCaCertificates(m_authorities);
    m_socket->setSslConfiguration(config);
    m_handshake.start();
    // The name checked is the host of the address file, as typed there.
    m_socket->connectToHostEncrypted(host, qport, host);
    // Qt never completes a connect at once; the outcome arrives as an event.
    return false;
}

void QtLobbySocket::Send(std::string_view bytes) {
    // Writing into a socket that never connected goes nowhere, as with the failed socket of the
    // lobby protocol.
    if (m_socket == nullptr || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void QtLobbySocket::Close() {
    DropSocket();
}

void QtLobbySocket::DropSocket() {
    m_idle.stop();
    m_handshake.stop();
    m_connecting = false;
    if (m_socket != nullptr) {
        // Closing from our side is not the server's close: no event must reach the core.
        m_socket->disconnect(this);
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            // What was sent last (LOGOUT at close) must leave before the connection ends; the
            // wait is short, a stuck peer costs no more than that.
            QDeadlineTimer limit(kCloseFlushMs);
            while (m_socket->bytesToWrite() > 0 && !limit.hasExpired() &&
                   m_socket->waitForBytesWritten(static_cast<int>(limit.remainingTime()))) {
            }
            // Unread data would make the close a reset, which may drop what is still queued.
            m_socket->readAll();
            m_socket->disconnectFromHost();
        }
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void QtLobbySocket::OnConnected() {
    m_connecting = false;
    m_handshake.stop();
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_connection != nullptr) {
        m_connection->OnConnected(lobby::kSocketOk);
    }
}

void QtLobbySocket::OnSslErrors(const QList<QSslError>& errors) {
    // Never ignored: the connection ends here, before anything is sent.
    RefuseTls(Refusal(errors));
}

void QtLobbySocket::RefuseTls(lobby::TlsRefusal reason) {
    DropSocket();
    if (m_connection != nullptr) {
        m_connection->OnTlsRefused(reason);
    }
}

void QtLobbySocket::OnError(QAbstractSocket::SocketError error) {
    // Errors after the connect are seen as the disconnected event.
    if (!m_connecting) {
        return;
    }
    if (m_tls && m_tcpUp) {
        // The TCP connection stands but the handshake failed: no TLS server there.
        RefuseTls(lobby::TlsRefusal::NotTls);
        return;
    }
    m_connecting = false;
    if (m_connection != nullptr) {
        m_connection->OnConnected(ErrorCode(error));
    }
}

void QtLobbySocket::OnReadyRead() {
    // Keep the socket alive through handlers that may reconnect (and so drop it).
    const QPointer<QSslSocket> socket = m_socket;
    QByteArray chunk;
    while (socket != nullptr && socket == m_socket && socket->bytesAvailable() > 0) {
        chunk = socket->read(static_cast<qint64>(lobby::kReceiveBufferSize));
        if (chunk.isEmpty()) {
            break;
        }
        if (m_connection != nullptr) {
            m_connection->OnData(std::string_view(chunk.constData(), chunk.size()));
        }
    }
    if (socket != nullptr && socket == m_socket) {
        m_idle.start();
    }
}

void QtLobbySocket::OnDisconnected() {
    m_idle.stop();
    if (m_connection != nullptr) {
        m_connection->OnClosed();
    }
}

} // namespace qorsa::desktop
