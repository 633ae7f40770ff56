/*
 * Drives the reconnect keeper of a lobby session from the outside and checks what it does after a
 * drop. Server text and connection events go in through the rig's dispatcher, time through a clock
 * moved by hand, and the results are read from a shared call log, the list of sent commands and a
 * recording shell. Nothing runs by itself: a wait or a limit passes when a test moves the clock
 * and then calls Tick. The usual order is InLobby, ConnectionClosed, WaitForAttempt, then the
 * server's replies through Feed. Single scenarios come first, then a table of places run row by
 * row through one parameterised test, then the refusals that pass and the session taken over by
 * another login.
 */
#include "core/lobby/reconnect.h"

#include "core/chat/chat_rooms.h"

#include "support/in_memory_settings.h"
#include "support/lobby_recorders.h"

#include <gtest/gtest.h>

using namespace qorsa::lobby;
using namespace qorsa::lobby::testing;

namespace {

using Calls = std::vector<std::string>;

// Time stands still until a test moves `now`, which lets the tests check a wait to the
// millisecond, such as 4999 against 5000.
struct FakeClock : qorsa::platform::Clock {
    std::int64_t now = 1000000;
    std::int64_t NowMs() const override { return now; }
};

// The shell as the keeper sees it, recording into the rig's log.
struct RecShell : ReconnectShell {
    // A reference to the rig's log, so shell calls stand in one sequence with the prompts and chat
    // lines recorded there, and a test can compare their order across objects.
    CallLog& log;
    bool allowed = true;
    bool inGame = false;
    bool downloading = false;
    // Holds the latest wait asked for, each request overwriting the one before; -1 until the
    // first. The tests add it to the clock to reach the keeper's next look.
    std::int64_t wakeIn = -1;
    // Counted and not logged, so the exact comparisons of the log need no entry for a connect.
    int connects = 0;
    std::string lobby = "lobby.example";
    // The chat window the shell shows a chat room in.
    qorsa::chat::ChatRooms* chat = nullptr;
    explicit RecShell(CallLog& l) : log(l) {}
    std::string CurrentLobby() const override { return lobby; }
    bool ReconnectAllowed() const override { return allowed; }
    bool InGame() const override { return inGame; }
    bool TrackDownloadRunning() const override { return downloading; }
    // The log entry ends in "|cancel" when the state can be cancelled. An empty text is logged as
    // "shell.State()", which is how the tests recognise that the status has been cleared.
    void ShowReconnectState(const std::string& s, bool c) override {
        log.Add("shell.State(" + s + (c ? "|cancel" : "") + ")");
    }
    // No timer is started: the keeper goes on when a test calls Tick.
    void WakeIn(std::int64_t ms) override { wakeIn = ms; }
    // No connection is made. The test plays the server's side afterwards with Feed, ConnectFailed
    // or ConnectionClosed.
    void ConnectToLobby() override { ++connects; }
    void JoinRaceRoom(const std::string& r) override { log.Add("shell.JoinRace(" + r + ")"); }
    void CloseRoomWindow() override { log.Add("shell.CloseRoom()"); }
    // Logged before it is passed on, so the request is on record even when the answer is false.
    // Without a chat window the answer is false.
    bool ShowChatRoom(const std::string& r) override {
        log.Add("shell.ShowChat(" + r + ")");
        return chat != nullptr && chat->ShowChatRoom(r);
    }
    void LoggedInAgain() override { log.Add("shell.LoggedInAgain()"); }
    void ShowServerLine(const std::string& t) override { log.Add("shell.Line(" + t + ")"); }
    void LostForGood() override { log.Add("shell.LostForGood()"); }
};

// The chat window's rules behind the dispatcher's chat view, as the chat window wires them.
struct NullChatWindow : qorsa::chat::ChatRoomsWindow {
    // This window counts as open throughout; a closed chat window is played with
    // ChatRoomsView::open instead.
    bool IsOpen() const override { return true; }
    void CreatePane(const std::string&) override {}
    void ShowOnlyPane(const std::string&) override {}
    void DrawLine(const std::string&, const qorsa::chat::PaneLine&) override {}
    void SetTitle(const std::string&) override {}
    void ShowRows(const std::vector<qorsa::chat::ChatRoomRow>&) override {}
    void SelectRow(const std::string&) override {}
    void OpenPasswordPrompt(const std::string&) override {}
    void ClosePasswordPrompt() override {}
};

// Passes the dispatcher's chat calls to the real chat room rules. The server line is the one call
// logged here, so joins and rebuilt lists leave no entry from this view in the exact log
// comparisons.
struct ChatRoomsView : ChatView {
    qorsa::chat::ChatRooms& rooms;
    CallLog& log;
    bool open = true;
    ChatRoomsView(qorsa::chat::ChatRooms& r, CallLog& l) : rooms(r), log(l) {}
    bool IsOpen() const override { return open; }
    void ShowServerLine(const std::string& t) override {
        log.Add("chat.Server(" + t + ")");
        rooms.ShowServerLine(t);
    }
    void ShowChatLine(const ChatLineFields& l) override { rooms.ShowChatLine(l); }
    void AddChatRoom(const ChatRoomEntry& r) override { rooms.AddChatRoom(r); }
    void RemoveChatRoom(const std::string& n) override { rooms.RemoveChatRoom(n); }
    void RebuildChatRooms() override { rooms.RebuildChatRooms(); }
    void JoinChatRoom(const std::string& t) override { rooms.JoinChatRoom(t); }
    void JoinedChatRoom(const std::string& t) override { rooms.JoinedChatRoom(t); }
    bool ShowChatRoom(const std::string& t) override { return rooms.ShowChatRoom(t); }
};

// Goes through the same Serialize as the settings themselves, so the text fed as a server's ROOM
// and the text expected in CREATE_ROOM have one format. The default password matters: a room made
// again with "pit" is the same room to the keeper, one with "other" is not.
std::string RoomArg(const std::string& name, const std::string& host,
                    const std::string& password = "pit") {
    qorsa::lobby::RoomSettings s(host);
    s.RoomName = name;
    s.Password = password;
    return s.Serialize();
}

// The chat room counterpart of RoomArg. The description follows from the name ("About Garage"), so
// a test that expects a chat room to be made again can rebuild the entry field by field.
std::string ChatRoomArg(const std::string& name, const std::string& creator,
                        const std::string& password = "secret") {
    ChatRoomEntry e;
    e.Creator = creator;
    e.Name = name;
    e.Password = password;
    e.Description = "About " + name;
    return e.Serialize();
}

// Small round numbers that can be followed by hand: the waits run 100, 200, 400, 800, and the next
// doubling, 1600, is cut to 1000. The limit must not exceed one second, because a longer wait is
// split into countdown steps and WaitForAttempt expects a single step.
BackoffPolicy Policy() {
    BackoffPolicy p;
    p.baseMs = 100;
    p.limitMs = 1000;
    p.jitter = 0.2;
    p.attemptLimitMs = 5000;
    p.gamePollMs = 50;
    p.awaitMs = 3000;
    return p;
}

// Public: the rows of a table drive it from outside.
class Reconnect : public ::testing::Test {
public:
    Reconnect() {
        // From here on the dispatcher reports logins, replies and drops to the keeper; without it
        // a drop would be handled as if there were no session to keep.
        rig.dispatcher.SetSessionKeeper(&keeper);
        rig.login.field = "Ann";
        // The dispatcher reaches the chat rooms through the view and the shell reaches them
        // directly; both must lead to the same object, or a chat room shown by the shell would not
        // be the one the server's lines go to.
        rig.windows.chat = &chatView;
        shell.chat = &chatRooms;
        // As the session's owner wires them.
        rig.commands.SetPasswordListener(
            [this](const std::string& password) { keeper.PasswordChanged(password); });
    }

