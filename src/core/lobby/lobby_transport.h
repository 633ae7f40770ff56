#pragma once
// The TCP stream to the lobby server as the core sees it. The shell implements it over its
// socket class and reports the socket's three events back to LobbyConnection.
#include <string>
#include <string_view>

namespace qorsa::lobby {

// Error codes of the connected event, in the socket layer's numbering.
inline constexpr int kSocketOk = 0;
inline constexpr int kSocketAddressNotAvailable = 10049;
inline constexpr int kSocketTimedOut = 10060;
inline constexpr int kSocketConnectionRefused = 10061;
inline constexpr int kSocketHostUnreachable = 10065;
// Any other failure the socket layer reports.
inline constexpr int kSocketOtherError = 10050;

// Where the lobby is: host, port, and whether the stream is TLS ("tls://host:port").
struct ServerAddress {
    std::string host;
    int port = 0;
    bool tls = false;
    bool operator==(const ServerAddress&) const = default;
};

class LobbyTransport {
public:
    virtual ~LobbyTransport() = default;
    // Drops any previous connection and starts a new one with TCP no-delay on. For a TLS
    // address the connected event comes only once the server's chain and name are accepted
    // (else LobbyConnection::OnTlsRefused); a TLS address is never served in plain. Returns
    // true only when the connection completed at once; otherwise the outcome arrives later as
    // LobbyConnection::OnConnected.
    virtual bool Connect(const ServerAddress& server) = 0;
    // One non-blocking write; the result is not examined.
    virtual void Send(std::string_view bytes) = 0;
    virtual void Close() = 0;
};

} // namespace qorsa::lobby
