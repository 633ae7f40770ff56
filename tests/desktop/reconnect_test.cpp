// A client whose lobby connection drops comes back by itself: the real lobby server (restarted on
// its port and database, or behind a relay that cuts the stream), the program's own lobby link,
// main window, chat window and rooms list, and the game stand-in for a drop during a race.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/content/catalogue.h"
#include "core/games/game_profile.h"
#include "core/lobby/reconnect.h"
#include "core/platform/posix_process_runner.h"
#include "core/platform/sqlite_db.h"
#include "core/rooms/rooms_list.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/rooms/room_dlg.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"
#include "support/cutting_relay.h"
#include "support/fake_settings.h"
#include "support/game_files.h"
#include "support/http_fixture.h"
#include "support/lobbyd_process.h"
#include "support/recording_prompts.h"
#include "support/sample_catalogue.h"
#include "support/tcp_listener.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorsa::desktop::test {
namespace {

namespace fs = std::filesystem;
using Reconnector = lobby::Reconnector;

constexpr int kRs3 = 3;
constexpr int kRs3Class = 31;
// F1 2002 and its Monza, which the sample installation has.
constexpr int kF1 = 12;
constexpr int kF1Class = 121;
constexpr int kF1Monza = 115;

// The program as it runs: settings, lobby link, main window with its menu, chat window and
// rooms list, and the race wiring over its game process watch.
// Short waits, the same rule.
lobby::BackoffPolicy ShortWaits() {
    lobby::BackoffPolicy policy;
    policy.baseMs = 300;
    policy.limitMs = 2400;
    policy.attemptLimitMs = 10000;
    policy.gamePollMs = 100;
    return policy;
}

struct Client {
    Client(SkinLibrary& skin, const fs::path& root, int lobbyPort,
           const content::Catalogue& catalogue, lobby::BackoffPolicy policy = ShortWaits(),
           const std::string& partner = "http://partner")
        : driveC(root / "drive_c"), paths(driveC), rig(Ports(*this, policy, partner)) {
        InstallGames();
        fetcher.pages["http://svc/server_ip.txt"] = "127.0.0.1:" + std::to_string(lobbyPort);
        link = &rig.Link();
        app::Client& client = rig.Client();
        client.SetCatalogue(catalogue);
        client.LoadGameProfiles([](std::int32_t, const std::string&) { return true; });
        client.GameProfiles()->Replace({{kRs3, {"C:\\Games\\RS3", "", {{kRs3Class, 1}}}}});
        app::RacePorts race;
        race.measureEcho = [](const std::string&) -> std::optional<int> { return 7; };
        rig.SetUpRacing(paths, root, std::move(race));
        rig.shell.protector = &protector;
        rig.shell.messageBox = [this](const std::string& t) { messages.push_back(t); };
        rig.shell.askYesNo = [this](const std::string& q) {
            questions.push_back(q);
            return std::find(yesTo.begin(), yesTo.end(), q) != yesTo.end();
        };
        rig.shell.monitorTickMs = 100;
        rig.shell.echoTickMs = 100;

        context = std::make_unique<ShellContext>(settings, skin);
        context->fade = false;
        main = rig.ShowMainWindow(*context, rig.shell.messageBox);
    }

    static ClientRig::Ports Ports(Client& c, const lobby::BackoffPolicy& policy,
                                  const std::string& partner) {
        ClientRig::Ports ports{&c.fetcher, &c.settings, &c.processes};
        ports.reconnectPolicy = policy;
        ports.urls.partner = partner;
        return ports;
    }

    ~Client() {
        WriteFile(driveC / "Games" / "RS3" / "standin.quit", "");
        main.reset();
    }

    static void WriteFile(const fs::path& file, const std::string& text) {
        ::qorsa::test::WriteFile(file, text);
    }

    void InstallGames() {
        fs::create_directories(driveC);
        fs::copy(fs::path(QORSA_SOURCE_DIR) / "share" / "games" / "drive_c", driveC,
                 fs::copy_options::recursive);
        const fs::path standin = fs::path(QORSA_BINARY_DIR) / "src" / "standin" / "qorsa-standin";
        fs::create_symlink(standin, driveC / "Games" / "RS3" / "RS3.exe");
        WriteFile(driveC / "Games" / "RS3" / "standin.ini", "RunTimeMs=0\n");
    }

    void RegisterAndLogIn(const std::string& name, const std::string& password) {
        ASSERT_TRUE(WaitUntil([this] { return main->LoginButton()->IsOpen(); }));
        lobby::Registration form{name, password, "Real " + name, name + "@example.org",
                                 3,    "128000", "512000"};
        ASSERT_TRUE(link->Commands()->Register(form));
        ASSERT_TRUE(WaitUntil(
            [this] { return main->StatusText() == "User Created. You can now login to QORSA"; }));
        LogIn(name, password);
    }

    // Through the login panel, with the chat window and the rooms list opened.
    void LogIn(const std::string& name, const std::string& password) {
        ASSERT_TRUE(WaitUntil([this] { return main->LoginButton()->IsOpen(); }));
        CLoginDlg* login = main->LoginPanel();
        login->NameEdit()->setText(QString::fromStdString(name));
        login->PasswordEdit()->setText(QString::fromStdString(password));
        login->LoginButton()->click();
        ASSERT_TRUE(WaitUntil([this] { return main->IsLoggedIn(); }));
        ASSERT_TRUE(WaitUntil([this] {
            chat = rig.Factory().ChatWindow();
            return chat != nullptr && chat->Pane("MAIN") != nullptr;
        }));
        // The rooms list, as the user opens it from the menu.
        main->MenuPanel()->RoomsButton()->Open();
        ASSERT_TRUE(WaitUntil([this] {
            rooms = rig.Factory().RoomsWindow();
            return rooms != nullptr && rooms->IsOpen();
        }));
    }

    void CreateChatRoom(const std::string& name, const std::string& password) {
        lobby::ChatRoomEntry room;
        room.Name = name;
        room.Password = password;
        room.Description = "The " + name;
        link->Commands()->CreateChatRoom(room);
        ASSERT_TRUE(WaitUntil([&] { return HasJoined(name); }));
    }
    // The lobby keeps a room's password: the one the user typed goes along with the join.
    void JoinChatRoom(const std::string& name, const std::string& password = {}) {
        if (!password.empty()) {
            link->Session().ChatRoomPasswords()[name] = password;
        }
        link->Commands()->JoinChatRoom(name);
        ASSERT_TRUE(WaitUntil([&] { return HasJoined(name); }));
    }
    bool HasJoined(const std::string& name) const {
        const Names joined = JoinedChatRooms();
        return std::find(joined.begin(), joined.end(), name) != joined.end();
    }

