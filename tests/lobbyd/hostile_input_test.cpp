// The real server under hostile clients: whatever one client does, another still gets an answer
// to a cheap command within a short bound, and the hostile client is contained.
#include "lobbyd_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qorsa::lobbyd::testing;

namespace {

// Bound for the bystander's answer. Generous for a sanitized build on a shared machine; a lobby
// that blocks (hashing on the loop, a quadratic compare) takes seconds or more.
constexpr int kAnswerBoundMs = 1500;

struct Rig {
    int port;
    std::unique_ptr<LobbyClient> bystander;
};

struct Row {
    const char* name;
    std::vector<std::string> args;
    // Does the harm, and checks how the server contained it.
    std::function<void(Rig&)> attack;
};

std::unique_ptr<LobbyClient> Connected(int port) {
    auto c = std::make_unique<LobbyClient>(port);
    c->Send("VERSION:2.117");
    EXPECT_EQ(c->WaitFor("VERSION:"), "VERSION:OK");
    return c;
}

std::unique_ptr<LobbyClient> LoggedIn(int port, const std::string& name) {
    auto c = std::make_unique<LobbyClient>(port);
    EXPECT_TRUE(c->RegisterAndLogin(name, "pw-" + name)) << name;
    return c;
}

void Attack(const Row& row) {
    TempFolder dir;
    std::vector<std::string> args = {"--port", "0", "--db", (dir.Path() / "lobby.db").string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    LobbydProcess server(args);
    ASSERT_TRUE(server.Running());
    Rig rig{server.LobbyPort(), LoggedIn(server.LobbyPort(), "Bystander")};
    rig.bystander->Sync();

    row.attack(rig);

    // The bystander's ping: a request whose answer he has not had yet.
    rig.bystander->Send("REQUEST_CHAT_ROOMS:Bystander");
    EXPECT_EQ(rig.bystander->WaitFor("CHAT_ROOMS_END:", kAnswerBoundMs), "CHAT_ROOMS_END:");
    EXPECT_FALSE(rig.bystander->HasPartial());
}

} // namespace

TEST(HostileInput, TheLobbyKeepsAnsweringOthers) {
    const Row rows[] = {
        {"a 1 MiB dotted VERSION is compared in one pass",
         {"--fast-hash", "--line-limit", "2097152"},
         [](Rig& rig) {
             LobbyClient attacker(rig.port);
             std::string version = "VERSION:2.117";
             while (version.size() < 1024 * 1024) {
                 version += ".0";
             }
             attacker.Send(version);
             EXPECT_EQ(attacker.WaitFor("VERSION:", kAnswerBoundMs), "VERSION:OK");
         }},
        {"a burst of 1,000 LOGIN lines is hashed off the loop, delayed and cut off",
         {"--failure-delay-ms", "200"},
         [](Rig& rig) {
             LobbyClient victim(rig.port);
             victim.Send("VERSION:2.117");
             victim.Send("REGISTER:Victim,secret,V,v@x.org,1,1-1");
             ASSERT_EQ(victim.WaitFor("REGISTER:"), "REGISTER:OK");
             LobbyClient attacker(rig.port);
             std::string burst = "VERSION:2.117\r\n";
             for (int i = 0; i < 1000; ++i) {
                 burst += "LOGIN:Victim,guess" + std::to_string(i) + "\r\n";
             }
             attacker.SendRaw(burst);
             // Meanwhile the bystander is served.
             rig.bystander->Send("REQUEST_ROOMS:Bystander");
             EXPECT_EQ(rig.bystander->WaitFor("ROOMS_END:", kAnswerBoundMs), "ROOMS_END:");
             // Five failures close the connection: five password checks, not a thousand.
             EXPECT_TRUE(attacker.WaitClosed());
             int answers = 0;
             while (attacker.WaitFor("LOGIN:FAILED,Invalid username or password")) {
                 ++answers;
             }
             EXPECT_EQ(answers, 5);
         }},
        {"a 1 MiB CHAT line with a slow reader connected drops only its sender",
         {"--fast-hash"},
         [](Rig& rig) {
             auto slow = LoggedIn(rig.port, "Slow");
             auto attacker = LoggedIn(rig.port, "Shouter");
             attacker->SendRaw("CHAT:" + std::string(1024 * 1024, 'x') + "\r\n");
             EXPECT_TRUE(attacker->WaitClosed());
             EXPECT_EQ(rig.bystander->WaitFor("LOGOUT:Shouter"), "LOGOUT:Shouter");
             // A chat line over the chat limit but within the line limit is refused, not relayed.
             auto talker = LoggedIn(rig.port, "Talker");
             talker->Send("CHAT:" + ChatPayload("Talker", "MAIN:" + std::string(8000, 'y')));
             EXPECT_EQ(talker->WaitFor("SERVER_CHAT:MAIN:Chat line too long"),
                       "SERVER_CHAT:MAIN:Chat line too long: at most 4096 characters");
         }},
        {"10,000 CREATE_CHAT_ROOM make three rooms",
         {"--fast-hash"},
         [](Rig& rig) {
             auto attacker = LoggedIn(rig.port, "Creator");
             std::string burst;
             for (int i = 0; i < 10000; ++i) {
                 burst += "CREATE_CHAT_ROOM:Creator,Y,Room" + std::to_string(i) + ",,,,N\r\n";
             }
             attacker->SendRaw(burst);
             attacker->Sync();
             rig.bystander->Sync();
             rig.bystander->Send("REQUEST_CHAT_ROOMS:Bystander");
             int rooms = 0;
             for (const auto& m : rig.bystander->Sync()) {
                 rooms += m.rfind("CHAT_ROOM:", 0) == 0;
             }
             EXPECT_EQ(rooms, 4); // MAIN and three of his
         }},
        {"a client that never reads is dropped at the output limit",
         {"--fast-hash", "--output-limit", "65536"},
         [](Rig& rig) {
             auto sleeper = LoggedIn(rig.port, "Sleeper");
             // Asks for far more than the socket buffers and the limit hold, reading nothing.
             std::string asks;
             for (int i = 0; i < 100000; ++i) {
                 asks += "REQUEST_DRIVERS:Sleeper\r\n";
             }
             sleeper->SendRaw(asks);
             EXPECT_EQ(rig.bystander->WaitFor("LOGOUT:Sleeper"), "LOGOUT:Sleeper");
         }},
        {"half-open and silent connections are closed at the login timeout",
         {"--fast-hash", "--login-timeout", "1"},
         [](Rig& rig) {
             LobbyClient halfOpen(rig.port);
             halfOpen.SendRaw("VERSION:2.117\r\nLOGIN:Bysta");
             halfOpen.ShutdownWrite();
             LobbyClient silent(rig.port);
             silent.SendRaw("VERSION:2.117\r\nLOGIN:Bysta");
             rig.bystander->Send("REQUEST_ROOMS:Bystander");
             EXPECT_EQ(rig.bystander->WaitFor("ROOMS_END:", kAnswerBoundMs), "ROOMS_END:");
             EXPECT_TRUE(halfOpen.WaitClosed());
             EXPECT_TRUE(silent.WaitClosed());
         }},
        {"connections past the per-address limit are refused at once",
         {"--fast-hash", "--connections-per-address", "4"},
         [](Rig& rig) {
             std::vector<std::unique_ptr<LobbyClient>> crowd;
             for (int i = 0; i < 3; ++i) {
                 crowd.push_back(Connected(rig.port));
             }
             LobbyClient extra(rig.port);
             EXPECT_TRUE(extra.WaitClosed());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Attack(row);
    }
}
