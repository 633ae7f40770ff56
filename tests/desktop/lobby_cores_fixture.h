#pragma once
// Ann's program against the real lobby server, beside Bob and Cid as client cores: the server,
// the cores, Ann's lobby link and drivers windows, and her login through the login panel.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/wire/wire_rig.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/driver_windows.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"
#include "support/idle_lobby_ports.h"
#include "support/tcp_relay.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>

namespace qorsa::desktop::test {

class LobbyCoresTest : public DesktopTest {
protected:
    using WireClient = wire_test::WireClient;

    // The server on `Db()` (which a test may fill first) with `m_lobbyArgs` added, Ann's account,
    // Bob and Cid online. With `m_hostileRelay` set, Ann's program reaches the server through
    // `m_relay`, which can slip in messages no real server sends.
    void StartLobby() {
        std::vector<std::string> args{"--port", "0", "--db", Db(), "--fast-hash"};
        args.insert(args.end(), m_lobbyArgs.begin(), m_lobbyArgs.end());
        m_server = std::make_unique<qorsa::test::LobbydProcess>(qorsa::test::LobbydBinary(), args);
        ASSERT_TRUE(m_server->Running());
        int annPort = m_server->LobbyPort();
        if (m_hostileRelay) {
            m_relay = std::make_unique<qorsa::test::TcpRelay>(annPort);
            annPort = m_relay->Port();
        }
        m_fetcher.ServeLobbyAt(annPort);
        auto registrar = Connect();
        ASSERT_TRUE(registrar->commands.Register(Form("Ann")));
        ASSERT_TRUE(
            Pump({registrar.get()}, [&] { return registrar->Saw("register.Succeeded()"); }));
        registrar.reset();
        m_bob = Online("Bob");
        m_cid = Online("Cid");
    }

    std::string Db() const { return (m_dir.Path() / "lobby.db").string(); }

    // Ann's client, whose shell ports a test may change before she logs in.
    ClientRig& NewClient() {
        m_rig = std::make_unique<ClientRig>(ClientRig::Ports{&m_fetcher, &m_settings, &m_processes});
        m_rig->shell.messageBox = [this](const std::string& t) { m_messages.push_back(t); };
        m_link = &m_rig->Link();
        return *m_rig;
    }

    // Starts Ann's program, logs her in through the login panel, waits for the three drivers and
    // `ready`, and opens the drivers panel.
    void LogInAnn(const std::function<void(MainFrameDeps&)>& customise,
                  const std::function<bool()>& ready) {
        UseClient(*m_rig, customise);
        m_windows = &m_rig->Factory().Drivers();
        StartMain();
        ASSERT_TRUE(Pump({}, [this] { return m_main->LoginButton()->IsOpen(); }));
        CLoginDlg* login = m_main->LoginPanel();
        login->NameEdit()->setText(QStringLiteral("Ann"));
        login->PasswordEdit()->setText(QStringLiteral("pw-Ann"));
        login->LoginButton()->click();
        ASSERT_TRUE(Pump({}, [&] {
            return m_main->IsLoggedIn() && m_main->MenuPanel() != nullptr &&
                   m_link->Session().Directory().Drivers().size() == 3 && ready();
        }));
        // A restarted program may open the panel itself, as it was left.
        if (m_windows->Drivers() == nullptr || !m_windows->Drivers()->IsOpen()) {
            m_main->MenuPanel()->DriversButton()->click();
        }
        m_drivers = m_windows->Drivers();
        ASSERT_NE(m_drivers, nullptr);
        ASSERT_TRUE(m_drivers->IsOpen());
        m_profile = m_drivers->Profile();
    }

    // Ann's program ends: windows, then what they used.
    void StopAnn() {
        m_main.reset();
        m_drivers = nullptr;
        m_profile = nullptr;
        m_windows = nullptr;
        m_link = nullptr;
        m_rig.reset();
    }

    void TearDown() override {
        StopAnn();
        m_bob.reset();
        m_cid.reset();
        m_relay.reset();
        m_server.reset();
        DesktopTest::TearDown();
    }

    // Runs the program's events and the cores' sockets until `done`; the bound only keeps a
    // broken exchange from hanging the run.
    bool Pump(std::initializer_list<WireClient*> extra, const std::function<bool()>& done) {
        QDeadlineTimer deadline(15000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (WireClient* c : {m_bob.get(), m_cid.get()}) {
                if (c != nullptr) {
                    c->transport.Pump(2);
                }
            }
            for (WireClient* c : extra) {
                c->transport.Pump(2);
            }
        }
        return done();
    }

    std::unique_ptr<WireClient> Connect() {
        auto client = std::make_unique<WireClient>();
        client->fetcher.text = "127.0.0.1:" + std::to_string(m_server->LobbyPort());
        client->connection.ConnectToLobby();
        WireClient* c = client.get();
        EXPECT_TRUE(Pump({c}, [c] { return c->Saw("main.OpenLoginPanel()"); }));
        return client;
    }

    static lobby::Registration Form(const std::string& name) {
        return {name, "pw-" + name, "Real " + name, name + "@example.org", 97, "56000", "512000"};
    }

    std::unique_ptr<WireClient> Online(const std::string& name) {
        auto client = Connect();
        WireClient* c = client.get();
        EXPECT_TRUE(c->commands.Register(Form(name)));
        EXPECT_TRUE(Pump({c}, [c] { return c->Saw("register.Succeeded()"); }));
        c->login.field = name;
        EXPECT_TRUE(c->commands.Login(name, "pw-" + name));
        EXPECT_TRUE(Pump({c}, [c] { return c->Saw("chat.Join(MAIN)"); }));
        return client;
    }

    qorsa::test::TempFolder m_dir;
    std::unique_ptr<qorsa::test::LobbydProcess> m_server;
    std::vector<std::string> m_lobbyArgs;
    bool m_hostileRelay = false;
    std::unique_ptr<qorsa::test::TcpRelay> m_relay;
    qorsa::test::NoProcesses m_processes;
    std::unique_ptr<ClientRig> m_rig;
    LobbyLink* m_link = nullptr;
    DriverWindows* m_windows = nullptr;
    std::unique_ptr<WireClient> m_bob;
    std::unique_ptr<WireClient> m_cid;
    CDriversDlg* m_drivers = nullptr;
    CDriverProfileDlg* m_profile = nullptr;
};

} // namespace qorsa::desktop::test