    // A room hosted as the create-room window does it, an RS3 one unless told.
    void HostRoom(const std::string& name, int driverLimit = 4, const std::string& password = {},
                  int game = kRs3, int gameClass = kRs3Class, int track = 401) {
        lobby::RoomSettings room(link->Session().UserName());
        room.RoomName = name;
        room.Password = password;
        room.RoomGame = game;
        room.Class = gameClass;
        room.TrackID = track;
        room.DriverLimit = driverLimit;
        room.ManualDatarates = false;
        link->Commands()->CreateRoom(room);
        ASSERT_TRUE(WaitUntil([&] { return InRoomWithServer(name); }));
    }
    // Racing F1 2002 as well, under a driver name of his own.
    void AddF1Profile(const std::string& driver) {
        rig.Client().GameProfiles()->Replace(
            {{kRs3, {"C:\\Games\\RS3", "", {{kRs3Class, 1}}}},
             {kF1, {"C:\\Games\\F1 2002", driver, {{kF1Class, 1201}}}}});
    }
    // Another's room, with the rooms list's Join button.
    void JoinRoom(const std::string& name) {
        ASSERT_TRUE(WaitUntil([&] { return rooms->RowOf(name).isValid(); }));
        rooms->List()->setCurrentIndex(rooms->RowOf(name));
        rooms->JoinButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return InRoomWithServer(name); }));
    }

    // Two chat rooms of his own and an RS3 room that he hosts.
    void EnterRooms() {
        // With nobody else in them, these rooms close when their owner drops, so finding them
        // afterwards means that they were made again.
        CreateChatRoom("Paddock", "");
        CreateChatRoom("Garage", "oil");
        HostRoom("Monza");
    }

    using Names = std::vector<std::string>;
    // The chat rooms the chat window marks as joined, MAIN not counted.
    Names JoinedChatRooms() const {
        Names joined;
        for (const chat::ChatRoomRow& row : chat->Rooms().Rows()) {
            if (row.joined && row.name != chat::kMainChatRoom) {
                joined.push_back(row.name);
            }
        }
        std::sort(joined.begin(), joined.end(), std::greater<>());
        return joined;
    }

    // The room window is open on the room, and the server has listed the user as its member.
    bool InRoomWithServer(const std::string& room) const {
        const lobby::RoomEntry* current = link->Session().CurrentRoom();
        // An open window alone could be left over from before the drop. The name must match as
        // well, and the user must be among the room's drivers, a list that comes from the server.
        return rooms->RoomWindow()->IsPanelOpen() && current != nullptr &&
               current->RoomName == room && current->Drivers.count(link->Session().UserName());
    }

    Reconnector& Keeper() { return *link->Reconnect(); }
    // True only in the Online state; waiting for the next attempt, waiting for a game to end and
    // having stopped all count as not back.
    bool Back() { return Keeper().CurrentState() == Reconnector::State::Online; }
    QString LastLine(const std::string& room) const {
        // Without such a pane the text is empty, so a check with contains fails in the ordinary
        // way instead of following a null pointer.
        CQORSARichEdit* pane = chat->Pane(room);
        return pane ? pane->document()->lastBlock().text() : QString();
    }

    fs::path driveC;
    platform::PathResolver paths;
    test_support::InMemorySettings settings;
    std::unique_ptr<ShellContext> context;
    PageFetcher fetcher;
    MarkingProtector protector;
    platform::PosixProcessRunner processes;
    ClientRig rig;
    LobbyLink* link = nullptr;
    app::Client& race = rig.Client();
    std::unique_ptr<CMainFrameDlg> main;
    CChatDlg* chat = nullptr;
    CRoomsDlg* rooms = nullptr;
    std::vector<std::string> messages;
    // The shell's Yes/No questions, answered Yes only when listed in `yesTo`.
    std::vector<std::string> questions;
    std::vector<std::string> yesTo;
};

class ReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_db = m_folder.Path() / "lobby.sqlite";
        StartServer(0);
        ASSERT_TRUE(m_server->Running());
        // The port that the server chose is remembered, because a restarted server must come back
        // on it for the relay and for clients connected directly.
        m_port = m_server->LobbyPort();
        m_relay = std::make_unique<::qorsa::test::CuttingRelay>(m_port);
        test_support::RecordingPrompts prompts;
        m_catalogue = ::qorsa::test::SampleCatalogue(prompts);
        m_ann =
            std::make_unique<Client>(m_skin, m_folder.Path() / "ann", m_relay->Port(), m_catalogue);
        m_ann->RegisterAndLogIn("Ann", "pw-ann");
    }

    void TearDown() override {
        m_ann.reset();
        m_relay.reset();
        m_server.reset();
    }

    void StartServer(int port, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--port", std::to_string(port), "--db", m_db.string(),
                                      "--fast-hash"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_server =
            std::make_unique<::qorsa::test::LobbydProcess>(::qorsa::test::LobbydBinary(), args);
    }

    // Waits for the reconnect to end, noting whether the login panel ever opened meanwhile.
    bool WaitUntilBack(Client& c, const std::function<bool()>& done, int ms = 30000) {
        return WaitUntil(
            [&] {
                // Looked at on every poll and never reset to false, so even a login panel that
                // opens briefly and closes again is remembered. The state is checked before done,
                // which may then rely on a client that is online.
                m_loginPrompted = m_loginPrompted || c.main->LoginButton()->IsOpen();
                return c.Back() && done();
            },
            ms);
    }

    // The lobby restarts; Ann's attempts wait at the relay until `meanwhile` has run on Bob's
    // client, which comes straight back.
    void RestartWhileAnnWaits(Client& bob, const std::function<void()>& meanwhile) {
        m_relay->HoldNewConnections(true);
        ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
        ASSERT_TRUE(WaitUntil([&] { return m_ann->Keeper().Active() && bob.Keeper().Active(); }));
        StartServer(m_port);
        ASSERT_TRUE(m_server->Running());
        ASSERT_TRUE(WaitUntilBack(bob, [] { return true; }));
        meanwhile();
        m_relay->HoldNewConnections(false);
    }

    // Where the screenshots of the reconnecting window go, when asked for.
    static void Shoot(CMainFrameDlg& main, const char* name) {
        // Unset, the variable gives an empty value and nothing is saved, so a normal run leaves no
        // pictures behind.
        const QByteArray folder = qgetenv("QORSA_TEST_SHOTS");
        if (!folder.isEmpty()) {
            main.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
        }
    }

    ::qorsa::test::TempFolder m_folder;
    fs::path m_db;
    int m_port = 0;
    std::unique_ptr<::qorsa::test::LobbydProcess> m_server;
    std::unique_ptr<::qorsa::test::CuttingRelay> m_relay;
    SkinLibrary m_skin;
    content::Catalogue m_catalogue;
    std::unique_ptr<Client> m_ann;
    bool m_loginPrompted = false;
};

