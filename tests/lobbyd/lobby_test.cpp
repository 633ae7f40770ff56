// The lobby state machine without sockets: the rules about who may do what.
#include "lobbyd/lobby.h"

#include "support/wire_record_print.h"

#include <gtest/gtest.h>

#include <map>

using namespace qorsa::lobbyd;
using qorsa::lobby::DriverEntry;

namespace {

class Recorder : public LobbyOutput {
public:
    void Send(ClientId client, std::string_view bytes) override { sent[client].append(bytes); }
    void Close(ClientId client) override { closed.push_back(client); }

    std::string Take(ClientId client) { return std::exchange(sent[client], {}); }
    void Clear() { sent.clear(); }
    bool Silent() const {
        for (const auto& [id, text] : sent) {
            if (!text.empty()) {
                return false;
            }
        }
        return true;
    }

    std::map<ClientId, std::string> sent;
    std::vector<ClientId> closed;
};

std::string Room(const std::string& host, const std::string& name) {
    return "0," + host + ",N,1.000,,," + name +
           ",,12,3,Y,Y,4,N,N,N,Y,Y,Y,0,0,,Y,Y,Y,Y,Y,Y,Y,Y,,0,1,1,10,3,,0,,0,11,8,Y,Y,Y,Y,Y,Y,Y,Y,"
           "Y,Y,Y,Y,100,,Y,0";
}

std::string Chat(const std::string& sender, const std::string& text) {
    return "0,200,0,Arial," + sender + ",0,200,0,Arial," + text;
}

class LobbyRules : public ::testing::Test {
protected:
    void SetUp() override {
        m_lobby.emplace(m_store, m_work, PasswordHasher(HashStrength::Minimal), m_out,
                        LobbySettings{});
        m_ace = LogIn("Ace", "10.0.0.5");
        m_bob = LogIn("Bob", "10.0.0.6");
        Do(m_ace, "CREATE_ROOM:" + Room("Ace", "R"));
        Do(m_ace, "JOIN_ROOM:R,Ace,A,1");
        Do(m_bob, "JOIN_ROOM:R,Bob,B,1");
        Do(m_ace, "CREATE_CHAT_ROOM:Ace,Y,Pits,,,,N");
        Do(m_ace, "JOIN_CHAT_ROOM:Pits,Ace");
        m_out.Clear();
    }

    ClientId LogIn(const std::string& name, const std::string& address) {
        const auto id = m_lobby->Connect(address);
        Do(id, "VERSION:2.117");
        Do(id, "REGISTER:" + name + ",pw,R,e,1,1-1");
        Do(id, "LOGIN:" + name + ",pw");
        EXPECT_NE(m_out.Take(id).find("LOGIN:OK;"), std::string::npos);
        return id;
    }

    void Do(ClientId client, const std::string& line) { m_lobby->Receive(client, line + "\r\n"); }

    Recorder m_out;
    MemoryAccountStore m_store;
    InlineCredentialWork m_work;
    std::optional<Lobby> m_lobby;
    ClientId m_ace = 0;
    ClientId m_bob = 0;
};

} // namespace

TEST_F(LobbyRules, RoomInfoIsTheHostsAddressAsSeen) {
    const auto cid = LogIn("Cid", "192.0.2.7");
    m_out.Clear();
    Do(cid, "CREATE_ROOM:" + Room("Cid", "Cids"));
    EXPECT_NE(m_out.Take(m_ace).find("ROOM_CREATED:2,Cid,N,1.000,192.0.2.7,OPEN,Cids,"),
              std::string::npos);
}

