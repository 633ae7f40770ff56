/*
 * Carries a lobby client's bytes over a non-blocking IPv4 socket, in plain or through OpenSSL, and
 * turns what happens on it into calls on the LobbyConnection. Connect only starts an attempt or
 * stores its error; Pump reports the outcome and later the data or the server's close, one event a
 * call. m_fd, m_ssl, m_connecting and m_pendingError together hold the state, and Drop puts the
 * first three back to idle. Callbacks run on the thread that calls Pump.
 */
#include "support/posix_lobby_transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qorsa::test {

namespace {

// Serves both an error that connect gives at once and one that Pump reads later from the socket.
// An errno without a case, such as ECONNRESET, becomes kSocketOtherError.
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

// X509_V_OK here means that the handshake failed without a complaint about a certificate, for
// example because the peer answered in plain text or not at all, hence NotTls. The two mismatch
// codes come from the name check that Secure asks for.
lobby::TlsRefusal RefusalOf(long verify) {
    switch (verify) {
    case X509_V_OK:
        return lobby::TlsRefusal::NotTls;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return lobby::TlsRefusal::WrongName;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return lobby::TlsRefusal::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return lobby::TlsRefusal::NotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return lobby::TlsRefusal::UnknownIssuer;
    default:
        return lobby::TlsRefusal::BadCertificate;
    }
}

// Every wait of a test is bounded.
constexpr int kHandshakeWaitMs = 10000;

} // namespace

PosixLobbyTransport::~PosixLobbyTransport() {
    Drop();
}

bool PosixLobbyTransport::Connect(const lobby::ServerAddress& server) {
    Drop();
    m_pendingError = 0;
    m_connecting = true;
    const std::string& host = server.host;
    const int port = server.port;
    m_tls = server.tls;
    // Keeps the name as given, so for "localhost" the certificate is checked against that name and
    // not against 127.0.0.1.
    m_host = server.host;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    // No name is looked up: a host that is neither "localhost" nor dotted IPv4 ends here. The port
    // is tested before the cast below, which would turn 65536 into 0.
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
        // Drop has just cleared the flag, and Pump reports m_pendingError only while it is set.
        m_connecting = true;
    }
    return false;
}

void PosixLobbyTransport::Send(std::string_view bytes) {
    // A socket that never connected swallows the bytes, as the failed socket of the protocol does.
    if (m_fd < 0 || m_connecting) {
        return;
    }
    // Recorded before the first write, so the record also holds bytes that the loop below may give
    // up on.
    m_written.append(bytes);
    int waits = 0;
    while (!bytes.empty()) {
        const std::size_t n = Write(bytes);
        if (n > 0) {
            bytes.remove_prefix(n);
            continue;
        }
        // The count covers the whole call and does not restart after progress: 100 waits of up to
        // 100 ms make about 10 seconds at most.
        if (waits++ < 100) {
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

// 0 when nothing could be written for now (or at all).
std::size_t PosixLobbyTransport::Write(std::string_view bytes) {
    if (m_ssl != nullptr) {
        // When this yields 0, Send calls again with the same pointer and length, as SSL_write
        // requires of a repeated write.
        const int n = SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
        ERR_clear_error();
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The bytes read into the buffer; 0 when nothing is there for now, -1 when the stream ended.
long PosixLobbyTransport::Read() {
    m_buffer.resize(lobby::kReceiveBufferSize);
    if (m_ssl != nullptr) {
        const int n = SSL_read(m_ssl, m_buffer.data(), static_cast<int>(m_buffer.size()));
        // SSL_get_error also looks at the thread's error queue, so it must run before the queue is
        // cleared, and the queue must be clear before the next SSL call. A TLS record without
        // application data, such as a session ticket, can wake the poll and still end here as
        // "later".
        const bool later = n <= 0 && SSL_get_error(m_ssl, n) == SSL_ERROR_WANT_READ;
        ERR_clear_error();
        return n > 0 ? n : later ? 0 : -1;
    }
    const ssize_t n = recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    return n > 0 ? static_cast<long>(n) : -1;
}

void PosixLobbyTransport::Secure() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    if (!m_authority.empty()) {
        // Adds to the default authorities loaded above; it does not replace them.
        SSL_CTX_load_verify_locations(ctx, m_authority.c_str(), nullptr);
    }
    m_ssl = SSL_new(ctx);
    // The SSL object holds its own reference to the context, so only m_ssl has to be freed later,
    // in Drop.
    SSL_CTX_free(ctx);
    SSL_set_fd(m_ssl, m_fd);
    SSL_set_tlsext_host_name(m_ssl, m_host.c_str());
    SSL_set1_host(m_ssl, m_host.c_str());
    int result = SSL_connect(m_ssl);
    // Each round counts as a full 50 ms even if poll returns sooner, so there are at most 10000 /
    // 50 = 200 rounds.
    for (int waited = 0; result != 1 && waited < kHandshakeWaitMs; waited += 50) {
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            break;
        }
        pollfd p{m_fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        poll(&p, 1, 50);
        result = SSL_connect(m_ssl);
    }
    ERR_clear_error();
    if (result == 1) {
        if (m_connection != nullptr) {
            m_connection->OnConnected(lobby::kSocketOk);
        }
        return;
    }
    // Read before Drop, which frees the session holding the result.
    const lobby::TlsRefusal reason = RefusalOf(SSL_get_verify_result(m_ssl));
    Drop();
    if (m_connection != nullptr) {
        m_connection->OnTlsRefused(reason);
    }
}

void PosixLobbyTransport::Drop() {
    // Closing from our side is not the server's close: no event reaches the core.
    SSL_free(m_ssl);
    m_ssl = nullptr;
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
    // Bytes already decrypted inside OpenSSL do not make the socket readable, so poll could wait
    // in vain while the rest of a record larger than m_buffer lies ready.
    const bool held = m_ssl != nullptr && SSL_pending(m_ssl) > 0;
    if (!held && poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    if (m_connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
        // Cleared before the callback, so that a Send made from within OnConnected is not
        // swallowed.
        m_connecting = false;
        if (err != 0) {
            Drop();
        }
        // With TLS the connected event is left to Secure, which sends it only after the handshake
        // succeeds.
        if (err == 0 && m_tls) {
            Secure();
        } else if (m_connection != nullptr) {
            m_connection->OnConnected(SocketErrorCode(err));
        }
        return true;
    }
    const long n = Read();
    if (n > 0) {
        if (m_connection != nullptr) {
            // The view points into m_buffer, which the next Read overwrites.
            m_connection->OnData(std::string_view(m_buffer.data(), static_cast<std::size_t>(n)));
        }
        return true;
    }
    if (n == 0) {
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
