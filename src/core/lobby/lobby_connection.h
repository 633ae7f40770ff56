#pragma once
// The lobby connection: finding the server, the version handshake, framing commands and cutting
// received bytes into messages for the dispatcher.
#include "core/content/text_fetcher.h"
#include "core/lobby/lobby_security.h"
#include "core/lobby/lobby_transport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::lobby {

inline constexpr const char* kClientVersion = "2.117";
// Largest text read in one receive; also the bound on a message held across receives.
inline constexpr std::size_t kReceiveBufferSize = 1024000;

// "host:port", or "tls://host:port" for a lobby that speaks TLS; the port is read like atoi (so
// a trailing CR LF is harmless); without a colon the whole text is the host and the port is 0.
ServerAddress ParseServerAddress(std::string_view text);

// Where sent commands go; LobbyConnection is the real one, tests record.
class CommandSender {
public:
    virtual ~CommandSender() = default;
    // `command` without its line end.
    virtual void SendCommand(std::string_view command) = 0;
};

// Receives what the connection cuts out of the stream.
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;
    // A text of complete messages separated by ";".
    virtual void Dispatch(std::string_view text) = 0;
    // The server closed the connection.
    virtual void ConnectionClosed() = 0;
    // The connect failed with this socket error.
    virtual void ConnectFailed(int /*errorCode*/) {}
    // The lobby could not be trusted or did not speak the expected protocol; nothing was sent
    // but, for a plain address, VERSION. `text` names the host and the reason.
    virtual void LobbyRefused(const std::string& /*text*/) {}
};

class LobbyConnection final : public CommandSender {
public:
    LobbyConnection(LobbyTransport& transport, content::TextFetcher& fetcher,
                    content::ServiceUrls urls = {});

    void SetListener(ConnectionListener* listener) { m_listener = listener; }

    // Reads "/server_ip.txt" from the service and connects to the address it holds.
    bool ConnectToLobby();
    // The connect half, given "host:port".
    bool Connect(std::string_view address);

    void SendCommand(std::string_view command) override;

    // Socket events, forwarded by the shell.
    void OnConnected(int errorCode);
    void OnData(std::string_view bytes);
    void OnClosed();
    // The TLS check of a tls:// address failed; the transport has closed the socket.
    void OnTlsRefused(TlsRefusal reason);

    // The address of the current (or last) connection.
    const ServerAddress& Server() const { return m_server; }
    // Where a password sent now would go: none without a connection to a host.
    std::optional<ServerAddress> Lobby() const;
    // No more data came for a while: a message left without its closing ";" is complete after
    // all (the last message of a burst may lack it).
    void FlushHeldData();

    // Bytes of an unfinished message kept for the next receive.
    std::size_t HeldBytes() const { return m_held.size(); }

private:
    void Deliver(std::string_view text);
    void Refuse(const std::string& text);
    void HandleFullBuffers();

    LobbyTransport& m_transport;
    content::TextFetcher& m_fetcher;
    content::ServiceUrls m_urls;
    ConnectionListener* m_listener = nullptr;
    bool m_hasSocket = false;
    ServerAddress m_server;
    // The server has said something on this connection.
    bool m_answered = false;
    // The tail of the last receive after its last ";".
    std::string m_held;
};

} // namespace qorsa::lobby