// Every one of these names another driver, a room the sender does not host, or a room he is not
// in: none may change anything or reach anybody.
TEST_F(LobbyRules, ClientsActOnlyAsThemselves) {
    const char* forged[] = {
        "LOGOUT:Ace",
        "SET_STATUS:Ace,hacked",
        "UPDATE_PROFILE:Ace,newpw,X,Y,1,1,1",
        "BACKGROUND:Ace,Y",
        "GAME_RESET:Ace",
        "GAME:Ace:F1 2002,A,",
        "REQUEST_DRIVERS:Ace",
        "REQUEST_ROOMS:Ace",
        "REQUEST_CHAT_ROOMS:Ace",
        "ROOM_DRIVERS:Ace,R",
        "REQUEST_CAREER:Ace,Bob",
        "CREATE_ROOM:0,Ace,N,1.000,,,Forged,,1,1,Y,Y,4",
        "JOIN_ROOM:R,Ace,X,1",
        "START_RACE:R",
        "RACE_STARTED:R",
        "RACE_ENDED:R",
        "LAUNCH:Ace,R",
        "SUSPEND:Ace",
        "RESUME:Ace",
        "LEAVE_ROOM:Ace",
        "KICK_USER:Ace",
        "CHAT:0,200,0,Arial,Ace,0,200,0,Arial,MAIN:forged",
        "ROOM_CHAT:R,0,200,0,Arial,Ace,0,200,0,Arial,MAIN:forged",
        "DRIVER_CHAT:Ace,Bob,0,200,0,Arial,Ace,0,200,0,Arial,x:forged",
        "DRIVER_CHAT:Bob,Ace,0,200,0,Arial,Ace,0,200,0,Arial,x:forged",
        "CREATE_CHAT_ROOM:Ace,Y,Forged,,,,N",
        "JOIN_CHAT_ROOM:Pits,Ace",
        "JOINED_CHAT_ROOM:Ace,Pits",
        "ACTIVE_CHAT_ROOM:Ace,Pits",
        "LEAVE_CHAT_ROOM:Ace,Pits",
        "CHAT:0,200,0,Arial,Bob,0,200,0,Arial,Pits:x",
    };
    for (const char* line : forged) {
        Do(m_bob, line);
        EXPECT_TRUE(m_out.Silent())
            << line << "\n ace: " << m_out.sent[m_ace] << "\n bob: " << m_out.sent[m_bob];
        m_out.Clear();
    }
    // Ace is still logged in, hosting his room, and Bob is still in it.
    Do(m_bob, "ROOM_DRIVERS:Bob,R");
    EXPECT_EQ(m_out.Take(m_bob), "ROOM_DRIVERS:R:Ace:A:0:1:Bob:B:0:1;");
}

TEST_F(LobbyRules, OnlyTheHostMayKick) {
    Do(m_ace, "KICK_USER:Bob");
    EXPECT_EQ(m_out.Take(m_bob).substr(0, 15), "LEFT_ROOM:Bob;U");
    EXPECT_NE(m_out.Take(m_ace).find("LEFT_ROOM:Bob;"), std::string::npos);
}

TEST_F(LobbyRules, RelayedTextCannotEndTheMessageEarly) {
    Do(m_bob, "CHAT:" + Chat("Bob", "MAIN:x;VERSION:UPDATE,1"));
    EXPECT_EQ(m_out.Take(m_ace), "CHAT:" + Chat("Bob", "MAIN:x,VERSION:UPDATE,1") + ";");
    Do(m_bob, "ROOM_CHAT:R," + Chat("Bob", "MAIN:a;LOGIN:OK"));
    EXPECT_EQ(m_out.Take(m_ace), "ROOM_CHAT:R," + Chat("Bob", "MAIN:a,LOGIN:OK") + ";");
    Do(m_bob, "DRIVER_CHAT:Bob,Ace," + Chat("Bob", "p:a;b"));
    EXPECT_EQ(m_out.Take(m_ace), "DRIVER_CHAT:Bob," + Chat("Bob", "p:a,b") + ";");
    // Names and records with separators are refused outright.
    m_out.Clear();
    for (const char* line : {"SET_STATUS:Bob,a;b", "CREATE_CHAT_ROOM:Bob,Y,X;Y,,,,N",
                             "CREATE_CHAT_ROOM:Bob,Y,Ok,,d;x,,N"}) {
        Do(m_bob, line);
        EXPECT_EQ(m_out.sent[m_ace].find(';'), m_out.sent[m_ace].size() - 1) << line;
        EXPECT_EQ(m_out.sent[m_ace].find("a;b"), std::string::npos) << line;
        m_out.Clear();
    }
}

