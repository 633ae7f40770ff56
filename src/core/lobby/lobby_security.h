#pragma once
// What keeps the driver's password and private words to the lobby he chose: the TLS check's
// refusals, the question before a password goes out in plain, and the lobby a password
// belongs to.
#include "core/lobby/lobby_transport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::lobby {

// Why a lobby connection was given up before anything but VERSION was sent.
enum class TlsRefusal {
    // The certificate is for another host name.
    WrongName,
    Expired,
    NotYetValid,
    // Not signed by an authority this computer (or --lobby-ca) trusts, self-signed included.
    UnknownIssuer,
    Revoked,
    // Any other fault of the chain.
    BadCertificate,
    // A tls:// address whose server did not answer the TLS handshake.
    NotTls,
    // A plain address whose server answered in TLS.
    ServerSpeaksTls,
    // The server ended the connection before any answer.
    ClosedAtOnce,
};

// The message for the user, naming the host and the reason.
std::string TlsRefusalText(const std::string& host, TlsRefusal reason);

// The first bytes of a TLS record (a handshake or an alert), which no lobby text begins with.
bool LooksLikeTls(std::string_view bytes);

// Names this machine: "localhost", 127.0.0.0/8 or ::1. Only there a plain stream stays local.
bool IsLoopbackHost(std::string_view host);

// The lobby a password is given to: with TLS the verified name, in plain the host alone.
// Equal texts mean the same lobby; a port of its own does not make another one.
std::string LobbyIdentity(const ServerAddress& server);

// The authorities (PEM files) a tls:// lobby may be signed by besides the system's: the
// build's own (QORSA_LOBBY_CA), then the command line's.
std::vector<std::string> LobbyAuthorityFiles(const std::optional<std::string>& commandLine);
std::string LobbyAuthorityUnreadableText(const std::string& file);

inline constexpr const char* kPlainLobbiesKey = "QORSA\\PlainLobbies";

// A plain address to another machine: anyone on the way reads the password.
bool PasswordNeedsConsent(const ServerAddress& server);
// The Yes/No question asked before the first REGISTER or LOGIN to such a lobby.
std::string PlainLobbyQuestion(const std::string& host);
// After a No: nothing was sent.
std::string PlainLobbyDeclinedText(const std::string& host);
// A Yes is remembered for that host alone.
bool PlainLobbyAccepted(const platform::Settings& settings, const std::string& host);
void RememberPlainLobby(platform::Settings& settings, const std::string& host);

} // namespace qorsa::lobby