TEST_F(ReconnectTest, CutStreamAndServerRestartBringTheDriverBackToHisRooms) {
    // Bob stays connected straight to the server: his race room and chat room outlive Ann's drop.
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    bob.CreateChatRoom("Paddock", "");
    bob.HostRoom("Monza");
    Client& ann = *m_ann;
    ann.CreateChatRoom("Garage", "oil");
    ann.JoinChatRoom("Paddock");
    ann.JoinRoom("Monza");
    const auto annIsBack = [&] {
        return ann.JoinedChatRooms() == Client::Names{"Paddock", "Garage"} &&
               ann.InRoomWithServer("Monza");
    };
    ASSERT_TRUE(annIsBack());
    // Half a line in the chat input when the connection goes.
    ann.chat->Input()->setPlainText(QStringLiteral("still here"));

    const int connections = m_relay->Accepted();
    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    EXPECT_TRUE(
        ann.LastLine("MAIN").contains("THE CONNECTION WITH THE SERVER WAS LOST. RECONNECTING..."))
        << ann.LastLine("MAIN").toStdString();
    // What the user sees: the status line in place of the news, and the cancel button.
    EXPECT_TRUE(ann.main->StatusText().startsWith("Connection to QORSA Server lost."))
        << ann.main->StatusText().toStdString();
    EXPECT_TRUE(ann.main->StatusLine()->isVisible());
    EXPECT_FALSE(ann.main->Ticker()->isVisible());
    EXPECT_TRUE(ann.main->CancelReconnectButton()->isVisible());
    Shoot(*ann.main, "reconnect-waiting");
    // Enter while offline keeps the line.
    ann.chat->Input()->setFocus();
    QTest::keyClick(ann.chat->Input(), Qt::Key_Return);
    EXPECT_EQ(ann.chat->Input()->toPlainText(), "still here");

    // Back in Bob's rooms, which still exist, and in her own chat room, made again (it closed
    // when its last member went).
    ASSERT_TRUE(WaitUntilBack(ann, annIsBack)) << ann.main->StatusText().toStdString();
    EXPECT_FALSE(m_loginPrompted) << "no second login prompt";
    EXPECT_EQ(m_relay->Accepted(), connections + 1) << "one attempt was enough";
    EXPECT_EQ(ann.Keeper().Attempts(), 1);
    EXPECT_EQ(ann.link->Session().CurrentRoom()->HostName, "Bob");
    EXPECT_TRUE(WaitUntil([&] {
        const lobby::RoomEntry* r = bob.link->Session().CurrentRoom();
        return r != nullptr && r->Drivers.count("Ann") > 0;
    })) << "the host sees her in his room again";
    EXPECT_FALSE(ann.main->CancelReconnectButton()->isVisible());
    EXPECT_TRUE(ann.main->Ticker()->isVisible());
    EXPECT_TRUE(ann.chat->IsOpen() && ann.rooms->IsOpen()) << "the panels stay open";
    EXPECT_TRUE(ann.LastLine("MAIN").contains("RECONNECTED TO THE SERVER."))
        << ann.LastLine("MAIN").toStdString();
    EXPECT_EQ(ann.chat->Input()->toPlainText(), "still here");
    // The kept line goes out now (to the chat room shown last) and the server hands it back.
    ann.chat->Input()->setFocus();
    QTest::keyClick(ann.chat->Input(), Qt::Key_Return);
    EXPECT_TRUE(ann.chat->Input()->toPlainText().isEmpty());
    EXPECT_TRUE(WaitUntil([&] {
        for (const char* room : {"MAIN", "Paddock", "Garage"}) {
            if (ann.LastLine(room).contains("still here")) {
                return true;
            }
        }
        return false;
    }));

    // The server goes down and comes back on its port with its database; every room is gone.
    // Both come back; each owner makes his rooms again and Ann joins Bob's when they appear.
    ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active() && bob.Keeper().Active(); }));
    // Refused attempts while the server is down, each waiting longer.
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Attempts() >= 2; }));
    StartServer(m_port);
    ASSERT_TRUE(m_server->Running());
    ASSERT_TRUE(WaitUntilBack(bob, [&] { return bob.InRoomWithServer("Monza"); }));
    ASSERT_TRUE(WaitUntilBack(ann, annIsBack)) << ann.main->StatusText().toStdString();
    EXPECT_FALSE(m_loginPrompted);
    EXPECT_TRUE(ann.messages.empty()) << testing::PrintToString(ann.messages);
    EXPECT_TRUE(bob.messages.empty()) << testing::PrintToString(bob.messages);
    // The rooms were made again as they were.
    const lobby::ChatRoomEntry* garage = ann.link->Session().Directory().FindChatRoom("Garage");
    ASSERT_NE(garage, nullptr);
    // The lobby keeps the password and shows only that there is one.
    EXPECT_EQ(garage->Password, "*");
    EXPECT_EQ(garage->Creator, "Ann");
    EXPECT_EQ(ann.link->Session().CurrentRoom()->HostName, "Bob");
    EXPECT_EQ(ann.link->Session().CurrentRoom()->TrackID, 401);
    EXPECT_EQ(bob.rooms->RoomWindow()->ActionButton()->text(), "Launch Game");
}

