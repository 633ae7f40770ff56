// The real server under hostile clients: whatever one client does, another still gets an answer
// to a cheap command within a short bound, and the hostile client is contained.
#include "lobbyd_harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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
         {"--fast-hash", "--line-limit", "2097152", "--pre-login-line-limit", "2097152"},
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
             EXPECT_EQ(rig.bystander->WaitFor("SERVER_CHAT:MAIN:Sleeper HAS"),
                       "SERVER_CHAT:MAIN:Sleeper HAS LOST THE CONNECTION");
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
        {"a connection that never logs in is cut at the small bounds of one that has not",
         {"--fast-hash"},
         [](Rig& rig) {
             // Two megabytes of answers, read by nobody: far below the output limit of a driver,
             // far above what a connection needs before it logs in.
             LobbyClient hog(rig.port);
             std::string asks = "VERSION:2.117\r\n";
             for (int i = 0; i < 40000; ++i) {
                 asks += "REGISTER:a\r\n";
             }
             hog.SendRaw(asks);
             EXPECT_TRUE(hog.WaitClosed());
             // A line longer than any login is refused before login.
             LobbyClient longLine(rig.port);
             longLine.SendRaw("VERSION:2.117\r\nLOGIN:" + std::string(4000, 'x'));
             EXPECT_TRUE(longLine.WaitClosed());
         }},
        {"a driver keeps the output limit and line length of one who has logged in",
         {"--fast-hash"},
         [](Rig& rig) {
             auto reader = LoggedIn(rig.port, "Reader");
             std::string asks;
             for (int i = 0; i < 40000; ++i) {
                 asks += "REQUEST_CHAT_ROOMS:Reader\r\n";
             }
             asks += "SET_STATUS:Reader," + std::string(40, 'x') + "\r\n";
             asks += "CHAT:" + ChatPayload("Reader", "MAIN:" + std::string(3000, 'y')) + "\r\n";
             reader->SendRaw(asks);
             int lists = 0;
             while (lists < 40000 && reader->WaitFor("CHAT_ROOMS_END:")) {
                 ++lists;
             }
             EXPECT_EQ(lists, 40000);
             EXPECT_TRUE(reader->WaitFor("CHAT:1,240"));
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

namespace {

// The processes this test process started (the server under prlimit is one of them).
std::vector<int> Children() {
    std::vector<int> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (int pid; in >> pid;) {
            pids.push_back(pid);
        }
    }
    return pids;
}

// User and system CPU time of a process, in clock ticks.
long CpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::atol(field.c_str());
        } else if (i == 15) {
            stime = std::atol(field.c_str());
        }
    }
    return utime + stime;
}

} // namespace

// With its descriptors used up the server neither busy-loops on the pending connections nor stops
// accepting: it turns them away while full, serves the ones it has, and takes new ones once some
// have gone.
TEST(HostileInput, RunningOutOfDescriptorsNeitherSpinsNorStops) {
    TempFolder dir;
    const std::vector<int> before = Children();
    qorsa::test::LobbydProcess server("/usr/bin/prlimit",
                                      {"--nofile=48", LobbydBinary(), "--port", "0", "--db",
                                       (dir.Path() / "lobby.db").string(), "--fast-hash",
                                       "--connections-per-address", "1000"});
    ASSERT_TRUE(server.Running());
    int pid = 0;
    for (const int child : Children()) {
        if (std::find(before.begin(), before.end(), child) == before.end()) {
            pid = child;
        }
    }
    ASSERT_GT(pid, 0);
    auto bystander = LoggedIn(server.LobbyPort(), "Bystander");

    std::vector<std::unique_ptr<LobbyClient>> crowd;
    for (int i = 0; i < 80; ++i) {
        crowd.push_back(std::make_unique<LobbyClient>(server.LobbyPort()));
    }
    const long ticks = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A loop woken again and again by the full queue would burn the whole second.
    EXPECT_LT(CpuTicks(pid) - ticks, sysconf(_SC_CLK_TCK) / 10);
    bystander->Send("REQUEST_ROOMS:Bystander");
    EXPECT_EQ(bystander->WaitFor("ROOMS_END:", kAnswerBoundMs), "ROOMS_END:");

    crowd.clear();
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        LobbyClient late(server.LobbyPort());
        late.Send("VERSION:2.117");
        served = late.WaitFor("VERSION:", 500) == "VERSION:OK";
    }
    EXPECT_TRUE(served);
}