    // One text may hold several commands, each ended by a semicolon, so a whole server answer can
    // be fed in one call.
    void Feed(const std::string& text) { rig.dispatcher.Dispatch(text); }

    // Logged in through the panel, in two chat rooms (Garage Ann's own, Paddock Bob's) with
    // `active` the one typed into, and in the race room Monza of `roomHost`.
    void InLobby(const std::string& roomHost, const std::string& active = "MAIN") {
        // A refused login with another password goes first. The reconnect must later send
        // "LOGIN:Ann,pw", which proves that the password kept is the one the server accepted and
        // not the first one sent.
        keeper.LoginSent("Ann", "wrong");
        Feed("LOGIN:FAILED,Invalid username or password;");
        keeper.LoginSent("Ann", "pw");
        Feed("LOGIN:OK;");
        ASSERT_EQ(keeper.CurrentState(), Reconnector::State::Online);
        // The lists have to come before the joins, since the joined chat rooms and Monza must be
        // known by then. The confirmation of `active` comes last because the latest one decides
        // which chat room is current; for MAIN it is simply confirmed a second time.
        Feed(Lists({RoomArg("Monza", roomHost)},
                   {ChatRoomArg("Paddock", "Bob"), ChatRoomArg("Garage", "Ann")}) +
             "JOIN_CHAT_ROOM:MAIN;JOINED_CHAT_ROOM:MAIN;JOINED_CHAT_ROOM:Paddock;"
             "JOINED_CHAT_ROOM:Garage;JOINED_CHAT_ROOM:" +
             active + ";");
        // A failed ASSERT in here ends InLobby but not the test that called it, so a broken start
        // shows up as a first failure followed by others.
        ASSERT_TRUE(session.SetCurrentRoom("Monza"));
        session.PendingRoomName() = "Monza";
        ASSERT_EQ(session.CurrentChatRoom(), active);
        // Forgets the login's own traffic, so a test that drops the connection next sees what the
        // drop and the return caused.
        rig.log.Clear();
        rig.sender.sent.clear();
    }

    // The rooms and chat rooms lists of a login, MAIN first.
    static std::string Lists(const Calls& rooms, const Calls& chatRooms) {
        // Each list stands between its opening and its _END command. MAIN is put in by this helper
        // and has no creator, so callers name just the other chat rooms.
        std::string out = "USERS:;USERS_END:;ROOMS:;";
        for (const std::string& r : rooms) {
            out += "ROOM:" + r + ";";
        }
        out += "ROOMS_END:;CHAT_ROOMS:;CHAT_ROOM:" + ChatRoomArg("MAIN", "") + ";";
        for (const std::string& r : chatRooms) {
            out += "CHAT_ROOM:" + r + ";";
        }
        return out + "CHAT_ROOMS_END:;";
    }

