// Real qorsa-lobbyd processes on PostgreSQL: two lobbies sharing one database, and one lobby
// whose database stops and starts again under it.
#include "lobbyd_harness.h"
#include "support/postgres_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace qorsa::lobbyd::testing;
using qorsa::test::PostgresValue;

namespace {

std::vector<std::string> LobbyArgs(const std::string& db) {
    return {
        "--port", "0", "--db", db, "--fast-hash", "--failure-delay-ms", "0", "--min-race-seconds",
        "0"};
}

std::string Register(const std::string& name) {
    return "REGISTER:" + name + ",pw-" + name + ",Real,mail@example.org,6,56000-512000";
}

// A driver who hosts a room alone and reports one race from start to end.
void RaceAlone(LobbyClient& host, const std::string& name, const std::string& room) {
    host.Send("CREATE_ROOM:" + RoomRecord(name, room));
    host.Send("JOIN_ROOM:" + room + "," + name + ",A,1");
    ASSERT_TRUE(host.WaitFor("JOINED_ROOM:" + name));
    host.Send("START_RACE:" + room);
    host.Send("RACE_STARTED:" + room);
    host.Send("RACE_ENDED:" + room);
    ASSERT_TRUE(host.WaitFor("ROOM_STATUS:" + room + "," + name + ",127.0.0.1,,RACING"));
    ASSERT_TRUE(host.WaitFor("ROOM_STATUS:" + room + ","));
}

// The career as another lobby tells it. A round's answers go out before the round commits, so a
// lobby asked at once may still tell the career before the race: asked again, bounded.
std::optional<std::string> Career(LobbyClient& asker, const std::string& self,
                                  const std::string& of, const std::string& expected) {
    std::optional<std::string> answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        asker.Send("REQUEST_CAREER:" + self + "," + of);
        answer = asker.WaitFor("DRIVER_CAREER:");
        if (answer == expected) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return answer;
}

} // namespace

TEST(LobbydOnPostgres, TwoLobbiesShareAccountsCareersAndNames) {
    const auto socket = qorsa::test::SharedPostgresSocket();
    if (socket.empty()) {
        GTEST_SKIP() << "no PostgreSQL in this run (scripts/test.sh starts one)";
    }
    const auto db = qorsa::test::NewPostgresDatabase(socket);
    ASSERT_FALSE(db.empty());
    LobbydProcess a(LobbyArgs(db));
    LobbydProcess b(LobbyArgs(db));
    ASSERT_TRUE(a.Running() && b.Running());

    // Registered on A, logs in on B.
    LobbyClient ace(a.LobbyPort());
    ASSERT_TRUE(ace.RegisterAndLogin("Ace", "pw-Ace"));
    LobbyClient bob(b.LobbyPort());
    ASSERT_TRUE(bob.RegisterAndLogin("Bob", "pw-Bob"));
    LobbyClient aceOnB(b.LobbyPort());
    aceOnB.Send("VERSION:2.117");
    aceOnB.Send("LOGIN:Ace,wrong");
    EXPECT_EQ(aceOnB.WaitFor("LOGIN:"), "LOGIN:FAILED,Invalid username or password");

    // One name on both lobbies at the same moment, in several spellings: one account each time,
    // and the other client is told the name is taken.
    for (const auto& [onA, onB] : {std::pair{"Max", "Max"}, {"Lia", "LIA"}, {"kim", "Kim"}}) {
        LobbyClient x(a.LobbyPort());
        LobbyClient y(b.LobbyPort());
        x.Send("VERSION:2.117");
        y.Send("VERSION:2.117");
        ASSERT_TRUE(x.WaitFor("VERSION:") && y.WaitFor("VERSION:"));
        x.Send(Register(onA));
        y.Send(Register(onB));
        std::vector<std::string> answers = {x.WaitFor("REGISTER:").value_or("none"),
                                            y.WaitFor("REGISTER:").value_or("none")};
        std::sort(answers.begin(), answers.end());
        EXPECT_EQ(answers,
                  (std::vector<std::string>{"REGISTER:OK", "REGISTER:Username already exists"}))
            << onA;
        std::string key = onA;
        std::transform(key.begin(), key.end(), key.begin(), ::toupper);
        EXPECT_EQ(PostgresValue(db, "SELECT count(*) FROM accounts WHERE name_key = '" + key + "'"),
                  "1");
    }

    // A race on A is in B's career answer.
    RaceAlone(ace, "Ace", "Quick");
    EXPECT_EQ(Career(bob, "Bob", "Ace", "DRIVER_CAREER:Ace,,0,1,0,0"),
              "DRIVER_CAREER:Ace,,0,1,0,0");
    // A team added while both run is in the next login's list on either.
    ASSERT_EQ(RunLobbyd({"--db", db, "--add-team", "Red", "--team-admin", "Ace"}), 0);
    LobbyClient cid(a.LobbyPort());
    cid.Send("VERSION:2.117");
    cid.Send("LOGIN:Max,pw-Max");
    EXPECT_EQ(cid.WaitFor("LOGIN:"), "LOGIN:OK");
    EXPECT_EQ(cid.WaitFor("TEAMS:"), "TEAMS:Red:Ace:");
}

