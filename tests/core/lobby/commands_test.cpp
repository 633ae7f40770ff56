/*
 * Checks the exact text that lobby commands put on the wire, and the checks that stop a command
 * before it is sent. The larger tables pair a lambda that calls one command with the line or
 * prompt it must lead to, and each row runs on a fresh rig so that no session change reaches the
 * next row. The rig's session supplies the user, the selected driver and the current room, which
 * the commands fill in where the caller does not pass them. Sent lines are recorded without a line
 * end, and whatever the user is shown goes to a call log.
 */
#include "core/lobby/lobby_commands.h"

#include "support/lobby_recorders.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qorsa::lobby;
using namespace qorsa::lobby::testing;

namespace {

using Calls = std::vector<std::string>;

// The two fonts differ in each field, so a swap of the name's font and the text's font would show
// on the wire.
const ChatFontFields kNameFont{1, 240, 255, "Verdana"};
const ChatFontFields kTextFont{2, 200, 16711680, "Arial"};

struct Rig : LobbyRig {
    Rig() {
        session.UserName() = "Ace";
        session.SelectedDriver() = "Bob";
        // The room enters the directory before it is made current, because the session's current
        // room is a record of that directory and a name without a record has nothing to point at.
        qorsa::lobby::RoomSettings room("Host");
        room.RoomName = "Fast Lane";
        session.Directory().InsertRoom(room);
        session.PendingRoomName() = "Fast Lane";
        session.SetCurrentRoom("Fast Lane");
    }
};

TEST(Commands, WireForms) {
    struct Case {
        std::function<void(LobbyCommands&)> send;
        std::string wire;
    } cases[] = {
        {[](auto& c) {
             c.Register({"Ace", "pw", "Ace Real", "a@b.c", 44, "56000", "512000"});
         },
         "REGISTER:Ace,pw,Ace Real,a@b.c,44,56000-512000"},
        {[](auto& c) {
             // Empty fields keep their commas so that later ones stay in place. The two speeds are
             // joined by "-", which is why two empty speeds leave a lone "-" at the end.
             c.Register({"Ace", "pw", "", "", -1, "", ""});
         },
         "REGISTER:Ace,pw,,,-1,-"},
        {[](auto& c) { c.Login("Ace", "p:w;"); }, "LOGIN:Ace,p:w;"},
        {[](auto& c) { c.Logout(); }, "LOGOUT:Ace"},
        {[](auto& c) { c.SetStatus(""); }, "SET_STATUS:Ace,"},
        {[](auto& c) { c.SetStatus("Back soon"); }, "SET_STATUS:Ace,Back soon"},
        {[](auto& c) {
             // The first two fields are the new password and its repetition. They are compared,
             // and the password then goes out once.
             c.UpdateProfile({"new", "new", "Real", "e@x", 3, 56000, -1});
         },
         "UPDATE_PROFILE:Ace,new,Real,e@x,3,56000,-1"},
        {[](auto& c) { c.Background(true); }, "BACKGROUND:Ace,Y"},
        {[](auto& c) { c.Background(false); }, "BACKGROUND:Ace,N"},
        {[](auto& c) { c.GameReset(); }, "GAME_RESET:Ace"},
        {[](auto& c) {
             // Each record is three numbers joined by commas and closed by ";", the last one too.
             // With no records, as in the GTR row, the line ends at the comma after the profile.
             c.Game("F1 2002", "Ace", {{12, 3, 40}, {12, 5, 41}});
         },
         "GAME:Ace:F1 2002,Ace,12,3,40;12,5,41;"},
        {[](auto& c) { c.Game("GTR", "Prof", {}); }, "GAME:Ace:GTR,Prof,"},
        {[](auto& c) { c.RequestDrivers(); }, "REQUEST_DRIVERS:Ace"},
        {[](auto& c) { c.RequestRooms(); }, "REQUEST_ROOMS:Ace"},
        {[](auto& c) { c.RequestChatRooms(); }, "REQUEST_CHAT_ROOMS:Ace"},
        {[](auto& c) { c.RoomDrivers(); }, "ROOM_DRIVERS:Ace,Fast Lane"},
        {[](auto& c) { c.RequestCareer(); }, "REQUEST_CAREER:Ace,Bob"},
        {[](auto& c) { c.CreateRoom(qorsa::lobby::RoomSettings("Ace")); },
         "CREATE_ROOM:" + qorsa::lobby::RoomSettings("Ace").Serialize()},
        {[](auto& c) { c.JoinRoom("Fast Lane", true, "My Profile", "12000"); },
         "JOIN_ROOM:Fast Lane,Ace,My Profile,12000"},
        {[](auto& c) { c.StartRace("Fast Lane"); }, "START_RACE:Fast Lane"},
        {[](auto& c) { c.Launch(); }, "LAUNCH:Ace,Fast Lane"},
        {[](auto& c) { c.Suspend(); }, "SUSPEND:Ace"},
        {[](auto& c) { c.Resume(); }, "RESUME:Ace"},
        {[](auto& c) { c.RaceStarted(); }, "RACE_STARTED:Fast Lane"},
        {[](auto& c) { c.RaceEnded(); }, "RACE_ENDED:Fast Lane"},
        {[](auto& c) { c.LeaveRoom(); }, "LEAVE_ROOM:Ace"},
        {[](auto& c) { c.KickUser("Bob"); }, "KICK_USER:Bob"},
        {[](auto& c) { c.Chat(kNameFont, kTextFont, ComposeChatText("MAIN", "hi there")); },
         "CHAT:1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:hi there"},
        {[](auto& c) { c.Chat(kNameFont, kTextFont, "MAIN:a, b, c"); },
         "CHAT:1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:a, b, c"},
        {[](auto& c) { c.RoomChat(kNameFont, kTextFont, "MAIN:go"); },
         "ROOM_CHAT:Fast Lane,1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:go"},
        {[](auto& c) { c.DriverChat(kNameFont, kTextFont, "MAIN:psst"); },
         "DRIVER_CHAT:Ace,Bob,1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:psst"},
        {[](auto& c) {
             // The creator comes from the session and not from the argument, so "ignored" goes out
             // as "Ace". The flag after it is sent as Y although false was passed, while the last
             // flag does follow the caller and becomes N.
             c.CreateChatRoom({"ignored", false, "Pit", "pw", "Desc", "Hello", false});
         },
         "CREATE_CHAT_ROOM:Ace,Y,Pit,pw,Desc,Hello,N"},
        {[](auto& c) { c.JoinChatRoom("Pit"); }, "JOIN_CHAT_ROOM:Pit,Ace"},
        {[](auto& c) { c.JoinedChatRoom("Pit"); }, "JOINED_CHAT_ROOM:Ace,Pit"},
        {[](auto& c) { c.ActiveChatRoom("Pit"); }, "ACTIVE_CHAT_ROOM:Ace,Pit"},
        {[](auto& c) { c.LeaveChatRoom("Pit"); }, "LEAVE_CHAT_ROOM:Ace,Pit"},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.send(rig.commands);
        // Compares the whole list, so a command that sent a second line would fail as well.
        EXPECT_EQ(rig.sender.sent, (Calls{c.wire}));
        // None of these valid calls may prompt the user. With a start position of 0, rfind can
        // match at the front alone, so this is a test for the prefix, and other logged window
        // calls are let through.
        for (const auto& call : rig.log.Calls()) {
            EXPECT_NE(call.rfind("prompt.", 0), 0u) << call;
        }
    }
}

// Whatever a field holds, every command stays one line with its fields in place: line ends
// become blanks, and separators in a field that is not the last become "_".
TEST(Commands, NoFieldCanBreakACommandApart) {
    // The lambdas take the whole rig here and not just its commands, so a row can put awkward text
    // into the session before it sends.
    struct Case {
        std::function<void(Rig&)> send;
        std::string wire;
    } cases[] = {
        {[](Rig& r) {
             // A carriage return with its line feed folds into one blank, as does a line feed
             // alone. The connection's own cleaning differs: it gives one blank for each of the
             // two characters.
             r.commands.CreateChatRoom(
                 {"", false, "Pit", "pw", "Desc", "Welcome\r\nto the pits\nall", false});
         },
         "CREATE_CHAT_ROOM:Ace,Y,Pit,pw,Desc,Welcome to the pits all,N"},
        {[](Rig& r) {
             // Comma, semicolon and colon each become "_", one for one, and a lone carriage return
             // becomes a blank.
             r.commands.CreateChatRoom({"", false, "P,i;t", "p:w", "D\re", "S", false});
         },
         "CREATE_CHAT_ROOM:Ace,Y,P_i_t,p_w,D e,S,N"},
        {[](Rig& r) {
             // The font name sits in the middle of the line and loses its separators. The text is
             // the last field and keeps its colons, but without the line end "LOGOUT:Ace" stays
             // chat text and does not become a command of its own.
             r.commands.Chat({1, 240, 255, "Ver,dana;"}, kTextFont, "MAIN:a\r\nLOGOUT:Ace");
         },
         "CHAT:1,240,255,Ver_dana_,Ace,2,200,16711680,Arial,MAIN:a LOGOUT:Ace"},
        {[](Rig& r) {
             // Names taken from the session go through the same cleaning as arguments: "A,c\ne" is
             // sent as "A_c e", while the comma in the final text stays.
             r.session.UserName() = "A,c\ne";
             r.commands.Chat(kNameFont, kTextFont, "MAIN:hi, all");
         },
         "CHAT:1,240,255,Verdana,A_c e,2,200,16711680,Arial,MAIN:hi, all"},
        {[](Rig& r) {
             r.session.SelectedDriver() = "Bo,b";
             r.commands.DriverChat(kNameFont, kTextFont, "MAIN:x\ny");
         },
         "DRIVER_CHAT:Ace,Bo_b,1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:x y"},
        {[](Rig& r) { r.commands.JoinRoom("Fast Lane", true, "Ace,1\n", "12000\r\n"); },
         "JOIN_ROOM:Fast Lane,Ace,Ace_1 ,12000 "},
        {[](Rig& r) {
             // GAME uses all three separators itself, so the ";" and ":" in the profile are
             // replaced while those that the command writes remain.
             r.commands.Game("F1 2002", "Pro;file:x", {{12, 3, 40}});
         },
         "GAME:Ace:F1 2002,Pro_file_x,12,3,40;"},
        {[](Rig& r) { r.commands.KickUser("Bob\nKICK_USER:Cid"); }, "KICK_USER:Bob KICK_USER:Cid"},
        {[](Rig& r) { r.commands.SetStatus("Back\nsoon"); }, "SET_STATUS:Ace,Back soon"},
        {[](Rig& r) { r.commands.Login("Ace\r", "pw\nLOGOUT:x"); }, "LOGIN:Ace ,pw LOGOUT:x"},
        {[](Rig& r) { r.commands.JoinChatRoom("P,it\n"); }, "JOIN_CHAT_ROOM:P_it ,Ace"},
        {[](Rig& r) {
             qorsa::lobby::RoomSettings room("Ace");
             room.RoomName = "Fast\nLane";
             room.Password = "p,w";
             r.commands.CreateRoom(room);
         },
         [] {
             // The expected line is built by serializing a room whose values are already clean.
             // The row thus checks the cleaning alone and does not depend on how the other room
             // fields are written.
             qorsa::lobby::RoomSettings room("Ace");
             room.RoomName = "Fast Lane";
             room.Password = "p_w";
             return "CREATE_ROOM:" + room.Serialize();
         }()},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.send(rig);
        EXPECT_EQ(rig.sender.sent, (Calls{c.wire}));
    }
}

// The first failed check ends the command, so each row expects exactly one prompt and nothing
// sent. Login reports through the status line, the other commands here through a box.
TEST(Commands, FailedChecksTellTheUserAndSendNothing) {
    struct Case {
        std::function<void(LobbyCommands&)> send;
        std::string prompt;
    } cases[] = {
        {[](auto& c) {
             c.Register({"A", "pw", "", "", 1, "1", "2"});
         },
         "prompt.Box(Username must be at least 2 characters)"},
        {[](auto& c) {
             c.Register({"", "pw", "", "", 1, "1", "2"});
         },
         "prompt.Box(Username must be at least 2 characters)"},
        {[](auto& c) {
             c.Register({"A:b", "pw", "", "", 1, "1", "2"});
         },
         "prompt.Box(Username contains invalid characters)"},
        {[](auto& c) {
             // The literal is split because a hex escape takes in all hex digits that follow it,
             // and "b" is one. Joined together, the two would form a single escape too large for a
             // char.
             c.Register({"A\xAD" "b", "pw", "", "", 1, "1", "2"});
         },
         "prompt.Box(Username contains invalid characters)"},
        {[](auto& c) {
             // Both the real name and the e-mail address are bad, which shows that the name is
             // checked first.
             c.Register({"Ab", "pw", "A;B", "x,y", 1, "1", "2"});
         },
         "prompt.Box(Real Name contains invalid characters)"},
        {[](auto& c) {
             // Here the password and the e-mail address are both bad, and the password is the one
             // reported.
             c.Register({"Ab", "p,w", "", "x,y", 1, "1", "2"});
         },
         "prompt.Box(Password contains invalid characters)"},
        {[](auto& c) {
             c.Register({"Ab", "pw", "", "a:b", 1, "1", "2"});
         },
         "prompt.Box(E-Mail Address contains invalid characters)"},
        {[](auto& c) { c.Login("A,b", "pw"); },
         "prompt.Status(Username contains invalid characters)"},
        {[](auto& c) { c.Login("A:b", "pw"); },
         "prompt.Status(Username contains invalid characters)"},
        {[](auto& c) { c.SetStatus("a,b"); }, "prompt.Box(Status contains invalid characters)"},
        {[](auto& c) { c.SetStatus("a;b"); }, "prompt.Box(Status contains invalid characters)"},
        {[](auto& c) { c.SetStatus("a:b"); }, "prompt.Box(Status contains invalid characters)"},
        {[](auto& c) {
             // The comparison minds upper and lower case, so "a" and "A" do not match.
             c.UpdateProfile({"a", "A", "", "", 1, 1, 1});
         },
         "prompt.Box(Passwords do not match)"},
        {[](auto& c) {
             // The two passwords agree, so this row gets past the comparison and fails on the ";"
             // itself.
             c.UpdateProfile({"a;", "a;", "", "", 1, 1, 1});
         },
         "prompt.Box(Password contains invalid characters)"},
        {[](auto& c) {
             c.UpdateProfile({"a", "a", "R:", "", 1, 1, 1});
         },
         "prompt.Box(Real Name contains invalid characters)"},
        {[](auto& c) {
             c.UpdateProfile({"a", "a", "", "e,", 1, 1, 1});
         },
         "prompt.Box(E-Mail Address contains invalid characters)"},
        {[](auto& c) { c.KickUser(""); }, "prompt.Box(You must select a player to kick first.)"},
        {[](auto& c) { c.LeaveChatRoom("MAIN"); }, "prompt.Box(You cannot leave the MAIN Chat)"},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.send(rig.commands);
        EXPECT_TRUE(rig.sender.sent.empty()) << c.prompt;
        EXPECT_EQ(rig.log.Calls(), (Calls{c.prompt}));
    }
}

TEST(Commands, RoomAndDriverCommandsNeedTheirTarget) {
    Rig rig;
    // With no room and no selected driver these commands return false and stay silent, unlike
    // KickUser with an empty name, which tells the user to select a player.
    rig.session.ClearCurrentRoom();
    rig.session.SelectedDriver().clear();
    EXPECT_FALSE(rig.commands.RoomDrivers());
    EXPECT_FALSE(rig.commands.RoomChat(kNameFont, kTextFont, "MAIN:x"));
    EXPECT_FALSE(rig.commands.RaceStarted());
    EXPECT_FALSE(rig.commands.RaceEnded());
    EXPECT_FALSE(rig.commands.DriverChat(kNameFont, kTextFont, "MAIN:x"));
    EXPECT_TRUE(rig.sender.sent.empty());
    EXPECT_TRUE(rig.log.Calls().empty());
}

TEST(Commands, LogoutClosesAnOpenRoomWindowFirst) {
    for (bool open : {true, false}) {
        Rig rig;
        rig.room.open = open;
        rig.commands.Logout();
        // A room window that is not open gets no Close call, while LOGOUT is sent in both cases.
        EXPECT_EQ(rig.log.Count("room.Close()"), open ? 1 : 0);
        EXPECT_EQ(rig.sender.sent, (Calls{"LOGOUT:Ace"}));
    }
}

TEST(Commands, ChatRoomSwitchesMoveTheCurrentChatRoom) {
    Rig rig;
    // No chat room "Pit" was added to the directory, so the name is taken as given.
    rig.commands.ActiveChatRoom("Pit");
    EXPECT_EQ(rig.session.CurrentChatRoom(), "Pit");
    // Leaving MAIN is refused, so the current chat room stays "Pit". Leaving "Pit" itself then
    // falls back to MAIN.
    rig.commands.LeaveChatRoom("MAIN");
    EXPECT_EQ(rig.session.CurrentChatRoom(), "Pit");
    rig.commands.LeaveChatRoom("Pit");
    EXPECT_EQ(rig.session.CurrentChatRoom(), "MAIN");
}

// With the flag false the passed profile name is dropped and one is made from the user name:
// characters such as a dot, a blank or the byte E9 become "_", and the result is cut to 12
// characters. "Speedy.Gonzales-99" turns into "Speedy_Gonzales_99" and is cut to "Speedy_Gonza".
// The user name itself is sent unchanged in its own field.
TEST(Commands, JoinRoomProfileNameOutsideTheF12002Family) {
    struct Case {
        std::string user;
        std::string profile;
    } cases[] = {
        {"Speedy.Gonzales-99", "Speedy_Gonza"},
        {"Ace", "Ace"},
        {"a b\xE9"
         "c",
         "a_b_c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.session.UserName() = c.user;
        rig.commands.JoinRoom("R", false, "ignored", "9000");
        EXPECT_EQ(rig.sender.sent, (Calls{"JOIN_ROOM:R," + c.user + "," + c.profile + ",9000"}));
    }
}

TEST(Commands, ComposeChatText) {
    EXPECT_EQ(ComposeChatText("MAIN", "hello"), "MAIN:hello");
    // An empty room name leaves out the colon too. Semicolons in the text become commas because
    // ";" ends a message in the text the lobby sends.
    EXPECT_EQ(ComposeChatText("", "a;b;"), "a,b,");
    EXPECT_EQ(ComposeChatText("Pit", ""), "Pit:");
}

} // namespace