// Ann types in Bob's passworded chat room Garage when her stream is cut. After the reconnect
// Garage is still the room her next line goes to: Bob reads it there, Cid in MAIN never does.
TEST_F(ReconnectTest, TheChatRoomTypedIntoStaysTheOneAfterTheReconnect) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    bob.CreateChatRoom("Garage", "oil");
    Client cid(m_skin, m_folder.Path() / "cid", m_port, m_catalogue);
    cid.RegisterAndLogIn("Cid", "pw-cid");
    Client& ann = *m_ann;
    ann.JoinChatRoom("Garage", "oil");
    ASSERT_EQ(ann.link->Session().CurrentChatRoom(), "Garage");

    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    ASSERT_TRUE(WaitUntilBack(ann, [&] {
        return ann.HasJoined("Garage") && ann.chat->Rooms().Shown() == "Garage" &&
               ann.link->Session().CurrentChatRoom() == "Garage";
    })) << ann.main->StatusText().toStdString();

    const auto say = [&](const QString& line) {
        ann.chat->Input()->setPlainText(line);
        ann.chat->Input()->setFocus();
        QTest::keyClick(ann.chat->Input(), Qt::Key_Return);
    };
    Shoot(*ann.main, "reconnect-garage-back");
    say(QStringLiteral("for the garage only"));
    ASSERT_TRUE(WaitUntil([&] { return bob.LastLine("Garage").contains("for the garage only"); }))
        << bob.LastLine("Garage").toStdString();
    // Then a line in MAIN, which Cid reads after anything Ann said before it.
    ASSERT_TRUE(ann.rig.Client().ChatRooms().ShowChatRoom("MAIN"));
    say(QStringLiteral("now for everyone"));
    ASSERT_TRUE(WaitUntil([&] { return cid.LastLine("MAIN").contains("now for everyone"); }));
    const QString cidMain = cid.chat->Pane("MAIN")->toPlainText();
    EXPECT_FALSE(cidMain.contains("for the garage only")) << cidMain.toStdString();
    EXPECT_FALSE(bob.chat->Pane("MAIN")->toPlainText().contains("for the garage only"));
}

// Ann hosts Monza with Bob and Cid in it when her stream is cut. The lobby holds her seat: she
// comes back to her room, and her drivers stay in it all along.
TEST_F(ReconnectTest, AHostCutOffComesBackToHerRoomWithHerDriversStillInIt) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    Client cid(m_skin, m_folder.Path() / "cid", m_port, m_catalogue);
    cid.RegisterAndLogIn("Cid", "pw-cid");
    Client& ann = *m_ann;
    ann.HostRoom("Monza");
    bob.JoinRoom("Monza");
    cid.JoinRoom("Monza");

    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    bool driverLeft = false;
    ASSERT_TRUE(WaitUntilBack(ann, [&] {
        for (Client* driver : {&bob, &cid}) {
            driverLeft = driverLeft || !driver->InRoomWithServer("Monza");
        }
        return ann.InRoomWithServer("Monza");
    })) << ann.main->StatusText().toStdString();
    EXPECT_FALSE(driverLeft) << "a driver's room window closed";
    const lobby::RoomEntry* room = ann.link->Session().CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->HostName, "Ann");
    EXPECT_EQ(room->Drivers.size(), 3u);
    for (Client* driver : {&bob, &cid}) {
        EXPECT_TRUE(driver->InRoomWithServer("Monza"));
        EXPECT_TRUE(driver->messages.empty()) << testing::PrintToString(driver->messages);
    }
    EXPECT_EQ(ann.rooms->RoomWindow()->ActionButton()->text(), "Launch Game");
}

// Ann sets a new password in My Profile; after a cut the reconnect logs in with that one.
TEST_F(ReconnectTest, APasswordChangedInMyProfileIsTheOneTheReconnectUses) {
    Client& ann = *m_ann;
    const auto storedHash = [&] {
        platform::SqliteDb db(m_db.string());
        platform::SqliteStatement read(db, "SELECT password_hash FROM accounts WHERE name = 'Ann'");
        return read.Step() == SQLITE_ROW ? read.Column(0) : std::string();
    };
    const std::string before = storedHash();
    lobby::ProfileUpdate form;
    form.password = form.confirmPassword = "pw-new";
    ASSERT_TRUE(ann.link->Commands()->UpdateProfile(form));
    ASSERT_TRUE(WaitUntil([&] { return storedHash() != before; }));

    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    ASSERT_TRUE(WaitUntilBack(ann, [] { return true; })) << ann.main->StatusText().toStdString();
    EXPECT_EQ(ann.Keeper().Attempts(), 1);
    EXPECT_FALSE(m_loginPrompted);
}