    // The commands sent that begin with `prefix`.
    Calls Sent(const std::string& prefix) const {
        Calls out;
        for (const std::string& c : rig.sender.sent) {
            // rfind with position 0 can match at the start only, which makes it a "begins with"
            // test. The order of sending is kept.
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }

    // Runs the waits until the next connect; the wait it took.
    std::int64_t WaitForAttempt() {
        const int before = shell.connects;
        // Read before the clock moves, because the connect makes the keeper ask for a new wake,
        // the attempt's time limit, which would overwrite it.
        const std::int64_t waited = shell.wakeIn;
        // Stops one millisecond short first: with a wait of 100 the Tick at 99 must not connect
        // and the Tick at 100 must. That pins the wait from both sides.
        clock.now += shell.wakeIn - 1;
        keeper.Tick();
        EXPECT_EQ(shell.connects, before) << "not before its time";
        clock.now += 1;
        keeper.Tick();
        EXPECT_EQ(shell.connects, before + 1);
        return waited;
    }

    // Declared first because the shell, chat rooms, view and keeper below hold references into it.
    // Members are built in this order and destroyed in reverse, so the rig outlives them.
    LobbyRig rig;
    LobbySession& session = rig.session;
    RecShell shell{rig.log};
    NullChatWindow chatWindow;
    qorsa::chat::ChatAppearance appearance;
    qorsa::chat::ChatRooms chatRooms{rig.commands, rig.session, rig.windows,
                                     rig.prompts,  appearance,  &chatWindow};
    ChatRoomsView chatView{chatRooms, rig.log};
    FakeClock clock;
    // The jitter's random number: the middle, so waits are the plain doubling.
    double random = 0.5;
    // The lambda reads `random` at the time of each call, not a copy taken here. The keeper comes
    // last since it refers to the session, commands, shell and clock above.
    Reconnector keeper{session, rig.commands, shell, clock, Policy(), [this] { return random; }};
};

TEST(ReconnectBackoff, DoublesFromTheBaseUpToTheLimitWithinTheJitter) {
    // The policy's own defaults are under test here, not the fixture's Policy().
    BackoffPolicy p;
    struct Case {
        int attempt;
        double random;
        std::int64_t expected;
    };
    // Attempt 5 gives 1000 * 32 = 32000; attempt 6 would give 64000 and is cut to 60000, as is a
    // large attempt number such as 40. The jitter is applied after the cut: random 0 takes a fifth
    // off (60000 to 48000) and random near 1 adds a fifth (60000 to 72000), so a wait may exceed
    // the limit.
    const Case cases[] = {
        {0, 0.5, 1000},  {1, 0.5, 2000},       {2, 0.5, 4000}, {5, 0.5, 32000},
        {6, 0.5, 60000}, {40, 0.5, 60000},     {0, 0.0, 800},  {0, 0.999999, 1200},
        {9, 0.0, 48000}, {9, 0.999999, 72000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackoffDelayMs(p, c.attempt, c.random), c.expected)
            << "attempt " << c.attempt << " random " << c.random;
    }
    // A base of 0 without jitter works out at 0 ms, which is raised to 1.
    p.jitter = 0;
    p.baseMs = 0;
    EXPECT_EQ(BackoffDelayMs(p, 0, 0.5), 1) << "never a zero wait";
    // Seconds are rounded up: 1001 ms reads as 2 s, so the text does not promise less than the
    // wait that is left.
    EXPECT_EQ(WaitingText(1001), "Connection to QORSA Server lost. Reconnecting in 2 s...");
}

TEST(ReconnectSetting, OnUnlessTurnedOff) {
    qorsa::test_support::InMemorySettings settings;
    // Nothing is stored yet, so this is the default.
    EXPECT_TRUE(ReconnectEnabled(settings));
    StoreReconnectEnabled(settings, false);
    EXPECT_FALSE(ReconnectEnabled(settings));
    // Reads the raw stored text past the helper, so a changed letter would fail here even if
    // storing and reading still agreed with each other.
    EXPECT_EQ(settings.GetString(kReconnectKey, kReconnectValue), "N");
    StoreReconnectEnabled(settings, true);
    EXPECT_TRUE(ReconnectEnabled(settings));
}

TEST_F(Reconnect, DropThenGrowingWaitsThenLoginAndTheSameRoomsAgain) {
    InLobby("Bob");
    rig.dispatcher.ConnectionClosed();
    // The whole log is compared, so this also proves that the ordinary reset line and the
    // connecting prompt of a drop without a keeper do not appear.
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"shell.State(Connection to QORSA Server lost. Reconnecting in 1 s...|cancel)",
                     std::string("chat.Server(") + kConnectionLostLine + ")"}));
    EXPECT_TRUE(session.Offline());
    // The place is recorded at the drop. This is an ASSERT because the next line dereferences it.
    ASSERT_TRUE(keeper.Place().raceRoom);
    EXPECT_EQ(keeper.Place().raceRoom->RoomName, "Monza");
    // Bob hosts Monza, so Ann is a member there, and the keeper must not make the room again for
    // her.
    EXPECT_FALSE(keeper.Place().host);

    // Refused connects wait twice as long each time.
    EXPECT_EQ(WaitForAttempt(), 100);
    // Each failure raises the attempt count and so doubles the next wait, whether the connect was
    // refused, timed out or was closed before a version reply.
    rig.dispatcher.ConnectFailed(kSocketConnectionRefused);
    EXPECT_EQ(WaitForAttempt(), 200);
    rig.dispatcher.ConnectFailed(kSocketConnectionRefused);
    EXPECT_EQ(WaitForAttempt(), 400);
    // This one connects, but the server closes before the version reply.
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(WaitForAttempt(), 800);
    rig.dispatcher.ConnectFailed(kSocketTimedOut);
    EXPECT_EQ(WaitForAttempt(), 1000) << "the limit";
    // Five waits have each ended in a connect; the failures between them have not reset the count.
    EXPECT_EQ(keeper.Attempts(), 5);

    rig.log.Clear();
    // The accepted version is the signal for the keeper to send the LOGIN by itself.
    Feed("VERSION:OK;");
    EXPECT_EQ(rig.sender.sent, Calls{"LOGIN:Ann,pw"}) << "the accepted login's password";
    Feed("LOGIN:OK;");
    EXPECT_FALSE(session.Offline());
    // The lists the server sends after a login; Ann's own room has gone, Bob's has not.
    Feed("USERS:;USERS_END:;ROOMS:;ROOM:" + RoomArg("Monza", "Bob") + ";ROOMS_END:;CHAT_ROOMS:;" +
         "CHAT_ROOM:" + ChatRoomArg("MAIN", "") + ";CHAT_ROOM:" + ChatRoomArg("Paddock", "Bob") +
         ";CHAT_ROOMS_END:;JOIN_CHAT_ROOM:MAIN;");
    // The dispatcher opens the login panel on VERSION:OK when there is no session to resume, so
    // the count of 0 shows that the keeper took the reply over.
    EXPECT_EQ(rig.log.Count("main.OpenLoginPanel()"), 0) << "no second login prompt";
    EXPECT_EQ(rig.log.Count("login.Succeeded()"), 0);
    EXPECT_EQ(rig.log.Count("shell.LoggedInAgain()"), 1);
    EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 1);
    // The empty state: the status line is cleared once she is back.
    EXPECT_EQ(rig.log.Count("shell.State()"), 1);
    EXPECT_EQ(rig.log.Count(std::string("shell.Line(") + kReconnectedLine + ")"), 1);
    // MAIN was the chat room typed into, so it is joined last and is the one left current. Garage
    // is missing here because it was not in the lists.
    EXPECT_EQ(Sent("JOIN_CHAT_ROOM:"),
              (Calls{"JOIN_CHAT_ROOM:Paddock,Ann", "JOIN_CHAT_ROOM:MAIN,Ann"}));
    ChatRoomEntry own;
    own.Creator = "Ann";
    own.Name = "Garage";
    own.Password = "secret";
    own.Description = "About Garage";
    EXPECT_EQ(Sent("CREATE_CHAT_ROOM:"), Calls{"CREATE_CHAT_ROOM:" + own.Serialize()})
        << "Ann's own chat room is made again as it was";
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Online);

    // The next drop starts from the base again.
    rig.dispatcher.ConnectionClosed();
    // The successful return has reset the count, so the wait is 100 again and not 1000.
    EXPECT_EQ(WaitForAttempt(), 100);
}

