#include "desktop/platform/qt_lobby_socket.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace qorsa::desktop {

QtLobbySocket::QtLobbySocket(QObject* parent) : QObject(parent) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleFlushMs);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_connection != nullptr) {
            m_connection->FlushHeldData();
        }
    });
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

bool QtLobbySocket::Connect(const std::string& host, int port) {
    DropSocket();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &QtLobbySocket::OnConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &QtLobbySocket::OnError);
    connect(m_socket, &QTcpSocket::readyRead, this, &QtLobbySocket::OnReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QtLobbySocket::OnDisconnected);
    m_connecting = true;
    // A port outside 0..65535 cannot be reached; Qt reports the failure as an event.
    const quint16 qport = port >= 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
    m_socket->connectToHost(QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())),
                            qport);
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
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_connection != nullptr) {
        m_connection->OnConnected(lobby::kSocketOk);
    }
}

void QtLobbySocket::OnError(QAbstractSocket::SocketError error) {
    // Errors after the connect are seen as the disconnected event.
    if (!m_connecting) {
        return;
    }
    m_connecting = false;
    if (m_connection != nullptr) {
        m_connection->OnConnected(ErrorCode(error));
    }
}

void QtLobbySocket::OnReadyRead() {
    // Keep the socket alive through handlers that may reconnect (and so drop it).
    const QPointer<QTcpSocket> socket = m_socket;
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
