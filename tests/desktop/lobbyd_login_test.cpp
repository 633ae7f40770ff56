// The login and registration panels against the real lobby server.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "desktop/app/lobby_link.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "support/idle_lobby_ports.h"
#include "support/lobby_recorders.h"
#include "support/lobbyd_process.h"
#include "support/tcp_relay.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <csignal>
#include <filesystem>

namespace qorsa::desktop::test {
namespace {

using FakeProcesses = ::qorsa::test::NoProcesses;

// Gives each test a real server, a recording relay in front of it and the program's own client.
// Two records come out of this: m_sent holds the commands the window passed on, and the relay
// holds the bytes that left on the connection.
class LobbydLoginTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        std::filesystem::create_directories(m_dir / "web");
        m_server = qorsa::test::StartLobbydWithWeb(m_dir.Path());
        ASSERT_TRUE(m_server->Running());

        // The program's own lobby link: address file from the service, socket, dispatcher. The
        // connection runs through a relay that records what the program sends.
        m_relay = std::make_unique<qorsa::test::TcpRelay>(m_server->LobbyPort());
        // The address file names the relay's port, not the server's, so the client dials the relay
        // without knowing it.
        m_fetcher.ServeLobbyAt(m_relay->Port());
        m_rig =
            std::make_unique<ClientRig>(ClientRig::Ports{&m_fetcher, &m_settings, &m_processes});
        m_link = &m_rig->Link();
        // Every command is noted in m_sent before the link gets it, within the same call. Tests
        // can therefore compare m_sent right after a click, without waiting. The hook keeps a
        // pointer to the fixture and uses m_link, so the window has to go before the rig does.
        UseClient(*m_rig, [this](MainFrameDeps& deps) {
            deps.send = [this](const std::string& c) {
                m_sent.push_back(c);
                m_link->Send(c);
            };
        });
        StartMain();
        ASSERT_TRUE(WaitUntil([this] { return m_main->LoginButton()->IsOpen(); }));
        EXPECT_EQ(m_main->StatusText(), "Please Login or Register as a new User");
        // Start-up has sent commands of its own by now. They are dropped so that a test finds only
        // what its own clicks sent.
        m_sent.clear();
    }

    // Taken down from the user to the used: the window sends through the rig's link, the link
    // talks to the relay, and the relay to the server. Resetting an empty pointer does nothing, so
    // a test may have dropped the window and rig already.
    void TearDown() override {
        m_main.reset();
        m_rig.reset();
        m_relay.reset();
        m_server.reset();
        DesktopTest::TearDown();
    }

    // Runs the action and waits for the status line to change from a marker set before it.
    bool StatusChanges(const std::function<void()>& action) {
        // With a marker in place, a reply that repeats the text shown before still counts as a
        // change.
        const QString before = QStringLiteral("-");
        m_main->SetStatusText(before);
        action();
        return WaitUntil([&] { return m_main->StatusText() != before; });
    }

    // Name and password go into the login panel, because the registration takes them from there.
    // The panel is opened only when closed, since a second click on its button would close it. The
    // chosen rows 5, 2 and 7 leave in the command as country 6 and speeds 56000-512000.
    void FillRegistration(const QString& name, const QString& password, const QString& confirm) {
        CLoginDlg* login = m_main->LoginPanel();
        login->NameEdit()->setText(name);
        login->PasswordEdit()->setText(password);
        if (!login->RegisterButton()->IsOpen()) {
            login->RegisterButton()->click();
        }
        CRegisterDlg* reg = login->RegisterPanel();
        reg->ConfirmEdit()->setText(confirm);
        reg->RealNameEdit()->setText(QStringLiteral("Ann Lee"));
        reg->EmailEdit()->setText(QStringLiteral("ann@example.org"));
        reg->CountryBox()->setCurrentIndex(5);
        reg->UploadBox()->setCurrentIndex(2);
        reg->DownloadBox()->setCurrentIndex(7);
    }

    qorsa::test::TempFolder m_dir;
    std::unique_ptr<qorsa::test::LobbydProcess> m_server;
    FakeProcesses m_processes;
    std::unique_ptr<qorsa::test::TcpRelay> m_relay;
    std::unique_ptr<ClientRig> m_rig;
    // Points into m_rig, so it is good only from SetUp until the rig is reset.
    LobbyLink* m_link = nullptr;
};

