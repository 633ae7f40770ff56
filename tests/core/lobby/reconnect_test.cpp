#include "core/lobby/reconnect.h"

#include "support/in_memory_settings.h"
#include "support/lobby_recorders.h"

#include <gtest/gtest.h>

using namespace qorsa::lobby;
using namespace qorsa::lobby::testing;

namespace {

using Calls = std::vector<std::string>;

struct FakeClock : qorsa::platform::Clock {
    std::int64_t now = 1000000;
    std::int64_t NowMs() const override { return now; }
};

// The shell as the keeper sees it, recording into the rig's log.
struct RecShell : ReconnectShell {
    CallLog& log;
    bool allowed = true;
    bool inGame = false;
    std::vector<std::string> joinedChatRooms;
    std::int64_t wakeIn = -1;
    int connects = 0;
    std::string lobby = "lobby.example";
    explicit RecShell(CallLog& l) : log(l) {}
    std::string CurrentLobby() const override { return lobby; }
    bool ReconnectAllowed() const override { return allowed; }
    bool InGame() const override { return inGame; }
    void ShowReconnectState(const std::string& s, bool c) override {
        log.Add("shell.State(" + s + (c ? "|cancel" : "") + ")");
    }
    void WakeIn(std::int64_t ms) override { wakeIn = ms; }
    void ConnectToLobby() override { ++connects; }
    std::vector<std::string> JoinedChatRooms() const override { return joinedChatRooms; }
    void JoinRaceRoom(const std::string& r) override { log.Add("shell.JoinRace(" + r + ")"); }
    void LoggedInAgain() override { log.Add("shell.LoggedInAgain()"); }
    void ShowServerLine(const std::string& t) override { log.Add("shell.Line(" + t + ")"); }
    void LostForGood() override { log.Add("shell.LostForGood()"); }
};

std::string RoomArg(const std::string& name, const std::string& host) {
    qorsa::lobby::RoomSettings s(host);
    s.RoomName = name;
    s.Password = "pit";
    return s.Serialize();
}

std::string ChatRoomArg(const std::string& name, const std::string& creator) {
    ChatRoomEntry e;
    e.Creator = creator;
    e.Name = name;
    e.Password = "secret";
    e.Description = "About " + name;
    return e.Serialize();
}

BackoffPolicy Policy() {
    BackoffPolicy p;
    p.baseMs = 100;
    p.limitMs = 1000;
    p.jitter = 0.2;
    p.attemptLimitMs = 5000;
    p.gamePollMs = 50;
    return p;
}

class Reconnect : public ::testing::Test {
protected:
    Reconnect() {
        rig.dispatcher.SetSessionKeeper(&keeper);
        rig.login.field = "Ann";
    }

    void Feed(const std::string& text) { rig.dispatcher.Dispatch(text); }

    // Logged in through the panel, in two chat rooms (one of them Ann's own) and a race room.
    void InLobby(const std::string& roomHost) {
        keeper.LoginSent("Ann", "wrong");
        Feed("LOGIN:FAILED,Invalid username or password;");
        keeper.LoginSent("Ann", "pw");
        Feed("LOGIN:OK;");
        ASSERT_EQ(keeper.CurrentState(), Reconnector::State::Online);
        Feed("ROOMS:;ROOM:" + RoomArg("Monza", roomHost) + ";ROOMS_END:;CHAT_ROOMS:;CHAT_ROOM:" +
             ChatRoomArg("MAIN", "") + ";CHAT_ROOM:" + ChatRoomArg("Paddock", "Bob") +
             ";CHAT_ROOM:" + ChatRoomArg("Garage", "Ann") + ";CHAT_ROOMS_END:;");
        ASSERT_TRUE(session.SetCurrentRoom("Monza"));
        shell.joinedChatRooms = {"Paddock", "Garage"};
        rig.log.Clear();
        rig.sender.sent.clear();
    }

    // Runs the waits until the next connect; the wait it took.
    std::int64_t WaitForAttempt() {
        const int before = shell.connects;
        const std::int64_t waited = shell.wakeIn;
        clock.now += shell.wakeIn - 1;
        keeper.Tick();
        EXPECT_EQ(shell.connects, before) << "not before its time";
        clock.now += 1;
        keeper.Tick();
        EXPECT_EQ(shell.connects, before + 1);
        return waited;
    }