TEST_F(LobbyRules, HostingOneRoomAtATime) {
    const auto cid = LogIn("Cid", "10.0.0.7");
    Do(cid, "CREATE_ROOM:" + Room("Cid", "R"));
    EXPECT_EQ(m_out.Take(cid), "SERVER_CHAT:MAIN:A room of that name already exists;");
    Do(cid, "CREATE_ROOM:" + Room("Cid", "C1"));
    m_out.Clear();
    Do(cid, "CREATE_ROOM:" + Room("Cid", "C2"));
    EXPECT_EQ(m_out.Take(cid), "SERVER_CHAT:MAIN:You are already in a room;");
    // The join is refused with a reason, and with the refusal that ends the client's wait.
    Do(cid, "JOIN_ROOM:R,Cid,C,1");
    EXPECT_EQ(m_out.Take(cid),
              "SERVER_CHAT:MAIN:Cannot join R: you are hosting the room C1;ROOM_FULL:R;");
    EXPECT_TRUE(m_out.Silent());
    // Logging out closes the room the driver hosts even though he never joined it.
    Do(cid, "LOGOUT:Cid");
    EXPECT_EQ(m_out.Take(m_ace), "ROOM_CLOSED:C1;LOGOUT:Cid;");
}

TEST_F(LobbyRules, OverlongLineDropsTheClient) {
    m_lobby->Receive(m_bob, std::string(CommandFramer::kDefaultLimit + 1, 'x'));
    EXPECT_EQ(m_out.closed, std::vector<ClientId>{m_bob});
    const auto told = m_out.Take(m_ace);
    EXPECT_NE(told.find("LEFT_ROOM:Bob;"), std::string::npos);
    EXPECT_NE(told.find("LOGOUT:Bob;"), std::string::npos);
    EXPECT_EQ(m_lobby->ClientCount(), 1u);
}

TEST_F(LobbyRules, LogoutKeepsTheConnectionForANewLogin) {
    m_lobby->Receive(m_bob, "LOGOUT:Bob\r\nLOGIN:Bob,pw\r\nREQUEST_DRI");
    const auto ace = m_out.Take(m_ace);
    EXPECT_NE(ace.find("LEFT_ROOM:Bob;"), std::string::npos);
    EXPECT_NE(ace.find("LOGOUT:Bob;"), std::string::npos);
    EXPECT_NE(ace.find("SERVER_CHAT:MAIN:Bob IS ONLINE;"), std::string::npos);
    const auto bob = m_out.Take(m_bob);
    EXPECT_EQ(bob.find("LEFT_ROOM:Bob;"), 0u);
    EXPECT_NE(bob.find("LOGIN:OK;"), std::string::npos);
    m_lobby->Receive(m_bob, "VERS:Bob\r\n");
    EXPECT_EQ(m_out.Take(m_bob).substr(0, 7), "USERS:;");
}

// Every JOIN_ROOM of the sender's own gets an answer that ends the client's pending join, or the
// join itself.
TEST_F(LobbyRules, EveryJoinIsAnswered) {
    const auto cid = LogIn("Cid", "10.0.0.7");
    const auto dan = LogIn("Dan", "10.0.0.8");
    Do(dan, "CREATE_ROOM:" + Room("Dan", "D"));
    m_out.Clear();
    struct Case {
        ClientId who;
        const char* line;
        const char* answer;
    } cases[] = {
        {cid, "JOIN_ROOM:Gone,Cid,C,1",
         "SERVER_CHAT:MAIN:Cannot join Gone: the room has closed;"
         "ROOM_FULL:Gone;"},
        {cid, "JOIN_ROOM:R,Cid,C\x01,1",
         "SERVER_CHAT:MAIN:Cannot join R: the profile name or data rate is not valid;"
         "ROOM_FULL:R;"},
        {dan, "JOIN_ROOM:R,Dan,D,1",
         "SERVER_CHAT:MAIN:Cannot join R: you are hosting the room D;ROOM_FULL:R;"},
        {cid, "JOIN_ROOM:R,Cid,A,1", "ROOM_PROFILE_FOUND:R;"},
        // Asked again by a member: the same answer, to him alone.
        {m_bob, "JOIN_ROOM:R,Bob,B,1", "JOINED_ROOM:Bob,B,Ace,R,,1;"},
        {m_bob, "JOIN_ROOM:D,Bob,B,1", "SERVER_CHAT:MAIN:You are already in the room R;"},
    };
    for (const auto& c : cases) {
        Do(c.who, c.line);
        EXPECT_EQ(m_out.Take(c.who), c.answer) << c.line;
        EXPECT_TRUE(m_out.Silent()) << c.line;
        m_out.Clear();
    }
    // Four drivers fill the room; the fifth is told it is full.
    Do(cid, "JOIN_ROOM:R,Cid,C,1");
    const auto eve = LogIn("Eve", "10.0.0.9");
    Do(eve, "JOIN_ROOM:R,Eve,E,1");
    m_out.Clear();
    const auto fay = LogIn("Fay", "10.0.0.10");
    m_out.Clear();
    Do(fay, "JOIN_ROOM:R,Fay,F,1");
    EXPECT_EQ(m_out.Take(fay), "ROOM_FULL:R;");
}

