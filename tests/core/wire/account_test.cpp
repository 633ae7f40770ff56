// The client core against the real server: version handshake, registration, login, the lists
// that follow it, logout and the server going away.
#include "wire_rig.h"

#include <signal.h>

#include <array>
#include <fstream>
#include <iterator>

namespace qorsa::wire_test {
namespace {

// The version line is the one thing the client writes before the panel opens. The lists are
// compared whole and in order, so a second address request, an extra command or an additional
// panel call would fail the test as surely as a missing one.
TEST_F(WireTest, AcceptedVersionOpensTheLoginPanel) {
    StartServer();
    auto a = Connect();
    EXPECT_EQ(a->fetcher.urls, std::vector<std::string>{"http://service.test/server_ip.txt"});
    EXPECT_EQ(a->transport.Written(), "VERSION:2.117\r\n");
    EXPECT_EQ(a->log.Calls(),
              (std::vector<std::string>{"prompt.Status(Please Login or Register as a new User)",
                                        "main.OpenLoginPanel()"}));
    EXPECT_TRUE(a->processes.started.empty());
    EXPECT_EQ(a->connection.HeldBytes(), 0u);
}

// The client is put together by hand here, because its host needs a program file before the
// refusal arrives and the refusal ends in an exit instead of a login panel.
TEST_F(WireTest, RefusedVersionStartsTheUpdateCopyAndEndsTheProgram) {
    StartServer({"--min-version", "2.200"});
    auto a = std::make_unique<WireClient>();
    const auto program = m_dir.Path() / "QORSA2";
    std::ofstream(program, std::ios::binary) << "program bytes";
    a->host.programFile = program;
    PointAtLobby(*a);
    a->connection.ConnectToLobby();
    auto* c = a.get();
    // The host records the exit code and lets the test go on. Pumping stops at that record, so the
    // copy has to be written and started before the exit or in the same turn.
    ASSERT_TRUE(PumpUntil({c}, [c] { return !c->host.endedWith.empty(); }));

    EXPECT_EQ(a->host.endedWith, std::vector<int>{0});
    ASSERT_EQ(a->processes.started.size(), 1u);
    EXPECT_EQ(a->processes.started[0].program, m_dir.Path() / "QORSA2_update");
    // The server's minimum version travels on without its point: 2.200 becomes =2200. The leading
    // blank belongs to the command line.
    EXPECT_EQ(a->processes.started[0].commandLine, " -AUTO_UPDATE =2200");
    EXPECT_EQ(a->processes.started[0].workingFolder, m_dir.Path());
    std::ifstream copy(m_dir.Path() / "QORSA2_update", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "program bytes");
    // No login panel, and nothing after the refusal is handled.
    EXPECT_FALSE(a->Saw("main.OpenLoginPanel()"));
    // Handed straight to the connection, without the server: a complete login answer with one
    // driver. If lines were still handled after the refusal, X would stand in the directory.
    a->connection.OnData("LOGIN:OK;USERS:;USER:X;USERS_END:;");
    EXPECT_TRUE(a->session.Directory().Drivers().empty());
}

// Each case goes to the server over the same connection, so this also shows that a refused
// registration leaves the client able to try again.
TEST_F(WireTest, RegistrationRefusalsReachTheRegistrationPanel) {
    StartServer();
    // This client takes the name first and keeps it for the whole test, which is what the first
    // case runs into.
    auto first = Online("Taken");
    auto a = Connect();
    struct Case {
        const char* what;
        Registration form;
        const char* expected;
    };
    // Each case starts from a form that is filled in properly and spoils one thing, so the
    // expected text can be put down to that field alone.
    auto form = [](const std::string& name) { return Form(name, 56000, 512000); };
    std::vector<Case> cases;
    cases.push_back({"name in use", form("Taken"), "register.Failed(Username already exists)"});
    // 21 plain letters: nothing but the length can be the reason, though the text names both
    // causes. The two cases with 51 letters below work the same way.
    cases.push_back({"name too long", form(std::string(21, 'n')),
                     "register.Failed(Username contains invalid characters or is too long)"});
    {
        auto f = form("NoPassword");
        f.password.clear();
        cases.push_back({"empty password", f, "register.Failed(Password must not be empty)"});
    }
    {
        auto f = form("LongReal");
        f.realName = std::string(51, 'r');
        cases.push_back(
            {"real name too long", f, "register.Failed(Real Name contains invalid characters)"});
    }
    {
        auto f = form("LongMail");
        f.email = std::string(51, 'e');
        cases.push_back(
            {"e-mail too long", f, "register.Failed(E-Mail Address contains invalid characters)"});
    }
    for (const auto& c : cases) {
        // Without clearing, the answer to the previous case would end the wait at once and be
        // compared with this case's text.
        a->log.Clear();
        // True means that the form went out, not that it was accepted; the refusal comes later as
        // a panel call.
        ASSERT_TRUE(a->commands.Register(c.form)) << c.what;
        auto* p = a.get();
        ASSERT_TRUE(PumpUntil({p}, [p] { return !p->Calls("register.").empty(); })) << c.what;
        EXPECT_EQ(a->Calls("register."), std::vector<std::string>{c.expected}) << c.what;
    }

    // Refused by the client before anything goes out.
    a->log.Clear();
    // A copy of everything written so far. A reference would follow later writes and make the
    // comparison below pass whatever was sent.
    const auto written = a->transport.Written();
    EXPECT_FALSE(a->commands.Register(form("X")));
    EXPECT_EQ(a->log.Calls(),
              std::vector<std::string>{"prompt.Box(Username must be at least 2 characters)"});
    EXPECT_EQ(a->transport.Written(), written);
}

// An unknown name and a wrong password get the same text, so the answer does not tell which of the
// two was wrong.
TEST_F(WireTest, LoginRefusalsAreShownWithTheServersText) {
    StartServer();
    auto first = Online("Ann");
    auto b = Connect();
    // The answer is not awaited. The login lines follow on the same connection, and the wait below
    // looks at login calls alone, so a late registration answer does not disturb it.
    ASSERT_TRUE(b->commands.Register(Form("Bob", 56000, 512000)));
    struct Case {
        const char* name;
        const char* password;
        const char* expected;
    } cases[] = {
        {"Bob", "wrong", "login.Failed(Invalid username or password)"},
        {"Nobody", "pw-Nobody", "login.Failed(Invalid username or password)"},
        // Ann is online: a wrong password for her is refused like any other.
        {"Ann", "pw-Bob", "login.Failed(Invalid username or password)"},
    };
    for (const auto& c : cases) {
        b->log.Clear();
        b->login.field = c.name;
        ASSERT_TRUE(b->commands.Login(c.name, c.password));
        auto* p = b.get();
        ASSERT_TRUE(PumpUntil({p}, [p] { return !p->Calls("login.").empty(); })) << c.name;
        EXPECT_EQ(b->Calls("login."), std::vector<std::string>{c.expected}) << c.name;
        // A refused login must leave no trace: the session has no user name, and no driver list
        // was filled.
        EXPECT_EQ(b->session.UserName(), "") << c.name;
        EXPECT_TRUE(b->session.Directory().Drivers().empty()) << c.name;
    }
}

TEST_F(WireTest, LoginFillsEveryListOfTheDirectory) {
    // Teams are entered by separate runs of the server program on the same database, before the
    // server that the clients use is started. Ann and Bob are named as members before they come
    // online.
    ASSERT_EQ(test::RunProgram(test::LobbydBinary(),
                               {"--db", Db(), "--add-team", "Red Bulls", "--team-admin", "Ann",
                                "--team-members", "Ann Bob"}),
              0);
    ASSERT_EQ(test::RunProgram(test::LobbydBinary(), {"--db", Db(), "--add-team", "Zeta"}), 0);
    StartServer();
    auto a = Online("Ann", 56000, 512000);
    auto b = Online("Bob", 1024000, 8192000);
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));