    LobbyRig rig;
    LobbySession& session = rig.session;
    RecShell shell{rig.log};
    FakeClock clock;
    // The jitter's random number: the middle, so waits are the plain doubling.
    double random = 0.5;
    Reconnector keeper{session, rig.commands, shell, clock, Policy(), [this] { return random; }};
};

TEST(ReconnectBackoff, DoublesFromTheBaseUpToTheLimitWithinTheJitter) {
    BackoffPolicy p;
    struct Case {
        int attempt;
        double random;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0, 0.5, 1000},  {1, 0.5, 2000},       {2, 0.5, 4000}, {5, 0.5, 32000},
        {6, 0.5, 60000}, {40, 0.5, 60000},     {0, 0.0, 800},  {0, 0.999999, 1200},
        {9, 0.0, 48000}, {9, 0.999999, 72000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackoffDelayMs(p, c.attempt, c.random), c.expected)
            << "attempt " << c.attempt << " random " << c.random;
    }
    p.jitter = 0;
    p.baseMs = 0;
    EXPECT_EQ(BackoffDelayMs(p, 0, 0.5), 1) << "never a zero wait";
    EXPECT_EQ(WaitingText(1001), "Connection to QORSA Server lost. Reconnecting in 2 s...");
}

TEST(ReconnectSetting, OnUnlessTurnedOff) {
    qorsa::test_support::InMemorySettings settings;
    EXPECT_TRUE(ReconnectEnabled(settings));
    StoreReconnectEnabled(settings, false);
    EXPECT_FALSE(ReconnectEnabled(settings));
    EXPECT_EQ(settings.GetString(kReconnectKey, kReconnectValue), "N");
    StoreReconnectEnabled(settings, true);
    EXPECT_TRUE(ReconnectEnabled(settings));
}

TEST_F(Reconnect, DropThenGrowingWaitsThenLoginAndTheSameRoomsAgain) {
    InLobby("Bob");
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"shell.State(Connection to QORSA Server lost. Reconnecting in 1 s...|cancel)",
                     std::string("chat.Server(") + kConnectionLostLine + ")"}));
    EXPECT_TRUE(session.Offline());
    EXPECT_EQ(keeper.Plan().raceRoom, "Monza");
    EXPECT_FALSE(keeper.Plan().host);

    // Refused connects wait twice as long each time.
    EXPECT_EQ(WaitForAttempt(), 100);
    rig.dispatcher.ConnectFailed(kSocketConnectionRefused);
    EXPECT_EQ(WaitForAttempt(), 200);
    rig.dispatcher.ConnectFailed(kSocketConnectionRefused);
    EXPECT_EQ(WaitForAttempt(), 400);
    // This one connects, but the server closes before the version reply.
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(WaitForAttempt(), 800);
    rig.dispatcher.ConnectFailed(kSocketTimedOut);
    EXPECT_EQ(WaitForAttempt(), 1000) << "the limit";
    EXPECT_EQ(keeper.Attempts(), 5);

    rig.log.Clear();
    Feed("VERSION:OK;");
    EXPECT_EQ(rig.sender.sent, Calls{"LOGIN:Ann,pw"}) << "the accepted login's password";
    Feed("LOGIN:OK;");
    EXPECT_FALSE(session.Offline());
    // The lists the server sends after a login; Ann's own room has gone, Bob's has not.
    Feed("USERS:;USERS_END:;ROOMS:;ROOM:" + RoomArg("Monza", "Bob") + ";ROOMS_END:;CHAT_ROOMS:;" +
         "CHAT_ROOM:" + ChatRoomArg("MAIN", "") + ";CHAT_ROOM:" + ChatRoomArg("Paddock", "Bob") +
         ";CHAT_ROOMS_END:;JOIN_CHAT_ROOM:MAIN;");
    EXPECT_EQ(rig.log.Count("main.OpenLoginPanel()"), 0) << "no second login prompt";
    EXPECT_EQ(rig.log.Count("login.Succeeded()"), 0);
    EXPECT_EQ(rig.log.Count("shell.LoggedInAgain()"), 1);
    EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 1);
    EXPECT_EQ(rig.log.Count("shell.State()"), 1);
    EXPECT_EQ(rig.log.Count(std::string("shell.Line(") + kReconnectedLine + ")"), 1);
    ASSERT_EQ(rig.sender.sent.size(), 3u);
    EXPECT_EQ(rig.sender.sent[1], "JOIN_CHAT_ROOM:Paddock,Ann");
    ChatRoomEntry own;
    own.Creator = "Ann";
    own.Name = "Garage";
    own.Password = "secret";
    own.Description = "About Garage";
    EXPECT_EQ(rig.sender.sent[2], "CREATE_CHAT_ROOM:" + own.Serialize())
        << "Ann's own chat room is made again as it was";
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Online);

    // The next drop starts from the base again.
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(WaitForAttempt(), 100);
}