namespace {

// The field of a comma-separated record.
std::string FieldOf(const std::string& record, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = record.find(',', start);
        if (start == std::string::npos) {
            return {};
        }
        ++start;
    }
    return record.substr(start, record.find(',', start) - start);
}

// True when the server still answers the connection.
bool StillAnswered(LobbyClient& client) {
    const auto seen = client.Sync();
    return std::find(seen.begin(), seen.end(), "<no VERSION answer>") == seen.end();
}

} // namespace

// One driver changes what the others are told as fast as his connection carries it, while 20
// drivers read nothing; each change would be a line to every one of them. They all stay, and each
// hears his latest state, in far fewer lines than he made changes.
TEST(HostileInput, ADriverChangingAsFastAsHeCanDropsNobody) {
    struct Row {
        const char* what;
        std::vector<std::string> setUp;
        std::string on;
        std::string off;
        // Sent after the changes: the state the readers must hear last.
        std::vector<std::string> last;
        // What the readers watch, and the fields of it that tell the last state.
        std::string watched;
        std::vector<std::pair<std::size_t, std::string>> lastFields;
    } rows[] = {
        {"status",
         {},
         "SET_STATUS:Eve,on",
         "SET_STATUS:Eve,off",
         {"SET_STATUS:Eve,done"},
         "USER:Eve,",
         {{3, "done"}}},
        {"background",
         {},
         "BACKGROUND:Eve,Y",
         "BACKGROUND:Eve,N",
         {"BACKGROUND:Eve,Y", "SET_STATUS:Eve,done"},
         "USER:Eve,",
         {{3, "done"}, {11, "Y"}}},
        {"room status",
         {"CREATE_ROOM:" + RoomRecord("Eve", "Loop"), "JOIN_ROOM:Loop,Eve,E,1"},
         "START_RACE:Loop",
         "RESUME:Eve",
         {"START_RACE:Loop", "RACE_STARTED:Loop"},
         "ROOM_STATUS:Loop,",
         {{4, "RACING"}}},
    };
    constexpr int kChanges = 50000;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder dir;
        LobbydProcess server({"--port", "0", "--db", (dir.Path() / "lobby.db").string(),
                              "--fast-hash", "--output-limit", "65536", "--connections-per-address",
                              "100", "--registrations-per-address", "100"});
        ASSERT_TRUE(server.Running());
        std::vector<std::unique_ptr<LobbyClient>> readers;
        for (int i = 0; i < 20; ++i) {
            readers.push_back(LoggedIn(server.LobbyPort(), "Reader" + std::to_string(i)));
        }
        auto eve = LoggedIn(server.LobbyPort(), "Eve");
        for (const auto& command : row.setUp) {
            eve->Send(command);
        }
        for (auto& reader : readers) {
            reader->Sync();
        }
        std::string burst;
        for (int i = 0; i < kChanges; ++i) {
            burst += (i % 2 ? row.off : row.on) + "\r\n";
        }
        for (const auto& command : row.last) {
            burst += command + "\r\n";
        }
        eve->SendRaw(burst);
        ASSERT_TRUE(StillAnswered(*eve));
        const auto key = row.lastFields.front();
        for (auto& reader : readers) {
            int lines = 0;
            std::optional<std::string> seen;
            while ((seen = reader->WaitFor(row.watched)) &&
                   FieldOf(*seen, key.first) != key.second) {
                ++lines;
            }
            ASSERT_TRUE(seen) << "the last state never arrived";
            for (const auto& [field, value] : row.lastFields) {
                EXPECT_EQ(FieldOf(*seen, field), value) << *seen;
            }
            EXPECT_LT(lines, kChanges / 10);
            EXPECT_TRUE(StillAnswered(*reader));
        }
    }
}