// The drivers list picks its icon by field 3 and shows field 4 before field 3.
TEST_F(LobbyRules, UserLineCarriesTheActivityAndTheOwnStatus) {
    const auto cid = LogIn("Cid", "10.0.0.7");
    Do(m_bob, "SET_STATUS:Bob,Back in 5");
    const auto line = [&](const std::string& name) {
        m_out.Clear();
        Do(cid, "REQUEST_DRIVERS:Cid");
        const auto text = m_out.Take(cid);
        const auto at = text.find("USER:" + name + ",");
        return DriverEntry::Parse(text.substr(at + 5, text.find(';', at) - at - 5));
    };
    // As LogIn registers them, in the main chat; Cid sees his own line with his details.
    const auto driver = [](const std::string& name, int number, const char* activity,
                           const char* status, const char* room) {
        DriverEntry d;
        d.Name = name;
        d.ProfileNumber = number;
        d.UserStatus = activity;
        d.ServerStatus = status;
        d.Room = room;
        d.UploadSpeed = 1;
        d.DownloadSpeed = 1;
        d.Country = 1;
        d.ChatRoom = "MAIN";
        return d;
    };
    DriverEntry cidOwn = driver("Cid", 3, "CHAT", "", "");
    cidOwn.RealName = "R";
    cidOwn.Email = "e";
    EXPECT_EQ(line("Cid"), cidOwn);
    EXPECT_EQ(line("Bob"), driver("Bob", 2, "RACEROOM", "Back in 5", "R"));
    Do(m_ace, "START_RACE:R");
    EXPECT_EQ(line("Bob"), driver("Bob", 2, "PRACTICE", "Back in 5", "R"));
    Do(m_ace, "RACE_STARTED:R");
    EXPECT_EQ(line("Ace"), driver("Ace", 1, "RACING", "", "R"));
    Do(m_ace, "LEAVE_ROOM:Ace");
    Do(m_bob, "SUSPEND:Bob");
    EXPECT_EQ(line("Bob"), driver("Bob", 2, "SUSPENDED", "Back in 5", ""));
    EXPECT_EQ(line("Ace"), driver("Ace", 1, "CHAT", "", ""));
}

TEST_F(LobbyRules, ChatIsBoundedPerClient) {
    // The chat-line allowance: a burst of ten, then refusals with one notice, refilled by time.
    m_out.Clear();
    int relayed = 0;
    for (int i = 0; i < 15; ++i) {
        Do(m_bob, "CHAT:" + Chat("Bob", "MAIN:line"));
        relayed += !m_out.Take(m_ace).empty();
    }
    EXPECT_EQ(relayed, 10);
    const auto bob = m_out.Take(m_bob);
    EXPECT_EQ(bob.find("SERVER_CHAT:MAIN:You are sending chat lines too fast;"),
              bob.rfind("SERVER_CHAT:"));
    m_lobby->Tick(qorsa::lobbyd::Clock::time_point{} + std::chrono::seconds(2));
    Do(m_bob, "CHAT:" + Chat("Bob", "MAIN:later"));
    EXPECT_EQ(m_out.Take(m_ace), "CHAT:" + Chat("Bob", "MAIN:later") + ";");

    // Chat rooms: Ace has one; two more, then no further.
    for (const char* name : {"Two", "Three", "Four"}) {
        Do(m_ace, std::string("CREATE_CHAT_ROOM:Ace,Y,") + name + ",,,,N");
    }
    const auto told = m_out.Take(m_bob);
    EXPECT_NE(told.find("CHAT_ROOM_CREATED:Ace,Y,Three,"), std::string::npos);
    EXPECT_EQ(told.find("Four"), std::string::npos);
    EXPECT_NE(m_out.Take(m_ace).find("SERVER_CHAT:MAIN:You have created 3 chat rooms"),
              std::string::npos);
}