TEST_F(Reconnect, GoneRoomsAreMadeAgainByTheirOwnersAndJoinedByMembersWhenBack) {
    auto sent = [&](const std::string& prefix) {
        Calls out;
        for (const std::string& c : rig.sender.sent) {
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    };
    for (const std::string host : {"Ann", "Bob"}) {
        SCOPED_TRACE(host);
        keeper.LoggedOut();
        InLobby(host);
        rig.dispatcher.ConnectionClosed();
        WaitForAttempt();
        Feed("VERSION:OK;LOGIN:OK;ROOMS:;ROOMS_END:;CHAT_ROOMS:;CHAT_ROOMS_END:;");
        EXPECT_EQ(sent("CREATE_ROOM:"),
                  host == "Ann" ? Calls{"CREATE_ROOM:" + RoomArg("Monza", "Ann")} : Calls{});
        EXPECT_EQ(sent("CREATE_CHAT_ROOM:").size(), 1u) << "Ann's own chat room only";
        EXPECT_EQ(sent("JOIN_CHAT_ROOM:"), Calls{});
        EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 0);
        Feed("ROOM_CREATED:" + RoomArg("Other", host) +
             ";CHAT_ROOM_CREATED:" + ChatRoomArg("Lounge", "Bob") + ";");
        EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 0);
        EXPECT_EQ(sent("JOIN_CHAT_ROOM:"), Calls{});
        Feed("ROOM_CREATED:" + RoomArg("Monza", host) + ";ROOM_CREATED:" + RoomArg("Monza", host) +
             ";CHAT_ROOM_CREATED:" + ChatRoomArg("Paddock", "Bob") + ";");
        EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 1) << "once, when it is back";
        EXPECT_EQ(sent("JOIN_CHAT_ROOM:"), Calls{"JOIN_CHAT_ROOM:Paddock,Ann"});
    }
}

TEST_F(Reconnect, RefusalsEndTheAttemptsWithTheServersReason) {
    struct Case {
        std::string reply;
        std::string status;
    };
    const Case cases[] = {
        {"VERSION:OK;LOGIN:FAILED,Invalid username or password;",
         "Reconnecting stopped: Invalid username or password"},
        {"VERSION:FAILED,118;", kReconnectNeedsUpdateText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        keeper.LoggedOut();
        InLobby("Bob");
        rig.dispatcher.ConnectionClosed();
        WaitForAttempt();
        rig.log.Clear();
        Feed(c.reply);
        // What hangs on the session (the host's router ports) goes with it.
        EXPECT_EQ(rig.log.Calls(),
                  (Calls{"shell.State(" + c.status + ")", "shell.Line(MAIN:" + c.status + ")",
                         "shell.LostForGood()"}));
        EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Stopped);
        EXPECT_FALSE(keeper.HasCredentials());
        EXPECT_TRUE(rig.host.endedWith.empty()) << "no update in the middle of a session";
        // The server closes after its refusal: the reason stays on the status line.
        const std::size_t calls = rig.log.Calls().size();
        rig.dispatcher.ConnectionClosed();
        EXPECT_EQ(rig.log.Calls().size(), calls);
        const int connects = shell.connects;
        clock.now += 100000;
        keeper.Tick();
        EXPECT_EQ(shell.connects, connects);
    }
}

TEST_F(Reconnect, ServerStillHoldingTheOldSessionIsAskedAgainLater) {
    InLobby("Bob");
    rig.dispatcher.ConnectionClosed();
    WaitForAttempt();
    Feed("VERSION:OK;LOGIN:FAILED,User is already logged in;");
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Waiting);
    EXPECT_EQ(WaitForAttempt(), 200);
    Feed("VERSION:OK;LOGIN:OK;");
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Rejoining);
    EXPECT_EQ(rig.log.Count("login.Failed(User is already logged in)"), 0);
}