// A lobby that keeps its rooms' passwords announces only a mark; the host's race room and chat
// room are made again with the passwords he typed when he created them, and a chat room he
// entered with a password is entered with it again.
TEST_F(Reconnect, RoomsWithKeptPasswordsAreMadeAgainWithTheTypedOnes) {
    qorsa::lobby::RoomSettings typed("Ann");
    typed.RoomName = "Monza";
    typed.Password = "pit";
    // Creating the rooms through the commands is what makes the typed passwords known on this
    // side; feeding lists that carry the mark could not do that.
    rig.commands.CreateRoom(typed);
    ChatRoomEntry garage = ChatRoomEntry::Parse(ChatRoomArg("Garage", "Ann"));
    rig.commands.CreateChatRoom(garage);
    // Stands for the password Ann typed on entering Bob's chat room, which no create command of
    // hers would record.
    session.ChatRoomPasswords()["Paddock"] = "typed";
    InLobby("Ann");
    // As such a lobby lists them.
    session.Directory().FindRoom("Monza")->Password = "*";
    auto paddock = ChatRoomEntry::Parse(ChatRoomArg("Paddock", "Bob"));
    paddock.Password = "*";
    auto shownGarage = garage;
    shownGarage.Password = "*";
    Feed("CHAT_ROOMS:;CHAT_ROOM:" + paddock.Serialize() + ";CHAT_ROOM:" + shownGarage.Serialize() +
         ";CHAT_ROOMS_END:;");
    // Clears what the second set of lists may have sent, so the lines looked for below belong to
    // the reconnect.
    rig.sender.sent.clear();
    rig.dispatcher.ConnectionClosed();
    WaitForAttempt();
    // Monza and Garage are absent from these lists and so have to be made again, while Paddock is
    // still there, showing only the mark.
    Feed("VERSION:OK;LOGIN:OK;ROOMS:;ROOMS_END:;CHAT_ROOMS:;CHAT_ROOM:" + paddock.Serialize() +
         ";CHAT_ROOMS_END:;");
    // Looks for a whole line anywhere among the commands, so this test says nothing about their
    // order.
    const auto sent = [&](const std::string& line) {
        return std::find(rig.sender.sent.begin(), rig.sender.sent.end(), line) !=
               rig.sender.sent.end();
    };
    EXPECT_TRUE(sent("CREATE_ROOM:" + RoomArg("Monza", "Ann")));
    EXPECT_TRUE(sent("CREATE_CHAT_ROOM:" + garage.Serialize()));
    EXPECT_TRUE(sent("CHAT_ROOM_PASSWORD:Paddock,typed"));
    EXPECT_TRUE(sent("JOIN_CHAT_ROOM:Paddock,Ann"));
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
    // The two rounds differ in the host of Monza alone: as Ann's room it is made again, as Bob's
    // it is waited for.
    for (const std::string host : {"Ann", "Bob"}) {
        SCOPED_TRACE(host);
        // Ends the previous round's session, so that InLobby starts from a fresh login.
        keeper.LoggedOut();
        InLobby(host);
        rig.dispatcher.ConnectionClosed();
        WaitForAttempt();
        Feed("VERSION:OK;LOGIN:OK;ROOMS:;ROOMS_END:;CHAT_ROOMS:;CHAT_ROOMS_END:;");
        // A member does not make the host's room again, so the list is empty for Bob.
        EXPECT_EQ(sent("CREATE_ROOM:"),
                  host == "Ann" ? Calls{"CREATE_ROOM:" + RoomArg("Monza", "Ann")} : Calls{});
        EXPECT_EQ(sent("CREATE_CHAT_ROOM:").size(), 1u) << "Ann's own chat room only";
        EXPECT_EQ(sent("JOIN_CHAT_ROOM:"), Calls{});
        EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 0);
        // Other names appearing in the lobby must not be taken for the rooms being waited for.
        Feed("ROOM_CREATED:" + RoomArg("Other", host) +
             ";CHAT_ROOM_CREATED:" + ChatRoomArg("Lounge", "Bob") + ";");
        EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 0);
        EXPECT_EQ(sent("JOIN_CHAT_ROOM:"), Calls{});
        // Monza is announced twice but must be joined once, so the first announcement has to end
        // the wait. It is joined here in Ann's round too: the host also enters when the server
        // announces the room.
        Feed("ROOM_CREATED:" + RoomArg("Monza", host) + ";ROOM_CREATED:" + RoomArg("Monza", host) +
             ";CHAT_ROOM_CREATED:" + ChatRoomArg("Paddock", "Bob") + ";");
        EXPECT_EQ(rig.log.Count("shell.JoinRace(Monza)"), 1) << "once, when it is back";
        // Garage is not announced in this test, so although Ann asked for it to be made, no join
        // for it is sent.
        EXPECT_EQ(sent("JOIN_CHAT_ROOM:"), Calls{"JOIN_CHAT_ROOM:Paddock,Ann"});
    }
}

TEST_F(Reconnect, RefusalsEndTheAttemptsWithTheServersReason) {
    struct Case {
        std::string reply;
        std::string status;
    };
    // The first status is built from the server's own reason, the text after "FAILED,"; a refused
    // version has a fixed text instead.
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
        // Without the credentials a later version reply cannot lead to another LOGIN.
        EXPECT_FALSE(keeper.HasCredentials());
        EXPECT_TRUE(rig.host.endedWith.empty()) << "no update in the middle of a session";
        // The server closes after its refusal: the reason stays on the status line.
        const std::size_t calls = rig.log.Calls().size();
        // The close that follows a refusal must not count as a new drop, which would overwrite the
        // reason and start the waits again.
        rig.dispatcher.ConnectionClosed();
        EXPECT_EQ(rig.log.Calls().size(), calls);
        const int connects = shell.connects;
        // Far beyond the longest wait of the policy, so an attempt still planned would show.
        clock.now += 100000;
        keeper.Tick();
        EXPECT_EQ(shell.connects, connects);
    }
}

TEST_F(Reconnect, DropDuringAGameWaitsForItsEnd) {
    InLobby("Bob");
    shell.inGame = true;
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(rig.log.Calls().front(),
              std::string("shell.State(") + kWaitingForGameText + "|cancel)");
    // Each step is much longer than the base wait of 100, so it is the game and not the wait that
    // holds the attempts back.
    for (int i = 0; i < 5; ++i) {
        clock.now += 100000;
        keeper.Tick();
    }
    EXPECT_EQ(shell.connects, 0);
    shell.inGame = false;
    // The Tick that finds the game over starts the wait rather than the attempt, so she gets the
    // ordinary 100 ms first.
    keeper.Tick();
    EXPECT_EQ(shell.connects, 0) << "the first wait still comes";
    EXPECT_EQ(WaitForAttempt(), 100);
}

TEST_F(Reconnect, AnAttemptWithoutAnswerIsGivenUpAtItsLimit) {
    InLobby("Bob");
    rig.dispatcher.ConnectionClosed();
    WaitForAttempt();
    // While an attempt runs, the wake asked for is the attempt's time limit from the policy.
    EXPECT_EQ(shell.wakeIn, 5000);
    // At 4999 ms the attempt is still alive and at 5000 it is given up, so the limit itself
    // already counts as too late.
    clock.now += 4999;
    keeper.Tick();
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Connecting);
    clock.now += 1;
    keeper.Tick();
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Waiting);
    // The attempt given up counts like a refused one, hence the second wait of 200.
    EXPECT_EQ(WaitForAttempt(), 200);
    // A late answer of the given-up attempt's socket cannot log in twice.
    Feed("VERSION:OK;");
    Feed("VERSION:OK;");
    EXPECT_EQ(rig.sender.sent, Calls{"LOGIN:Ann,pw"});
}

