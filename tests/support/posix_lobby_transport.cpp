#include "support/posix_lobby_transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qorsa::test {

namespace {

int SocketErrorCode(int err) {
    switch (err) {
    case 0:
        return lobby::kSocketOk;
    case ECONNREFUSED:
        return lobby::kSocketConnectionRefused;
    case EADDRNOTAVAIL:
    case EINVAL:
        return lobby::kSocketAddressNotAvailable;
    case ETIMEDOUT:
        return lobby::kSocketTimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return lobby::kSocketHostUnreachable;
    default:
        return lobby::kSocketOtherError;
    }
}

} // namespace

PosixLobbyTransport::~PosixLobbyTransport() {
    Drop();
}

bool PosixLobbyTransport::Connect(const lobby::ServerAddress& server) {
    Drop();
    m_pendingError = 0;
    m_connecting = true;
    const std::string& host = server.host;
    const int port = server.tls ? 0 : server.port;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, numeric.c_str(), &addr.sin_addr) != 1) {
        m_pendingError = lobby::kSocketAddressNotAvailable;
        return false;
    }
    addr.sin_port = htons(static_cast<uint16_t>(port));
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_pendingError = lobby::kSocketOtherError;
        return false;
    }
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
        m_pendingError = SocketErrorCode(errno);
        Drop();
        m_connecting = true;
    }
    return false;
}

void PosixLobbyTransport::Send(std::string_view bytes) {
    // A socket that never connected swallows the bytes, as the failed socket of the protocol does.
    if (m_fd < 0 || m_connecting) {
        return;
    }
    m_written.append(bytes);
    int waits = 0;
    while (!bytes.empty()) {
        const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits++ < 100) {
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        // The result is not examined: what could not be written is lost.
        return;
    }
}

void PosixLobbyTransport::Close() {
    Drop();
}

void PosixLobbyTransport::Drop() {
    // Closing from our side is not the server's close: no event reaches the core.
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_connecting = false;
}

bool PosixLobbyTransport::Pump(int timeoutMs) {
    if (m_connecting && m_pendingError != 0) {
        const int code = m_pendingError;
        m_pendingError = 0;
        m_connecting = false;
        if (m_connection != nullptr) {
            m_connection->OnConnected(code);
        }
        return true;
    }
    if (m_fd < 0) {
        return false;
    }
    pollfd p{m_fd, static_cast<short>(m_connecting ? POLLOUT : POLLIN), 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    if (m_connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
        m_connecting = false;
        if (err != 0) {
            Drop();
        }
        if (m_connection != nullptr) {
            m_connection->OnConnected(SocketErrorCode(err));
        }
        return true;
    }
    m_buffer.resize(lobby::kReceiveBufferSize);
    const ssize_t n = recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
    if (n > 0) {
        if (m_connection != nullptr) {
            m_connection->OnData(std::string_view(m_buffer.data(), static_cast<std::size_t>(n)));
        }
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return false;
    }
    // End of stream or a reset: the server has closed the connection.
    Drop();
    if (m_connection != nullptr) {
        m_connection->OnClosed();
    }
    return true;
}

} // namespace qorsa::test