// A chat room's startup message greets each driver when he becomes a member, in the room's pane,
// however he entered: asked to join, or chose it in the list after the password prompt.
TEST_F(LobbyRules, ChatRoomGreetsEachNewMemberOnce) {
    Do(m_ace, "CREATE_CHAT_ROOM:Ace,Y,Lounge,pw,Talk,Welcome to the lounge,N");
    Do(m_ace, "JOIN_CHAT_ROOM:Lounge,Ace");
    EXPECT_NE(m_out.Take(m_ace).find("JOINED_CHAT_ROOM:Lounge;SERVER_CHAT:Lounge:Welcome to the "
                                     "lounge;"),
              std::string::npos);
    m_out.Clear();
    Do(m_bob, "CHAT_ROOM_PASSWORD:Lounge,pw");
    Do(m_bob, "JOINED_CHAT_ROOM:Bob,Lounge");
    Do(m_bob, "ACTIVE_CHAT_ROOM:Bob,Lounge");
    const auto bob = m_out.Take(m_bob);
    EXPECT_EQ(bob.find("SERVER_CHAT:Lounge:Welcome to the lounge;"), 0u);
    EXPECT_EQ(bob.find("Welcome", 30), std::string::npos);
}

namespace {

// A lobby with the failure rules tightened, and time under the test's control.
class LoginLimits : public ::testing::Test {
protected:
    void SetUp() override {
        LobbySettings settings;
        settings.failuresPerConnection = 3;
        settings.failuresPerAddress = 4;
        settings.failureWindow = std::chrono::seconds(60);
        settings.failureDelay = std::chrono::milliseconds(1000);
        m_lobby.emplace(m_store, m_work, PasswordHasher(HashStrength::Minimal), m_out, settings);
        m_lobby->Tick(m_now);
        const auto id = m_lobby->Connect("10.0.0.1");
        Do(id, "VERSION:2.117");
        Do(id, "REGISTER:Ace,pw,R,e,1,1-1");
        m_lobby->Disconnect(id);
        m_out.Clear();
    }

    void Do(ClientId client, const std::string& line) { m_lobby->Receive(client, line + "\r\n"); }
    void Wait(int ms) {
        m_now += std::chrono::milliseconds(ms);
        m_lobby->Tick(m_now);
    }

    Recorder m_out;
    MemoryAccountStore m_store;
    InlineCredentialWork m_work;
    std::optional<Lobby> m_lobby;
    Clock::time_point m_now = Clock::time_point{} + std::chrono::hours(1);
};

} // namespace