    // Ann saw Bob arrive as an update, while Bob received her in his full list. Both ways have to
    // end in the same directory, so the same checks run on each client.
    for (WireClient* c : {a.get(), b.get()}) {
        const auto& dir = c->session.Directory();
        SCOPED_TRACE(c->session.UserName());
        ASSERT_EQ(dir.Drivers().size(), 2u);
        const DriverEntry* ann = dir.FindDriver("Ann");
        const DriverEntry* bob = dir.FindDriver("Bob");
        ASSERT_TRUE(ann && bob);
        EXPECT_EQ(ann->UploadSpeed, 56000);
        EXPECT_EQ(ann->DownloadSpeed, 512000);
        EXPECT_EQ(bob->UploadSpeed, 1024000);
        EXPECT_EQ(bob->DownloadSpeed, 8192000);
        EXPECT_EQ(ann->Country, 97);
        EXPECT_EQ(bob->ChatRoom, "MAIN");
        // The server hands out the profile numbers, so the test asks that they are positive and
        // different and does not fix their values.
        EXPECT_GT(ann->ProfileNumber, 0);
        EXPECT_NE(ann->ProfileNumber, bob->ProfileNumber);
        EXPECT_TRUE(ann->Room.empty());
        // The server never hands out a password.
        EXPECT_TRUE(ann->Password.empty() && bob->Password.empty());

        ASSERT_EQ(dir.Teams().size(), 2u);
        const TeamEntry* team = dir.FindTeam("Red Bulls");
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team->Administrator, "Ann");
        EXPECT_EQ(team->Members, "Ann Bob");
        EXPECT_NE(dir.FindTeam("Zeta"), nullptr);