// Failed logins from this address have used up its allowance when Ann's stream is cut: the
// lobby answers "Too many attempts" for a while, and the reconnect waits it out.
TEST_F(ReconnectTest, ThePassingRefusalOfTooManyAttemptsIsWaitedOut) {
    m_ann.reset();
    ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
    StartServer(m_port, {"--failures-per-address", "2", "--failure-window", "2",
                         "--failure-delay-ms", "0"});
    ASSERT_TRUE(m_server->Running());
    m_ann =
        std::make_unique<Client>(m_skin, m_folder.Path() / "ann2", m_relay->Port(), m_catalogue);
    Client& ann = *m_ann;
    ann.LogIn("Ann", "pw-ann");

    // Two wrong guesses from this address, answered before the cut.
    const int guesser = ::qorsa::test::ConnectLoopback(m_port);
    ASSERT_GE(guesser, 0);
    const std::string guesses = "VERSION:2.117\r\nLOGIN:Zed,guess1\r\nLOGIN:Zed,guess2\r\n";
    ASSERT_EQ(::send(guesser, guesses.data(), guesses.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(guesses.size()));
    std::string answers;
    ASSERT_TRUE(WaitUntil([&] {
        char buffer[4096];
        const ssize_t got = ::recv(guesser, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            answers.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t failed = 0;
        for (std::size_t at = answers.find("LOGIN:FAILED"); at != std::string::npos;
             at = answers.find("LOGIN:FAILED", at + 1)) {
            ++failed;
        }
        return failed == 2;
    })) << answers;
    ::close(guesser);
    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    ASSERT_TRUE(WaitUntilBack(ann, [] { return true; })) << ann.main->StatusText().toStdString();
    EXPECT_GE(ann.Keeper().Attempts(), 2) << "the first attempt was refused for a while";
    EXPECT_FALSE(m_loginPrompted);
}

// While Ann is away Bob hands her place in his two-driver room to Cid. Her rejoin is refused
// as the room is full, and her room window closes instead of waiting for a launch.
TEST_F(ReconnectTest, ARefusedRejoinClosesTheRoomWindow) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    Client cid(m_skin, m_folder.Path() / "cid", m_port, m_catalogue);
    cid.RegisterAndLogIn("Cid", "pw-cid");
    bob.HostRoom("Monza", 2);
    Client& ann = *m_ann;
    ann.JoinRoom("Monza");

    // Her attempt waits at the relay until Cid has taken her place.
    m_relay->HoldNewConnections(true);
    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    ASSERT_TRUE(bob.link->Commands()->KickUser("Ann"));
    cid.JoinRoom("Monza");
    m_relay->HoldNewConnections(false);

    ASSERT_TRUE(WaitUntilBack(ann, [&] { return !ann.rooms->RoomWindow()->IsPanelOpen(); }))
        << ann.main->StatusText().toStdString();
    EXPECT_EQ(ann.link->Session().CurrentRoom(), nullptr);
    EXPECT_TRUE(cid.InRoomWithServer("Monza"));
}

TEST_F(ReconnectTest, TheWaitCountsDownAndReconnectNowConnectsAtOnceAndTheListsStatusIsCleared) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    bob.HostRoom("Monza");
    Client& ann = *m_ann;
    ann.JoinRoom("Monza");
    EXPECT_EQ(ann.rooms->StatusText(), "") << "joined: the list's status has gone";

    // The server goes; refused attempts make the waits grow to seconds (2.4 s in this test).
    ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Attempts() >= 4 && ann.Keeper().Waiting(); }));
    // What the status line shows until the next attempt: whole seconds, counting down.
    std::vector<int> shown;
    const int attempts = ann.Keeper().Attempts();
    ASSERT_TRUE(WaitUntil([&] {
        const QString text = ann.main->StatusText();
        const int at = text.indexOf(QLatin1String("Reconnecting in "));
        if (ann.Keeper().Attempts() == attempts && ann.Keeper().Waiting() && at >= 0) {
            const int seconds = text.mid(at + 16).section(QLatin1Char(' '), 0, 0).toInt();
            if (shown.empty() || shown.back() != seconds) {
                shown.push_back(seconds);
            }
        }
        return ann.Keeper().Attempts() > attempts;
    }));
    ASSERT_GE(shown.size(), 2u) << testing::PrintToString(shown);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], shown[i - 1] - 1) << testing::PrintToString(shown);
    }
    EXPECT_EQ(shown.back(), 1);

    // Back up; while the next wait runs, "Reconnect now" starts the attempt on the spot.
    StartServer(m_port);
    ASSERT_TRUE(m_server->Running());
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Waiting(); }));
    QPushButton* now = ann.main->ReconnectNowButton();
    ASSERT_TRUE(now->isVisible());
    EXPECT_EQ(now->accessibleName(), "Reconnect now");
    const int before = ann.Keeper().Attempts();
    now->setFocus();
    QTest::keyClick(now, Qt::Key_Space);
    EXPECT_EQ(ann.Keeper().Attempts(), before + 1) << "connecting at once, not after the wait";
    EXPECT_FALSE(now->isVisible()) << "nothing to hurry while the attempt runs";
    // Bob's client makes his room again; Ann joins it when it comes, and the rooms list no
    // longer says it is joining.
    ASSERT_TRUE(WaitUntilBack(bob, [&] { return bob.InRoomWithServer("Monza"); }));
    ASSERT_TRUE(WaitUntilBack(ann, [&] { return ann.InRoomWithServer("Monza"); }))
        << ann.main->StatusText().toStdString();
    EXPECT_EQ(ann.Keeper().Attempts(), before + 1);
    EXPECT_TRUE(WaitUntil([&] { return ann.rooms->StatusText().isEmpty(); }))
        << ann.rooms->StatusText().toStdString();
}

TEST_F(ReconnectTest, TheHostIsToldWhoComesAndGoesInTheRoomWindowNamedForTheRoom) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    bob.HostRoom("Monza");
    CRoomDlg* room = bob.rooms->RoomWindow();
    EXPECT_EQ(room->TitleStrip()->text(), "Room - Monza");
    const auto lastRoomLine = [&] {
        room->ChatDisplay()->Flush();
        return room->ChatDisplay()->document()->lastBlock().text();
    };
    Client& ann = *m_ann;
    ann.JoinRoom("Monza");
    EXPECT_EQ(ann.rooms->RoomWindow()->TitleStrip()->text(), "Room - Monza");
    EXPECT_TRUE(WaitUntil([&] { return lastRoomLine().contains("Ann joined the room"); }))
        << room->ChatDisplay()->toPlainText().toStdString();
    // Ann, who is no host, sees no such line about herself.
    ann.rooms->RoomWindow()->ChatDisplay()->Flush();
    EXPECT_FALSE(ann.rooms->RoomWindow()->ChatDisplay()->toPlainText().contains("joined the room"));

    // She leaves with the room window's close button.
    ann.rooms->RoomWindow()->CloseButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return lastRoomLine().contains("Ann left the room"); }))
        << lastRoomLine().toStdString();
}

TEST_F(ReconnectTest, DropDuringARaceReconnectsOnlyAfterTheGameEnds) {
    Client& ann = *m_ann;
    ann.EnterRooms();
    ann.rooms->RoomWindow()->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return ann.race.InGame() && ann.main->IsGameRunning(); }));

    const int connections = m_relay->Accepted();
    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    EXPECT_EQ(ann.Keeper().CurrentState(), Reconnector::State::AwaitingGame);
    EXPECT_EQ(ann.main->StatusText().toStdString(), lobby::kWaitingForGameText);
    // Longer than several waits of the backoff: no attempt while the game runs.
    QTest::qWait(2500);
    EXPECT_EQ(m_relay->Accepted(), connections);
    EXPECT_EQ(ann.Keeper().CurrentState(), Reconnector::State::AwaitingGame);

    ::qorsa::test::WriteFile(ann.driveC / "Games" / "RS3" / "standin.quit", "");
    ASSERT_TRUE(WaitUntilBack(ann, [&] {
        return !ann.race.InGame() && ann.InRoomWithServer("Monza") &&
               ann.JoinedChatRooms() == Client::Names{"Paddock", "Garage"};
    })) << ann.main->StatusText().toStdString();
    EXPECT_EQ(m_relay->Accepted(), connections + 1);
    EXPECT_FALSE(m_loginPrompted);
    EXPECT_FALSE(ann.main->isHidden()) << "the lobby is back after the game";
}

// A race ends and the chat window's list is rebuilt with no room marked; a drop after it still
// brings Ann back into both of her chat rooms.
TEST_F(ReconnectTest, AfterARaceTheNextDropKeepsTheChatRooms) {
    Client& ann = *m_ann;
    ann.EnterRooms();
    ann.rooms->RoomWindow()->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return ann.race.InGame() && ann.main->IsGameRunning(); }));
    // The game has started once its record is there; then it takes the request to quit.
    const fs::path game = ann.driveC / "Games" / "RS3";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / "standin-run.txt"); }));
    ::qorsa::test::WriteFile(game / "standin.quit", "");
    ASSERT_TRUE(WaitUntil([&] { return !ann.race.InGame() && !ann.main->isHidden(); }, 30000));
    // The lists that come after the race keep the chat rooms she is still in marked.
    ASSERT_TRUE(WaitUntil([&] {
        return ann.JoinedChatRooms() == Client::Names{"Paddock", "Garage"};
    })) << "the list after the race marks the chat rooms she is in";

    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    ASSERT_TRUE(WaitUntilBack(ann, [&] {
        return ann.JoinedChatRooms() == Client::Names{"Paddock", "Garage"};
    })) << ann.main->StatusText().toStdString();
}