TEST_F(Reconnect, TheWaitCountsDownAndReconnectNowStartsTheAttemptAtOnce) {
    InLobby("Bob");
    // A wait of 3.2 s: the status shows each whole second once, from the top down.
    BackoffPolicy slow = Policy();
    slow.baseMs = 3200;
    slow.limitMs = 3200;
    // A second keeper on the same session, shell and clock, since the policy is passed at
    // construction. The fixture's own keeper gets neither events nor Ticks until it is put back at
    // the end.
    Reconnector waiting{session, rig.commands, shell, clock, slow, [] { return 0.5; }};
    rig.dispatcher.SetSessionKeeper(&waiting);
    // The new keeper has seen no login yet, and without one there would be nothing for it to
    // reconnect with.
    waiting.LoginSent("Ann", "pw");
    Feed("LOGIN:OK;");
    Feed("ROOMS:;ROOMS_END:;CHAT_ROOMS:;CHAT_ROOMS_END:;");
    rig.log.Clear();
    rig.dispatcher.ConnectionClosed();
    const int connects = shell.connects;
    std::vector<std::int64_t> steps;
    // Three steps take 200 + 1000 + 1000 = 2200 of the 3200 ms, which leaves the last second
    // unspent for ReconnectNow. The second condition ends the loop early if a connect comes too
    // soon.
    for (int tick = 0; tick < 3 && shell.connects == connects; ++tick) {
        steps.push_back(shell.wakeIn);
        clock.now += shell.wakeIn;
        waiting.Tick();
    }
    // The first step uses up the broken part of the wait, from 3200 to 3000, so that the later
    // steps fall on whole seconds. Rounded up, the texts read 4, 3, 2 and 1.
    EXPECT_EQ(steps, (std::vector<std::int64_t>{200, 1000, 1000}));
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"shell.State(Connection to QORSA Server lost. Reconnecting in 4 s...|cancel)",
                     std::string("chat.Server(") + kConnectionLostLine + ")",
                     "shell.State(Connection to QORSA Server lost. Reconnecting in 3 s...|cancel)",
                     "shell.State(Connection to QORSA Server lost. Reconnecting in 2 s...|cancel)",
                     "shell.State(Connection to QORSA Server lost. Reconnecting in 1 s...|cancel)"}));
    EXPECT_TRUE(waiting.Waiting());
    EXPECT_EQ(shell.connects, connects);
    waiting.ReconnectNow();
    EXPECT_EQ(shell.connects, connects + 1) << "at once, without waiting out the second";
    EXPECT_FALSE(waiting.Waiting());
    // An attempt is already under way, so a second request must change nothing.
    waiting.ReconnectNow();
    EXPECT_EQ(shell.connects, connects + 1) << "one attempt at a time";
    // `waiting` is a local object and the rig outlives it, so the dispatcher must not be left
    // pointing at it.
    rig.dispatcher.SetSessionKeeper(&keeper);
}

TEST_F(Reconnect, CancelOffAndLogoutLeaveTheOldBehaviour) {
    InLobby("Bob");
    rig.dispatcher.ConnectionClosed();
    rig.log.Clear();
    // Giving up by hand reports the status and the lost session, without the chat room line that a
    // refusal adds.
    keeper.Cancel();
    EXPECT_EQ(rig.log.Calls(), (Calls{std::string("shell.State(") + kReconnectCancelledText + ")",
                                      "shell.LostForGood()"}));
    clock.now += 100000;
    keeper.Tick();
    EXPECT_EQ(shell.connects, 0);
    EXPECT_FALSE(keeper.HasCredentials());

    // Leaves the cancelled state behind, so that InLobby can log in afresh.
    keeper.LoggedOut();
    InLobby("Bob");
    // Switched off after the login: the setting is asked at the drop, not fixed when the session
    // starts.
    shell.allowed = false;
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"chat.Server(MAIN:CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND "
                     "RECONNECT.)",
                     "prompt.Status(Connecting To QORSA Server...)"}));
    // The session counts as offline while a reconnect holds it, which is not the case here.
    EXPECT_FALSE(session.Offline());

    // Without a login there is nothing to keep.
    shell.allowed = true;
    // Logging out drops the login, so the keeper leaves the drop to the dispatcher even though
    // reconnecting is allowed again.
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
        // Changed between the connect and the version reply, so the comparison has to be made when
        // the LOGIN is due; one made at the drop would miss it.
        shell.lobby = c.foundAt;
        rig.log.Clear();
        Feed("VERSION:OK;");
        if (c.logsIn) {
            EXPECT_EQ(rig.sender.sent, Calls{"LOGIN:Ann,pw"}) << c.foundAt;
            continue;
        }
        // The list was emptied in InLobby, so this covers the whole time since the drop: nothing
        // at all went to the other address.
        EXPECT_TRUE(rig.sender.sent.empty()) << c.foundAt;
        EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Stopped);
        EXPECT_FALSE(keeper.HasCredentials()) << "the password is let go";
        EXPECT_EQ(rig.log.Count(std::string("shell.State(") + kReconnectOtherLobbyText + ")"), 1);
        EXPECT_EQ(rig.log.Count("main.OpenLoginPanel()"), 0) << c.foundAt;
    }
}