        EXPECT_NE(dir.FindChatRoom("MAIN"), nullptr);
        EXPECT_TRUE(dir.Rooms().empty());
        // The driver list comes between a USERS and a USERS_END line; false here means the end has
        // been seen and the list is complete.
        EXPECT_FALSE(c->session.UsersReceiving());
        EXPECT_EQ(c->connection.HeldBytes(), 0u);
        // Once for each client: Bob's login did not make Ann's client refresh its teams again.
        EXPECT_EQ(c->log.Count("teams.Refresh()"), 1);
    }
    // Each driver's own line carries his details; the other's does not.
    EXPECT_EQ(a->session.Directory().FindDriver("Ann")->RealName, "Real Ann");
    EXPECT_EQ(a->session.Directory().FindDriver("Ann")->Email, "Ann@example.org");
    EXPECT_EQ(b->session.Directory().FindDriver("Bob")->RealName, "Real Bob");
    EXPECT_EQ(a->session.Directory().FindDriver("Bob")->RealName, "");

    // Ann was there first: Bob reached her as one added row and a server line.
    EXPECT_TRUE(a->Saw("drivers.AddOrUpdate(Bob)"));
    EXPECT_TRUE(a->Saw("chat.Server(MAIN:Bob IS ONLINE)"));
    // Bob got the full lists, each rebuilt once.
    EXPECT_EQ(b->log.Count("drivers.Rebuild()"), 1);
    EXPECT_EQ(b->log.Count("rooms.Rebuild()"), 1);
    EXPECT_EQ(b->log.Count("chat.RebuildRooms()"), 1);
    EXPECT_FALSE(b->Saw("drivers.AddOrUpdate(Ann)"));
}

// Bob comes online with 1024000 and 8192000 and then sends 33000 and 48000. Country and status
// change in both directories, his own included, while the speeds stay at the first pair.
TEST_F(WireTest, LaterDriverLinesChangeStatusButKeepTheFirstSpeeds) {
    StartServer();
    auto a = Online("Ann");
    auto b = Online("Bob", 1024000, 8192000);
    ASSERT_TRUE(b->commands.SetStatus("Back in 5"));
    ProfileUpdate update;
    // His present password goes into both fields, so the update changes the other details and
    // leaves the login as it was.
    update.password = update.confirmPassword = "pw-Bob";
    update.realName = "Robert";
    update.email = "bob@example.org";
    update.country = 38;
    update.uploadSpeed = 33000;
    update.downloadSpeed = 48000;
    ASSERT_TRUE(b->commands.UpdateProfile(update));
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));

    for (WireClient* c : {a.get(), b.get()}) {
        const DriverEntry* bob = c->session.Directory().FindDriver("Bob");
        ASSERT_NE(bob, nullptr);
        // Field 3 is the activity word the icon is chosen by; the driver's own line is field 4,
        // which the Status column shows first.
        EXPECT_EQ(bob->UserStatus, "CHAT");
        EXPECT_EQ(bob->ServerStatus, "Back in 5");
        EXPECT_EQ(bob->Country, 38);
        EXPECT_EQ(bob->UploadSpeed, 1024000);
        EXPECT_EQ(bob->DownloadSpeed, 8192000);
    }
    EXPECT_EQ(b->session.Directory().FindDriver("Bob")->RealName, "Robert");
}

