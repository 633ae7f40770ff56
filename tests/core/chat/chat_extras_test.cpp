// The ignore list, mentions and notification rules, and the chat history, through the lobby's
// dispatcher where the lines arrive.
#include "core/accounts/driver_private_chat.h"
#include "core/chat/chat_attention.h"
#include "core/chat/chat_history.h"
#include "core/chat/ignore_list.h"

#include "support/in_memory_settings.h"
#include "support/lobby_recorders.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace qorsa::chat {
namespace {

using Calls = std::vector<std::string>;
using lobby::testing::LobbyRig;

// Letters, digits and the underscore continue a word, so Ann2 and Ann_x do not name Ann. The
// bracket that starts [QR]Max needs no boundary before it, so x[QR]Max counts. An empty user name
// matches nothing.
TEST(MentionsName, FindsTheUsersNameAsAWordInAnyCase) {
    struct Case {
        const char* text;
        const char* user;
        bool mentioned;
    };
    const Case cases[] = {
        {"hi Ann", "Ann", true},           {"ANN are you there?", "Ann", true},
        {"ann: pit now", "Ann", true},     {"@Ann, go", "Ann", true},
        {"Anna is fast", "Ann", false},    {"Joanne", "Ann", false},
        {"banner", "Ann", false},          {"Ann2 is not me", "Ann", false},
        {"Ann_x is not me", "Ann", false}, {"nor x_Ann", "Ann", false},
        {"but Ann_x is", "Ann_x", true},   {"call [QR]Max now", "[QR]Max", true},
        {"x[QR]Max", "[QR]Max", true},     {"", "Ann", false},
        {"anything", "", false},           {"An", "Ann", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MentionsName(c.text, c.user), c.mentioned) << c.text << " / " << c.user;
    }
}

// An active window silences every kind. Otherwise the kind's setting decides, and then the window
// state: a flash needs a window outside the notification area, and ownBalloon holds the
// notification back just while the window is in it. So a private line with its own balloon still
// notifies when the window is merely elsewhere.
TEST(DecideAttention, TableOfKindsSettingsAndWindowStates) {
    const WindowState away{false, false};
    const WindowState looking{true, false};
    const WindowState tray{false, true};
    AttentionSettings all;
    AttentionSettings noMentions;
    noMentions.mentions = false;
    AttentionSettings noJoins;
    noJoins.driverJoins = false;
    AttentionSettings noLaunch;
    noLaunch.raceLaunch = false;
    AttentionSettings noPrivate;
    noPrivate.privateLines = false;
    struct Case {
        AttentionKind kind;
        AttentionSettings settings;
        WindowState state;
        bool ownBalloon;
        AttentionDecision expected;
    };
    const Case cases[] = {
        // The window is elsewhere: notify and flash, for every kind that is on.
        {AttentionKind::PrivateLine, all, away, true, {true, true}},
        {AttentionKind::Mention, all, away, false, {true, true}},
        {AttentionKind::DriverJoined, all, away, false, {true, true}},
        {AttentionKind::RaceLaunch, all, away, false, {true, true}},
        // The user looks at the lobby: nothing.
        {AttentionKind::PrivateLine, all, looking, true, {false, false}},
        {AttentionKind::RaceLaunch, all, looking, false, {false, false}},
        // In the notification area: no taskbar entry to flash, and no second balloon.
        {AttentionKind::Mention, all, tray, false, {true, false}},
        {AttentionKind::PrivateLine, all, tray, true, {false, false}},
        {AttentionKind::Mention, all, tray, true, {false, false}},
        // Each setting silences its own kind only.
        {AttentionKind::Mention, noMentions, away, false, {false, false}},
        {AttentionKind::PrivateLine, noMentions, away, true, {true, true}},
        {AttentionKind::DriverJoined, noJoins, away, false, {false, false}},
        {AttentionKind::RaceLaunch, noJoins, away, false, {true, true}},
        {AttentionKind::RaceLaunch, noLaunch, tray, false, {false, false}},
        {AttentionKind::PrivateLine, noPrivate, away, true, {false, false}},
        {AttentionKind::DriverJoined, noPrivate, away, false, {true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideAttention(c.kind, c.settings, c.state, c.ownBalloon), c.expected)
            << static_cast<int>(c.kind) << " active=" << c.state.active
            << " background=" << c.state.background;
    }
}

// A missing value reads as on, so a fresh store equals the defaults. Two kinds are turned off and
// two stay on, so the comparison also catches a store that ignores the values.
TEST(AttentionSettings, EachKindIsKeptAndAnythingButNReadsAsOn) {
    test_support::InMemorySettings settings;
    EXPECT_EQ(LoadAttentionSettings(settings), AttentionSettings{});
    AttentionSettings values;
    values.mentions = false;
    values.raceLaunch = false;
    StoreAttentionSettings(settings, values);
    EXPECT_EQ(LoadAttentionSettings(settings), values);
    settings.SetString(kAttentionKey, "Mentions", "garbage");
    EXPECT_TRUE(LoadAttentionSettings(settings).mentions);
}

TEST(IgnoreList, KeptInTheSettingsAcrossLoadsAndNeverTheUserHimself) {
    test_support::InMemorySettings settings;
    {
        IgnoreList list(settings);
        EXPECT_TRUE(list.Ignore("Bob", "Ann"));
        EXPECT_TRUE(list.Ignore("[QR] Cid", "Ann"));
        // Ignore returns whether the name was taken. Names are stored one per line, so a line
        // break inside a name would come back as two names.
        EXPECT_FALSE(list.Ignore("Ann", "Ann"));
        EXPECT_FALSE(list.Ignore("", "Ann"));
        EXPECT_FALSE(list.Ignore("Two\nLines", "Ann"));
    }
    IgnoreList again(settings);
    EXPECT_TRUE(again.Ignores("Bob"));
    EXPECT_TRUE(again.Ignores("[QR] Cid"));
    EXPECT_FALSE(again.Ignores("bob")) << "names compare as the directory does";
    EXPECT_FALSE(again.Ignores("Ann"));
    again.Unignore("Bob");
    // Read by a new list while again is still alive, so Unignore has to write through at once, not
    // when its list ends.
    EXPECT_EQ(IgnoreList(settings).Names(), (std::set<std::string, std::less<>>{"[QR] Cid"}));

    // A damaged value: empty lines are skipped and the list stays bounded.
    std::string big;
    // Fifty names too many, put straight into the settings: Ignore is not called here, so loading
    // has to apply the bound itself.
    for (std::size_t i = 0; i < kMaxIgnored + 50; ++i) {
        big += "D" + std::to_string(i) + "\n\n";
    }
    settings.SetString(kIgnoreKey, kIgnoreValue, big);
    EXPECT_EQ(IgnoreList(settings).Names().size(), kMaxIgnored);
}

// Records calls in order and lets a test change the window state between lines; the watch asks for
// it afresh, so the change counts from the next line.
struct RecAttention : AttentionView {
    WindowState state;
    Calls calls;
    WindowState State() const override { return state; }
    void Notify(const Notification& n) override {
        calls.push_back("notify(" + n.title + "|" + n.text + ")");
    }
    void Flash() override { calls.push_back("flash"); }
};

// The lobby's dispatcher with the watch in place, for the user Ann, her window elsewhere.
struct WatchRig : LobbyRig {
    // Declaration order matters: ignored is built on settings, and watch on ignored, attention and
    // view, so each comes before its user. The watch refers to these objects, which lets a test
    // change attention or ignored later and see the effect on the next line.
    test_support::InMemorySettings settings;
    IgnoreList ignored{settings};
    AttentionSettings attention;
    RecAttention view;
    ChatWatch watch{session, ignored, attention, view};

    WatchRig() {
        session.UserName() = "Ann";
        windows.watch = &watch;
    }
    void Receive(const std::string& text) { dispatcher.Dispatch(text); }
};

// Style fields, the sender, style fields again, then the text, which begins with the chat room's
// name and a colon. ROOM_CHAT puts the lobby room in front of all that.
const char* kBobSaysHi = "CHAT:0,200,0,Arial,Bob,0,200,0,Arial,MAIN:hi all";

// Three lines go in and the log holds Cid's alone, so both kinds of chat are dropped before a
// window sees them. The second line names Ann, so a watch that looked for mentions before the
// ignore list would call her.
TEST(ChatWatch, AnIgnoredDriversChatAndRoomChatReachNoWindow) {
    WatchRig rig;
    ASSERT_TRUE(rig.ignored.Ignore("Bob", "Ann"));
    rig.Receive(kBobSaysHi);
    rig.Receive("ROOM_CHAT:Monza,0,200,0,Arial,Bob,0,200,0,Arial,MAIN:ann look");
    rig.Receive("CHAT:0,200,0,Arial,Cid,0,200,0,Arial,MAIN:still here");
    EXPECT_EQ(rig.log.Calls(), Calls{"chat.Chat(0/200/0/Arial|Cid|0/200/0/Arial|MAIN:still here)"});
    rig.log.Clear();
    EXPECT_TRUE(rig.view.calls.empty()) << "an ignored driver's mention calls nobody";
    // Server lines have no sender and always pass.
    rig.Receive("SERVER_CHAT:MAIN:Bob IS ONLINE");
    EXPECT_EQ(rig.log.Calls(), Calls{"chat.Server(MAIN:Bob IS ONLINE)"});
}

TEST(ChatWatch, ALineNamingTheUserIsMarkedAndCallsHimUnlessItIsHisOwn) {
    WatchRig rig;
    lobby::ChatLineFields seen;
    // A local class cannot use the test's own variables, so out points it at seen. Each line
    // overwrites the one before, so seen has to be checked before a further line arrives.
    struct Capture : lobby::ChatView {
        lobby::ChatLineFields* out;
        bool IsOpen() const override { return true; }
        void ShowServerLine(const std::string&) override {}
        void ShowChatLine(const lobby::ChatLineFields& l) override { *out = l; }
        void AddChatRoom(const lobby::ChatRoomEntry&) override {}
        void RemoveChatRoom(const std::string&) override {}
        void RebuildChatRooms() override {}
        void JoinChatRoom(const std::string&) override {}
        void JoinedChatRoom(const std::string&) override {}
    } capture;
    capture.out = &seen;
    rig.windows.chat = &capture;

    rig.Receive("CHAT:0,200,0,Arial,Bob,0,200,0,Arial,MAIN:ann, box now");
    EXPECT_EQ(seen.Look, lobby::LineLook::Mention);
    EXPECT_EQ(seen.Text, "MAIN:ann, box now") << "the pane still routes by the prefix";
    EXPECT_EQ(rig.view.calls, (Calls{"notify(Bob mentioned you|ann, box now)", "flash"}));

    // The room name in front is not part of what was said.
    rig.view.calls.clear();
    rig.Receive("CHAT:0,200,0,Arial,Bob,0,200,0,Arial,Ann:hello");
    EXPECT_EQ(seen.Look, lobby::LineLook::Plain);
    // Ann's own line names her, yet it is neither marked nor notified, because she is the sender.
    rig.Receive("CHAT:0,200,0,Arial,Ann,0,200,0,Arial,MAIN:Ann here");
    EXPECT_EQ(seen.Look, lobby::LineLook::Plain);
    EXPECT_TRUE(rig.view.calls.empty());

    // Turned off: still highlighted, nobody called.
    rig.attention.mentions = false;
    rig.Receive("CHAT:0,200,0,Arial,Bob,0,200,0,Arial,MAIN:Ann?");
    EXPECT_EQ(seen.Look, lobby::LineLook::Mention);
    EXPECT_TRUE(rig.view.calls.empty());
}

// Arrivals are found by comparing a room's driver list with the one before it. After the room name
// each driver takes four fields, so the second list adds Cid alone.
TEST(ChatWatch, ADriverJoiningTheUsersRoomAndTheHostLaunching) {
    WatchRig rig;
    // Bob is the host. The launch message carries no names, so the notice has to take Bob and
    // Monza from the current room.
    lobby::RoomSettings room("Bob");
    room.RoomName = "Monza";
    rig.session.Directory().InsertRoom(room);
    ASSERT_TRUE(rig.session.SetCurrentRoom("Monza"));

    // Ann's own arrival finds Bob there: nobody new to her.
    rig.Receive("ROOM_DRIVERS:Monza:Bob:x:N:0:Ann:x:N:0:");
    EXPECT_TRUE(rig.view.calls.empty());
    rig.Receive("ROOM_DRIVERS:Monza:Bob:x:N:0:Ann:x:N:0:Cid:x:N:0:");
    EXPECT_EQ(rig.view.calls, (Calls{"notify(Cid joined your room|Monza)", "flash"}));
    rig.view.calls.clear();
    // A driver leaving is no news; another room's list is not hers.
    rig.Receive("ROOM_DRIVERS:Monza:Bob:x:N:0:Ann:x:N:0:");
    rig.Receive("ROOM_DRIVERS:Spa:Dan:x:N:0:Ann:x:N:0:");
    EXPECT_TRUE(rig.view.calls.empty());

    rig.Receive("RACE_STARTING:");
    EXPECT_EQ(rig.view.calls,
              (Calls{"notify(The race is starting|Bob has launched the game in Monza)", "flash"}));
    rig.view.calls.clear();
    rig.view.state.active = true;
    rig.Receive("RACE_STARTING:");
    EXPECT_TRUE(rig.view.calls.empty());
    // The host pressed the button himself.
    rig.view.state.active = false;
    // The window is inactive again by now, so the silence that follows can come only from the user
    // being the host.
    rig.session.UserName() = "Bob";
    rig.Receive("RACE_STARTING:");
    EXPECT_TRUE(rig.view.calls.empty());
}

struct RecPrivateView : accounts::PrivateChatView {
    Calls calls;
    bool open = true;
    bool IsProfileOpen() const override { return open; }
    void DrawPrivateLine(const lobby::ChatLineFields& l) override {
        calls.push_back("draw(" + l.Text + ")");
    }
    void ShowBalloon(const std::string& t) override { calls.push_back("balloon(" + t + ")"); }
    void ScrollDriverIntoView(const std::string& n) override {
        calls.push_back("scroll(" + n + ")");
    }
    bool IsMainMinimised() const override { return true; }
    bool HasPane(const std::string&) const override { return true; }
    void StartAttentionTimer() override { calls.push_back("attention"); }
};

TEST(ChatWatch, AnIgnoredDriversPrivateLineIsNotShownHeldRungForOrKept) {
    WatchRig rig;
    qorsa::test::TempFolder dir;
    ChatHistory history(dir.Path() / kHistoryFileName);
    accounts::PendingPrivateLines pending;
    RecPrivateView view;
    accounts::PrivateChat chat(rig.session, pending, &view);
    // One call hands over both: the watch decides whether a line is dropped or announced, and the
    // history keeps those that pass.
    chat.SetWatch(&rig.watch, &history);
    rig.session.SetBackground(true);
    ASSERT_TRUE(rig.ignored.Ignore("Bob", "Ann"));

    chat.PrivateLine("DRIVER_CHAT", "Ann,0,200,0,Arial,Bob,0,200,0,Arial,MAIN:psst");
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(pending.Empty());
    EXPECT_TRUE(rig.view.calls.empty());
    EXPECT_EQ(history.Count("Ann", Conversation::Private, "Bob"), 0);
    EXPECT_TRUE(rig.sender.sent.empty()) << "nothing answers an ignored driver";

    // Cid is not ignored: held for his profile, kept, and the tray balloon shows it.
    chat.PrivateLine("DRIVER_CHAT", "Ann,0,200,0,Arial,Cid,0,200,0,Arial,MAIN:hello");
    // No draw is recorded although the profile counts as open: the line waits in pending while the
    // lobby is in the background.
    EXPECT_EQ(view.calls, (Calls{"balloon(Cid:hello)", "scroll(Cid)", "attention"}));
    EXPECT_TRUE(pending.Has("Cid"));
    EXPECT_EQ(history.Count("Ann", Conversation::Private, "Cid"), 1);
    // With private lines turned off the tray balloon stays away too.
    view.calls.clear();
    rig.attention.privateLines = false;
    chat.PrivateLine("DRIVER_CHAT", "Ann,0,200,0,Arial,Cid,0,200,0,Arial,MAIN:again");
    EXPECT_EQ(view.calls, (Calls{"scroll(Cid)", "attention"}));
}

// Earlier returns the lines of previous runs, and a run here is the life of one ChatHistory; the
// inner scope ends the first run.
TEST(ChatHistory, ShowsEarlierRunsLinesBoundedPerConversationAndPerUser) {
    qorsa::test::TempFolder dir;
    // The data folder does not exist yet, so the history has to make it.
    const auto file = dir.Path() / "data" / kHistoryFileName;
    {
        ChatHistory history(file);
        ASSERT_TRUE(history.Ok());
        for (int i = 0; i < kHistoryLinesPerConversation + 20; ++i) {
            history.Add("Ann", Conversation::ChatRoom, "MAIN", "Bob", "line " + std::to_string(i));
        }
        history.Add("Ann", Conversation::Private, "Bob", "Bob", "<b>not markup</b>");
        history.Add("Cid", Conversation::ChatRoom, "MAIN", "Bob", "for Cid only");
        EXPECT_EQ(history.Count("Ann", Conversation::ChatRoom, "MAIN"),
                  kHistoryLinesPerConversation);
        // This run's lines are in the panes already.
        EXPECT_TRUE(history.Earlier("Ann", Conversation::ChatRoom, "MAIN").empty());
    }
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by the user only";

    ChatHistory next(file);
    const auto main = next.Earlier("Ann", Conversation::ChatRoom, "MAIN");
    ASSERT_EQ(main.size(), static_cast<std::size_t>(kHistoryLinesPerConversation));
    EXPECT_EQ(main.front(), (HistoryLine{"Bob", "line 20"}));
    EXPECT_EQ(main.back(), (HistoryLine{"Bob", "line 519"}));
    EXPECT_EQ(next.Earlier("Ann", Conversation::Private, "Bob"),
              (std::vector<HistoryLine>{{"Bob", "<b>not markup</b>"}}));
    EXPECT_TRUE(next.Earlier("Ann", Conversation::Private, "MAIN").empty())
        << "a chat room and a private partner of one name are two conversations";
    EXPECT_EQ(next.Earlier("Cid", Conversation::ChatRoom, "MAIN").size(), 1u);

    // A driver ignored since: his kept lines stay out, in a chat room and in private.
    test_support::InMemorySettings settings;
    IgnoreList ignored(settings);
    ASSERT_TRUE(ignored.Ignore("Cid", "Ann"));
    // The ignore list filters by sender as the lines are read: ignoring Cid leaves Bob's lines as
    // they were, while ignoring Bob empties both conversations.
    EXPECT_EQ(next.Earlier("Ann", Conversation::ChatRoom, "MAIN", &ignored), main);
    ASSERT_TRUE(ignored.Ignore("Bob", "Ann"));
    EXPECT_TRUE(next.Earlier("Ann", Conversation::ChatRoom, "MAIN", &ignored).empty());
    EXPECT_TRUE(next.Earlier("Ann", Conversation::Private, "Bob", &ignored).empty());

    next.Clear("Ann");
    EXPECT_TRUE(next.Earlier("Ann", Conversation::ChatRoom, "MAIN").empty());
    EXPECT_EQ(next.Earlier("Cid", Conversation::ChatRoom, "MAIN").size(), 1u);
    // A peer's long line is kept clamped.
    next.Add("Ann", Conversation::ChatRoom, "MAIN", "Bob", std::string(100000, 'x'));
    EXPECT_EQ(ChatHistory(file).Earlier("Ann", Conversation::ChatRoom, "MAIN").back().text.size(),
              kMaxHistoryText);
}

// Rows in the file as another connection sees them: only what has been committed.
int CommittedRows(const std::filesystem::path& file) {
    // A connection of its own sees nothing of the history's open transaction. It counts all
    // conversations together, and -1 marks a failed query, which must not pass for an empty table.
    platform::SqliteDb db(file.string());
    platform::SqliteStatement count(db, "SELECT COUNT(*) FROM lines");
    return count.Step() == SQLITE_ROW ? static_cast<int>(count.ColumnInt(0)) : -1;
}

std::string LineText(int i) {
    return "line " + std::to_string(i);
}

// Lines arrive in rounds of the event loop: each round is one transaction, asked for once, and a
// conversation is cut to its bound once per so many lines, yet counts and the next run's lines
// keep the bound exactly.
TEST(ChatHistory, WritesEachRoundOnceAndCutsEverySoManyLines) {
    struct Case {
        int bound;
        int trimEvery;
        int lines;
        int perRound;
    };
    // The cases cover too few lines to cut, a round longer than the cut interval, a cut at each
    // line, and a last round that is not full: 233 lines make 17 rounds of 13 and one of 12.
    const Case cases[] = {{5, 3, 4, 2}, {5, 3, 11, 7}, {5, 1, 9, 4}, {50, 20, 233, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << ", cut every " << c.trimEvery
                                        << ", " << c.lines << " lines");
        qorsa::test::TempFolder dir;
        const auto file = dir.Path() / kHistoryFileName;
        const int kept = std::min(c.lines, c.bound);
        {
            ChatHistory history(file, c.bound, c.trimEvery);
            int asked = 0;
            // Counts the request and leaves the commit to the test, so the lines stay unwritten
            // until Commit is called.
            history.SetCommitLater([&] { ++asked; });
            int committed = 0;
            for (int i = 0; i < c.lines; ++i) {
                history.Add("Ann", Conversation::ChatRoom, "MAIN", "Bob", LineText(i));
                if ((i + 1) % c.perRound == 0 || i + 1 == c.lines) {
                    // On the first round this expects 0 and not -1, so the table must already be
                    // committed when the history has been opened.
                    EXPECT_EQ(CommittedRows(file), committed) << "a round is not written early";
                    EXPECT_EQ(asked, 1) << "one commit asked for per round";
                    history.Commit();
                    asked = 0;
                    committed = CommittedRows(file);
                    EXPECT_GE(committed, std::min(i + 1, c.bound));
                    // Between cuts a conversation may run over its bound by trimEvery - 1 lines:
                    // bound 5 with a cut every 3 allows 7 rows, and a cut at each line allows no
                    // surplus.
                    EXPECT_LE(committed, c.bound + c.trimEvery - 1);
                }
            }
        }
        EXPECT_EQ(CommittedRows(file), kept) << "closing cuts every conversation to its bound";
        const auto earlier =
            ChatHistory(file, c.bound).Earlier("Ann", Conversation::ChatRoom, "MAIN");
        ASSERT_EQ(earlier.size(), static_cast<std::size_t>(kept));
        EXPECT_EQ(earlier.front().text, LineText(c.lines - kept));
        EXPECT_EQ(earlier.back().text, LineText(c.lines - 1));
    }
}

// A crash after a round keeps that round's lines; the lines of the round under way are all
// that may go.
TEST(ChatHistory, ACrashLosesNothingBeforeTheLastRound) {
    qorsa::test::TempFolder dir;
    const auto file = dir.Path() / kHistoryFileName;
    // The parent has no database open here, since a SQLite connection must not be carried across a
    // fork. It opens the file after waitpid, once the child is gone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child has its own copy of dir for the same folder; ending with _exit skips that copy's
    // destructor and the normal shutdown of the process.
    if (child == 0) {
        // Allocated with new and not deleted, so no destructor runs that could write the last
        // line.
        auto* history = new ChatHistory(file);
        // Even an empty callback makes the history wait for Commit. Without one each line would be
        // written as it is added, and the line under way would survive.
        history->SetCommitLater([] {});
        for (int i = 0; i < 3; ++i) {
            history->Add("Ann", Conversation::Private, "Bob", "Bob", LineText(i));
        }
        history->Commit();
        history->Add("Ann", Conversation::Private, "Bob", "Bob", "under way");
        // Ends without closing anything, as a crash would.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, so a real crash in it is not taken for the staged one.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ChatHistory(file).Earlier("Ann", Conversation::Private, "Bob"),
              (std::vector<HistoryLine>{{"Bob", "line 0"}, {"Bob", "line 1"}, {"Bob", "line 2"}}));
}

// A SQLite file begins with a fixed header, which 4096 letters do not supply, so the history is
// not usable. Add and Earlier then have no effect, and the file must stay byte for byte what it
// was rather than be replaced by a new database.
TEST(ChatHistory, AFileThatIsNotADatabaseKeepsNothingAndBreaksNothing) {
    qorsa::test::TempFolder dir;
    const auto file = dir.Path() / kHistoryFileName;
    qorsa::test::WriteFile(file, std::string(4096, 'Z'));
    ChatHistory history(file);
    EXPECT_FALSE(history.Ok());
    history.Add("Ann", Conversation::ChatRoom, "MAIN", "Bob", "hi");
    EXPECT_TRUE(history.Earlier("Ann", Conversation::ChatRoom, "MAIN").empty());
    EXPECT_EQ(qorsa::test::ReadFile(file), std::string(4096, 'Z'));
}

} // namespace
} // namespace qorsa::chat