// Ann sits in Cid's room Practice when the lobby restarts. Cid does not come back; Bob makes a
// passworded room of the same name before Ann's attempt gets through. She does not enter it:
// her room window closes and she is in no room.
TEST_F(ReconnectTest, ARoomOfTheSameNameButAnotherHostIsNotRejoined) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    Client cid(m_skin, m_folder.Path() / "cid", m_port, m_catalogue);
    cid.RegisterAndLogIn("Cid", "pw-cid");
    lobby::StoreReconnectEnabled(cid.settings, false);
    cid.HostRoom("Practice");
    Client& ann = *m_ann;
    ann.JoinRoom("Practice");

    ASSERT_NO_FATAL_FAILURE(
        RestartWhileAnnWaits(bob, [&] { bob.HostRoom("Practice", 4, "secret"); }));

    ASSERT_TRUE(WaitUntilBack(ann, [&] {
        return ann.rooms->RowOf("Practice").isValid() && !ann.rooms->RoomWindow()->IsPanelOpen();
    })) << ann.main->StatusText().toStdString();
    EXPECT_EQ(ann.link->Session().CurrentRoom(), nullptr);
    const lobby::RoomEntry* practice = bob.link->Session().CurrentRoom();
    ASSERT_NE(practice, nullptr);
    EXPECT_EQ(practice->Drivers.count("Ann"), 0u) << "the lobby never had her join it";
}

// The same for a chat room: Ann is in Cid's passworded Pits when the lobby restarts, Cid does
// not come back and Bob makes a Pits of his own with another password first. Ann does not enter
// it, and her lines go to MAIN.
TEST_F(ReconnectTest, AChatRoomOfTheSameNameButAnotherPasswordIsNotRejoined) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    Client cid(m_skin, m_folder.Path() / "cid", m_port, m_catalogue);
    cid.RegisterAndLogIn("Cid", "pw-cid");
    lobby::StoreReconnectEnabled(cid.settings, false);
    cid.CreateChatRoom("Pits", "cid-only");
    Client& ann = *m_ann;
    ann.JoinChatRoom("Pits", "cid-only");
    ASSERT_EQ(ann.link->Session().CurrentChatRoom(), "Pits");

    ASSERT_NO_FATAL_FAILURE(
        RestartWhileAnnWaits(bob, [&] { bob.CreateChatRoom("Pits", "bob-only"); }));

    ASSERT_TRUE(WaitUntilBack(ann, [&] {
        return ann.link->Session().Directory().FindChatRoom("Pits") != nullptr &&
               ann.link->Session().CurrentChatRoom() == "MAIN";
    })) << ann.main->StatusText().toStdString();
    EXPECT_FALSE(ann.HasJoined("Pits"));
    EXPECT_EQ(ann.link->Session().JoinedChatRooms().count("Pits"), 0u);
}

// Ann joins Bob's F1 2002 room Monza, whose track she lacks, and says Yes to its download. Her
// stream is cut while the archive is on its way and the reconnect comes back before it is in.
// When the download ends she is in Monza, asked once.
TEST_F(ReconnectTest, ADropDuringAJoinsTrackDownloadKeepsTheJoin) {
    const std::string path = "/partner/dloads/Games/f12002/tracks/monza02.zip";
    const std::string archive =
        ::qorsa::test::ReadFile(fs::path(QORSA_SOURCE_DIR) / "share" / "web" / path.substr(1));
    ASSERT_FALSE(archive.empty());
    ::qorsa::test::HttpFixture partner;
    partner.ServeHeld(path, archive, archive.size() / 2);
    m_ann.reset();
    m_ann = std::make_unique<Client>(m_skin, m_folder.Path() / "ann2", m_relay->Port(), m_catalogue,
                                     ShortWaits(), partner.RawBaseUrl() + "/partner");
    Client& ann = *m_ann;
    const fs::path monza = ann.driveC / "Games" / "F1 2002" / "GameData" / "Locations" / "Monza";
    fs::remove_all(monza);
    ann.AddF1Profile("Ann");
    ann.yesTo = {rooms::kDownloadTrackQuestion};
    ann.LogIn("Ann", "pw-ann");
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.AddF1Profile("Bob");
    bob.RegisterAndLogIn("Bob", "pw-bob");
    bob.HostRoom("Monza", 4, {}, kF1, kF1Class, kF1Monza);

    // The stream is cut once the archive has begun to come; it comes on a while after she is
    // back, time enough for a JOIN_ROOM to reach the relay. Until then none has gone out.
    enum class Step { Downloading, Cut, Reconnecting, Back, Released };
    Step step = Step::Downloading;
    std::chrono::steady_clock::time_point backAt;
    int joinsBeforeTheTrack = -1;
    ann.rig.onEvents = [&] {
        if (step == Step::Downloading && !partner.Requests().empty()) {
            m_relay->Cut();
            step = Step::Cut;
        } else if (step == Step::Cut && ann.Keeper().Active()) {
            step = Step::Reconnecting;
        } else if (step == Step::Reconnecting && ann.Back()) {
            step = Step::Back;
            backAt = std::chrono::steady_clock::now();
        } else if (step == Step::Back &&
                   std::chrono::steady_clock::now() - backAt > std::chrono::milliseconds(500)) {
            step = Step::Released;
            joinsBeforeTheTrack = m_relay->LinesSent("JOIN_ROOM:");
            partner.ReleaseHeld();
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return ann.rooms->RowOf("Monza").isValid(); }));
    ann.rooms->List()->setCurrentIndex(ann.rooms->RowOf("Monza"));
    // The click returns once the waited download, and the join after it, are done.
    ann.rooms->JoinButton()->click();
    ann.rig.onEvents = nullptr;
    EXPECT_EQ(step, Step::Released) << "the reconnect came back while the download ran";
    EXPECT_EQ(joinsBeforeTheTrack, 0) << "no join before the track is in";
    ASSERT_TRUE(WaitUntil([&] { return ann.InRoomWithServer("Monza"); }))
        << ann.main->StatusText().toStdString();
    EXPECT_TRUE(ann.Back());
    EXPECT_EQ(ann.questions, Client::Names{rooms::kDownloadTrackQuestion});
    EXPECT_TRUE(ann.messages.empty()) << testing::PrintToString(ann.messages);
    EXPECT_TRUE(fs::exists(monza / "Monza.SCN"));
    EXPECT_EQ(ann.link->Session().CurrentRoom()->HostName, "Bob");
    EXPECT_EQ(bob.link->Session().CurrentRoom()->Drivers.count("Ann"), 1u);
    EXPECT_EQ(m_relay->LinesSent("JOIN_ROOM:"), 1);
}

