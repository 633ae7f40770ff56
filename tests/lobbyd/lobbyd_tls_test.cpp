// The real qorsa-lobbyd serving TLS: the lobby protocol inside it, plain TCP beside it, and the
// bounds that hold while a handshake is still going on.
#include "lobbyd_harness.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

using namespace qorsa::lobbyd::testing;
namespace test = qorsa::test;

namespace {

// Fixture for a lobby server run as a process of its own with a certificate from a throwaway
// authority. Start must come before Dial or Login, since both read the port through m_server,
// which is null until then.
class LobbydTls : public ::testing::Test {
protected:
    // The arguments in extra go after the fixed ones, so a test adds options without repeating the
    // TLS setup. Port 0 lets the system pick a free port, which is read back through LobbyPort. A
    // failed ASSERT here returns from Start only, not from the test that called it.
    void Start(std::vector<std::string> extra = {}) {
        m_pair = m_ca.Issue({}, "lobby");
        std::vector<std::string> args = {"--port",
                                         "0",
                                         "--db",
                                         (m_dir.Path() / "lobby.db").string(),
                                         "--fast-hash",
                                         "--tls-cert",
                                         m_pair.certificate.string(),
                                         "--tls-key",
                                         m_pair.key.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_server = std::make_unique<LobbydProcess>(args, false, ErrorFile());
        ASSERT_TRUE(m_server->Running());
    }

    std::filesystem::path ErrorFile() const { return m_dir.Path() / "lobbyd.err"; }
    // Reads the whole file afresh on each call, so a polling loop sees text written since the last
    // look. A file that cannot be opened gives an empty string.
    std::string ErrorText() const {
        std::ifstream in(ErrorFile());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Each call opens a new connection with its own handshake. The source address matters where
    // the server counts connections per address.
    std::unique_ptr<test::TlsDial> Dial(const std::string& source = "127.0.0.1") {
        return std::make_unique<test::TlsDial>(m_server->LobbyPort(), m_ca.Certificate(),
                                               "localhost", source);
    }

    // Uses EXPECT because ASSERT needs a function returning void, so a client comes back even
    // after a failed handshake or login. The password is always "secret-" plus the name.
    std::unique_ptr<LobbyClient> Login(const std::string& name,
                                       const std::string& source = "127.0.0.1") {
        auto dial = Dial(source);
        EXPECT_TRUE(dial->Ok()) << dial->Error();
        auto client = std::make_unique<LobbyClient>(std::move(dial));
        EXPECT_TRUE(client->RegisterAndLogin(name, "secret-" + name)) << name;
        return client;
    }

    TempFolder m_dir;
    // Built from the folder's path, so it has to be declared after m_dir. Members are destroyed in
    // reverse order, which puts m_server first and the folder last.
    test::TestAuthority m_ca{m_dir.Path()};
    test::CertificateFiles m_pair;
    std::unique_ptr<LobbydProcess> m_server;
};

// True when the server has ended the connection `fd` (end of stream or reset).
bool PeerClosed(int fd) {
    char byte;
    // Without MSG_DONTWAIT an open but silent connection would block the test here. A waiting byte
    // is consumed and counts as open.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    // Zero is an orderly end of stream. EAGAIN or EWOULDBLOCK means still open with nothing to
    // read, while another error, such as a reset, counts as closed.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace

TEST_F(LobbydTls, SpeaksTheLobbyProtocolInsideTlsWithPlainDriversBeside) {
    Start({"--plain-port", "0"});
    ASSERT_GT(m_server->PlainPort(), 0);
    auto ann = Login("ann");
    LobbyClient bob(m_server->PlainPort());
    ASSERT_TRUE(bob.RegisterAndLogin("bob", "secret-bob"));

    ann->Send("CHAT:" + ChatPayload("ann", "MAIN:over TLS"));
    EXPECT_EQ(bob.WaitFor("CHAT:"), "CHAT:" + ChatPayload("ann", "MAIN:over TLS"));
    // The command names sender and recipient, "bob,ann,", but ann receives it with only the sender
    // in front of the payload.
    bob.Send("DRIVER_CHAT:bob,ann," + ChatPayload("bob", "ann:in plain"));
    EXPECT_EQ(ann->WaitFor("DRIVER_CHAT:"),
              "DRIVER_CHAT:bob," + ChatPayload("bob", "ann:in plain"));
    EXPECT_FALSE(ann->HasPartial());
}

// Every connection keeps both key shares of its handshake: a client whose first share is on a
// large curve is asked again for X25519, and one without X25519 is still served.
TEST_F(LobbydTls, KeyExchangeIsOnX25519WhicheverCurveTheClientOffersFirst) {
    Start();
    struct Case {
        const char* offered;
        int expected;
    };
    // In the last row P-384 is listed first, yet P-256 is expected: without X25519 the server's
    // preference decides, not the client's order.
    const Case cases[] = {
        {"X25519:P-256", NID_X25519},
        {"P-384:P-521:X25519:P-256", NID_X25519},
        {"P-384:P-256", NID_X9_62_prime256v1},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto dial = std::make_unique<test::TlsDial>(m_server->LobbyPort(), m_ca.Certificate(),
                                                    "localhost", "127.0.0.1", c.offered);
        ASSERT_TRUE(dial->Ok()) << c.offered << ": " << dial->Error();
        // The session has to be inspected before the dial is moved into the client below, which
        // leaves the pointer null.
        EXPECT_EQ(SSL_get_negotiated_group(dial->Session()), c.expected) << c.offered;
        EXPECT_EQ(SSL_version(dial->Session()), TLS1_3_VERSION) << c.offered;
        // The lobby is served on the connection whatever it took to agree.
        LobbyClient client(std::move(dial));
        // One server runs through all the cases, so each registers a name of its own: d1, d2, d3.
        EXPECT_TRUE(client.RegisterAndLogin("d" + std::to_string(++n), "secret")) << c.offered;
    }
}

TEST_F(LobbydTls, WhatIsNotTheRightProtocolForAPortIsClosedAtOnce) {
    Start({"--plain-port", "0"});
    struct Case {
        const char* what;
        int port;
        std::string bytes;
    };
    const Case cases[] = {
        {"a plain command at the TLS port", m_server->LobbyPort(), "VERSION:2.117\r\n"},
        {"random bytes at the TLS port", m_server->LobbyPort(),
         std::string("\x01\x02\x03\x04\x05\x06\x07", 7)},
        {"a client hello at the plain port", m_server->PlainPort(), test::ClientHelloBytes()},
    };
    // The login timeout is 15 minutes: a close within the wait is the server's refusal.
    for (const Case& c : cases) {
        // Built from a port number, this client speaks plain TCP, so the bytes reach even the TLS
        // port unwrapped.
        LobbyClient client(c.port);
        client.SendRaw(c.bytes);
        EXPECT_FALSE(client.WaitFor("VERSION:", 3000).has_value()) << c.what;
        EXPECT_TRUE(client.WaitClosed()) << c.what;
    }
    // And the server still serves.
    auto ann = Login("ann");
}

TEST_F(LobbydTls, TrickledHandshakeIsDroppedAtTheLoginTimeoutWhileOthersAreServed) {
    Start({"--login-timeout", "2"});
    const std::string hello = test::ClientHelloBytes();
    // At a byte a second the hello would take minutes.
    ASSERT_GT(hello.size(), 100u);
    // The slow peer is a bare socket that never gets past its hello, on a different address from
    // ann's.
    const int slow = test::ConnectFrom("127.0.0.2", m_server->LobbyPort());
    ASSERT_GE(slow, 0);
    std::size_t sent = 0;
    std::unique_ptr<LobbyClient> ann;
    // Ends when the server drops the peer or the hello runs out. With a 2 second timeout the drop
    // should come after a few bytes of more than 100, and only if arriving bytes do not extend the
    // deadline.
    while (sent < hello.size() && !PeerClosed(slow)) {
        ::send(slow, hello.data() + sent, 1, MSG_NOSIGNAL);
        ++sent;
        // Done in the first pass, after one byte is out, so ann's handshake, login and chat all
        // happen while the slow one is pending.
        if (ann == nullptr) {
            ann = Login("ann");
            ann->Send("CHAT:" + ChatPayload("ann", "MAIN:while one trickles"));
            EXPECT_TRUE(ann->WaitFor("CHAT:").has_value());
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_LT(sent, hello.size()) << "the trickled handshake was never dropped";
    ::close(slow);
    // The logged-in driver is past the login timeout and stays.
    ann->Send("CHAT:" + ChatPayload("ann", "MAIN:still here"));
    EXPECT_EQ(ann->WaitFor("CHAT:"), "CHAT:" + ChatPayload("ann", "MAIN:still here"));
}

TEST_F(LobbydTls, HalfOpenHandshakesFromOneAddressStayWithinItsLimit) {
    Start({"--connections-per-address", "16"});
    // Ten bytes are only the beginning of a hello, so none of these handshakes can finish.
    const std::string start = test::ClientHelloBytes().substr(0, 10);
    std::vector<int> halfOpen;
    for (int i = 0; i < 500; ++i) {
        // The kernel can complete a TCP connect before the server accepts it, so going over the
        // limit shows up later as a close, not as a failure here.
        const int fd = test::ConnectFrom("127.0.0.1", m_server->LobbyPort());
        ASSERT_GE(fd, 0);
        ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        halfOpen.push_back(fd);
    }
    // Accepted in order: once a later peer is served, the server has seen all 500.
    auto ann = Login("ann", "127.0.0.2");
    ann->Send("CHAT:" + ChatPayload("ann", "MAIN:served"));
    EXPECT_TRUE(ann->WaitFor("CHAT:").has_value());
    int open = 0;
    for (const int fd : halfOpen) {
        open += PeerClosed(fd) ? 0 : 1;
        ::close(fd);
    }
    // Of the 500, 484 must be closed. More than 16 open would mean the limit leaks, fewer that it
    // bites too early.
    EXPECT_EQ(open, 16);
}

TEST_F(LobbydTls, HangupServesARenewedCertificateAndKeepsTheDriversIn) {
    Start();
    auto ann = Login("ann");
    const std::string before = Dial()->PeerFingerprint();
    ASSERT_EQ(before, test::FileFingerprint(m_pair.certificate));

    // Issued by the same authority, so clients that trust m_ca accept the new certificate as well.
    const auto renewed = m_ca.Issue({}, "renewed");
    // Copied over the paths the server was started with. Both files are replaced before the signal
    // so that the reload finds a matching pair.
    std::filesystem::copy_file(renewed.certificate, m_pair.certificate,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(renewed.key, m_pair.key,
                               std::filesystem::copy_options::overwrite_existing);
    m_server->Signal(SIGHUP);
    const std::string after = test::FileFingerprint(renewed.certificate);
    std::string seen;
    // The signal is handled in the server's own time, so this polls, with up to 100 sleeps of 50
    // ms, about 5 seconds. Each look needs a new connection, as an established one keeps the
    // certificate of its handshake.
    for (int i = 0; i < 100 && seen != after; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = Dial()->PeerFingerprint();
    }
    EXPECT_EQ(seen, after) << "new connections never saw the renewed certificate";
    ann->Send("CHAT:" + ChatPayload("ann", "MAIN:kept"));
    EXPECT_EQ(ann->WaitFor("CHAT:"), "CHAT:" + ChatPayload("ann", "MAIN:kept"));

    // A renewal that went wrong: the pair in use stays, and the operator is told.
    std::ofstream(m_pair.certificate) << "not a certificate\n";
    // The temporary stream above is closed at the end of its statement, so the broken text is on
    // disk before the signal goes out.
    m_server->Signal(SIGHUP);
    // Waiting for the message shows the reload was tried. Without it the fingerprint check below
    // could pass before the server had acted on the signal.
    for (int i = 0; i < 100 && ErrorText().find("cannot reload") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(ErrorText().find("cannot reload the certificate"), std::string::npos) << ErrorText();
    EXPECT_EQ(Dial()->PeerFingerprint(), after);
    // A driver who joins after the failed reload must still share the lobby with ann, who
    // connected under the first certificate.
    auto bob = Login("bob");
    ann->Send("CHAT:" + ChatPayload("ann", "MAIN:still kept"));
    EXPECT_EQ(bob->WaitFor("CHAT:"), "CHAT:" + ChatPayload("ann", "MAIN:still kept"));
}

TEST(LobbydTlsCommandLine, RefusesHalfAPairAndAPlainPortWithoutTls) {
    TempFolder dir;
    const std::string db = (dir.Path() / "lobby.db").string();
    // c.pem is never created, yet the code is 2 and not the 1 of an unreadable pair: the missing
    // key option is what is refused.
    EXPECT_EQ(RunLobbyd({"--port", "0", "--db", db, "--tls-cert", "c.pem"}), 2);
    EXPECT_EQ(RunLobbyd({"--port", "0", "--db", db, "--plain-port", "0"}), 2);
    // A pair that cannot be read stops the start with exit code 1.
    EXPECT_EQ(
        RunLobbyd({"--port", "0", "--db", db, "--tls-cert", (dir.Path() / "none.pem").string(),
                   "--tls-key", (dir.Path() / "none-key.pem").string()}),
        1);
}
