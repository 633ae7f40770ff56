// The program's lobby connection over TLS to the real lobby server, through a relay that
// records every byte as an eavesdropper on the path would: the password and private words stay
// unreadable, a lobby that is not what its address says is refused before LOGIN can leave, and
// the reconnect gives the password to no other lobby.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/lobby/lobby_security.h"
#include "core/lobby/reconnect.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "support/cutting_relay.h"
#include "support/idle_lobby_ports.h"
#include "support/lobby_recorders.h"
#include "support/lobbyd_process.h"
#include "support/tcp_relay.h"
#include "support/temp_folder.h"
#include "support/test_tls.h"

#include <openssl/ssl.h>
#include <poll.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace qorsa::desktop::test {
namespace {

namespace support = ::qorsa::test;

// A second driver on a TLS connection of its own, answering nothing by itself.
class TlsPeer {
public:
    // Connects at once, checking the server against the authority in `ca`. Ask Ok() before
    // anything else: Send and WaitFor hand the session straight to OpenSSL.
    TlsPeer(int port, const std::filesystem::path& ca) : m_dial(port, ca) {}
    bool Ok() const { return m_dial.Ok(); }
    void Send(const std::string& command) {
        // The line end that closes a lobby command is added here, so callers pass the bare
        // command.
        const std::string line = command + "\r\n";
        SSL_write(m_dial.Session(), line.data(), static_cast<int>(line.size()));
    }
    // Reads (while the program's events run) until the text holds `part`.
    bool WaitFor(const std::string& part) {
        return WaitUntil([&] {
            pollfd p{m_dial.Descriptor(), POLLIN, 0};
            // poll() sees only what still waits in the socket. Bytes that OpenSSL has already
            // taken in and decrypted show up in SSL_pending() alone, and without that check a
            // reply could sit there unread. The zero timeout keeps poll() from holding up the
            // program's events.
            while (SSL_pending(m_dial.Session()) > 0 || ::poll(&p, 1, 0) == 1) {
                char buffer[4096];
                const int n = SSL_read(m_dial.Session(), buffer, sizeof buffer);
                // End of connection and error both land here. They end this round of reading, and
                // the text gathered so far is still searched.
                if (n <= 0) {
                    break;
                }
                m_text.append(buffer, static_cast<std::size_t>(n));
            }
            // The text is never emptied, so a part that arrived earlier is found at once. Each
            // wait needs words that no earlier step has brought in.
            return m_text.find(part) != std::string::npos;
        });
    }

private:
    support::TlsDial m_dial;
    std::string m_text;
};

// Holds one server, one relay and one client at a time, all replaceable within a test, while the
// folder and the certificate authority last for the whole test.
class LobbydTlsTest : public DesktopTest {
protected:
    // Starts lobbyd (in TLS with `pair`, in plain without) behind a recording relay, and the
    // main window with the address file naming the relay as `scheme` + localhost.
    void Start(const support::CertificateFiles* pair, const std::string& scheme, bool trustCa) {
        // Port 0 lets the system pick a free port, which LobbyPort() then tells.
        std::vector<std::string> args{"--port", "0", "--db", (m_dir.Path() / "lobby.db").string(),
                                      "--fast-hash"};
        if (pair != nullptr) {
            args.insert(args.end(), {"--tls-cert", pair->certificate.string(), "--tls-key",
                                     pair->key.string()});
        }
        m_server = std::make_unique<support::LobbydProcess>(support::LobbydBinary(), args);
        ASSERT_TRUE(m_server->Running());
        m_relay = std::make_unique<support::TcpRelay>(m_server->LobbyPort());
        m_fetcher.pages["http://svc/server_ip.txt"] =
            scheme + "localhost:" + std::to_string(m_relay->Port()) + "\r\n";
        m_rig =
            std::make_unique<ClientRig>(ClientRig::Ports{&m_fetcher, &m_settings, &m_processes});
        m_link = &m_rig->Link();
        if (trustCa) {
            // Done before the window starts, so that the authority is known when the server's
            // certificate is checked. The 1 is the single certificate in the file.
            ASSERT_EQ(m_link->AddAuthorities(m_ca.Certificate().string()), 1);
        }
        UseClient(*m_rig);
        StartMain();
    }