TEST_F(WireTest, GamesBackgroundAndCareerReachTheOtherDirectory) {
    StartServer();
    auto a = Online("Ann");
    auto b = Online("Bob");
    b->commands.GameReset();
    // Two entries for the same game still raise a single flag.
    b->commands.Game("GTR", "BobGTR", {{2, 7, 70}, {2, 8, 81}});
    b->commands.Game("F1RC", "Bob", {{13, 1, 5}});
    b->commands.Background(true);
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    const DriverEntry* bob = a->session.Directory().FindDriver("Bob");
    ASSERT_NE(bob, nullptr);
    std::array<bool, 11> flags{};
    flags[1] = true;  // GTR
    flags[10] = true; // F1RC
    // The whole array is compared, so a flag raised for a game Bob did not send would fail too.
    EXPECT_EQ(bob->GameFlags, flags);
    EXPECT_TRUE(bob->Dimmed);

    // A reset with no game lines after it leaves Bob with no games at all.
    b->commands.GameReset();
    b->commands.Background(false);
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    // Looked up again, because handling the new lines may have replaced the entry the old pointer
    // refers to.
    bob = a->session.Directory().FindDriver("Bob");
    EXPECT_EQ(bob->GameFlags, (std::array<bool, 11>{}));
    EXPECT_FALSE(bob->Dimmed);

    // The career request takes no name; it asks about the driver selected in the session. Bob has
    // no races in this database, so his four numbers come back as zeros.
    a->session.SelectedDriver() = "Bob";
    a->commands.RequestCareer();
    ASSERT_TRUE(Settle(*a));
    EXPECT_EQ(a->Calls("profile."), std::vector<std::string>{"profile.Career(Bob|,0,0,0,0)"});
}

TEST_F(WireTest, LogoutRemovesTheDriverEverywhereElse) {
    StartServer();
    auto a = Online("Ann");
    auto b = Online("Bob");
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    b->commands.Logout();
    // Taking the text from the last LOGOUT to the end shows that nothing was written after it. If
    // the line were missing, substr would throw and the test would fail.
    EXPECT_EQ(b->transport.Written().substr(b->transport.Written().rfind("LOGOUT:")),
              "LOGOUT:Bob\r\n");
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    EXPECT_EQ(a->session.Directory().FindDriver("Bob"), nullptr);
    EXPECT_TRUE(a->Saw("drivers.Remove(Bob)"));
    // The client keeps its lists after logging out; the connection stays and can log in again.
    EXPECT_NE(b->session.Directory().FindDriver("Ann"), nullptr);
    // Bob's first login already logged a success; it has to go, or the wait below would end before
    // the second login is answered.
    b->log.Clear();
    ASSERT_TRUE(b->commands.Login("Bob", "pw-Bob"));
    auto* p = b.get();
    ASSERT_TRUE(PumpUntil({p}, [p] { return p->Saw("login.Succeeded()"); }));
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    EXPECT_NE(a->session.Directory().FindDriver("Bob"), nullptr);
}

TEST_F(WireTest, ServerGoingAwayShowsTheResetLineAndTheConnectingStatus) {
    StartServer();
    auto a = Online("Ann");
    // Lines left over from the login must be handled before the log is cleared, or one of them
    // would end the wait below in place of the reset.
    ASSERT_TRUE(Settle(*a));
    a->log.Clear();
    ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
    auto* p = a.get();
    // The wait ends with the first recorded call, yet both lines are expected afterwards, so the
    // client has to report the reset and the new status within one turn.
    ASSERT_TRUE(PumpUntil({p}, [p] { return !p->log.Calls().empty(); }));
    EXPECT_EQ(a->log.Calls(),
              (std::vector<std::string>{
                  "chat.Server(MAIN:CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND "
                  "RECONNECT.)",
                  "prompt.Status(Connecting To QORSA Server...)"}));
    // A command after the reset goes nowhere and changes nothing.
    const auto written = a->transport.Written();
    a->commands.RequestDrivers();
    EXPECT_EQ(a->transport.Written(), written);
    EXPECT_NE(a->session.Directory().FindDriver("Ann"), nullptr);
}

} // namespace
} // namespace qorsa::wire_test
