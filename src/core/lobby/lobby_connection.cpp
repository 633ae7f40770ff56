#include "core/lobby/lobby_connection.h"

#include "core/common/text_fields.h"

#include <utility>

namespace qorsa::lobby {

ServerAddress ParseServerAddress(std::string_view text) {
    constexpr std::string_view kTlsScheme = "tls://";
    const bool tls = text.substr(0, kTlsScheme.size()) == kTlsScheme;
    if (tls) {
        text.remove_prefix(kTlsScheme.size());
    }
    const auto split = common::SplitFieldView(text, ':');
    return {std::string(split.field), common::AtoI(split.rest), tls};
}

LobbyConnection::LobbyConnection(LobbyTransport& transport, content::TextFetcher& fetcher,
                                 content::ServiceUrls urls)
    : m_transport(transport), m_fetcher(fetcher), m_urls(std::move(urls)) {}

bool LobbyConnection::ConnectToLobby() {
    auto fetched = m_fetcher.FetchText(m_urls.service + "/server_ip.txt");
    // A failed fetch gives an empty host and port 0; the connect then simply fails.
    return Connect(fetched.ok ? fetched.text : std::string());
}

bool LobbyConnection::Connect(std::string_view address) {
    m_server = ParseServerAddress(address);
    if (m_hasSocket) {
        m_transport.Close();
    }
    m_hasSocket = true;
    m_answered = false;
    // Nothing of the old stream belongs to the new one.
    m_held.clear();
    return m_transport.Connect(m_server);
}

std::optional<ServerAddress> LobbyConnection::Lobby() const {
    if (!m_hasSocket || m_server.host.empty()) {
        return std::nullopt;
    }
    return m_server;
}

void LobbyConnection::SendCommand(std::string_view command) {
    if (!m_hasSocket) {
        return;
    }
    std::string line(command);
    // One command is one line: a line end inside a field would let typed text start a
    // second command.
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    line += "\r\n";
    m_transport.Send(line);
}

void LobbyConnection::OnConnected(int errorCode) {
    if (errorCode != kSocketOk && m_listener != nullptr) {
        m_listener->ConnectFailed(errorCode);
    }
    if (errorCode == kSocketAddressNotAvailable || errorCode == kSocketConnectionRefused) {
        return;
    }
    // Other failures still send into the failed socket, which goes nowhere.
    SendCommand(std::string("VERSION:") + kClientVersion);
}

void LobbyConnection::OnData(std::string_view bytes) {
    if (!std::exchange(m_answered, true) && LooksLikeTls(bytes)) {
        // A TLS server behind a plain address: what it says is no lobby text, and nothing
        // more goes to it.
        Refuse(TlsRefusalText(m_server.host, TlsRefusal::ServerSpeaksTls));
        return;
    }
    // A receive is read as a C text: it ends at the first zero byte.
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty()) {
        return;
    }
    const auto lastEnd = bytes.rfind(';');
    if (lastEnd == std::string_view::npos) {
        // Still inside one message. Only the new bytes are touched, so a long message arriving
        // in many small pieces costs linear time.
        m_held.append(bytes);
        HandleFullBuffers();
        return;
    }
    std::string complete = std::exchange(m_held, std::string(bytes.substr(lastEnd + 1)));
    complete.append(bytes.substr(0, lastEnd + 1));
    // The held tail is settled before dispatching, since a handler may show a modal box during
    // which the next receive is handled.
    Deliver(complete);
    HandleFullBuffers();
}

void LobbyConnection::HandleFullBuffers() {
    // A peer cannot make us hold more than one receive buffer: a full buffer is handled as it
    // stands, and what follows it starts a new text.
    while (m_held.size() >= kReceiveBufferSize) {
        std::string full = m_held.substr(0, kReceiveBufferSize);
        m_held.erase(0, kReceiveBufferSize);
        Deliver(full);
    }
}

void LobbyConnection::FlushHeldData() {
    if (m_held.empty()) {
        return;
    }
    const std::string text = std::exchange(m_held, {});
    Deliver(text);
}

void LobbyConnection::OnTlsRefused(TlsRefusal reason) {
    Refuse(TlsRefusalText(m_server.host, reason));
}

void LobbyConnection::Refuse(const std::string& text) {
    m_transport.Close();
    m_hasSocket = false;
    m_held.clear();
    if (m_listener != nullptr) {
        m_listener->LobbyRefused(text);
    }
}

void LobbyConnection::OnClosed() {
    if (!m_answered) {
        // A lobby answers VERSION; one that hangs up first was not a lobby of this kind.
        Refuse(TlsRefusalText(m_server.host, TlsRefusal::ClosedAtOnce));
        return;
    }
    FlushHeldData();
    if (m_listener != nullptr) {
        m_listener->ConnectionClosed();
    }
}

void LobbyConnection::Deliver(std::string_view text) {
    if (m_listener != nullptr) {
        m_listener->Dispatch(text);
    }
}

} // namespace qorsa::lobby