    // Also called by a test between its cases, and then once more by the framework, when the
    // pointers are already empty. The folder is not cleared, so lobby.db carries over from one
    // Start to the next.
    void TearDown() override {
        m_main.reset();
        m_rig.reset();
        m_relay.reset();
        m_server.reset();
        DesktopTest::TearDown();
    }

    // Fills in only what the client insists on and leaves real name, e-mail and country alone. It
    // does not wait for the reply; the caller does.
    void Register(const QString& name, const QString& password) {
        CLoginDlg* login = m_main->LoginPanel();
        login->NameEdit()->setText(name);
        login->PasswordEdit()->setText(password);
        login->RegisterButton()->click();
        CRegisterDlg* reg = login->RegisterPanel();
        reg->ConfirmEdit()->setText(password);
        reg->UploadBox()->setCurrentIndex(2);
        reg->DownloadBox()->setCurrentIndex(7);
        reg->RegisterNewDriverButton()->click();
    }

    support::TempFolder m_dir;
    // Must stay below m_dir: members are built in the order they are declared, and this one needs
    // the folder's path.
    support::TestAuthority m_ca{m_dir.Path()};
    ::qorsa::test::NoProcesses m_processes;
    std::unique_ptr<support::LobbydProcess> m_server;
    std::unique_ptr<support::TcpRelay> m_relay;
    std::unique_ptr<ClientRig> m_rig;
    LobbyLink* m_link = nullptr;
};

TEST_F(LobbydTlsTest, PasswordsAndPrivateWordsCrossThePathUnreadable) {
    const auto pair = m_ca.Issue({}, "lobby");
    Start(&pair, "tls://", true);
    ASSERT_TRUE(WaitUntil([this] { return m_main->LoginButton()->IsOpen(); }))
        << "VERSION answered over TLS";
    Register(QStringLiteral("Ann"), QStringLiteral("pw-Zebra-71"));
    ASSERT_TRUE(WaitUntil(
        [this] { return m_main->StatusText() == "User Created. You can now login to QORSA"; }));
    m_main->LoginPanel()->LoginButton()->click();
    ASSERT_TRUE(WaitUntil([this] { return m_main->IsLoggedIn(); }));

    // Bob connects to the server directly, past the relay, so the record holds Ann's connection
    // and nothing of his.
    TlsPeer bob(m_server->LobbyPort(), m_ca.Certificate());
    ASSERT_TRUE(bob.Ok());
    bob.Send("VERSION:2.117");
    bob.Send("REGISTER:Bob,pw-bob,Bob,bob@example.org,6,56000-512000");
    ASSERT_TRUE(bob.WaitFor("REGISTER:OK"));
    bob.Send("LOGIN:Bob,pw-bob");
    ASSERT_TRUE(bob.WaitFor("JOIN_CHAT_ROOM:MAIN"));

    // Ends in a comma, so the addressee can follow directly: "...,Arial,Bob:meet at..." for the
    // private line and "...,Arial,Vault:the..." for the room.
    const std::string format = "1,240,255,Verdana,Ann,2,200,16711680,Arial,";
    m_link->Send("DRIVER_CHAT:Ann,Bob," + format + "Bob:meet at the Quokka gate");
    EXPECT_TRUE(bob.WaitFor("meet at the Quokka gate")) << "the private line arrived";
    m_link->Send("CREATE_CHAT_ROOM:Ann,Y,Vault,Narwhal-key,Talk,Hi,N");
    ASSERT_TRUE(bob.WaitFor("CHAT_ROOM_CREATED:"));
    m_link->Send("JOIN_CHAT_ROOM:Vault,Ann");
    // The lobby keeps the room's password: Bob offers it before he joins.
    bob.Send("CHAT_ROOM_PASSWORD:Vault,Narwhal-key");
    bob.Send("JOIN_CHAT_ROOM:Vault,Bob");
    ASSERT_TRUE(bob.WaitFor("JOINED_CHAT_ROOM:Vault"));
    m_link->Send("CHAT:" + format + "Vault:the Okapi plan");
    EXPECT_TRUE(bob.WaitFor("Vault:the Okapi plan"));

    const std::string recorded = m_relay->Recorded();
    // The searches below would also succeed on an empty record. This shows first that the traffic
    // really went through the relay.
    ASSERT_GT(recorded.size(), 1000u);
    // One word from each thing Ann keeps private: her password, the private line, the room's
    // password and the room's talk. The two command words show that not even the kind of command
    // can be read.
    for (const char* secret : {"pw-Zebra-71", "Quokka", "Narwhal", "Okapi", "LOGIN", "VERSION"}) {
        EXPECT_EQ(recorded.find(secret), std::string::npos) << secret << " readable on the path";
    }
}

TEST_F(LobbydTlsTest, ALobbyThatIsNotWhatItsAddressSaysIsRefusedBeforeAnyLogin) {
    support::CertificateTerms otherName;
    otherName.commonName = "lobby.example";
    otherName.names = {"lobby.example"};
    support::CertificateTerms expired;
    // Valid from 48 hours ago until one hour ago, so the end of its time is the only thing wrong
    // with it.
    expired.notBefore = std::chrono::hours(-48);
    expired.notAfter = std::chrono::hours(-1);
    const auto wrongName = m_ca.Issue(otherName, "other-name");
    const auto selfSigned = support::MakeSelfSigned(m_dir.Path(), {}, "self");
    const auto old = m_ca.Issue(expired, "expired");
    const auto good = m_ca.Issue({}, "good");
    struct Case {
        const char* what;
        // Null starts the lobby without TLS.
        const support::CertificateFiles* pair;
        const char* scheme;
        bool trustCa;
        lobby::TlsRefusal reason;
    };
    // The authority is trusted where the name or the date is at fault; otherwise the issuer would
    // be a second reason for refusal. The "good" certificate appears once with its authority
    // unknown and once behind an address that doesn't ask for TLS.
    const Case cases[] = {
        {"a certificate for another name", &wrongName, "tls://", true,
         lobby::TlsRefusal::WrongName},
        {"a self-signed certificate", &selfSigned, "tls://", false,
         lobby::TlsRefusal::UnknownIssuer},
        {"a certificate not from a trusted authority", &good, "tls://", false,
         lobby::TlsRefusal::UnknownIssuer},
        {"an expired certificate", &old, "tls://", true, lobby::TlsRefusal::Expired},
        {"a plain lobby behind tls://", nullptr, "tls://", true, lobby::TlsRefusal::NotTls},
        {"a TLS lobby behind a plain address", &good, "", true, lobby::TlsRefusal::ClosedAtOnce},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        Start(c.pair, c.scheme, c.trustCa);
        const std::string text = lobby::TlsRefusalText("localhost", c.reason);
        // A failed check here doesn't leave the test, so the remaining cases still run and this
        // one is still taken down.
        EXPECT_TRUE(WaitUntil([&] { return !m_messages.empty(); })) << c.what;
        EXPECT_EQ(m_messages, std::vector<std::string>{text}) << c.what;
        EXPECT_EQ(m_main->StatusText().toStdString(), text) << c.what;
        EXPECT_FALSE(m_main->LoginButton()->IsOpen()) << c.what;
        // Sent past the closed login button, straight into the link, to show that the link itself
        // holds the command back and not only the panel.
        m_link->Send("LOGIN:Ann,pw");
        const std::string recorded = m_relay->Recorded();
        EXPECT_EQ(recorded.find("LOGIN"), std::string::npos) << c.what;
        // Clears away this case's window, client, relay and server before the next Start builds
        // its own.
        TearDown();
    }
}

// After a drop the program logs in again over TLS to the lobby it logged in to; once the address
// file names another server, the password does not go there.
TEST_F(LobbydTlsTest, AReconnectLogsInOnlyToTheLobbyThePasswordWasGivenTo) {
    const auto pair = m_ca.Issue({}, "lobby");
    m_server = std::make_unique<support::LobbydProcess>(
        support::LobbydBinary(),
        std::vector<std::string>{"--port", "0", "--db", (m_dir.Path() / "a.db").string(),
                                 "--fast-hash", "--tls-cert", pair.certificate.string(),
                                 "--tls-key", pair.key.string()});
    // A plain lobby with a database of its own, where Ann has no account.
    support::LobbydProcess other(
        support::LobbydBinary(),
        {"--port", "0", "--db", (m_dir.Path() / "b.db").string(), "--fast-hash"});
    ASSERT_TRUE(m_server->Running() && other.Running());
    // The first lobby is reached through a relay that can drop the connection on demand. The
    // recording relay stands before the other lobby, so whatever it holds was sent to the wrong
    // place.
    support::CuttingRelay path(m_server->LobbyPort());
    m_relay = std::make_unique<support::TcpRelay>(other.LobbyPort());
    m_fetcher.pages["http://svc/server_ip.txt"] = "tls://localhost:" + std::to_string(path.Port());
    ClientRig::Ports ports{&m_fetcher, &m_settings, &m_processes};
    // Low values keep the pauses between attempts far below the time the waits further down allow.
    ports.reconnectPolicy.baseMs = 200;
    ports.reconnectPolicy.limitMs = 400;
    m_rig = std::make_unique<ClientRig>(ports);
    m_link = &m_rig->Link();
    ASSERT_EQ(m_link->AddAuthorities(m_ca.Certificate().string()), 1);
    UseClient(*m_rig);
    StartMain();
    ASSERT_TRUE(WaitUntil([this] { return m_main->LoginButton()->IsOpen(); }));
    Register(QStringLiteral("Ann"), QStringLiteral("pw-Ann"));
    ASSERT_TRUE(WaitUntil(
        [this] { return m_main->StatusText() == "User Created. You can now login to QORSA"; }));
    m_main->LoginPanel()->LoginButton()->click();
    ASSERT_TRUE(WaitUntil([this] { return m_main->IsLoggedIn(); }));
    lobby::Reconnector& keeper = m_rig->Client().Reconnect();
    const auto online = [&] { return keeper.CurrentState() == lobby::Reconnector::State::Online; };

    path.Cut();
    // Just after the cut the state may still read Online, as the drop has yet to be noticed.
    // Without this step the next wait could pass before any reconnect.
    ASSERT_TRUE(WaitUntil([&] { return !online(); }));
    ASSERT_TRUE(WaitUntil(online, 20000)) << "back over TLS with the same password";
    // The first connection and a single reconnect.
    EXPECT_EQ(path.Accepted(), 2);

    // Changed before the cut, so that the next attempt already finds the other lobby's address.
    m_fetcher.pages["http://svc/server_ip.txt"] = "127.0.0.1:" + std::to_string(m_relay->Port());
    path.Cut();
    ASSERT_TRUE(WaitUntil(
        [&] { return keeper.CurrentState() == lobby::Reconnector::State::Stopped; }, 20000));
    EXPECT_EQ(m_main->StatusText().toStdString(), lobby::kReconnectOtherLobbyText);
    const std::string recorded = m_relay->Recorded();
    // Proves that the client did get as far as the other lobby, without which the two searches
    // below would mean nothing. That lobby is plain, so a login or password sent there would be
    // readable in the record.
    EXPECT_NE(recorded.find("VERSION:"), std::string::npos) << "the other lobby was reached";
    EXPECT_EQ(recorded.find("LOGIN"), std::string::npos);
    EXPECT_EQ(recorded.find("pw-Ann"), std::string::npos);
}

} // namespace
} // namespace qorsa::desktop::test
