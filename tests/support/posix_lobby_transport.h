#pragma once
// The lobby connection's transport over a plain POSIX TCP socket, for tests that drive client
// cores against the real server without an event loop: Pump() stands in for the shell's socket
// notifications and delivers them to the LobbyConnection on the caller's thread.
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_transport.h"

#include <string>
#include <string_view>

using SSL = struct ssl_st;
#include <vector>

namespace qorsa::test {

class PosixLobbyTransport final : public lobby::LobbyTransport {
public:
    PosixLobbyTransport() = default;
    ~PosixLobbyTransport() override;
    PosixLobbyTransport(const PosixLobbyTransport&) = delete;
    PosixLobbyTransport& operator=(const PosixLobbyTransport&) = delete;

    // The receiver of the socket's events; not owned.
    void SetConnection(lobby::LobbyConnection* connection) { m_connection = connection; }

    // The authorities (a PEM file) a TLS lobby's chain is checked against.
    void TrustAuthority(const std::string& pemFile) { m_authority = pemFile; }

    // A non-blocking connect to a dotted IPv4 address (or "localhost"); like the shell's socket
    // it never completes at once, the outcome arrives through Pump(). A TLS address connects
    // once the chain and the name are accepted, else it is refused; never in plain.
    bool Connect(const lobby::ServerAddress& server) override;
    // Writes everything (tests send short commands; a full buffer is waited out, bounded).
    void Send(std::string_view bytes) override;
    void Close() override;

    // Waits up to `timeoutMs` for one socket event and delivers it: the connect outcome, the
    // bytes available (one read, as one data notification) or the server's close. Returns
    // true when an event was delivered.
    bool Pump(int timeoutMs);

    bool Connected() const { return m_fd >= 0 && !m_connecting; }
    // Bytes written so far, in order, for checks on what went out.
    const std::string& Written() const { return m_written; }

private:
    void Drop();
    // The TLS handshake on the connected socket (bounded wait), then the connected event or the
    // refusal.
    void Secure();
    std::size_t Write(std::string_view bytes);
    long Read();

    lobby::LobbyConnection* m_connection = nullptr;
    int m_fd = -1;
    bool m_tls = false;
    std::string m_host;
    std::string m_authority;
    SSL* m_ssl = nullptr;
    bool m_connecting = false;
    // A connect that failed before it started (bad address) is reported at the next pump.
    int m_pendingError = 0;
    std::string m_written;
    // One receive, as large as the protocol's receive buffer.
    std::vector<char> m_buffer;
};

} // namespace qorsa::test