// The steps share one server and build on each other: the account accepted halfway is the one that
// later makes the name taken and lets the login through. They can't be reordered freely.
TEST_F(LobbydLoginTest, RegistrationRefusalsThenAccountThenLogin) {
    CLoginDlg* login = m_main->LoginPanel();
    FillRegistration(QStringLiteral("Ann"), QStringLiteral("pw1"), QStringLiteral("pw1"));
    CRegisterDlg* reg = login->RegisterPanel();
    // Tells whether the click made the client send something. It compares the length of m_sent
    // before and after, which works because sending happens inside the click.
    auto press = [&] {
        const std::size_t before = m_sent.size();
        reg->RegisterNewDriverButton()->click();
        return m_sent.size() > before;
    };
    // Presses and waits until the server's reply has reached the status line.
    auto pressAndWait = [&] {
        bool sent = false;
        const bool changed = StatusChanges([&] {
            sent = press();
            // The press may write to the status line itself. Putting the marker back after it
            // keeps that text from being taken for the server's reply.
            m_main->SetStatusText(QStringLiteral("-"));
        });
        return sent && changed;
    };

    // Refused by the client: nothing reaches the server.
    reg->ConfirmEdit()->setText(QStringLiteral("pw2"));
    EXPECT_FALSE(press());
    EXPECT_EQ(m_main->StatusText(), "Passwords do not match. Please re-type password");
    reg->ConfirmEdit()->setText(QStringLiteral("pw1"));
    // Index -1 leaves the box with no row chosen. Only one field is wrong at a time, and each is
    // put right before the next is spoiled.
    reg->UploadBox()->setCurrentIndex(-1);
    EXPECT_FALSE(press());
    EXPECT_EQ(m_main->StatusText(), "Please select Internet Upload Speed");
    reg->UploadBox()->setCurrentIndex(2);
    reg->DownloadBox()->setCurrentIndex(-1);
    EXPECT_FALSE(press());
    EXPECT_EQ(m_main->StatusText(), "Please select Internet Download Speed");
    reg->DownloadBox()->setCurrentIndex(7);
    struct Local {
        QString name, password, realName, email;
        const char* message;
    };
    // One field is wrong in each row, so the message can only be about that field. Most of the
    // characters tried have a meaning in the command: in "REGISTER:Ann,pw1,..." the colon ends the
    // command word and commas part the fields. These refusals arrive as messages, not on the
    // status line.
    const Local locals[] = {
        {"A", "pw1", "Ann Lee", "a@b", "Username must be at least 2 characters"},
        {"An:n", "pw1", "Ann Lee", "a@b", "Username contains invalid characters"},
        {"Ann", "pw1", "Ann;Lee", "a@b", "Real Name contains invalid characters"},
        {"Ann", "p,w", "Ann Lee", "a@b", "Password contains invalid characters"},
        {"Ann", "pw1", "Ann Lee", "a:b", "E-Mail Address contains invalid characters"},
    };
    for (const Local& l : locals) {
        // Emptied for each row, so the comparison below demands exactly one message from this
        // press.
        m_messages.clear();
        login->NameEdit()->setText(l.name);
        login->PasswordEdit()->setText(l.password);
        // The confirmation follows the password, or the "do not match" refusal would come in place
        // of the expected one.
        reg->ConfirmEdit()->setText(l.password);
        reg->RealNameEdit()->setText(l.realName);
        reg->EmailEdit()->setText(l.email);
        EXPECT_FALSE(press()) << l.message;
        EXPECT_EQ(m_messages, std::vector<std::string>{l.message});
        EXPECT_TRUE(reg->RegisterNewDriverButton()->isEnabled());
    }

    // Refused by the server, shown with its own text.
    FillRegistration(QStringLiteral("Ann"), QString(), QString());
    ASSERT_TRUE(pressAndWait());
    EXPECT_EQ(m_main->StatusText(), "Password must not be empty");
    EXPECT_TRUE(reg->RegisterNewDriverButton()->isEnabled());

    // Accepted.
    FillRegistration(QStringLiteral("Ann"), QStringLiteral("pw1"), QStringLiteral("pw1"));
    ASSERT_TRUE(pressAndWait());
    EXPECT_EQ(m_sent.back(), "REGISTER:Ann,pw1,Ann Lee,ann@example.org,6,56000-512000");
    EXPECT_EQ(m_main->StatusText(), "User Created. You can now login to QORSA");
    EXPECT_FALSE(login->RegisterButton()->IsOpen());
    EXPECT_TRUE(login->LoginButton()->isEnabled());

    // The same name again is the server's to refuse.
    login->RegisterButton()->click();
    // An accepted registration leaves this button disabled, so it is enabled by hand to send the
    // same form a second time.
    reg->RegisterNewDriverButton()->setEnabled(true);
    ASSERT_TRUE(pressAndWait());
    EXPECT_EQ(m_main->StatusText(), "Username already exists");
    login->RegisterButton()->click();

    // A wrong password is refused with the server's text, then the right one logs in.
    auto login_with = [&](const QString& password) {
        // Returns true once an answer of either kind has come, so the caller still has to check
        // IsLoggedIn(). It counts on the click putting up "Logging into QORSA..." at once; with an
        // older text still standing, the wait would end before any reply.
        login->PasswordEdit()->setText(password);
        login->LoginButton()->click();
        return WaitUntil([&] {
            return m_main->IsLoggedIn() || m_main->StatusText() != "Logging into QORSA...";
        });
    };
    // A name with a separator would travel changed, "Ann:x" as the driver Ann_x: it is refused
    // before anything is sent.
    const QString typed = login->NameEdit()->text();
    const std::size_t sentBefore = m_sent.size();
    login->NameEdit()->setText(QStringLiteral("Ann:x"));
    login->PasswordEdit()->setText(QStringLiteral("pw1"));
    login->LoginButton()->click();
    EXPECT_EQ(m_main->StatusText(), "Username contains invalid characters");
    EXPECT_EQ(m_sent.size(), sentBefore);
    EXPECT_FALSE(m_main->IsLoggedIn());
    login->NameEdit()->setText(typed);
    ASSERT_TRUE(login_with(QStringLiteral("nope")));
    EXPECT_EQ(m_main->StatusText(), "Invalid username or password");
    EXPECT_TRUE(login->LoginButton()->isEnabled());
    EXPECT_FALSE(m_main->IsLoggedIn());
    ASSERT_TRUE(login_with(QStringLiteral("pw1")));
    EXPECT_TRUE(m_main->IsLoggedIn());
    EXPECT_EQ(m_link->Session().UserName(), "Ann");
    // The lists that come with the login fill the directory.
    EXPECT_TRUE(
        WaitUntil([&] { return m_link->Session().Directory().Drivers().count("Ann") > 0; }));
    EXPECT_EQ(m_main->UserName(), "Ann");
    EXPECT_FALSE(login->LoginButton()->isEnabled());
}