namespace {

// One row: where Ann is (beyond InLobby's Monza, Paddock and her own Garage), how the
// connection drops and comes back, and where she is afterwards.
struct PlaceCase;

// PlaceCase is declared before this class and defined after it because each names the other: its
// functions take a PlaceAfterDrop&. Reconnect is already a ::testing::Test, so the parameter comes
// from WithParamInterface and not from TestWithParam, which would bring in a second Test base.
class PlaceAfterDrop : public Reconnect, public ::testing::WithParamInterface<PlaceCase> {
public:
    // The lists of the lobby as it was: Monza of Bob, Paddock of Bob, Garage of Ann.
    static std::string SameLobby() {
        return Lists({RoomArg("Monza", "Bob")},
                     {ChatRoomArg("Paddock", "Bob"), ChatRoomArg("Garage", "Ann")});
    }
    // The same after a lobby restart that lost Monza.
    static std::string LobbyWithoutMonza() {
        return Lists({}, {ChatRoomArg("Paddock", "Bob"), ChatRoomArg("Garage", "Ann")});
    }
    // The connection drops and the next attempt's version is accepted.
    void Drop() {
        // Ends with the LOGIN sent and not yet answered, unless a game is running, so a row can
        // change things between the two.
        rig.dispatcher.ConnectionClosed();
        WaitForAttempt();
        Feed("VERSION:OK;");
    }
    // The server's answer to LOGIN, with `lists` as its lobby.
    void LoggedIn(const std::string& lists) {
        // The server puts her into MAIN after the lists, as on a first login. The rows with
        // another chat room typed into depend on the keeper not being led away by that.
        Feed("LOGIN:OK;" + lists + "TEAMS:;JOIN_CHAT_ROOM:MAIN;");
        Confirm();
    }
    // The server confirms every JOIN_CHAT_ROOM sent since the last call, as the lobby does.
    void Confirm() {
        // The size is read again on each pass, so joins sent in answer to a confirmation are
        // confirmed in the same call.
        for (; m_confirmed < rig.sender.sent.size(); ++m_confirmed) {
            const std::string& c = rig.sender.sent[m_confirmed];
            if (c.rfind("JOIN_CHAT_ROOM:", 0) == 0) {
                // "JOIN_CHAT_ROOM:" is 15 characters long. In "JOIN_CHAT_ROOM:Paddock,Ann" the
                // comma is at 22, and 22 - 15 = 7 characters give "Paddock". The text is complete
                // before Feed runs, which matters because Feed may append to `sent` and so move
                // the string `c` refers to.
                Feed("JOINED_CHAT_ROOM:" + c.substr(15, c.find(',') - 15) + ";");
            }
        }
    }
    // The game's end, seen by the keeper's next look.
    void GameEnds() {
        shell.inGame = false;
        // Moves on by the wake the keeper last asked for, so the end is noticed through its own
        // polling.
        clock.now += shell.wakeIn;
        keeper.Tick();
    }

private:
    // An index into rig.sender.sent, valid as long as that list just grows. The test empties the
    // list before comeBack, so a row's `before` must not call Confirm: the index would then be
    // ahead of the new commands.
    std::size_t m_confirmed = 0;
};

struct PlaceCase {
    // Free text for the reader of a failure; googletest numbers the rows for the test names.
    const char* name;
    // The chat room Ann types into.
    const char* active;
    // May be left empty. It runs in the finished lobby, and what it sends or logs is cleared
    // before comeBack. comeBack is called unchecked, so each row must set it, and it must leave
    // the keeper Online.
    std::function<void(PlaceAfterDrop&)> before;
    std::function<void(PlaceAfterDrop&)> comeBack;
    // The commands that say where she is, in order, from the drop on.
    Calls sent;
    // What the shell was asked to do about rooms.
    Calls shell;
    // Where her next typed line goes, and the race room the session names ("-": not looked at).
    const char* lineTo;
    // An empty text means that the session names no race room, which is checked, unlike "-".
    const char* roomAfter;
};

// Googletest finds this by the argument's namespace and prints the row's name in place of its raw
// bytes.
void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

// Commands outside these prefixes are not compared, so a row lists just what decides her place.
const char* const kWatched[] = {
    "LOGIN:",       "JOIN_CHAT_ROOM:", "CREATE_CHAT_ROOM:", "ACTIVE_CHAT_ROOM:",
    "CREATE_ROOM:", "SUSPEND:"};
const char* const kShellCalls[] = {"shell.JoinRace(", "shell.CloseRoom(", "shell.ShowChat("};

TEST_P(PlaceAfterDrop, IsTheSamePlaceAsBefore) {
    const PlaceCase& c = GetParam();
    InLobby("Bob", c.active);
    // Calling an empty std::function would throw, and many rows have none.
    if (c.before) {
        c.before(*this);
    }
    rig.sender.sent.clear();
    rig.log.Clear();
    c.comeBack(*this);

    Calls sent;
    for (const std::string& command : rig.sender.sent) {
        for (const char* prefix : kWatched) {
            // No watched prefix is the beginning of another, so a command is added once at most
            // and the order of sending is kept.
            if (command.rfind(prefix, 0) == 0) {
                sent.push_back(command);
            }
        }
    }
    EXPECT_EQ(sent, c.sent);
    Calls asked;
    for (const std::string& call : rig.log.Calls()) {
        for (const char* prefix : kShellCalls) {
            if (call.rfind(prefix, 0) == 0) {
                asked.push_back(call);
            }
        }
    }
    EXPECT_EQ(asked, c.shell);
    EXPECT_EQ(rig.log.Count("login.Succeeded()"), 0) << "no login panel over a reconnect";
    EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Online);
    if (std::string(c.roomAfter) != "-") {
        const RoomEntry* room = session.CurrentRoom();
        // No current room is compared as an empty text, so null needs no case of its own.
        EXPECT_EQ(room ? room->RoomName : std::string(), c.roomAfter);
    }
    rig.sender.sent.clear();
    // Sends a real chat line, since the name the session holds and the place a typed line goes to
    // are both part of being back.
    rig.commands.Chat({}, {}, ComposeChatText(session.CurrentChatRoom(), "hello"));
    ASSERT_EQ(rig.sender.sent.size(), 1u);
    EXPECT_NE(rig.sender.sent[0].find(std::string(",") + c.lineTo + ":hello"), std::string::npos)
        << rig.sender.sent[0];
}

// The result shared by the rows with MAIN typed into: the other chat rooms first and MAIN last, so
// that its confirmation leaves it current.
const Calls kRejoined{"LOGIN:Ann,pw", "JOIN_CHAT_ROOM:Garage,Ann", "JOIN_CHAT_ROOM:Paddock,Ann",
                      "JOIN_CHAT_ROOM:MAIN,Ann"};