// Ann launches her race in Monza and her stream ends right after the lobby's RACE_STARTING: the
// game starts with the connection already gone. No LOGIN goes out while it runs and she stays
// in her room; when the game ends she logs in and is back in it.
TEST_F(ReconnectTest, AGameStartedAtTheDropHoldsTheLoginBackUntilItEnds) {
    Client& ann = *m_ann;
    ann.HostRoom("Monza");
    const int logins = m_relay->LinesSent("LOGIN:");
    const int connections = m_relay->Accepted();

    m_relay->CutAfterNextMessage("RACE_STARTING:");
    ann.rooms->RoomWindow()->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    ASSERT_TRUE(WaitUntil([&] { return ann.race.InGame() && ann.main->IsGameRunning(); }));
    const fs::path game = ann.driveC / "Games" / "RS3";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / "standin-run.txt"); }));
    // Longer than several waits of the backoff.
    QTest::qWait(2500);
    EXPECT_EQ(ann.Keeper().CurrentState(), Reconnector::State::AwaitingGame);
    EXPECT_EQ(m_relay->LinesSent("LOGIN:"), logins) << "no login over the running race";
    ASSERT_NE(ann.link->Session().CurrentRoom(), nullptr);
    EXPECT_EQ(ann.link->Session().CurrentRoom()->RoomName, "Monza");

    ::qorsa::test::WriteFile(game / "standin.quit", "");
    ASSERT_TRUE(WaitUntilBack(ann, [&] {
        return !ann.race.InGame() && ann.InRoomWithServer("Monza");
    })) << ann.main->StatusText().toStdString();
    EXPECT_EQ(m_relay->LinesSent("LOGIN:"), logins + 1);
    EXPECT_EQ(m_relay->Accepted(), connections + 1);
    EXPECT_EQ(ann.link->Session().CurrentRoom()->HostName, "Ann");
    EXPECT_FALSE(m_loginPrompted);
    EXPECT_TRUE(ann.messages.empty()) << testing::PrintToString(ann.messages);
    EXPECT_FALSE(ann.main->isHidden()) << "the lobby is back after the game";
}

// The lobby's answer to the reconnect's LOGIN comes after the attempt's time limit. It is taken
// as that attempt's login: no second attempt, and Bob sees Ann come back once.
TEST_F(ReconnectTest, ALoginAnswerLaterThanTheAttemptsLimitIsThatAttemptsLogin) {
    lobby::BackoffPolicy slow = ShortWaits();
    slow.baseMs = 2000;
    slow.limitMs = 8000;
    slow.attemptLimitMs = 1000;
    m_ann.reset();
    m_ann = std::make_unique<Client>(m_skin, m_folder.Path() / "ann2", m_relay->Port(), m_catalogue,
                                     slow);
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    Client& ann = *m_ann;
    ann.LogIn("Ann", "pw-ann");
    ann.CreateChatRoom("Paddock", "");
    const int connections = m_relay->Accepted();
    const int logins = m_relay->LinesSent("LOGIN:");
    const auto comebacks = [&] {
        return bob.chat->Pane("MAIN")->toPlainText().count(QStringLiteral("Ann IS BACK"));
    };
    // Her first login took over the seat of the client this test replaced.
    const int before = comebacks();

    // Past the limit, and well inside the wait before the next attempt.
    m_relay->HoldNextMessage("LOGIN:", std::chrono::milliseconds(1500));
    m_relay->Cut();
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    ASSERT_TRUE(WaitUntilBack(ann, [&] { return m_relay->Released() && ann.HasJoined("Paddock"); }))
        << ann.main->StatusText().toStdString() << ", attempts " << ann.Keeper().Attempts()
        << ", released " << m_relay->Released() << ", logins "
        << m_relay->LinesSent("LOGIN:") - logins;
    // Longer than the wait before a second attempt would have been.
    QTest::qWait(5000);
    EXPECT_TRUE(ann.Back());
    EXPECT_EQ(ann.Keeper().Attempts(), 1);
    EXPECT_EQ(m_relay->Accepted(), connections + 1);
    EXPECT_EQ(m_relay->LinesSent("LOGIN:"), logins + 1);
    EXPECT_FALSE(m_loginPrompted);
    EXPECT_EQ(comebacks(), before + 1) << bob.chat->Pane("MAIN")->toPlainText().toStdString();
    EXPECT_TRUE(ann.HasJoined("Paddock"));
}