TEST_F(LobbydLoginTest, CloseAfterLoginDeliversLogoutBeforeTheConnectionEnds) {
    CLoginDlg* login = m_main->LoginPanel();
    FillRegistration(QStringLiteral("Bob"), QStringLiteral("pw1"), QStringLiteral("pw1"));
    login->RegisterPanel()->RegisterNewDriverButton()->click();
    // Set after the click, so that the wait ends on the server's reply and not on a text the click
    // wrote.
    m_main->SetStatusText(QStringLiteral("-"));
    ASSERT_TRUE(WaitUntil([&] { return m_main->StatusText() != "-"; }));
    ASSERT_EQ(m_main->StatusText(), "User Created. You can now login to QORSA");
    login->LoginButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return m_main->IsLoggedIn(); }));

    CloseMain();
    // The program ends right after the close: its windows and its lobby connection go with it,
    // at once.
    m_main.reset();
    // Dropping the rig here, and not in TearDown, ends the connection while the relay is still
    // there to record its last bytes.
    m_rig.reset();

    const std::string sent = m_relay->SentBeforeClose(std::chrono::seconds(5));
    const std::string logout = "LOGOUT:Bob\r\n";
    // Guards the subtraction below. With fewer than the 12 bytes of "LOGOUT:Bob\r\n" the unsigned
    // difference would wrap round and substr would throw.
    ASSERT_GE(sent.size(), logout.size()) << sent;
    EXPECT_EQ(sent.substr(sent.size() - logout.size()), logout) << sent;
}

TEST_F(LobbydLoginTest, ServerHangingUpIsReportedThroughTheDispatcher) {
    lobby::testing::CallLog log;
    lobby::testing::RecChat chat(log);
    // The link keeps a plain pointer to this local recorder, so it has to let go of it before the
    // test returns.
    m_link->Windows().chat = &chat;

    // SIGKILL can't be caught, so the server gets no chance to say goodbye and the client has only
    // the lost connection to go by.
    m_server->Stop(SIGKILL);

    ASSERT_TRUE(WaitUntil([&] { return m_main->StatusText() == "Connecting To QORSA Server..."; }));
    // Comparing the whole log also shows that the loss is reported once and that no other chat
    // call was recorded.
    EXPECT_EQ(log.Calls(),
              std::vector<std::string>{"chat.Server(MAIN:CONNECTION WITH THE SERVER WAS RESET. "
                                       "PLEASE LOGOUT AND RECONNECT.)"});
    m_link->Windows().chat = nullptr;
}

} // namespace
} // namespace qorsa::desktop::test