const PlaceCase kPlaces[] = {
    {"the passworded chat room typed into stays the one typed into (the Garage case)",
     "Paddock",
     {},
     [](PlaceAfterDrop& t) {
         // Paddock was typed into, so it is joined after Garage and then named with
         // ACTIVE_CHAT_ROOM, which overrides the MAIN the server put her in.
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::SameLobby());
     },
     {"LOGIN:Ann,pw", "JOIN_CHAT_ROOM:Garage,Ann", "JOIN_CHAT_ROOM:Paddock,Ann",
      "ACTIVE_CHAT_ROOM:Ann,Paddock"},
     {"shell.JoinRace(Monza)", "shell.ShowChat(Paddock)"},
     "Paddock",
     "Monza"},
    {"a chat room of that name with another password is not entered",
     "Paddock",
     {},
     [](PlaceAfterDrop& t) {
         // She entered with "secret" and the list now says "other", so this is a different chat
         // room under an old name. With the active one gone she falls back to MAIN.
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::Lists(
             {RoomArg("Monza", "Bob")},
             {ChatRoomArg("Paddock", "Bob", "other"), ChatRoomArg("Garage", "Ann")}));
     },
     {"LOGIN:Ann,pw", "JOIN_CHAT_ROOM:Garage,Ann", "ACTIVE_CHAT_ROOM:Ann,MAIN",
      "JOIN_CHAT_ROOM:MAIN,Ann"},
     {"shell.JoinRace(Monza)", "shell.ShowChat(MAIN)"},
     "MAIN",
     "Monza"},
    {"a chat room not entered again is not taken for one she is in at the next drop",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         const std::string changed = PlaceAfterDrop::Lists(
             {RoomArg("Monza", "Bob")},
             {ChatRoomArg("Paddock", "Bob", "other"), ChatRoomArg("Garage", "Ann")});
         t.Drop();
         t.LoggedIn(changed);
         t.Drop();
         t.LoggedIn(changed);
     },
     {"LOGIN:Ann,pw", "JOIN_CHAT_ROOM:Garage,Ann", "JOIN_CHAT_ROOM:MAIN,Ann", "LOGIN:Ann,pw",
      "JOIN_CHAT_ROOM:Garage,Ann", "JOIN_CHAT_ROOM:MAIN,Ann"},
     {"shell.JoinRace(Monza)", "shell.JoinRace(Monza)"},
     "MAIN",
     "Monza"},
    {"a race room of that name of another host is not entered and its window closes",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         // The name matches but the host is Cid, not Bob, so it is not her room. The window of the
         // old one has nothing left to show and is closed.
         t.Drop();
         t.LoggedIn(
             PlaceAfterDrop::Lists({RoomArg("Monza", "Cid", "")},
                                   {ChatRoomArg("Paddock", "Bob"), ChatRoomArg("Garage", "Ann")}));
     },
     kRejoined,
     {"shell.CloseRoom()"},
     "MAIN",
     ""},
    {"a refused rejoin closes the room window",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::SameLobby());
         // The recording shell does not really join, so the server's refusal is fed by hand after
         // the join has been asked for.
         t.Feed("ROOM_FULL:Monza;");
     },
     kRejoined,
     {"shell.JoinRace(Monza)", "shell.CloseRoom()"},
     "MAIN",
     "-"},
    {"a drop during the join's track download keeps the join to the download",
     "MAIN",
     [](PlaceAfterDrop& t) { t.shell.downloading = true; },
     [](PlaceAfterDrop& t) {
         // The download was running at the drop and still is after the login. Its end leads to the
         // join, so a join from the keeper as well would be a second one.
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::SameLobby());
     },
     kRejoined,
     {},
     "MAIN",
     "Monza"},
    {"a download that ended during the outage, its join lost, joins again",
     "MAIN",
     [](PlaceAfterDrop& t) { t.shell.downloading = true; },
     [](PlaceAfterDrop& t) {
         t.Drop();
         // Over before the login is answered, so no join is to be expected from the download any
         // more and the keeper has to ask for it.
         t.shell.downloading = false;
         t.LoggedIn(PlaceAfterDrop::SameLobby());
     },
     kRejoined,
     {"shell.JoinRace(Monza)"},
     "MAIN",
     "Monza"},
    {"a game that starts during the outage holds the login back until it ends",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         // Drop() is written out here because the game has to start between the connect and the
         // version reply. That reply must then bring no LOGIN.
         t.rig.dispatcher.ConnectionClosed();
         t.WaitForAttempt();
         t.shell.inGame = true;
         t.Feed("VERSION:OK;");
         t.clock.now += 100000;
         t.keeper.Tick();
         EXPECT_EQ(t.shell.connects, 1) << "no attempt during the game";
         // The end of the game is followed by a fresh wait and a second connect, and the LOGIN of
         // the expected list belongs to that one.
         t.GameEnds();
         t.WaitForAttempt();
         t.Feed("VERSION:OK;");
         t.LoggedIn(PlaceAfterDrop::SameLobby());
     },
     kRejoined,
     {"shell.JoinRace(Monza)"},
     "MAIN",
     "Monza"},
    {"a game that starts while the login is answered is told to the lobby, the room after it",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         t.Drop();
         // The LOGIN is already out, so the return goes on: SUSPEND follows the login at once and
         // the chat rooms are joined during the race, but the race room waits for GameEnds.
         t.shell.inGame = true;
         t.LoggedIn(PlaceAfterDrop::SameLobby());
         EXPECT_EQ(t.rig.log.Count("shell.JoinRace(Monza)"), 0) << "not over a running race";
         t.GameEnds();
     },
     {"LOGIN:Ann,pw", "SUSPEND:Ann", "JOIN_CHAT_ROOM:Garage,Ann", "JOIN_CHAT_ROOM:Paddock,Ann",
      "JOIN_CHAT_ROOM:MAIN,Ann"},
     {"shell.JoinRace(Monza)"},
     "MAIN",
     "Monza"},
    {"after a race the rebuilt chat rooms list keeps the joined chat rooms",
     "MAIN",
     [](PlaceAfterDrop& t) { t.Feed(PlaceAfterDrop::SameLobby()); },
     [](PlaceAfterDrop& t) {
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::SameLobby());
     },
     kRejoined,
     {"shell.JoinRace(Monza)"},
     "MAIN",
     "Monza"},
    {"her own chat room, gone, is made again and joined with the chat window closed",
     "Garage",
     [](PlaceAfterDrop& t) { t.chatView.open = false; },
     [](PlaceAfterDrop& t) {
         // The chat view is closed, so the rejoin has to work from what the session and keeper
         // know rather than from an open window.
         t.Drop();
         t.LoggedIn(
             PlaceAfterDrop::Lists({RoomArg("Monza", "Bob")}, {ChatRoomArg("Paddock", "Bob")}));
         t.Feed("CHAT_ROOM_CREATED:" + ChatRoomArg("Garage", "Ann") + ";");
         // LoggedIn has confirmed the earlier joins already. The join of Garage is sent after
         // CHAT_ROOM_CREATED and needs a confirmation of its own.
         t.Confirm();
     },
     {"LOGIN:Ann,pw", "JOIN_CHAT_ROOM:Paddock,Ann",
      "CREATE_CHAT_ROOM:Ann,Y,Garage,secret,About Garage,,N", "JOIN_CHAT_ROOM:Garage,Ann",
      "ACTIVE_CHAT_ROOM:Ann,Garage"},
     {"shell.JoinRace(Monza)", "shell.ShowChat(Garage)"},
     "Garage",
     "Monza"},
    {"a password changed in My Profile is the one the reconnect uses",
     "MAIN",
     [](PlaceAfterDrop& t) {
         ProfileUpdate form;
         // Both fields get the same text. The new password reaches the keeper through the password
         // listener set in the fixture's constructor.
         form.password = form.confirmPassword = "new";
         ASSERT_TRUE(t.rig.commands.UpdateProfile(form));
     },
     [](PlaceAfterDrop& t) {
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::SameLobby());
     },
     {"LOGIN:Ann,new", "JOIN_CHAT_ROOM:Garage,Ann", "JOIN_CHAT_ROOM:Paddock,Ann",
      "JOIN_CHAT_ROOM:MAIN,Ann"},
     {"shell.JoinRace(Monza)"},
     "MAIN",
     "Monza"},
    {"a LOGIN answer later than its attempt's limit is the reconnect's own login",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         t.Drop();
         // Lets the LOGIN go unanswered for exactly the limit of 5000 ms, after which the keeper
         // is waiting for its next attempt.
         t.clock.now += Policy().attemptLimitMs;
         t.keeper.Tick();
         ASSERT_EQ(t.keeper.CurrentState(), Reconnector::State::Waiting);
         t.LoggedIn(PlaceAfterDrop::SameLobby());
         // The late answer has to cancel that planned attempt as well, or a second connect would
         // follow a working login.
         t.clock.now += 100000;
         t.keeper.Tick();
         EXPECT_EQ(t.shell.connects, 1) << "no further attempt";
     },
     kRejoined,
     {"shell.JoinRace(Monza)"},
     "MAIN",
     "Monza"},
    {"a gone race room is joined when made again as it was within the wait",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::LobbyWithoutMonza());
         // The clock has not moved since the login, so the announcement falls within the wait of
         // 3000 ms.
         t.Feed("ROOM_CREATED:" + RoomArg("Monza", "Bob") + ";");
     },
     kRejoined,
     {"shell.JoinRace(Monza)"},
     "MAIN",
     "-"},
    {"a gone race room made again after the wait is not joined",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::LobbyWithoutMonza());
         // Exactly the wait's length: at 3000 ms it is over, and the Tick must drop the race room
         // before the announcement comes.
         t.clock.now += Policy().awaitMs;
         t.keeper.Tick();
         t.Feed("ROOM_CREATED:" + RoomArg("Monza", "Bob") + ";");
     },
     kRejoined,
     {},
     "MAIN",
     ""},
    {"a gone race room's name made again with another password is not joined",
     "MAIN",
     {},
     [](PlaceAfterDrop& t) {
         t.Drop();
         t.LoggedIn(PlaceAfterDrop::LobbyWithoutMonza());
         // The first announcement has the right name and host but another password. That ends the
         // wait, so the matching one after it is not joined either.
         t.Feed("ROOM_CREATED:" + RoomArg("Monza", "Bob", "other") +
                ";ROOM_CREATED:" + RoomArg("Monza", "Bob") + ";");
     },
     kRejoined,
     {},
     "MAIN",
     ""},
};