TEST_F(Reconnect, DropDuringAGameWaitsForItsEnd) {
    InLobby("Bob");
    shell.inGame = true;
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(rig.log.Calls().front(),
              std::string("shell.State(") + kWaitingForGameText + "|cancel)");
    for (int i = 0; i < 5; ++i) {
        clock.now += 100000;
        keeper.Tick();
    }
    EXPECT_EQ(shell.connects, 0);
    shell.inGame = false;
    keeper.Tick();
    EXPECT_EQ(shell.connects, 0) << "the first wait still comes";
    EXPECT_EQ(WaitForAttempt(), 100);
}

TEST_F(Reconnect, AnAttemptWithoutAnswerIsGivenUpAtItsLimit) {
    InLobby("Bob");
    rig.dispatcher.ConnectionClosed();
    WaitForAttempt();
    EXPECT_EQ(shell.wakeIn, 5000);
    clock.now += 4999;
    keeper.Tick();
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Connecting);
    clock.now += 1;
    keeper.Tick();
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Waiting);
    EXPECT_EQ(WaitForAttempt(), 200);
    // A late answer of the given-up attempt's socket cannot log in twice.
    Feed("VERSION:OK;");
    Feed("VERSION:OK;");
    EXPECT_EQ(rig.sender.sent, Calls{"LOGIN:Ann,pw"});
}

TEST_F(Reconnect, CancelOffAndLogoutLeaveTheOldBehaviour) {
    InLobby("Bob");
    rig.dispatcher.ConnectionClosed();
    rig.log.Clear();
    keeper.Cancel();
    EXPECT_EQ(rig.log.Calls(), (Calls{std::string("shell.State(") + kReconnectCancelledText + ")",
                                      "shell.LostForGood()"}));
    clock.now += 100000;
    keeper.Tick();
    EXPECT_EQ(shell.connects, 0);
    EXPECT_FALSE(keeper.HasCredentials());

    keeper.LoggedOut();
    InLobby("Bob");
    shell.allowed = false;
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"chat.Server(MAIN:CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND "
                     "RECONNECT.)",
                     "prompt.Status(Connecting To QORSA Server...)"}));
    EXPECT_FALSE(session.Offline());

    // Without a login there is nothing to keep.
    shell.allowed = true;
    keeper.LoggedOut();
    rig.log.Clear();
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(rig.log.Calls().back(), "prompt.Status(Connecting To QORSA Server...)");
}

} // namespace

TEST_F(Reconnect, LogsInAgainOnlyToTheLobbyThePasswordWasGivenTo) {
    struct Case {
        const char* loggedInAt;
        const char* foundAt;
        bool logsIn;
    };
    const Case cases[] = {
        {"tls://lobby.example", "tls://lobby.example", true},
        {"lobby.example", "lobby.example", true},
        // The address file now names another server.
        {"tls://lobby.example", "tls://elsewhere.example", false},
        {"lobby.example", "10.6.6.6", false},
        // The same name, but no longer behind TLS.
        {"tls://lobby.example", "lobby.example", false},
    };
    for (const Case& c : cases) {
        keeper.LoggedOut();
        shell.lobby = c.loggedInAt;
        InLobby("Bob");
        rig.dispatcher.ConnectionClosed();
        WaitForAttempt();
        shell.lobby = c.foundAt;
        rig.log.Clear();
        Feed("VERSION:OK;");
        if (c.logsIn) {
            EXPECT_EQ(rig.sender.sent, Calls{"LOGIN:Ann,pw"}) << c.foundAt;
            continue;
        }
        EXPECT_TRUE(rig.sender.sent.empty()) << c.foundAt;
        EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Stopped);
        EXPECT_FALSE(keeper.HasCredentials()) << "the password is let go";
        EXPECT_EQ(rig.log.Count(std::string("shell.State(") + kReconnectOtherLobbyText + ")"), 1);
        EXPECT_EQ(rig.log.Count("main.OpenLoginPanel()"), 0) << c.foundAt;
    }
}
