/*
 * Follows a chat line in both directions: typed text becomes a command for the lobby, and a
 * received command becomes fields, a target room and underlined links. Going out, the sender joins
 * the fonts, the user name and the room-prefixed text with commas; coming in, the dispatcher cuts
 * at those commas, so the two sides must agree on the field order. The rigs record what was sent
 * and what the windows were told as strings, which the tests compare whole.
 */
#include "core/chat/chat_line.h"

#include "support/lobby_recorders.h"

#include <gtest/gtest.h>

namespace qorsa::chat {
namespace {

using lobby::testing::Line;
using lobby::testing::LobbyRig;

// The underlined pieces and the plain pieces of a text, as the pane draws them.
std::string Marked(std::string_view text) {
    std::string out;
    for (const TextRun& run : SplitLinks(text)) {
        // A run holds a position and a length but no characters, so it means something only
        // together with the text it was split from.
        const std::string piece(text.substr(run.begin, run.length));
        out += run.link ? "[" + piece + "]" : piece;
    }
    return out;
}

TEST(ChatLineTest, LinkRunsForEveryMarker) {
    const struct {
        const char* text;
        const char* marked;
    } cases[] = {
        {"see ftp:files now", "see [ftp:files] now"},
        {"www.qorsa.net", "[www.qorsa.net]"},
        {"a http://x/y b", "a [http://x/y] b"},
        {"a https://x b", "a [https://x] b"},
        {"file:c/x", "[file:c/x]"},
        {"mail mailto:a@b", "mail [mailto:a@b]"},
        {"gopher:g nntp:n", "[gopher:g] [nntp:n]"},
        {"prosperous times", "[prosperous] times"},
        {"telnet:t news:n wais:w", "[telnet:t] [news:n] [wais:w]"},
        // The earliest marker wins, and a link runs to the first space only.
        {"xhttp://a.www.b c", "x[http://a.www.b] c"},
        // Case matters; no marker, one plain run.
        {"HTTP://A WWW.B", "HTTP://A WWW.B"},
        {"", ""},
        {"two  spaces www.a  end", "two  spaces [www.a]  end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Marked(c.text), c.marked) << c.text;
    }
}

TEST(ChatLineTest, RunsCoverTheTextInOrder) {
    const std::string text = "a www.b c http:d";
    const auto runs = SplitLinks(text);
    // Runs meet without gaps: 0+2=2, 2+5=7, 7+3=10 and 10+6=16, the length of the text. The space
    // that ends a link belongs to the plain run after it, and no empty run follows a link at the
    // end.
    const std::vector<TextRun> expected = {
        {0, 2, false}, {2, 5, true}, {7, 3, false}, {10, 6, true}};
    EXPECT_EQ(runs, expected);
}

TEST(ChatLineTest, LinkStartingLateInALongTextEndsAtTheNextSpace) {
    const std::string head(34, 'x');
    const std::string text = head + " www.abcd and then some more words";
    const auto runs = SplitLinks(text);
    ASSERT_EQ(runs.size(), 3u);
    // The 34 x's and a space put the link at 35, and its 8 characters end at 43, where the last
    // plain run begins.
    EXPECT_EQ(runs[1], (TextRun{35, 8, true}));
    EXPECT_EQ(text.substr(runs[1].begin, runs[1].length), "www.abcd");
    EXPECT_FALSE(runs[2].link);
    EXPECT_EQ(runs[2].begin + runs[2].length, text.size());
}

TEST(ChatLineTest, OnlyWebLinksAreOpened) {
    EXPECT_EQ(LinkTarget("www.qorsa.net"), "http://www.qorsa.net");
    EXPECT_EQ(LinkTarget("http://a/b"), "http://a/b");
    EXPECT_EQ(LinkTarget("https://a"), "https://a");
    // These are underlined by SplitLinks as well, but an empty target means there is nothing to
    // open.
    for (const char* other :
         {"file:///etc/passwd", "mailto:a@b", "ftp:x", "telnet:h", "prospero", "news:x"}) {
        EXPECT_EQ(LinkTarget(other), "") << other;
    }
}

TEST(ChatLineTest, ServerLinesAreBoldArialInTheComplementOfTheBackground) {
    const lobby::ChatLineFields line = ServerLine("MAIN:Bob IS ONLINE", 0xC8C8C8);
    // The two bars in a row enclose an empty user name. The text colour 3618615 is 0x373737, the
    // complement of the 0xC8C8C8 background, while the name font keeps colour 0.
    EXPECT_EQ(Line(line), "1/200/0/Arial||1/200/3618615/Arial|MAIN:Bob IS ONLINE");
    EXPECT_EQ(ServerLine("x", 0).TextFont.Colour, 0xFFFFFF);
}

TEST(ChatLineTest, RoutingByPrefix) {
    using T = ChatRoute::Target;
    const struct {
        const char* text;
        T target;
        const char* room;
        const char* message;
    } cases[] = {
        {"MAIN:hi", T::Room, "MAIN", "hi"},      {"Pit Lane:a:b", T::Room, "Pit Lane", "a:b"},
        {":to all", T::EveryPane, "", "to all"}, {"no colon", T::None, "", ""},
        {"MAIN:", T::Room, "MAIN", ""},
    };
    for (const auto& c : cases) {
        // The cut is at the first colon, so "Pit Lane:a:b" keeps "a:b" as its message. An empty
        // room name means every pane, and a text without a colon has no target and gives an empty
        // message.
        const ChatRoute r = RouteChatText(c.text);
        EXPECT_EQ(r.target, c.target) << c.text;
        EXPECT_EQ(r.room, c.room) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
    }
}

// Lobby rig with a ChatSender on top, logged in as Ace with name and text fonts that differ in
// every field but the mask, so a swapped font shows up in the sent command.
struct SenderRig : LobbyRig {
    ChatAppearance appearance;
    // Hides the base rig's sender, which records the outgoing commands; that one has to be reached
    // as LobbyRig::sender. The fonts are filled in after this member is built, so it must read the
    // appearance when it sends.
    ChatSender sender{commands, session, appearance};
    SenderRig() {
        session.UserName() = "Ace";
        appearance.name = {kChatFormatMask, kEffectBold, 240, 255, "Verdana"};
        appearance.text = {kChatFormatMask, kEffectItalic, 200, 16711680, "Arial"};
    }
};

TEST(ChatLineTest, TypedLineBecomesTheWorkedChatCommand) {
    SenderRig rig;
    rig.session.CurrentChatRoom() = "MAIN";
    ASSERT_TRUE(rig.sender.Send(ChatMode::Main, "hi there"));
    ASSERT_EQ(rig.LobbyRig::sender.sent.size(), 1u);
    // The order is effects, height, colour and face of the name font, the user name, the same four
    // of the text font, then room and text. The mask is not sent.
    EXPECT_EQ(rig.LobbyRig::sender.sent[0],
              "CHAT:1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:hi there");
}

TEST(ChatLineTest, SemicolonsAndLineBreaksNeverReachTheWire) {
    SenderRig rig;
    rig.session.CurrentChatRoom() = "MAIN";
    // A semicolon ends a command on the wire, so a typed one becomes a comma. The carriage return
    // and the line feed turn into one space each, which leaves LOGOUT as ordinary text within the
    // same command.
    rig.sender.Send(ChatMode::Main, "a;b\r\nLOGOUT:Ace");
    EXPECT_EQ(rig.LobbyRig::sender.sent.at(0),
              "CHAT:1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:a,b  LOGOUT:Ace");
}

TEST(ChatLineTest, EachModeSendsItsCommandAndOnlyWhenItHasATarget) {
    SenderRig rig;
    auto& sent = rig.LobbyRig::sender.sent;
    // No current chat room yet: no prefix. An empty text is sent as well.
    rig.sender.Send(ChatMode::Main, "");
    EXPECT_EQ(sent.back(), "CHAT:1,240,255,Verdana,Ace,2,200,16711680,Arial,");
    rig.session.CurrentChatRoom() = "MAIN";
    sent.clear();
    // Without a current room or a selected driver there is nobody to address, so Send returns
    // false and nothing is recorded.
    EXPECT_FALSE(rig.sender.Send(ChatMode::Room, "go"));
    EXPECT_FALSE(rig.sender.Send(ChatMode::Private, "psst"));
    EXPECT_TRUE(sent.empty());

    lobby::RoomSettings room("Host");
    room.RoomName = "Fast Lane";
    rig.session.Directory().InsertRoom(room);
    rig.session.SetCurrentRoom("Fast Lane");
    rig.session.SelectedDriver() = "Bob";
    EXPECT_TRUE(rig.sender.Send(ChatMode::Room, "go"));
    EXPECT_TRUE(rig.sender.Send(ChatMode::Private, "psst"));
    ASSERT_EQ(sent.size(), 2u);
    // The target goes in front of the usual fields. The text still carries MAIN, the current chat
    // room, rather than Fast Lane.
    EXPECT_EQ(sent[0], "ROOM_CHAT:Fast Lane,1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:go");
    EXPECT_EQ(sent[1], "DRIVER_CHAT:Ace,Bob,1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:psst");
}

TEST(ChatLineTest, ReceivedLinesSplitIntoTheirTenFields) {
    // The tenth field takes the rest of the command, so the comma in "hi, there" survives. A
    // missing or empty height counts as 0 and is then raised to 160, which is 8 points at 20 twips
    // each.
    const struct {
        const char* wire;
        const char* line;
    } cases[] = {
        {"CHAT:1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:hi, there",
         "chat.Chat(1/240/255/Verdana|Ace|2/200/16711680/Arial|MAIN:hi, there)"},
        // Non-numbers read as 0 (leading digits count, as atoi reads them); a height below
        // 8 points is raised to it.
        {"CHAT:b,300pt,red,Tahoma,Bo,x,,-,Arial,MAIN:x",
         "chat.Chat(0/300/0/Tahoma|Bo|0/160/0/Arial|MAIN:x)"},
        // Missing fields are empty.
        {"CHAT:1,240", "chat.Chat(1/240/0/||0/160/0/|)"},
        {"CHAT:", "chat.Chat(0/160/0/||0/160/0/|)"},
    };
    for (const auto& c : cases) {
        LobbyRig rig;
        rig.dispatcher.Dispatch(std::string(c.wire) + ";");
        EXPECT_EQ(rig.log.Calls(), std::vector<std::string>{c.line}) << c.wire;
    }
}

TEST(ChatLineTest, RoomChatKeepsOnlyWhatFollowsTheColon) {
    // Here the MAIN prefix is dropped, whereas a CHAT line keeps it for routing. A text without a
    // colon still arrives, but with an empty message.
    const struct {
        const char* wire;
        const char* line;
    } cases[] = {
        {"ROOM_CHAT:Fast Lane,1,240,255,Verdana,Ace,2,200,255,Arial,MAIN:go go",
         "room.Chat(1/240/255/Verdana|Ace|2/200/255/Arial|go go)"},
        {"ROOM_CHAT:Fast Lane,1,240,255,Verdana,Ace,2,200,255,Arial,no colon here",
         "room.Chat(1/240/255/Verdana|Ace|2/200/255/Arial|)"},
    };
    for (const auto& c : cases) {
        LobbyRig rig;
        rig.dispatcher.Dispatch(std::string(c.wire) + ";");
        EXPECT_EQ(rig.log.Calls(), std::vector<std::string>{c.line}) << c.wire;
    }
}

TEST(ChatLineTest, IsOnlineBalloonOnlyInTheBackground) {
    for (bool background : {false, true}) {
        LobbyRig rig;
        rig.session.SetBackground(background);
        // Both commands arrive in one piece and are handled in order. The payload keeps its own
        // colon, since only the first one ends the command name.
        rig.dispatcher.Dispatch("SERVER_CHAT:MAIN:Bob IS ONLINE;SERVER_CHAT:MAIN:hello;");
        std::vector<std::string> expected = {"chat.Server(MAIN:Bob IS ONLINE)"};
        // The balloon comes right after the chat line that caused it, and the ordinary "hello"
        // gives none even in the background.
        if (background) {
            expected.push_back("main.Notify(MAIN:Bob IS ONLINE)");
        }
        expected.push_back("chat.Server(MAIN:hello)");
        EXPECT_EQ(rig.log.Calls(), expected) << background;
    }
}

} // namespace
} // namespace qorsa::chat
