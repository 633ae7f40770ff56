/*
 * Drives the client's chat rooms through joining, selecting, leaving, creating and losing their
 * window, and compares the commands sent and the window calls made. ChatRooms reads the room
 * directory and the joined marks from the session, keeps a pane of lines for the rooms entered,
 * and tells the attached window what to show. Panes live in ChatRooms rather than in the window,
 * so they outlast it and can be replayed to the next one. Rig seeds the directory and gathers the
 * recorded output; a test that calls Take() first discards the output of its setup. The last test
 * covers the stored switch for showing the room list.
 */
#include "core/chat/chat_rooms.h"

#include "support/in_memory_settings.h"
#include "support/lobby_recorders.h"

#include <gtest/gtest.h>

namespace qorsa::chat {
namespace {

using lobby::ChatRoomEntry;
using lobby::testing::CallLog;
using lobby::testing::Line;
using lobby::testing::LobbyRig;
using Calls = std::vector<std::string>;

struct RecWindow : ChatRoomsWindow {
    CallLog& log;
    bool open = true;
    explicit RecWindow(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    void CreatePane(const std::string& r) override { log.Add("win.Create(" + r + ")"); }
    void ShowOnlyPane(const std::string& r) override { log.Add("win.Show(" + r + ")"); }
    void DrawLine(const std::string& r, const PaneLine& l) override {
        log.Add("win.Draw(" + r + "|" + Line(l.line) + ")");
    }
    void SetTitle(const std::string& t) override { log.Add("win.Title(" + t + ")"); }
    void ShowRows(const std::vector<ChatRoomRow>& rows) override {
        std::string s;
        for (const auto& r : rows) {
            // A plus marks a joined room and a minus one that is not, with a space between rows.
            s += (s.empty() ? "" : " ") + r.name + (r.joined ? "+" : "-");
        }
        log.Add("win.Rows(" + s + ")");
    }
    void SelectRow(const std::string& r) override { log.Add("win.Select(" + r + ")"); }
    void OpenPasswordPrompt(const std::string& t) override { log.Add("win.Prompt(" + t + ")"); }
    void ClosePasswordPrompt() override { log.Add("win.ClosePrompt()"); }
};

ChatRoomEntry Room(const std::string& name, const std::string& creator,
                   const std::string& password = "") {
    ChatRoomEntry r;
    r.Creator = creator;
    r.Name = name;
    r.Password = password;
    return r;
}

// The user is Ann, and the four rooms cover the cases that matter for selection: MAIN, another
// user's room with a password, one without, and Ann's own with a password. The window is declared
// before the rooms, so it exists when its address is handed over. The directory is filled only
// after ChatRooms is built, which therefore has to look rooms up when they are needed.
struct Rig : LobbyRig {
    RecWindow window{log};
    ChatAppearance appearance;
    ChatRooms rooms{commands, session, windows, prompts, appearance, &window};
    Rig() {
        session.UserName() = "Ann";
        for (const auto& r : {Room("MAIN", "server"), Room("Pit", "Bob", "s3cret"),
                              Room("Open", "Bob"), Room("Mine", "Ann", "pw")}) {
            session.Directory().InsertChatRoom(r);
        }
    }
    // What went to the server and what the windows were told, in one list.
    Calls Take() {
        // Commands always come before window calls in the result, whatever their real order. An
        // expected list therefore proves the order within each group, but not whether a command
        // left before or after a window call.
        Calls out;
        for (const auto& s : sender.sent) {
            out.push_back("sent " + s);
        }
        for (const auto& c : log.Calls()) {
            out.push_back(c);
        }
        sender.sent.clear();
        log.Clear();
        return out;
    }
};

TEST(ChatRoomsTest, ListRebuildMarksOnlyMainJoined) {
    Rig rig;
    rig.rooms.RebuildChatRooms();
    // The rows come out in name order although the rooms were inserted as MAIN, Pit, Open, Mine.
    // MAIN counts as joined before the lobby has confirmed anything.
    EXPECT_EQ(rig.Take(), Calls{"win.Rows(MAIN+ Mine- Open- Pit-)"});
    rig.rooms.AddChatRoom(Room("Zed", "Bob"));
    rig.rooms.AddChatRoom(Room("Zed", "Bob")); // a row is never doubled
    // Two adds give a single rows call: the repeat is dropped without redrawing the list.
    EXPECT_EQ(rig.Take(), Calls{"win.Rows(MAIN+ Mine- Open- Pit- Zed-)"});
    rig.rooms.RemoveChatRoom("Open");
    EXPECT_EQ(rig.Take(), Calls{"win.Rows(MAIN+ Mine- Pit- Zed-)"});
}

// Also with the chat window closed: a room made again after a reconnect is joined as well.
TEST(ChatRoomsTest, OwnNewRoomIsJoinedAtOnceWithTheChatWindowOpenOrNot) {
    for (const bool open : {true, false}) {
        Rig rig;
        rig.chat.open = open;
        rig.dispatcher.Dispatch(
            "CHAT_ROOM_CREATED:Ann,Y,New,,,,N;CHAT_ROOM_CREATED:Bob,Y,His,,,,N;");
        // Only the room created by Ann, the user of this rig, is joined. Bob's is merely added to
        // the list, and only when the chat window is open.
        Calls expected{"sent JOIN_CHAT_ROOM:New,Ann"};
        if (open) {
            expected.push_back("chat.AddRoom(New)");
            expected.push_back("chat.AddRoom(His)");
        }
        EXPECT_EQ(rig.Take(), expected) << open;
    }
}

TEST(ChatRoomsTest, AFullListAgainKeepsTheMarksOfTheRoomsStillJoined) {
    Rig rig;
    rig.rooms.RebuildChatRooms();
    // The mark lives in the session, so a rebuild can take it from there instead of from the rows
    // it replaces.
    rig.session.MarkChatRoomJoined("Open", true);
    rig.Take();
    // The lists that come back after a race: the user is still in Open.
    rig.rooms.RebuildChatRooms();
    EXPECT_EQ(rig.Take(), Calls{"win.Rows(MAIN+ Mine- Open+ Pit-)"});
    // Left meanwhile: unmarked.
    rig.session.MarkChatRoomJoined("Open", false);
    rig.rooms.RebuildChatRooms();
    EXPECT_EQ(rig.Take(), Calls{"win.Rows(MAIN+ Mine- Open- Pit-)"});
}

TEST(ChatRoomsTest, ServerConfirmedJoinShowsThePaneAndMakesItCurrent) {
    Rig rig;
    rig.rooms.RebuildChatRooms();
    rig.Take();
    // Asking to join only sends the request. The pane, the title and the current room follow when
    // JoinedChatRoom reports the lobby's confirmation, which is also answered with
    // JOINED_CHAT_ROOM.
    rig.rooms.JoinChatRoom("MAIN");
    rig.rooms.JoinedChatRoom("MAIN");
    EXPECT_EQ(rig.Take(), (Calls{"sent JOIN_CHAT_ROOM:MAIN,Ann", "sent JOINED_CHAT_ROOM:Ann,MAIN",
                                 "win.Create(MAIN)", "win.Show(MAIN)",
                                 "win.Title(QORSA - Chat - MAIN)", "drivers.RefreshFilter()"}));
    EXPECT_EQ(rig.session.CurrentChatRoom(), "MAIN");
    // Unlike MAIN, whose row was already marked, Open changes from minus to plus, so the rows are
    // shown again.
    rig.rooms.JoinedChatRoom("Open");
    EXPECT_EQ(rig.Take(), (Calls{"sent JOINED_CHAT_ROOM:Ann,Open", "win.Create(Open)",
                                 "win.Show(Open)", "win.Title(QORSA - Chat - Open)",
                                 "win.Rows(MAIN+ Mine- Open+ Pit-)", "drivers.RefreshFilter()"}));
    // A name the directory lacks is ignored.
    rig.rooms.JoinedChatRoom("Gone");
    EXPECT_EQ(rig.Take(), Calls{});
}

TEST(ChatRoomsTest, PasswordedRoomAsksOnceThenNeverAgain) {
    Rig rig;
    rig.rooms.RebuildChatRooms();
    rig.Take();
    // Open rooms and the user's own passworded room are selected at once.
    EXPECT_TRUE(rig.rooms.MaySelect("Open"));
    // Mine has a password too, but its creator is the user, so no prompt opens. The single prompt
    // recorded below belongs to Pit.
    EXPECT_TRUE(rig.rooms.MaySelect("Mine"));
    EXPECT_FALSE(rig.rooms.MaySelect("Pit"));
    EXPECT_EQ(rig.Take(), Calls{"win.Prompt(QORSA - Pit Passworded)"});

    // Wrong (case matters): refused, nothing sent, no pane.
    rig.rooms.PasswordEntered("S3CRET");
    EXPECT_EQ(rig.Take(), (Calls{"win.ClosePrompt()", "prompt.Box(Incorrect Password)"}));
    EXPECT_FALSE(rig.rooms.HasPane("Pit"));

    // The failed attempt closed the prompt, so the room has to be selected again before another
    // password can be entered.
    EXPECT_FALSE(rig.rooms.MaySelect("Pit"));
    rig.Take();
    rig.rooms.PasswordEntered("s3cret");
    // With the right password the pane is made at once, without waiting for the lobby, and the row
    // is marked and selected.
    EXPECT_EQ(rig.Take(), (Calls{"sent JOINED_CHAT_ROOM:Ann,Pit", "sent ACTIVE_CHAT_ROOM:Ann,Pit",
                                 "win.ClosePrompt()", "win.Create(Pit)", "win.Show(Pit)",
                                 "win.Title(QORSA - Chat - Pit)", "drivers.RefreshFilter()",
                                 "win.Rows(MAIN+ Mine- Open- Pit+)", "win.Select(Pit)"}));
    EXPECT_EQ(rig.session.CurrentChatRoom(), "Pit");
    // Its pane exists now.
    EXPECT_TRUE(rig.rooms.MaySelect("Pit"));
    // Pit has its pane already, so selecting it only reports it as active and shows it; there is
    // no second JOINED_CHAT_ROOM and no second pane.
    rig.rooms.Selected("Pit");
    EXPECT_EQ(rig.Take(),
              (Calls{"sent ACTIVE_CHAT_ROOM:Ann,Pit", "win.ClosePrompt()", "win.Show(Pit)",
                     "win.Title(QORSA - Chat - Pit)", "drivers.RefreshFilter()"}));
}

// A lobby that keeps the password shows a mark: the typed password goes to the lobby before the
// join, and the room becomes current only when the lobby confirms it.
TEST(ChatRoomsTest, KeptPasswordIsCheckedByTheLobby) {
    Rig rig;
    rig.session.Directory().ClearChatRooms();
    // With "*" in the directory there is nothing to compare against, so whatever is typed gets
    // sent.
    rig.session.Directory().InsertChatRoom(Room("Vault", "Bob", "*"));
    EXPECT_FALSE(rig.rooms.MaySelect("Vault"));
    rig.Take();
    rig.rooms.PasswordEntered("anything");
    EXPECT_EQ(rig.Take(), (Calls{"sent CHAT_ROOM_PASSWORD:Vault,anything",
                                 "sent JOIN_CHAT_ROOM:Vault,Ann", "win.ClosePrompt()"}));
    EXPECT_FALSE(rig.rooms.HasPane("Vault"));
    // Because the user picked this room, its confirmation also sends ACTIVE_CHAT_ROOM and selects
    // the row. A confirmation with no prompt before it, such as the one for Open in an earlier
    // test, does neither.
    rig.rooms.JoinedChatRoom("Vault");
    EXPECT_TRUE(rig.rooms.HasPane("Vault"));
    EXPECT_EQ(rig.session.CurrentChatRoom(), "Vault");
    const Calls confirmed = rig.Take();
    // Only the presence of these two entries matters here, so the list is searched rather than
    // compared whole.
    EXPECT_NE(std::find(confirmed.begin(), confirmed.end(), "sent ACTIVE_CHAT_ROOM:Ann,Vault"),
              confirmed.end());
    EXPECT_NE(std::find(confirmed.begin(), confirmed.end(), "win.Select(Vault)"), confirmed.end());
}

TEST(ChatRoomsTest, LinesGoToTheirPaneOrEveryPane) {
    Rig rig;
    rig.rooms.JoinedChatRoom("MAIN");
    rig.rooms.JoinedChatRoom("Open");
    rig.Take();
    // The text prefix picks the pane and is cut off before drawing. "Open:yo" reaches Open alone
    // and the empty prefix reaches both panes. Pit is in the directory but has no pane, so its
    // line is dropped, as is the one without a prefix.
    lobby::ChatLineFields line{{1, 240, 255, "Verdana"}, "Bob", {2, 200, 0, "Arial"}, "Open:yo"};
    rig.rooms.ShowChatLine(line);
    line.Text = ":all of you";
    rig.rooms.ShowChatLine(line);
    line.Text = "Pit:no pane";
    rig.rooms.ShowChatLine(line);
    line.Text = "no prefix";
    rig.rooms.ShowChatLine(line);
    // A server line is routed by the same prefix, then drawn with an empty user name and bold text
    // in 0x373737, the complement of the default background.
    rig.rooms.ShowServerLine("MAIN:Bob IS ONLINE");
    EXPECT_EQ(rig.Take(),
              (Calls{"win.Draw(Open|1/240/255/Verdana|Bob|2/200/0/Arial|yo)",
                     "win.Draw(MAIN|1/240/255/Verdana|Bob|2/200/0/Arial|all of you)",
                     "win.Draw(Open|1/240/255/Verdana|Bob|2/200/0/Arial|all of you)",
                     "win.Draw(MAIN|1/200/0/Arial||1/200/3618615/Arial|Bob IS ONLINE)"}));
}

// The chat window is destroyed and made again: the rooms the client keeps go on taking lines and
// answering the lobby, and the new window gets what the old one had.
TEST(ChatRoomsTest, AWindowAttachedLaterGetsThePanesWithTheirLinesTheListAndTheShownRoom) {
    Rig rig;
    rig.rooms.RebuildChatRooms();
    rig.rooms.JoinedChatRoom("MAIN");
    // Detaching leaves the panes and the session untouched; from here on commands still go out,
    // but no window call may appear.
    rig.rooms.AttachWindow(nullptr);
    rig.Take();
    EXPECT_FALSE(rig.rooms.IsOpen());
    lobby::ChatLineFields line{{1, 240, 255, "Verdana"}, "Bob", {2, 200, 0, "Arial"}, "MAIN:first"};
    rig.rooms.ShowChatLine(line);
    // Back after a reconnect, in Open.
    EXPECT_TRUE(rig.rooms.ShowChatRoom("Open"));
    line.Text = "Open:second";
    rig.rooms.ShowChatLine(line);
    line.Text = ":both";
    rig.rooms.ShowChatLine(line);
    // Showing Open without a window still reports it as joined and active, and makes it the room
    // the next window has to show.
    EXPECT_EQ(rig.Take(), (Calls{"sent JOINED_CHAT_ROOM:Ann,Open", "sent ACTIVE_CHAT_ROOM:Ann,Open",
                                 "drivers.RefreshFilter()"}));

    RecWindow reopened(rig.log);
    // Attaching replays what was kept: each pane is created and then gets its lines in order of
    // arrival. The rows and the shown room follow once the panes exist. "both" appears under MAIN
    // and Open, since the two panes were there when it came.
    rig.rooms.AttachWindow(&reopened);
    const std::string bob = "1/240/255/Verdana|Bob|2/200/0/Arial|";
    EXPECT_EQ(rig.Take(),
              (Calls{"win.Create(MAIN)", "win.Draw(MAIN|" + bob + "first)",
                     "win.Draw(MAIN|" + bob + "both)", "win.Create(Open)",
                     "win.Draw(Open|" + bob + "second)", "win.Draw(Open|" + bob + "both)",
                     "win.Rows(MAIN+ Mine- Open+ Pit-)", "win.Show(Open)",
                     "win.Title(QORSA - Chat - Open)", "win.Select(Open)"}));
    EXPECT_TRUE(rig.rooms.IsOpen());
    line.Text = "Open:third";
    rig.rooms.ShowChatLine(line);
    // Only the new line is drawn, so the replay happens once and later lines go straight to the
    // window.
    EXPECT_EQ(rig.Take(), Calls{"win.Draw(Open|" + bob + "third)"});
}

// As many as a pane shows: a flood cannot grow what the client keeps for a window to come.
TEST(ChatRoomsTest, APaneKeepsOnlyItsLastLines) {
    Rig rig;
    rig.rooms.JoinedChatRoom("MAIN");
    lobby::ChatLineFields line{{1, 240, 255, "Verdana"}, "Bob", {2, 200, 0, "Arial"}, ""};
    // Two lines over the limit push out the two oldest, numbered 0 and 1. The first one left is
    // therefore "2" and the last is kMaxPaneLines + 1. Lines are kept without their room prefix.
    for (std::size_t i = 0; i < kMaxPaneLines + 2; ++i) {
        line.Text = "MAIN:" + std::to_string(i);
        rig.rooms.ShowChatLine(line);
    }
    const std::vector<lobby::ChatLineFields> kept = rig.rooms.PaneLines("MAIN");
    ASSERT_EQ(kept.size(), kMaxPaneLines);
    EXPECT_EQ(kept.front().Text, "2");
    EXPECT_EQ(kept.back().Text, std::to_string(kMaxPaneLines + 1));
    // A room without a pane gives an empty list.
    EXPECT_TRUE(rig.rooms.PaneLines("Open").empty());
}

TEST(ChatRoomsTest, LeavingMainIsRefusedOtherRoomsFallBackToMain) {
    Rig rig;
    rig.rooms.RebuildChatRooms();
    rig.rooms.JoinedChatRoom("MAIN");
    rig.rooms.Selected("Open");
    rig.Take();
    // An empty name is ignored silently, while MAIN gives a message; neither sends a command.
    rig.rooms.Leave("");
    rig.rooms.Leave("MAIN");
    EXPECT_EQ(rig.Take(), Calls{"prompt.Box(You cannot leave the MAIN Chat)"});
    // Leaving the shown room needs something else to show, so MAIN is selected and becomes
    // current. The row loses its mark before that.
    rig.rooms.Leave("Open");
    EXPECT_EQ(rig.Take(),
              (Calls{"sent LEAVE_CHAT_ROOM:Ann,Open", "win.Rows(MAIN+ Mine- Open- Pit-)",
                     "win.Select(MAIN)", "win.Show(MAIN)", "win.Title(QORSA - Chat - MAIN)",
                     "drivers.RefreshFilter()"}));
    EXPECT_EQ(rig.session.CurrentChatRoom(), "MAIN");
    // The left room keeps its pane.
    EXPECT_TRUE(rig.rooms.HasPane("Open"));
}

TEST(ChatRoomsTest, CreationChecksInTheirOrder) {
    // Cases with two faults pin the order of the checks: Pit is taken and has a comma in its
    // password, and a later one has a bad description as well as a bad startup message. One letter
    // is too short for a name and two are enough. The refused characters are ones the commands use
    // as separators: a comma between fields, a semicolon at the end, and a colon after the command
    // or room name.
    const struct {
        ChatRoomEntry room;
        const char* failure;
    } cases[] = {
        // Taken comes before every other check, even for a name that is also too short.
        {[] {
             auto r = Room("Pit", "", "a,b");
             return r;
         }(),
         "Chat room already exists"},
        {Room("A", ""), "Room name is not valid"},
        {Room("Fa:st", ""), "Room name is not valid"},
        {Room("Fast", "", "p;w"), "Password is not valid"},
        {[] {
             auto r = Room("Fast", "", "pw");
             r.Description = "a,b";
             r.StartupMessage = ":";
             return r;
         }(),
         "Description is not valid"},
        {[] {
             auto r = Room("Fast", "");
             r.StartupMessage = "hi: all";
             return r;
         }(),
         "Startup String is not valid"},
        {Room("Fa", ""), nullptr},
    };
    Rig rig;
    for (const auto& c : cases) {
        const char* failure = ChatRoomCreationFailure(c.room, rig.session.Directory().ChatRooms());
        // Null means the room may be created. EXPECT_STREQ treats two nulls as equal and a null
        // and a text as different, so the last case needs no branch of its own.
        EXPECT_STREQ(failure, c.failure) << c.room.Name;
    }
    ChatRoomEntry room = Room("Fast Lane", "");
    room.Password = "pw";
    room.Description = "Setups";
    room.StartupMessage = "Welcome";
    room.Visible = true;
    // The creator is filled in from the session, since the entry leaves it empty, and Visible is
    // sent as Y. No row is added at this point. The refused room that follows sends nothing and
    // shows its reason.
    EXPECT_TRUE(rig.rooms.Create(room));
    EXPECT_FALSE(rig.rooms.Create(Room("A", "")));
    EXPECT_EQ(rig.Take(), (Calls{"sent CREATE_CHAT_ROOM:Ann,Y,Fast Lane,pw,Setups,Welcome,N",
                                 "prompt.Box(Room name is not valid)"}));
}

} // namespace
} // namespace qorsa::chat

namespace qorsa::chat {
namespace {

TEST(ChatRoomsListTest, OnlyAStoredZeroHidesTheList) {
    test_support::InMemorySettings settings;
    EXPECT_TRUE(ChatRoomsListShown(settings));
    // Hidden takes exactly one byte with the value zero. Four zero bytes or an empty value count
    // as shown, as does a missing one. The zeros need a length, because a plain literal would stop
    // before them.
    const struct {
        std::string stored;
        bool shown;
    } cases[] = {{std::string(1, '\0'), false},
                 {std::string(1, '\1'), true},
                 {std::string(4, '\0'), true},
                 {"", true}};
    for (const auto& c : cases) {
        settings.SetBinary("QORSA\\WinPos3", "ChatRoomsOpen2", c.stored);
        EXPECT_EQ(ChatRoomsListShown(settings), c.shown) << c.stored.size();
    }
    // Stored as some other type it counts as shown.
    settings.SetDword("QORSA\\WinPos3", "ChatRoomsOpen2", 0);
    EXPECT_TRUE(ChatRoomsListShown(settings));
    // Storing replaces the value of the other type with a single byte, so the switch can be read
    // again.
    StoreChatRoomsListShown(settings, false);
    EXPECT_FALSE(ChatRoomsListShown(settings));
    StoreChatRoomsListShown(settings, true);
    EXPECT_EQ(settings.GetBinary("QORSA\\WinPos3", "ChatRoomsOpen2"), std::string(1, '\1'));
}

} // namespace
} // namespace qorsa::chat
