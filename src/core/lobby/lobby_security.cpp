/*
 * Decides whether a lobby address may be sent a password without asking, and builds the texts
 * shown when a connection is refused or consent is needed. PasswordNeedsConsent combines the
 * address's TLS flag with IsLoopbackHost; a Yes is stored per host by RememberPlainLobby and read
 * back by PlainLobbyAccepted.
 */
#include "core/lobby/lobby_security.h"

#include "core/platform/settings_store.h"

#include <arpa/inet.h>

namespace qorsa::lobby {

namespace {

// Each phrase continues the sentence in TlsRefusalText after "host: ", so it starts in lower case
// and has no full stop.
const char* ReasonText(TlsRefusal reason) {
    switch (reason) {
    case TlsRefusal::WrongName:
        return "its certificate is for another name";
    case TlsRefusal::Expired:
        return "its certificate has expired";
    case TlsRefusal::NotYetValid:
        return "its certificate is not valid yet";
    case TlsRefusal::UnknownIssuer:
        return "its certificate is not signed by an authority this computer trusts";
    case TlsRefusal::Revoked:
        return "its certificate has been revoked";
    case TlsRefusal::BadCertificate:
        return "its certificate was not accepted";
    case TlsRefusal::NotTls:
        return "it does not speak TLS (the address may need to be plain HOST:PORT)";
    case TlsRefusal::ServerSpeaksTls:
        return "it speaks TLS (the address needs tls://)";
    case TlsRefusal::ClosedAtOnce:
        return "it ended the connection before answering (it may speak TLS only)";
    }
    return "it was not accepted";
}

} // namespace

std::string TlsRefusalText(const std::string& host, TlsRefusal reason) {
    return "Cannot connect to the QORSA Server at " + host + ": " + ReasonText(reason) +
           ". Nothing was sent.";
}

// Fewer than two bytes give false, so one byte is not enough to decide.
bool LooksLikeTls(std::string_view bytes) {
    // Content type 21 (alert) or 22 (handshake), then major version 3.
    return bytes.size() >= 2 && (bytes[0] == 0x15 || bytes[0] == 0x16) && bytes[1] == 0x03;
}

// Judges the text alone and resolves no names.
bool IsLoopbackHost(std::string_view host) {
    // Turns "[::1]" into "::1", the form inet_pton accepts.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host == "localhost" || host == "localhost.") {
        return true;
    }
    // inet_pton needs a terminated string, which a view does not guarantee.
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Empty entries are skipped, so the result may be empty.
std::vector<std::string> LobbyAuthorityFiles(const std::optional<std::string>& commandLine) {
    std::vector<std::string> files;
    if (const std::string built = QORSA_LOBBY_CA; !built.empty()) {
        files.push_back(built);
    }
    if (commandLine && !commandLine->empty()) {
        files.push_back(*commandLine);
    }
    return files;
}

std::string LobbyAuthorityUnreadableText(const std::string& file) {
    return "The certificate authority file " + file +
           " holds no certificate: a lobby it signed is not trusted.";
}

// The prefix keeps a host's TLS and plain identities apart.
std::string LobbyIdentity(const ServerAddress& server) {
    return (server.tls ? "tls://" : "") + server.host;
}

bool PasswordNeedsConsent(const ServerAddress& server) {
    return !server.tls && !IsLoopbackHost(server.host);
}

std::string PlainLobbyQuestion(const std::string& host) {
    return "The QORSA Server at " + host +
           " does not protect passwords: anyone on the way can read your password and log in "
           "as you. Send it anyway?";
}

std::string PlainLobbyDeclinedText(const std::string& host) {
    return "Nothing was sent to " + host + ".";
}

// A missing entry, any value but "Y" or an empty host counts as no consent.
bool PlainLobbyAccepted(const platform::Settings& settings, const std::string& host) {
    return !host.empty() && settings.GetString(kPlainLobbiesKey, host).value_or("") == "Y";
}

void RememberPlainLobby(platform::Settings& settings, const std::string& host) {
    settings.SetString(kPlainLobbiesKey, host, "Y");
}

} // namespace qorsa::lobby