TEST_F(LoginLimits, FailuresAreDelayedCountedAndCutOff) {
    const auto c = m_lobby->Connect("10.0.0.2");
    Do(c, "VERSION:2.117");
    m_out.Clear();
    // The answer waits; so does what the client sent after it.
    Do(c, "LOGIN:Ace,wrong");
    Do(c, "VERSION:2.117");
    EXPECT_TRUE(m_out.Silent());
    EXPECT_TRUE(m_lobby->Waiting(c));
    Wait(999);
    EXPECT_TRUE(m_out.Silent());
    Wait(1);
    EXPECT_EQ(m_out.Take(c), "LOGIN:FAILED,Invalid username or password;VERSION:OK;");
    // An unknown name fails the same way, and the third failure closes the connection.
    Do(c, "LOGIN:Nobody,pw");
    Wait(1000);
    Do(c, "LOGIN:Ace,wrong2");
    Wait(1000);
    EXPECT_EQ(m_out.Take(c), "LOGIN:FAILED,Invalid username or password;"
                             "LOGIN:FAILED,Invalid username or password;");
    EXPECT_EQ(m_out.closed, std::vector<ClientId>{c});
    EXPECT_EQ(m_lobby->ClientCount(), 0u);

    // The address has one failure left in its window; after it, even the right password is
    // refused until the window has passed. Another address is not affected.
    const auto d = m_lobby->Connect("10.0.0.2");
    Do(d, "VERSION:2.117");
    Do(d, "LOGIN:Ace,wrong3");
    Wait(1000);
    m_out.Clear();
    Do(d, "LOGIN:Ace,pw");
    Wait(1000);
    EXPECT_EQ(m_out.Take(d), "LOGIN:FAILED,Too many attempts. Please try again later;");
    const auto e = m_lobby->Connect("10.0.0.3");
    Do(e, "VERSION:2.117");
    Do(e, "LOGIN:Ace,pw");
    EXPECT_NE(m_out.Take(e).find("LOGIN:OK;"), std::string::npos);
    // The blocked address cannot take the open seat over either, even with the password.
    Do(d, "LOGIN:Ace,pw");
    Wait(1000);
    EXPECT_EQ(m_out.Take(d), "LOGIN:FAILED,Too many attempts. Please try again later;");
    EXPECT_TRUE(m_out.Take(e).empty());
    EXPECT_EQ(m_out.closed, (std::vector<ClientId>{c, d})) << "d's third failure ends it, not e";
    Do(e, "LOGOUT:Ace");
    Wait(60000);
    const auto f = m_lobby->Connect("10.0.0.2");
    Do(f, "VERSION:2.117");
    Do(f, "LOGIN:Ace,pw");
    EXPECT_NE(m_out.Take(f).find("LOGIN:OK;"), std::string::npos);
}

// A driver's seat: held for the grace period after a drop, taken over by his next login, given
// up after it. A login while his old connection is still open takes the seat over at once and
// closes that connection. Ace hosts R with Bob in it and sits in the chat room Pits.
struct SeatCase {
    const char* who;
    // The lobby saw his connection end; otherwise it is still open when he logs in again.
    bool dropped;
    int awayMs;
    bool seatKept;
};

void PrintTo(const SeatCase& c, std::ostream* out) {
    *out << c.who;
    if (c.dropped) {
        *out << " away " << c.awayMs << " ms";
    } else {
        *out << " still connected";
    }
}

class HeldSeat : public LobbyRules, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(HeldSeat, WaitsForTheDriversNextLogin) {
    const SeatCase& c = GetParam();
    auto now = Clock::time_point{} + std::chrono::hours(1);
    m_lobby->Tick(now);
    const bool host = std::string(c.who) == "Ace";
    const ClientId old = host ? m_ace : m_bob;
    const ClientId other = host ? m_bob : m_ace;
    if (c.dropped) {
        m_lobby->Disconnect(old);
        EXPECT_EQ(m_out.Take(other), "SERVER_CHAT:" + LostConnectionLine(c.who) + ";")
            << "lost, not gone";
    }
    now += std::chrono::milliseconds(c.awayMs);
    m_lobby->Tick(now);
    const std::string told = m_out.Take(other);
    EXPECT_EQ(told.find("ROOM_CLOSING:") == std::string::npos, c.seatKept || !host) << told;
    EXPECT_EQ(told.empty(), c.seatKept) << told;