// The prefix is left empty and there is no name generator, so the tests are told apart by the
// row's index.
INSTANTIATE_TEST_SUITE_P(, PlaceAfterDrop, ::testing::ValuesIn(kPlaces));

// The lobby's refusals of a shortage that passes: the attempts go on.
TEST_F(Reconnect, PassingRefusalsWaitAndTryAgain) {
    // Three of these end in "Please try again later" and the fourth does not, so going by that
    // ending alone would stop the attempts at "User is already logged in".
    for (const char* reason :
         {"Too many attempts. Please try again later", "The server is busy. Please try again later",
          "The account database is unavailable. Please try again later",
          "User is already logged in"}) {
        SCOPED_TRACE(reason);
        keeper.LoggedOut();
        InLobby("Bob");
        rig.dispatcher.ConnectionClosed();
        WaitForAttempt();
        Feed(std::string("VERSION:OK;LOGIN:FAILED,") + reason + ";");
        EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Waiting);
        // Kept, in contrast to a wrong password, since the next attempt logs in with them.
        EXPECT_TRUE(keeper.HasCredentials());
        WaitForAttempt();
        Feed("VERSION:OK;LOGIN:OK;");
        // The login is accepted but no lists have come yet, so the rooms are still to be joined
        // again.
        EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Rejoining);
        EXPECT_EQ(Sent("LOGIN:"), (Calls{"LOGIN:Ann,pw", "LOGIN:Ann,pw"}));
    }
}

// Another login of this account has taken the seat over, wherever this copy was: it says so, stops
// for good (logging in again by itself would take the seat back and have the other copy do the
// same), and once the lobby has closed its connection connects once more, only for the login
// panel. A login the user makes from it is a session like the first.
TEST_F(Reconnect, ASessionReplacedByAnotherLoginStopsForGoodAndOffersTheLoginPanel) {
    struct Case {
        const char* name;
        // Runs after InLobby and sets up where this copy is when the other login arrives. The
        // switches it changes are put back at the top of each round.
        std::function<void(Reconnect&)> before;
        // Its room window closes; not under a running game.
        bool closesRoom;
    };
    const Case cases[] = {
        {"in the lobby", [](Reconnect&) {}, true},
        {"with reconnecting turned off", [](Reconnect& t) { t.shell.allowed = false; }, true},
        {"in a race", [](Reconnect& t) { t.shell.inGame = true; }, false},
        {"logged in again after a drop, before its rooms are back",
         [](Reconnect& t) {
             t.rig.dispatcher.ConnectionClosed();
             t.WaitForAttempt();
             t.Feed("VERSION:OK;LOGIN:OK;");
             ASSERT_EQ(t.keeper.CurrentState(), Reconnector::State::Rejoining);
         },
         true},
    };
    const std::string text = kLoggedInElsewhereText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keeper.LoggedOut();
        shell.allowed = true;
        shell.inGame = false;
        InLobby("Bob");
        c.before(*this);
        rig.log.Clear();
        rig.sender.sent.clear();
        const int connects = shell.connects;

        // Handled the same way in all four rows, even with reconnecting turned off or a game
        // running.
        Feed("LOGGED_IN_ELSEWHERE:;");
        EXPECT_EQ(rig.log.Calls(),
                  (Calls{"shell.State(" + text + ")", "shell.Line(MAIN:" + text + ")",
                         "shell.LostForGood()", "prompt.Box(" + text + ")"}));
        EXPECT_FALSE(keeper.Active());
        EXPECT_FALSE(keeper.HasCredentials());
        rig.log.Clear();
        // The lobby's close is not a drop to recover from. It closes the room window, unless a
        // game is running, and does not connect by itself.
        rig.dispatcher.ConnectionClosed();
        EXPECT_EQ(rig.log.Calls(), c.closesRoom ? Calls{"shell.CloseRoom()"} : Calls{})
            << "and no reset line";
        EXPECT_EQ(shell.connects, connects);
        // The clock has not moved, so the one further connect is due at once on the next Tick.
        keeper.Tick();
        EXPECT_EQ(shell.connects, connects + 1);
        rig.log.Clear();
        // With the credentials gone the version reply takes the way of a first start, to the login
        // panel.
        Feed("VERSION:OK;");
        EXPECT_EQ(rig.log.Calls(), (Calls{"prompt.Status(Please Login or Register as a new User)",
                                          "main.OpenLoginPanel()"}));
        EXPECT_TRUE(rig.sender.sent.empty()) << "no LOGIN of its own";
        // Time, Ticks and further closes together must not start the attempts again.
        for (int i = 0; i < 3; ++i) {
            clock.now += 100000;
            keeper.Tick();
            rig.dispatcher.ConnectionClosed();
        }
        EXPECT_EQ(shell.connects, connects + 1) << "nothing more is tried";
        EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Stopped);

        // A login by the user ends the stopped state, and the keeper again has credentials for the
        // next drop.
        keeper.LoginSent("Ann", "pw");
        Feed("VERSION:OK;LOGIN:OK;");
        EXPECT_EQ(keeper.CurrentState(), Reconnector::State::Online);
        EXPECT_TRUE(keeper.HasCredentials());
    }
}

} // namespace