// Ann sits in Bob's room Monza when she logs in with a second copy elsewhere, her first copy's
// connection still open. The first says why it lost the lobby, tries nothing more and offers its
// login panel; the second has her seat in Monza, and Bob never sees her leave. Logging in at the
// first copy again takes the seat back the same way, and the second stops in turn.
TEST_F(ReconnectTest, ALoginFromAnotherCopyTakesTheSeatAndTheReplacedCopyStops) {
    Client bob(m_skin, m_folder.Path() / "bob", m_port, m_catalogue);
    bob.RegisterAndLogIn("Bob", "pw-bob");
    bob.HostRoom("Monza");
    Client& ann = *m_ann;
    ann.JoinRoom("Monza");
    const int logins = m_relay->LinesSent("LOGIN:");
    const std::string told = lobby::kLoggedInElsewhereText;
    const auto toldWhy = [&](const Client& copy) {
        return std::find(copy.messages.begin(), copy.messages.end(), told) != copy.messages.end();
    };
    bool annLeft = false;
    const auto annStays = [&] {
        const lobby::RoomEntry* monza = bob.link->Session().CurrentRoom();
        annLeft = annLeft || monza == nullptr || monza->Drivers.count("Ann") == 0;
        return true;
    };

    Client elsewhere(m_skin, m_folder.Path() / "ann-elsewhere", m_port, m_catalogue);
    elsewhere.LogIn("Ann", "pw-ann");
    ASSERT_TRUE(WaitUntil([&] { return annStays() && toldWhy(ann); }))
        << testing::PrintToString(ann.messages);
    EXPECT_TRUE(ann.LastLine("MAIN").contains(QString::fromLatin1(told.c_str())))
        << ann.LastLine("MAIN").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return annStays() && ann.main->LoginButton()->IsOpen(); }));
    EXPECT_TRUE(ann.main->LoginPanel()->LoginButton()->isEnabled());
    EXPECT_EQ(ann.main->StatusText(), "Please Login or Register as a new User");
    EXPECT_FALSE(ann.rooms->RoomWindow()->IsPanelOpen()) << "no room window of a lost seat";
    EXPECT_FALSE(ann.main->CancelReconnectButton()->isVisible());
    Shoot(*ann.main, "logged-in-elsewhere");
    // Longer than several waits of the backoff: the first copy tries no login of its own.
    QTest::qWait(2500);
    annStays();
    EXPECT_EQ(m_relay->LinesSent("LOGIN:"), logins);
    EXPECT_EQ(ann.Keeper().CurrentState(), Reconnector::State::Stopped);
    EXPECT_TRUE(elsewhere.Back());
    EXPECT_FALSE(toldWhy(elsewhere));
    EXPECT_TRUE(bob.LastLine("MAIN").contains("Ann IS BACK")) << bob.LastLine("MAIN").toStdString();

    // The seat in Monza is the second copy's: its join is answered as a member's. Monza was
    // there before its login: the menu's rooms button shows the list as it is now.
    for (int click = 0; click < 2; ++click) {
        elsewhere.main->MenuPanel()->RoomsButton()->click();
    }
    ASSERT_TRUE(elsewhere.rooms->IsOpen());
    elsewhere.JoinRoom("Monza");
    annStays();
    EXPECT_EQ(bob.link->Session().CurrentRoom()->Drivers.size(), 2u);
    EXPECT_FALSE(annLeft) << "Bob saw Ann leave his room";

    // The user's own login at the first copy takes the seat back; the second stops as well.
    ann.main->LoginPanel()->LoginButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return annStays() && toldWhy(elsewhere) && ann.Back(); }));
    EXPECT_EQ(m_relay->LinesSent("LOGIN:"), logins + 1);
    EXPECT_EQ(elsewhere.Keeper().CurrentState(), Reconnector::State::Stopped);
    EXPECT_TRUE(WaitUntil([&] { return elsewhere.main->LoginButton()->IsOpen(); }));
    EXPECT_FALSE(annLeft);
}

TEST_F(ReconnectTest, WrongPasswordAfterRestartStopsTheAttemptsWithTheMessage) {
    Client& ann = *m_ann;
    // The server is stopped before its database is edited, so the change is made while no server
    // has the file in use, and the next one starts with it.
    ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Active(); }));
    {
        // The password was changed meanwhile: the stored hash no longer matches.
        platform::SqliteDb db(m_db.string());
        // No password can match this text as a hash, so the login that the reconnector repeats is
        // refused. The enclosing block closes the database before the server opens it.
        ASSERT_TRUE(db.Exec("UPDATE accounts SET password_hash = 'changed elsewhere'"));
    }
    StartServer(m_port);
    ASSERT_TRUE(m_server->Running());
    // The long limit leaves time for the waits between attempts: the client may be in the middle
    // of one when the server returns.
    ASSERT_TRUE(WaitUntil(
        [&] { return ann.Keeper().CurrentState() == Reconnector::State::Stopped; }, 30000));
    EXPECT_EQ(ann.main->StatusText().toStdString(),
              "Reconnecting stopped: Invalid username or password");
    EXPECT_TRUE(ann.LastLine("MAIN").contains("Reconnecting stopped: Invalid username or password"))
        << ann.LastLine("MAIN").toStdString();
    EXPECT_FALSE(ann.main->CancelReconnectButton()->isVisible());
    // The refusal ends the attempts but doesn't push the login panel in front of the user; the
    // reason stands in the status line and in the chat.
    EXPECT_FALSE(ann.main->LoginButton()->IsOpen());
    const int connections = m_relay->Accepted();
    // Several times the base wait of 300 ms, so an attempt still planned would have reached the
    // relay by then.
    QTest::qWait(1500);
    EXPECT_EQ(m_relay->Accepted(), connections) << "no further attempt";
}

TEST_F(ReconnectTest, CancelFromTheKeyboardAndTurnedOffKeepTheOldBehaviour) {
    Client& ann = *m_ann;
    ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
    // Waits for a first attempt, so the cancel comes in the middle of reconnecting and not before
    // it has begun.
    ASSERT_TRUE(WaitUntil([&] { return ann.Keeper().Attempts() >= 1; }));
    QPushButton* cancel = ann.main->CancelReconnectButton();
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->accessibleName(), "Cancel Reconnect");
    cancel->setFocus();
    ASSERT_TRUE(cancel->hasFocus()) << "reachable from the keyboard";
    // Space presses the focused button as a click would. The state is checked right after it
    // without a wait, because cancelling takes effect during the key press.
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_EQ(ann.Keeper().CurrentState(), Reconnector::State::Stopped);
    EXPECT_EQ(ann.main->StatusText().toStdString(), lobby::kReconnectCancelledText);
    EXPECT_FALSE(cancel->isVisible());
    // A connect already under way may still reach the relay; none starts after it.
    QTest::qWait(300);
    const int connections = m_relay->Accepted();
    QTest::qWait(1500);
    EXPECT_EQ(m_relay->Accepted(), connections);

    // A new program with reconnecting turned off: a drop ends the session as it always did.
    m_ann.reset();
    StartServer(m_port);
    ASSERT_TRUE(m_server->Running());
    m_ann =
        std::make_unique<Client>(m_skin, m_folder.Path() / "ann2", m_relay->Port(), m_catalogue);
    lobby::StoreReconnectEnabled(m_ann->settings, false);
    // Ann's account is already in the database, which the restarted server uses again, so
    // registering needs another name.
    m_ann->RegisterAndLogIn("Bob", "pw-bob");
    const int before = m_relay->Accepted();
    m_relay->Cut();
    // With reconnecting off, the user gets the plain message that asks him to log out and connect
    // again. It also shows that the drop was noticed, so the quiet wait below starts after it.
    ASSERT_TRUE(WaitUntil([&] {
        return m_ann->LastLine("MAIN").contains(
            "CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND RECONNECT.");
    }));
    QTest::qWait(1500);
    // Neither a new connection at the relay nor an active reconnector: the drop has ended the
    // session for good.
    EXPECT_EQ(m_relay->Accepted(), before);
    EXPECT_FALSE(m_ann->Keeper().Active());
}

} // namespace
} // namespace qorsa::desktop::test
