/*
 * Uses one listening local socket per user as the mark of the running client. Claim probes for a
 * live holder and then listens; from then on each connection is read line by line, and a "reopen"
 * line becomes the ReopenRequested signal. SendReopen is the other process's end of that exchange.
 */
#include "desktop/app/single_instance.h"

#include <QLocalSocket>

#include <unistd.h>

namespace qorsa::desktop {
namespace {

// In bytes: the most taken by one line read, and the most that may wait unread without a line end.
constexpr int kMaxRequest = 64;

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

QString SingleInstance::DefaultName() {
    return QStringLiteral("qorsa2-instance-%1").arg(static_cast<qulonglong>(::getuid()));
}

bool SingleInstance::Claim() {
    if (m_server.isListening()) {
        return true;
    }
    // Listening with access options replaces an existing socket file, so a live holder is
    // looked for first.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500)) {
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answered within 500 ms, so the name counts as left behind.
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

bool SingleInstance::SendReopen(const QString& name, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write("reopen\n");
    // True means the bytes were written, not that the holder acted on them.
    const bool ok = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return ok;
}

void SingleInstance::OnConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only short lines are read; anything longer or unknown is dropped.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxRequest).trimmed();
                if (line == "reopen") {
                    emit ReopenRequested();
                }
            }
            // What is left here has no line end yet; the cut keeps a sender from growing the
            // buffer without limit.
            if (socket->bytesAvailable() > kMaxRequest) {
                socket->abort();
            }
        });
    }
}

} // namespace qorsa::desktop