    const ClientId back = m_lobby->Connect("10.0.0.9");
    Do(back, "VERSION:2.117");
    Do(back, std::string("LOGIN:") + c.who + ",pw");
    const std::string burst = m_out.Take(back);
    EXPECT_NE(burst.find("LOGIN:OK;"), std::string::npos);
    // The open connection is told why before it is closed; a dropped one is not there to tell.
    const std::string toOld = m_out.Take(old);
    EXPECT_EQ(toOld.find("LOGGED_IN_ELSEWHERE:;") != std::string::npos, !c.dropped) << toOld;
    EXPECT_EQ(m_out.closed, c.dropped ? std::vector<ClientId>{} : std::vector<ClientId>{old});
    if (!c.dropped) {
        EXPECT_EQ(toOld, "LOGGED_IN_ELSEWHERE:;") << "and nothing else";
    }
    const std::string toOther = m_out.Take(other);
    EXPECT_NE(toOther.find(std::string("SERVER_CHAT:MAIN:") + c.who +
                           (c.seatKept ? " IS BACK;" : " IS ONLINE;")),
              std::string::npos)
        << toOther;
    if (c.seatKept) {
        for (const char* gone : {"ROOM_CLOSING:", "LEFT_ROOM:", "LOGOUT:"}) {
            EXPECT_EQ(toOther.find(gone), std::string::npos) << toOther;
        }
    }
    // His room is there, and takes him back as its member, unless he hosted it and it went. A
    // host's room now points at his new address.
    EXPECT_EQ(burst.find(";ROOM:") != std::string::npos, c.seatKept || !host) << burst;
    EXPECT_EQ(burst.find(",10.0.0.9,OPEN,R,") != std::string::npos, c.seatKept && host) << burst;
    Do(back, std::string("JOIN_ROOM:R,") + c.who + ",X,1");
    EXPECT_EQ(m_out.Take(back).rfind("JOINED_ROOM:" + std::string(c.who) + ",", 0) == 0,
              c.seatKept || !host);
    if (host) {
        Do(m_bob, "JOIN_CHAT_ROOM:Pits,Bob");
        m_out.Clear();
        Do(m_bob, "CHAT:" + Chat("Bob", "Pits:hello"));
        EXPECT_EQ(m_out.Take(back).find("Pits:hello") != std::string::npos, c.seatKept)
            << "a kept chat room still brings its lines";
    }
    EXPECT_EQ(m_lobby->ClientCount(), 2u) << "the old session went with the takeover";
}

INSTANTIATE_TEST_SUITE_P(
    , HeldSeat,
    ::testing::Values(SeatCase{"Ace", true, 59999, true}, SeatCase{"Bob", true, 59999, true},
                      SeatCase{"Ace", true, 60000, false}, SeatCase{"Bob", true, 60000, false},
                      SeatCase{"Ace", false, 0, true}, SeatCase{"Bob", false, 0, true}));

// Only the right password takes a seat over: a wrong one, answered after the failure delay,
// leaves the open session as it was.
TEST_F(LobbyRules, AWrongPasswordLeavesTheOpenSessionAloneAndNoGraceLeavesAtOnce) {
    const ClientId again = m_lobby->Connect("10.0.0.9");
    Do(again, "VERSION:2.117");
    m_out.Clear();
    Do(again, "LOGIN:Bob,wrong");
    m_lobby->Tick(Clock::time_point{} + std::chrono::seconds(1));
    EXPECT_EQ(m_out.Take(again), "LOGIN:FAILED,Invalid username or password;");
    EXPECT_TRUE(m_out.Silent());
    EXPECT_TRUE(m_out.closed.empty());
    Do(m_bob, "ROOM_CHAT:R," + Chat("Bob", "MAIN:still here"));
    EXPECT_NE(m_out.Take(m_ace).find("still here"), std::string::npos);

    LobbySettings settings;
    settings.seatGrace = std::chrono::seconds(0);
    MemoryAccountStore store;
    m_lobby.emplace(store, m_work, PasswordHasher(HashStrength::Minimal), m_out, settings);
    m_ace = LogIn("Ace", "10.0.0.5");
    m_bob = LogIn("Bob", "10.0.0.6");
    Do(m_ace, "CREATE_ROOM:" + Room("Ace", "R"));
    Do(m_bob, "JOIN_ROOM:R,Bob,B,1");
    m_out.Clear();
    m_lobby->Disconnect(m_ace);
    const std::string told = m_out.Take(m_bob);
    EXPECT_NE(told.find("ROOM_CLOSING:R;"), std::string::npos);
    EXPECT_NE(told.find("LOGOUT:Ace;"), std::string::npos);
    m_lobby.reset();
}