// PostgreSQL stops for a few seconds under a running lobby: the drivers online keep chatting,
// registering and logging in are refused with a reason, a race is still credited, and after the
// restart everything works again with nothing lost.
TEST(LobbydOnPostgres, LobbyRidesOutADatabaseRestart) {
    qorsa::test::PostgresServer server;
    ASSERT_TRUE(server.Running());
    const auto db = qorsa::test::NewPostgresDatabase(server.SocketDir());
    ASSERT_FALSE(db.empty());
    LobbydProcess lobby(LobbyArgs(db));
    ASSERT_TRUE(lobby.Running());
    LobbyClient ace(lobby.LobbyPort());
    ASSERT_TRUE(ace.RegisterAndLogin("Ace", "pw-Ace"));
    LobbyClient bob(lobby.LobbyPort());
    ASSERT_TRUE(bob.RegisterAndLogin("Bob", "pw-Bob"));
    bob.Send("LOGOUT:Bob");
    ASSERT_TRUE(ace.WaitFor("LOGOUT:Bob"));
    LobbyClient cid(lobby.LobbyPort());
    ASSERT_TRUE(cid.RegisterAndLogin("Cid", "pw-Cid"));

    ASSERT_TRUE(server.Stop());
    const std::string line = "CHAT:" + ChatPayload("Ace", "MAIN:still here?");
    ace.Send("CHAT:" + ChatPayload("Ace", "MAIN:still here?"));
    EXPECT_EQ(cid.WaitFor("CHAT:"), line);
    RaceAlone(ace, "Ace", "Outage");

    const std::string noDatabase = "The account database is unavailable. Please try again later";
    LobbyClient newcomer(lobby.LobbyPort());
    newcomer.Send("VERSION:2.117");
    newcomer.Send(Register("Dan"));
    EXPECT_EQ(newcomer.WaitFor("REGISTER:"), "REGISTER:" + noDatabase);
    newcomer.Send("LOGIN:Bob,pw-Bob");
    EXPECT_EQ(newcomer.WaitFor("LOGIN:"), "LOGIN:FAILED," + noDatabase);
    cid.Send("CHAT:" + ChatPayload("Cid", "MAIN:yes"));
    EXPECT_EQ(ace.WaitFor("CHAT:"), "CHAT:" + ChatPayload("Cid", "MAIN:yes"));

    ASSERT_TRUE(server.Start());
    // The lobby reconnects on its own within a few seconds; until then it keeps refusing.
    std::optional<std::string> answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        newcomer.Send(Register("Dan"));
        answer = newcomer.WaitFor("REGISTER:");
        if (answer != "REGISTER:" + noDatabase) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(answer, "REGISTER:OK");
    newcomer.Send("LOGIN:Bob,pw-Bob");
    EXPECT_EQ(newcomer.WaitFor("LOGIN:"), "LOGIN:OK");
    // The race run during the outage was written once the database came back.
    EXPECT_EQ(Career(cid, "Cid", "Ace", "DRIVER_CAREER:Ace,,0,1,0,0"),
              "DRIVER_CAREER:Ace,,0,1,0,0");
    EXPECT_EQ(PostgresValue(db, "SELECT total_races FROM accounts WHERE name = 'Ace'"), "1");
    EXPECT_EQ(PostgresValue(db, "SELECT count(*) FROM accounts"), "4");
}

// A lobby never starts without its accounts: an unreachable database ends it with an error.
TEST(LobbydOnPostgres, UnreachableDatabaseAtStartIsAnError) {
    TempFolder dir;
    const auto uri = "postgresql:///qorsa?host=" + (dir.Path() / "none").string() + "&user=x";
    EXPECT_EQ(RunLobbyd({"--port", "0", "--db", uri}), 1);
    EXPECT_EQ(RunLobbyd({"--db", uri, "--add-team", "Red"}), 1);
}
