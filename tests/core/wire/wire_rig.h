#pragma once
// Client cores (session, connection, commands, dispatcher and recording windows) talking to the
// real qorsa-lobbyd over TLS on 127.0.0.1, with a certificate for localhost made for the test.
#include "core/common/text_fields.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "support/lobby_recorders.h"
#include "support/lobbyd_process.h"
#include "support/posix_lobby_transport.h"
#include "support/temp_folder.h"
#include "support/test_tls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qorsa::wire_test {

using namespace qorsa::lobby;
using namespace qorsa::lobby::testing;

// Hands out the server address file as the service would.
struct AddressFetcher : content::TextFetcher {
    std::string text;
    std::vector<std::string> urls;
    content::FetchResult FetchText(const std::string& url) override {
        urls.push_back(url);
        return {true, text};
    }
};

// The room window's part in a room visit, which the shell's window carries: the joining and
// leaving steps on the session, and the member-list request after the user's own JOINED_ROOM.
struct RoomWindowStandIn : RecRoom {
    LobbySession& session;
    LobbyCommands& commands;
    std::string hostName;

    RoomWindowStandIn(CallLog& log, LobbySession& s, LobbyCommands& c)
        : RecRoom(log), session(s), commands(c) {
        open = false;
    }

    void JoinedRoom(const JoinedRoomFields& f) override {
        RecRoom::JoinedRoom(f);
        if (f.DriverName != session.UserName()) {
            if (RoomEntry* room = session.CurrentRoom()) {
                room->Drivers.try_emplace(
                    f.DriverName, RoomDriverEntry{f.DriverName, f.SecondText, "0", f.DataRate});
            }
            return;
        }
        hostName = f.HostName;
        session.PendingRoomName() = f.RoomName;
        if (session.SetCurrentRoom(f.RoomName)) {
            session.CurrentRoom()->Drivers.clear();
        }
        commands.RoomDrivers();
    }

    void LeftRoom(const std::string& name) override {
        RecRoom::LeftRoom(name);
        if (name != session.UserName()) {
            if (RoomEntry* room = session.CurrentRoom()) {
                room->Drivers.erase(name);
            }
            return;
        }
        if (RoomEntry* room = session.CurrentRoom()) {
            room->Drivers.clear();
        }
        session.ClearCurrentRoom();
        session.PendingRoomName().clear();
        open = false;
    }

    void RoomClosing() override {
        RecRoom::RoomClosing();
        LeaveStep();
    }

    void CloseWindow() override {
        RecRoom::CloseWindow();
        LeaveStep();
    }

    void LeaveStep() {
        commands.LeaveRoom();
        if (session.CurrentRoom() != nullptr) {
            session.PendingRoomName().clear();
            session.ClearCurrentRoom();
        }
        open = false;
    }
};

// One client core with every window created; the room window opens when the rooms list asks.
struct WireClient : RecordedLobby {
    AddressFetcher fetcher;
    test::PosixLobbyTransport transport;
    LobbyConnection connection{transport, fetcher, content::ServiceUrls{"http://service.test", ""}};
    LobbyCommands commands{connection, prompts, session, windows};
    RoomWindowStandIn room{log, session, commands};
    LobbyDispatcher dispatcher{session, windows, commands, prompts, processes, host};

    WireClient() {
        windows.room = &room;
        rooms.onOpenRoomWindow = [this] { room.open = true; };
        transport.SetConnection(&connection);
        connection.SetListener(&dispatcher);
    }

    // The calls of one window (by prefix, e.g. "room."), in order.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : log.Calls()) {
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }
    bool Saw(const std::string& call) const { return log.Count(call) > 0; }
};

// Pumps every client's socket until `done` holds; false after a generous bound. Never a timing
// assertion: the bound only keeps a broken exchange from hanging the run.
inline bool PumpUntil(std::initializer_list<WireClient*> clients,
                      const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        for (WireClient* c : clients) {
            c->transport.Pump(clients.size() == 1 ? 50 : 5);
        }
    }
    return true;
}

// Everything the server has said to `client` because of earlier commands has been handled: the
// server answers commands in order, so once a VERSION probe is answered the rest is in.
inline bool Settle(WireClient& client) {
    const int before = client.log.Count("main.OpenLoginPanel()");
    client.connection.SendCommand(std::string("VERSION:") + kClientVersion);
    return PumpUntil({&client}, [&] { return client.log.Count("main.OpenLoginPanel()") > before; });
}

// Settles the clients in order, so commands sent by earlier ones reach the later ones too.
inline bool SettleAll(std::initializer_list<WireClient*> clients) {
    bool ok = true;
    for (WireClient* c : clients) {
        ok = Settle(*c) && ok;
    }
    return ok;
}

// The chat fonts every test client uses.
inline ChatFontFields NameFont() {
    return {1, 240, 255, "Verdana"};
}
inline ChatFontFields TextFont() {
    return {2, 200, 16711680, "Arial"};
}

class WireTest : public ::testing::Test {
protected:
    void StartServer(std::vector<std::string> extra = {}) {
        const test::CertificateFiles pair = m_ca.Issue({}, "lobby");
        std::vector<std::string> args = {"--port",
                                         "0",
                                         "--db",
                                         Db(),
                                         "--fast-hash",
                                         "--tls-cert",
                                         pair.certificate.string(),
                                         "--tls-key",
                                         pair.key.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_server = std::make_unique<test::LobbydProcess>(test::LobbydBinary(), args);
        ASSERT_TRUE(m_server->Running());
    }

    std::string Db() const { return (m_dir.Path() / "lobby.db").string(); }
    int Port() const { return m_server->LobbyPort(); }

    // The server address file names this lobby, whose authority the client trusts.
    void PointAtLobby(WireClient& client) const {
        client.fetcher.text = "tls://localhost:" + std::to_string(Port()) + "\r\n";
        client.transport.TrustAuthority(m_ca.Certificate().string());
    }

    // Connects through the server address file, as the main window does at start.
    std::unique_ptr<WireClient> Connect() {
        auto client = std::make_unique<WireClient>();
        PointAtLobby(*client);
        client->connection.ConnectToLobby();
        auto* c = client.get();
        EXPECT_TRUE(PumpUntil({c}, [c] { return c->Saw("main.OpenLoginPanel()"); }));
        return client;
    }

    static Registration Form(const std::string& name, int up, int down) {
        Registration r;
        r.userName = name;
        r.password = "pw-" + name;
        r.realName = "Real " + name;
        r.email = name + "@example.org";
        r.country = 97;
        r.uploadSpeed = std::to_string(up);
        r.downloadSpeed = std::to_string(down);
        return r;
    }

    // Registers and logs in through the client core; the login burst has been handled.
    std::unique_ptr<WireClient> Online(const std::string& name, int up = 56000, int down = 512000) {
        auto client = Connect();
        auto* c = client.get();
        EXPECT_TRUE(c->commands.Register(Form(name, up, down)));
        EXPECT_TRUE(PumpUntil({c}, [c] { return !c->Calls("register.").empty(); }));
        EXPECT_EQ(c->Calls("register."), std::vector<std::string>{"register.Succeeded()"});
        c->login.field = name;
        EXPECT_TRUE(c->commands.Login(name, "pw-" + name));
        EXPECT_TRUE(PumpUntil({c}, [c] { return c->Saw("chat.Join(MAIN)"); }));
        EXPECT_EQ(c->session.UserName(), name);
        return client;
    }

    test::TempFolder m_dir;
    test::TestAuthority m_ca{m_dir.Path()};
    std::unique_ptr<test::LobbydProcess> m_server;
};

} // namespace qorsa::wire_test
