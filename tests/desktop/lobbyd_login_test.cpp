// The login and registration panels against the real lobby server.
#include "desktop_fixture.h"

#include "desktop/accounts/login_dlg.h"
#include "desktop/ui/popup_button.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace qorsa::desktop::test {
namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

class LobbydLoginTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(m_dir.filePath("web"));
        m_server.setProgram(QStringLiteral(QORSA_BINARY_DIR "/src/lobbyd/qorsa-lobbyd"));
        m_server.setArguments({"--port", "0", "--db", m_dir.filePath("lobby.sqlite"), "--web-root",
                               m_dir.filePath("web"), "--web-port", "0"});
        m_server.start();
        ASSERT_TRUE(m_server.waitForStarted(5000));
        QDeadlineTimer deadline(10000);
        while (m_port == 0 && !deadline.hasExpired()) {
            if (!m_server.canReadLine()) {
                m_server.waitForReadyRead(200);
                continue;
            }
            const QString line = QString::fromUtf8(m_server.readLine()).trimmed();
            if (line.startsWith(QLatin1String("lobby listening on "))) {
                m_port = line.section(':', -1).toInt();
            }
        }
        ASSERT_GT(m_port, 0);

        // The main window's lobby link: commands out with their line end, replies cut at ";"
        // and ":" and handed to the panels as the dispatcher does.
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] { Send("VERSION:2.117"); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { Receive(); });
        StartMain();
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_port));
        ASSERT_TRUE(WaitUntil([this] { return m_main->LoginButton()->IsOpen(); }));
        m_sent.clear();
    }

    void TearDown() override {
        m_socket.abort();
        m_server.terminate();
        m_server.waitForFinished(5000);
        DesktopTest::TearDown();
    }

    void Send(const std::string& command) {
        m_socket.write(QByteArray::fromStdString(command + "\r\n"));
    }

    void Receive() {
        m_pending += m_socket.readAll().toStdString();
        std::size_t end;
        while ((end = m_pending.find(';')) != std::string::npos) {
            const std::string message = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            const auto colon = message.find(':');
            const std::string keyword = message.substr(0, colon);
            const std::string arg = colon == std::string::npos ? "" : message.substr(colon + 1);
            m_replies.push_back(message);
            if (keyword == "VERSION" && arg == "OK") {
                m_main->AskForLogin();
            } else if (keyword == "LOGIN") {
                m_main->LoginPanel()->OnLoginReply(arg);
            } else if (keyword == "REGISTER") {
                m_main->LoginPanel()->OnRegisterReply(arg);
            }
        }
    }

    bool Replied(const std::string& prefix) {
        return WaitUntil([&] {
            for (const std::string& r : m_replies) {
                if (r.rfind(prefix, 0) == 0) {
                    return true;
                }
            }
            return false;
        });
    }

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

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    QTcpSocket m_socket;
    std::string m_pending;
    std::vector<std::string> m_replies;
};

TEST_F(LobbydLoginTest, RegistrationRefusalsThenAccountThenLogin) {
    CLoginDlg* login = m_main->LoginPanel();
    FillRegistration(QStringLiteral("Ann"), QStringLiteral("pw1"), QStringLiteral("pw1"));
    CRegisterDlg* reg = login->RegisterPanel();
    auto press = [&] {
        m_replies.clear();
        const std::size_t before = m_sent.size();
        reg->RegisterNewDriverButton()->click();
        for (std::size_t i = before; i < m_sent.size(); ++i) {
            Send(m_sent[i]);
        }
        return m_sent.size() > before;
    };

    // Refused by the client: nothing reaches the server.
    reg->ConfirmEdit()->setText(QStringLiteral("pw2"));
    EXPECT_FALSE(press());
    EXPECT_EQ(m_main->StatusText(), "Passwords do not match. Please re-type password");
    reg->ConfirmEdit()->setText(QStringLiteral("pw1"));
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
    const Local locals[] = {
        {"A", "pw1", "Ann Lee", "a@b", "Username must be at least 2 characters"},
        {"An:n", "pw1", "Ann Lee", "a@b", "Username contains invalid characters"},
        {"Ann", "pw1", "Ann;Lee", "a@b", "Real Name contains invalid characters"},
        {"Ann", "p,w", "Ann Lee", "a@b", "Password contains invalid characters"},
        {"Ann", "pw1", "Ann Lee", "a:b", "E-Mail Address contains invalid characters"},
    };
    for (const Local& l : locals) {
        m_messages.clear();
        login->NameEdit()->setText(l.name);
        login->PasswordEdit()->setText(l.password);
        reg->ConfirmEdit()->setText(l.password);
        reg->RealNameEdit()->setText(l.realName);
        reg->EmailEdit()->setText(l.email);
        EXPECT_FALSE(press()) << l.message;
        EXPECT_EQ(m_messages, std::vector<std::string>{l.message});
        EXPECT_TRUE(reg->RegisterNewDriverButton()->isEnabled());
    }

    // Refused by the server, shown with its own text.
    FillRegistration(QStringLiteral("Ann"), QString(), QString());
    ASSERT_TRUE(press());
    ASSERT_TRUE(Replied("REGISTER:"));
    EXPECT_EQ(m_main->StatusText(), "Password must not be empty");
    EXPECT_TRUE(reg->RegisterNewDriverButton()->isEnabled());

    // Accepted.
    FillRegistration(QStringLiteral("Ann"), QStringLiteral("pw1"), QStringLiteral("pw1"));
    ASSERT_TRUE(press());
    EXPECT_EQ(m_sent.back(), "REGISTER:Ann,pw1,Ann Lee,ann@example.org,6,56000-512000");
    ASSERT_TRUE(Replied("REGISTER:OK"));
    EXPECT_EQ(m_main->StatusText(), "User Created. You can now login to QORSA");
    EXPECT_FALSE(login->RegisterButton()->IsOpen());
    EXPECT_TRUE(login->LoginButton()->isEnabled());

    // The same name again is the server's to refuse.
    login->RegisterButton()->click();
    reg->RegisterNewDriverButton()->setEnabled(true);
    ASSERT_TRUE(press());
    ASSERT_TRUE(Replied("REGISTER:"));
    EXPECT_EQ(m_main->StatusText(), "Username already exists");
    login->RegisterButton()->click();

    // A wrong password is refused with the server's text, then the right one logs in.
    auto login_with = [&](const QString& password) {
        m_replies.clear();
        login->PasswordEdit()->setText(password);
        const std::size_t before = m_sent.size();
        login->LoginButton()->click();
        for (std::size_t i = before; i < m_sent.size(); ++i) {
            Send(m_sent[i]);
        }
        return Replied("LOGIN:");
    };
    ASSERT_TRUE(login_with(QStringLiteral("nope")));
    EXPECT_EQ(m_main->StatusText(), "Invalid username or password");
    EXPECT_TRUE(login->LoginButton()->isEnabled());
    EXPECT_FALSE(m_main->IsLoggedIn());
    ASSERT_TRUE(login_with(QStringLiteral("pw1")));
    EXPECT_TRUE(m_main->IsLoggedIn());
    EXPECT_EQ(m_main->UserName(), "Ann");
    EXPECT_FALSE(login->LoginButton()->isEnabled());
}

} // namespace
} // namespace qorsa::desktop::test
