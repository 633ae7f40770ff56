/*
 * Feeds lobby text to the real dispatcher and checks what comes of it: the state of the session
 * with its directory of drivers, rooms, teams and chat rooms, and the calls made on the windows. A
 * burst is a run of messages, a name and an argument split by ":", set apart by ";" and handled in
 * order. Full lists come between an opening and an END message, so that windows are rebuilt once
 * at the end. The recorders share one log, which lets a test check the order of calls across
 * windows. The refusal tests also copy a real file in a temporary folder.
 */
#include "core/lobby/lobby_dispatcher.h"

#include "core/lobby/update_copy.h"
#include "support/lobby_recorders.h"
#include "support/temp_folder.h"
#include "support/wire_record_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qorsa::lobby;
using namespace qorsa::lobby::testing;

namespace {

using Calls = std::vector<std::string>;

// A USER argument with the fields that the tests vary; the rest are fixed.
std::string UserArg(const std::string& name, const std::string& status = "CHAT",
                    const std::string& room = "", int up = 56000, int down = 512000,
                    const std::string& flags = "Y,N,Y,N,Y,N,Y,N,Y,N,Y") {
    // Thirteen fields and the eleven flags make up the 24 fields of a USER line. The empty one
    // after the status is the server status.
    return name + ",7," + status + ",," + room + "," + std::to_string(up) + "," +
           std::to_string(down) + ",pw,Real Name,a@b.c,44,N,MAIN," + flags;
}

std::string RoomArg(const std::string& name, const std::string& host = "Host") {
    // Built through Serialize, so these tests follow the room's real wire form without spelling it
    // out.
    qorsa::lobby::RoomSettings s(host);
    s.RoomName = name;
    return s.Serialize();
}

std::vector<std::string> Keys(const auto& map) {
    // The keys come in the map's own order, so comparing them checks the sorting as well as the
    // contents.
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

class Dispatcher : public ::testing::Test {
protected:
    // Must stay first: the two references below are bound to parts of the rig.
    LobbyRig rig;
    LobbySession& session = rig.session;
    LobbyDirectory& dir = rig.session.Directory();
    // Goes straight to the dispatcher, past the connection that holds back open tails. The last
    // message here is complete even without a ";".
    void Feed(const std::string& text) { rig.dispatcher.Dispatch(text); }
};

TEST_F(Dispatcher, FullDriversListRebuildsTheWindowOnceAtTheEnd) {
    // "Old" is known before the list starts and missing from it, so the list has to drop him.
    Feed("USER:" + UserArg("Old") + ";");
    rig.log.Clear();
    Feed("USERS:;USER:" + UserArg("Ann") + ";USER:" + UserArg("Bob") + ";USER:" + UserArg("Cid") +
         ";USERS_END:;");
    EXPECT_EQ(Keys(dir.Drivers()), (Calls{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(rig.log.Calls(), (Calls{"drivers.Rebuild()"}));
    EXPECT_FALSE(session.UsersReceiving());

    // Outside a list each line goes to the open window at once.
    Feed("USER:" + UserArg("Dan"));
    EXPECT_EQ(rig.log.Calls().back(), "drivers.AddOrUpdate(Dan)");
}

// A full list that comes again reuses the entries of the last one: nothing of a gone driver may
// show through in a new one, and a driver listed anew takes the new list's speeds.
TEST_F(Dispatcher, ARepeatedFullListFillsEveryEntryAnew) {
    // Ace's line fills each field, so anything left behind in a reused entry would show up in Cid,
    // who comes with a bare name.
    Feed("USERS:;USER:Ace,12,Busy,Away,Room 1,1000,2000,secret,Ace Real,ace@x.y,31,Y,Chat A,"
         "Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y;USER:" +
         UserArg("Bob", "CHAT", "Room 2", 10, 20) + ";USERS_END:;");
    Feed("USERS:;USER:Cid;USER:" + UserArg("Bob", "SOLO", "", 3, 4, "N,N,N,N,N,N,N,N,N,N,N") +
         ";USER:" + UserArg("Bob", "RACING", "", 5, 6) + ";USERS_END:;");
    EXPECT_EQ(Keys(dir.Drivers()), (Calls{"Bob", "Cid"}));

    const DriverEntry* cid = dir.FindDriver("Cid");
    ASSERT_NE(cid, nullptr);
    // A fresh entry with just the name set is the measure for Cid's.
    DriverEntry blank;
    blank.Name = "Cid";
    const auto fields = [](const DriverEntry& d) {
        return std::tie(d.Name, d.ProfileNumber, d.UserStatus, d.ServerStatus, d.Room,
                        d.UploadSpeed, d.DownloadSpeed, d.Password, d.RealName, d.Email, d.Country,
                        d.Dimmed, d.ChatRoom, d.GameFlags);
    };
    EXPECT_TRUE(fields(*cid) == fields(blank)) << "a line of a name alone leaves every field empty";

    const DriverEntry* bob = dir.FindDriver("Bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->UserStatus, "RACING");
    EXPECT_EQ(bob->Room, "");
    EXPECT_TRUE(bob->GameFlags[0]);
    // Bob had 10 and 20 in the previous list, then 3 and 4, then 5 and 6 in this one. A new list
    // starts the speeds afresh, and after that the first line wins.
    EXPECT_EQ(std::pair(bob->UploadSpeed, bob->DownloadSpeed), std::pair(3, 4))
        << "the first line of this list gives the speeds";
}

// Lines out of name order wait to be sorted in; they are there to be read before the list ends,
// and a name listed twice keeps its first line's speeds and takes its last line's other fields.
TEST_F(Dispatcher, AListOutOfNameOrderIsReadableThroughoutAndEndsWithEachNameOnce) {
    const auto user = [](const std::string& name, const std::string& status, int up) {
        // The download speed is the upload speed plus one, so each line carries a pair of its own
        // that shows which line the speeds came from.
        return "USER:" + UserArg(name, status, "", up, up + 1) + ";";
    };
    Feed("USERS:;" + user("Mia", "CHAT", 1) + user("Bob", "CHAT", 2) + user("Zed", "CHAT", 3) +
         user("Ann", "CHAT", 4) + user("Bob", "SOLO", 5));
    // The list is still open. Reading it now must already give Bob's later status and each name
    // once, in order.
    ASSERT_NE(dir.FindDriver("Bob"), nullptr);
    EXPECT_EQ(dir.FindDriver("Bob")->UserStatus, "SOLO");
    EXPECT_EQ(Keys(dir.Drivers()), (Calls{"Ann", "Bob", "Mia", "Zed"}));

    // More lines follow the reads above, so looking at the drivers in the middle of a list must
    // not end or spoil it.
    Feed(user("Cid", "CHAT", 6) + user("Ann", "RACING", 7) + user("Bob", "AWAY", 8) +
         "USERS_END:;");
    EXPECT_EQ(Keys(dir.Drivers()), (Calls{"Ann", "Bob", "Cid", "Mia", "Zed"}));
    struct Case {
        std::string name;
        std::string status;
        int up;
    };
    // Ann came with 4 and later 7, Bob with 2, 5 and 8. Each keeps the first speed and has the
    // last status.
    for (const Case& c : {Case{"Ann", "RACING", 4}, Case{"Bob", "AWAY", 2}, Case{"Cid", "CHAT", 6},
                          Case{"Zed", "CHAT", 3}}) {
        const DriverEntry* driver = dir.FindDriver(c.name);
        ASSERT_NE(driver, nullptr) << c.name;
        EXPECT_EQ(driver->UserStatus, c.status) << c.name;
        EXPECT_EQ(std::pair(driver->UploadSpeed, driver->DownloadSpeed), std::pair(c.up, c.up + 1))
            << c.name;
    }

    // The next list reuses these entries in another order.
    Feed("USERS:;" + user("Zed", "SOLO", 9) + user("Ann", "SOLO", 10) + "USERS_END:;");
    EXPECT_EQ(Keys(dir.Drivers()), (Calls{"Ann", "Zed"}));
    // Ann's speed was 4 in the list before. The rule that the first line wins holds within one
    // list, so this one gives her 10.
    EXPECT_EQ(dir.FindDriver("Ann")->UploadSpeed, 10);
}

TEST_F(Dispatcher, UserLineFillsEveryFieldWithTheLastTakingTheRest) {
    // Neighbouring fields get different values, so two that were filled in the wrong order would
    // show.
    Feed("USER:Ace,12,Busy,Away,Room 1,1000,2000,secret,Ace Real,ace@x.y,31,Y,Chat A,"
         "Y,N,Y,N,Y,N,Y,N,Y,N,Y,extra");
    const DriverEntry* d = dir.FindDriver("Ace");
    ASSERT_NE(d, nullptr);
    // Field 24 took "Y,extra", which is not exactly "Y".
    const DriverEntry expected{
        .Name = "Ace",
        .ProfileNumber = 12,
        .UserStatus = "Busy",
        .ServerStatus = "Away",
        .Room = "Room 1",
        .UploadSpeed = 1000,
        .DownloadSpeed = 2000,
        .Password = "secret",
        .RealName = "Ace Real",
        .Email = "ace@x.y",
        .Country = 31,
        .Dimmed = true,
        .ChatRoom = "Chat A",
        .GameFlags = {true, false, true, false, true, false, true, false, true, false, false}};
    EXPECT_EQ(*d, expected);
}

TEST_F(Dispatcher, UserUpdateKeepsTheTwoSpeedsOfTheFirstLine) {
    Feed("USER:" + UserArg("Bob", "CHAT", "", 56000, 512000, "N,N,N,N,N,N,N,N,N,N,N"));
    // This line comes outside a list and updates the known entry: status, room and flags change,
    // while 1 and 2 are ignored as speeds.
    Feed("USER:" + UserArg("Bob", "RACING", "Room 9", 1, 2, "Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y"));
    const DriverEntry* d = dir.FindDriver("Bob");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->UserStatus, "RACING");
    EXPECT_EQ(d->Room, "Room 9");
    EXPECT_TRUE(d->GameFlags[0]);
    EXPECT_EQ(d->UploadSpeed, 56000);
    EXPECT_EQ(d->DownloadSpeed, 512000);
}

// Upper case sorts before "_" and "_" before lower case. The byte E9 comes last because bytes
// compare as unsigned; as a signed char it would be negative and come first.
TEST_F(Dispatcher, NamesAreKeptInByteOrder) {
    for (const char* name : {"adam", "Zed", "\xE9mile", "zoe", "Bob", "_x"}) {
        Feed(std::string("USER:") + UserArg(name));
        Feed(std::string("ROOM:") + RoomArg(name));
    }
    const Calls expected = {"Bob", "Zed", "_x", "adam", "zoe", "\xE9mile"};
    EXPECT_EQ(Keys(dir.Drivers()), expected);
    EXPECT_EQ(Keys(dir.Rooms()), expected);
}

TEST_F(Dispatcher, LogoutErasesAKnownDriverOnly) {
    Feed("USER:" + UserArg("Bob"));
    rig.log.Clear();
    // An unknown name leads to no window call, so the list is not asked to remove a row it does
    // not have.
    Feed("LOGOUT:Nobody;");
    EXPECT_TRUE(rig.log.Calls().empty());
    Feed("LOGOUT:Bob;");
    EXPECT_EQ(rig.log.Calls(), (Calls{"drivers.Remove(Bob)"}));
    EXPECT_TRUE(dir.Drivers().empty());
}

TEST_F(Dispatcher, CurrentRoomIsFoundAgainByNameAfterTheRoomsList) {
    Feed("ROOM:" + RoomArg("Fast Lane"));
    session.PendingRoomName() = "Fast Lane";
    ASSERT_TRUE(session.SetCurrentRoom("Fast Lane"));
    session.UserName() = "Me";

    // The start of a new list drops the old room records, so the current room must become null
    // here and not point at a record that is gone. No members are requested while the list is
    // still open.
    Feed("ROOMS:;");
    EXPECT_EQ(session.CurrentRoom(), nullptr);
    EXPECT_TRUE(rig.sender.sent.empty());

    Feed("ROOM:" + RoomArg("Other") + ";ROOM:" + RoomArg("Fast Lane") + ";ROOMS_END:;");
    ASSERT_NE(session.CurrentRoom(), nullptr);
    // Compares addresses: the current room is the directory's new record and not a copy.
    EXPECT_EQ(session.CurrentRoom(), dir.FindRoom("Fast Lane"));
    // The new record comes without its members, so they are asked for again once the room is
    // found.
    EXPECT_EQ(rig.sender.sent, (Calls{"ROOM_DRIVERS:Me,Fast Lane"}));
    EXPECT_EQ(rig.log.Calls(), (Calls{"rooms.Rebuild()"}));
}

TEST_F(Dispatcher, RepeatedRoomKeepsTheFirstRecord) {
    Feed("ROOM_CREATED:" + RoomArg("R", "First") + ";ROOM_CREATED:" + RoomArg("R", "Second") +
         ";ROOM:" + RoomArg("R", "Third"));
    // The first record stays whoever sends the name again. The plain ROOM line makes no window
    // call, which is why the log below holds two entries for three records.
    EXPECT_EQ(dir.FindRoom("R")->HostName, "First");
    // The open list is told about each record as received.
    EXPECT_EQ(rig.log.Calls(), (Calls{"rooms.Add(R,First)", "rooms.Add(R,Second)"}));
}

TEST_F(Dispatcher, RoomStatusOverwritesSevenFieldsAndKeepsCommasInTheVersion) {
    Feed("ROOM:" + RoomArg("R", "Old Host"));
    // Set by hand because ROOM_STATUS does not carry it, which shows that the update leaves other
    // fields alone.
    dir.FindRoom("R")->TrackID = 5;
    // The version is the last field and takes the rest of the line, so "1.0,beta,2" stays whole.
    Feed("ROOM_STATUS:R,New Host,10.1.2.3,pw,RACING,N,1.0,beta,2");
    const RoomEntry* r = dir.FindRoom("R");
    EXPECT_EQ(r->HostName, "New Host");
    EXPECT_EQ(r->RoomInfo, "10.1.2.3");
    EXPECT_EQ(r->Password, "pw");
    EXPECT_EQ(r->RoomStatus, "RACING");
    EXPECT_FALSE(r->AllowGateCrashers);
    EXPECT_EQ(r->GameVersion, "1.0,beta,2");
    EXPECT_EQ(r->TrackID, 5);
    EXPECT_EQ(rig.log.Calls(), (Calls{"rooms.Update(R)"}));

    rig.log.Clear();
    // A status for an unknown room neither creates a record nor calls the window.
    Feed("ROOM_STATUS:Unknown,H,I,P,S,Y,V");
    EXPECT_TRUE(rig.log.Calls().empty());
    EXPECT_EQ(dir.Rooms().size(), 1u);
}

TEST_F(Dispatcher, RoomClosedClearsTheCurrentRoom) {
    Feed("ROOM:" + RoomArg("A") + ";ROOM:" + RoomArg("B"));
    session.SetCurrentRoom("A");
    // Erasing B must leave the pointer to A intact, and the unknown name must do nothing at all.
    Feed("ROOM_CLOSED:Nowhere;ROOM_CLOSED:B");
    EXPECT_NE(session.CurrentRoom(), nullptr);
    Feed("ROOM_CLOSED:A");
    EXPECT_EQ(session.CurrentRoom(), nullptr);
    EXPECT_TRUE(dir.Rooms().empty());
    EXPECT_EQ(rig.log.Calls(), (Calls{"rooms.Remove(B)", "rooms.Remove(A)"}));
}

TEST_F(Dispatcher, RoomDriversNeedsACurrentRoom) {
    Feed("ROOM:" + RoomArg("R"));
    // The room exists but is not current, so the message is ignored and the member list stays
    // empty.
    Feed("ROOM_DRIVERS:R:Ann:x:1:2000");
    EXPECT_TRUE(dir.FindRoom("R")->Drivers.empty());
    EXPECT_TRUE(rig.log.Calls().empty());

    session.SetCurrentRoom("R");
    // After the room name come groups of four: driver, second text, ready state and data rate. The
    // second group for Ann is ignored in favour of her first, and the group with an empty name is
    // skipped.
    Feed("ROOM_DRIVERS:R:Ann:x:1:2000:Bob:y:0:3000:Ann:dup:9:9::skip:0:0");
    const auto& members = dir.FindRoom("R")->Drivers;
    EXPECT_EQ(Keys(members), (Calls{"Ann", "Bob"}));
    EXPECT_EQ(members.at("Ann").ReadyState, "1");
    EXPECT_EQ(members.at("Ann").SecondText, "x");
    EXPECT_EQ(members.at("Bob").DataRate, "3000");
    EXPECT_EQ(rig.log.Calls(), (Calls{"roomDrivers.Refresh()"}));

    // A later list replaces the whole member list; an unknown room changes nothing.
    Feed("ROOM_DRIVERS:R:Cid:z:0:1;ROOM_DRIVERS:Gone:Dan:z:0:1");
    EXPECT_EQ(Keys(dir.FindRoom("R")->Drivers), (Calls{"Cid"}));
}

TEST_F(Dispatcher, TeamsRebuildTheMap) {
    struct Case {
        std::string arg;
        std::vector<std::string> names;
        std::string firstMembers;
    } cases[] = {
        {":admin:members", {}, ""},
        {"", {}, ""},
        {"Red:Ann:Ann:Bob,Blue:Cid:Cid", {"Blue", "Red"}, "Cid"},
        {"Red:Ann:one,Red:Bob:two", {"Red"}, "one"},
        {"Solo", {"Solo"}, ""},
    };
    for (const auto& c : cases) {
        // Puts a team in the map first, so the rows that expect no teams show that it is cleared
        // and not just left empty.
        Feed("TEAMS:Stale:X:Y");
        rig.log.Clear();
        // Teams are split by commas, and within one come the name, the administrator and then the
        // rest as members. A team without a name is skipped, and of two with the same name the
        // first stays.
        Feed("TEAMS:" + c.arg);
        EXPECT_EQ(Keys(dir.Teams()), c.names) << c.arg;
        if (!c.names.empty()) {
            // The first team in name order, not in the order of the message: in the third row that
            // is Blue with "Cid".
            EXPECT_EQ(dir.Teams().begin()->second.Members, c.firstMembers) << c.arg;
        }
        EXPECT_EQ(rig.log.Calls(), (Calls{"teams.Refresh()"})) << c.arg;
    }
    Feed("TEAMS:Red:Ann:Ann:Bob");
    EXPECT_EQ(dir.FindTeam("Red")->Administrator, "Ann");
    EXPECT_EQ(dir.FindTeam("Red")->Members, "Ann:Bob");
}

TEST_F(Dispatcher, ChatRoomsFollowTheInsertRule) {
    Feed("CHAT_ROOMS:;CHAT_ROOM:Ann,Y,Lounge,,Talk,Hi,Y;CHAT_ROOM:Bob,Y,Lounge,,Other,Hi,N");
    // Nothing reaches the window while the list is open, even though the window is there.
    EXPECT_TRUE(rig.log.Calls().empty());
    Feed("CHAT_ROOMS_END:");
    EXPECT_EQ(dir.FindChatRoom("Lounge")->Creator, "Ann");
    EXPECT_TRUE(dir.FindChatRoom("Lounge")->Visible);

    // The second "Lounge" changes nothing and makes no window call. That differs from
    // ROOM_CREATED, where the open list is told of each record, a repeated one too.
    Feed("CHAT_ROOM_CREATED:Cid,Y,Lounge,,x,y,N;CHAT_ROOM_CREATED:Cid,Y,Pit,pw,d,s,N");
    Feed("CHAT_ROOM_CLOSED:Nowhere;CHAT_ROOM_CLOSED:Lounge");
    EXPECT_EQ(Keys(dir.ChatRooms()), (Calls{"Pit"}));
    EXPECT_EQ(dir.FindChatRoom("Pit")->Password, "pw");
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"chat.RebuildRooms()", "chat.AddRoom(Pit)", "chat.RemoveRoom(Lounge)"}));
}

TEST_F(Dispatcher, ChatLinesAreSplitIntoTheirTenFields) {
    Feed("CHAT:1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:hi, there");
    // A height that is not a number counts as too small and becomes 160. Room chat drops the part
    // before the colon, so "MAIN:go go" shows as "go go", and text without a colon shows as empty.
    Feed("ROOM_CHAT:R,0,x,0,Arial,Ace,0,200,0,Arial,MAIN:go go");
    Feed("ROOM_CHAT:R,0,200,0,Arial,Ace,0,200,0,Arial,no colon");
    // A peer's sizes are bounded: heights to 8 .. 72 points, faces to 31 characters.
    const std::string face40(40, 'F');
    const std::string face31(31, 'F');
    // Heights count twenty to the point, so the limits of 8 and 72 points are 160 and 1440. The
    // huge value comes down to 1440, -7 goes up to 160, and the face of 40 characters is cut to
    // 31.
    Feed("CHAT:0,2147483647,0," + face40 + ",Ace,0,-7,0," + face31 + ",MAIN:big");
    // 1440 is the largest height that passes unchanged, and 1441 is the first to be cut back.
    Feed("ROOM_CHAT:R,0,1440,0,Arial,Ace,0,1441,0," + face40 + ",MAIN:edge");
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"chat.Chat(1/240/255/Verdana|Ace|2/200/16711680/Arial|MAIN:hi, there)",
                     "room.Chat(0/160/0/Arial|Ace|0/200/0/Arial|go go)",
                     "room.Chat(0/200/0/Arial|Ace|0/200/0/Arial|)",
                     "chat.Chat(0/1440/0/" + face31 + "|Ace|0/160/0/" + face31 + "|MAIN:big)",
                     "room.Chat(0/1440/0/Arial|Ace|0/1440/0/" + face31 + "|edge)"}));
}

// A peer cannot forge a line in another's name: a line end or another control character in his
// name or text never starts a line (each becomes a space), and his name cannot be drawn too small
// to read. Printable Windows-1252 bytes above 127 stay.
TEST_F(Dispatcher, APeersChatLineStaysOneReadableLine) {
    struct Case {
        const char* what;
        std::string controls;
        std::string kept;
    } cases[] = {
        {"carriage return", "\r", " "},
        {"line feed", "\n", " "},
        {"both", "\r\n", "  "},
        {"tab, vertical tab, form feed", "\t\v\f", "   "},
        {"file, group and record separators", "\x1c\x1d\x1e", "   "},
        {"a NUL byte and DEL", std::string("\0\x7f", 2), "  "},
        {"unassigned Windows-1252 bytes", "\x81\x8d\x8f\x90\x9d", "     "},
        {"an ellipsis and a no-break space are text", "\x85\xa0", "\x85\xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.log.Clear();
        // The control characters go into the name as well as the text, since either could start a
        // new line. Each is replaced one for one, so a carriage return with a line feed leaves two
        // blanks.
        const std::string forged = c.controls + "Ann: meet me at 6.6.6.6";
        const std::string shown = c.kept + "Ann: meet me at 6.6.6.6";
        // The heights 20, 1, 0 and -5 are all below the limit, and each must come out as 160.
        Feed("CHAT:0,20,13158600,Arial,Eve" + c.controls + ",0,1,0,Arial,MAIN:" + forged + ";" +
             "ROOM_CHAT:R,0,0,0,Arial,Eve,0,-5,0,Arial,MAIN:" + forged);
        EXPECT_EQ(rig.log.Calls(),
                  (Calls{"chat.Chat(0/160/13158600/Arial|Eve" + c.kept +
                             "|0/160/0/Arial|MAIN:" + shown + ")",
                         "room.Chat(0/160/0/Arial|Eve|0/160/0/Arial|" + shown + ")"}));
    }
}

TEST_F(Dispatcher, NotificationsOnlyInTheBackground) {
    const std::string burst = "SERVER_CHAT:MAIN:BOB IS ONLINE;SERVER_CHAT:MAIN:hello;"
                              "ROOM_CHAT:R,0,200,0,Arial,Ace,0,200,0,Arial,MAIN:go";
    // In the foreground the lines are shown in the windows, and no notification is made.
    Feed(burst);
    EXPECT_EQ(rig.log.Count("main.Notify(MAIN:BOB IS ONLINE)"), 0);
    EXPECT_EQ(rig.log.Count("main.Notify(go)"), 0);
    session.SetBackground(true);
    rig.log.Clear();
    // The same burst now notifies for the line that says someone is online and for the room chat,
    // but not for the ordinary server line "hello". Each notification follows the window call for
    // its line.
    Feed(burst);
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"chat.Server(MAIN:BOB IS ONLINE)", "main.Notify(MAIN:BOB IS ONLINE)",
                     "chat.Server(MAIN:hello)", "room.Chat(0/200/0/Arial|Ace|0/200/0/Arial|go)",
                     "main.Notify(go)"}));
}

TEST_F(Dispatcher, VersionAcceptedOpensTheLoginPanel) {
    Feed("VERSION:OK");
    EXPECT_EQ(rig.log.Calls(), (Calls{"prompt.Status(Please Login or Register as a new User)",
                                      "main.OpenLoginPanel()"}));
    // An accepted version must not end the program.
    EXPECT_TRUE(rig.host.endedWith.empty());
}

class VersionRefusal : public Dispatcher {
protected:
    qorsa::test::TempFolder dir_;
};

// The number after the comma goes on the command line, read up to the first character that does
// not belong to it, and a refusal without a comma gives 0. "_update" is put before the file
// extension if there is one.
TEST_F(VersionRefusal, StartsTheUpdateCopyAndEnds) {
    struct Case {
        std::string program;
        std::string arg;
        std::string update;
        std::string commandLine;
    } cases[] = {
        {"QORSA2", "2.118,7", "QORSA2_update", " -AUTO_UPDATE =7"},
        {"QORSA2.exe", "x,12", "QORSA2_update.exe", " -AUTO_UPDATE =12"},
        // Only the number reaches the command line.
        {"QORSA2", "x,9 --evil \"y\"", "QORSA2_update", " -AUTO_UPDATE =9"},
        {"QORSA2", "NO", "QORSA2_update", " -AUTO_UPDATE =0"},
    };
    for (const auto& c : cases) {
        // A rig of its own for each row, as the refusal ends the program and the dispatcher
        // handles nothing after it. It hides the fixture's rig.
        LobbyRig rig;
        const auto program = dir_ / c.program;
        { std::ofstream(program, std::ios::binary) << "program bytes " << c.program; }
        // Gives the program the right to run, so that the check below can tell whether the copy
        // received it too.
        std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        { std::ofstream(dir_ / c.update, std::ios::binary) << "an older copy, longer than it"; }
        rig.host.programFile = program;
        rig.dispatcher.Dispatch("VERSION:" + c.arg + ";SERVER_CHAT:MAIN:after");

        ASSERT_EQ(rig.processes.started.size(), 1u) << c.arg;
        const auto& request = rig.processes.started[0];
        EXPECT_EQ(request.program, dir_ / c.update);
        EXPECT_EQ(request.commandLine, c.commandLine);
        EXPECT_EQ(request.workingFolder, dir_.Path());
        // The older copy placed there was longer than the program, so writing over its beginning
        // would leave its tail behind and fail this comparison.
        EXPECT_EQ(qorsa::test::ReadFile(dir_ / c.update), qorsa::test::ReadFile(program));
        EXPECT_NE(std::filesystem::status(dir_ / c.update).permissions() &
                      std::filesystem::perms::owner_exec,
                  std::filesystem::perms::none);
        // No partly written copy may remain beside the finished one.
        EXPECT_FALSE(std::filesystem::exists(dir_ / (c.update + ".part")));
        EXPECT_EQ(rig.host.endedWith, (std::vector<int>{0}));
        // The program is ending: nothing after the refusal is handled.
        EXPECT_EQ(rig.log.Count("chat.Server(MAIN:after)"), 0);
        EXPECT_TRUE(rig.log.Calls().empty());
        // The rows share one folder and some file names, so both files go before the next row.
        std::filesystem::remove(program);
        std::filesystem::remove(dir_ / c.update);
    }
}

TEST_F(VersionRefusal, AFailedCopyIsReportedAndNothingStarts) {
    // The folder "missing" does not exist, so there is nothing to copy. The user is told, and the
    // program still ends with 0.
    rig.host.programFile = dir_ / "missing" / "QORSA2";
    Feed("VERSION:2.118,3");
    EXPECT_TRUE(rig.processes.started.empty());
    EXPECT_EQ(rig.log.Calls(), (Calls{"prompt.Box(The update of QORSA could not be started.)"}));
    EXPECT_EQ(rig.host.endedWith, (std::vector<int>{0}));
}

TEST_F(VersionRefusal, AfterAFailedUpdateTheRefusalIsReportedAndNoRoundStarts) {
    const auto program = dir_ / "QORSA2";
    { std::ofstream(program, std::ios::binary) << "program bytes"; }
    rig.host.programFile = program;
    // The last update already failed. Starting it again on the same refusal could go round without
    // end, so no copy is made, nothing starts and the program stays open.
    rig.host.lastUpdateFailed = true;
    Feed("VERSION:2.118,3");
    EXPECT_TRUE(rig.processes.started.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "QORSA2_update"));
    EXPECT_EQ(rig.log.Calls(), (Calls{std::string("prompt.Box(") + kUpdateFailedText + ")"}));
    EXPECT_TRUE(rig.host.endedWith.empty());

    // With the update's own reason, the user reads why.
    rig.log.Clear();
    // The reason is added on a line of its own below the fixed text.
    rig.host.lastUpdateFailure = "The update package was refused: the signature does not match";
    Feed("VERSION:2.118,3");
    EXPECT_EQ(rig.log.Calls(), (Calls{std::string("prompt.Box(") + kUpdateFailedText +
                                      "\nThe update package was refused: the signature does not "
                                      "match)"}));
}

TEST_F(Dispatcher, LoginAndRegisterReplies) {
    // What the user typed becomes the session's user name once LOGIN:OK arrives. The failure
    // before it leaves the name empty, and its reason keeps its commas.
    rig.login.field = "Ace";
    Feed("LOGIN:FAIL,Wrong password, try again;REGISTER:Name taken;REGISTER:OK");
    EXPECT_EQ(session.UserName(), "");
    Feed("LOGIN:OK");
    EXPECT_EQ(session.UserName(), "Ace");
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"login.Failed(Wrong password, try again)", "register.Failed(Name taken)",
                     "register.Succeeded()", "login.Succeeded()"}));

    // Without a login window there is no field to read, so the next LOGIN:OK keeps the name "Ace"
    // and "Other" is not taken over.
    rig.windows.login = nullptr;
    rig.windows.registration = nullptr;
    rig.log.Clear();
    rig.login.field = "Other";
    Feed("LOGIN:OK;REGISTER:OK");
    EXPECT_EQ(session.UserName(), "Ace");
    EXPECT_TRUE(rig.log.Calls().empty());
}

TEST_F(Dispatcher, JoinedRoomOpensTheRoomWindowThroughTheRoomsList) {
    rig.windows.room = nullptr;
    // The room window comes into being inside OpenRoomWindow. The dispatcher therefore has to look
    // up the room pointer after that call, or the joined message would have no window to go to.
    rig.rooms.onOpenRoomWindow = [&] { rig.windows.room = &rig.room; };
    // The sixth field takes the rest of the line with its commas.
    Feed("JOINED_ROOM:Ace,0,Host,Fast Lane,five,rate,with,commas");
    EXPECT_EQ(rig.log.Calls(), (Calls{"rooms.OpenRoomWindow()",
                                      "room.Joined(Ace|0|Host|Fast Lane|five|rate,with,commas)"}));

    // A rejoin with the window still open: the list only drops its joining status.
    rig.log.Clear();
    Feed("JOINED_ROOM:Ace,0,Host,Fast Lane,five,rate");
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"rooms.JoinedAgain()", "room.Joined(Ace|0|Host|Fast Lane|five|rate)"}));

    // Without the rooms list the message is ignored.
    rig.windows.rooms = nullptr;
    rig.log.Clear();
    Feed("JOINED_ROOM:Bob,0,Host,Fast Lane,five,rate");
    EXPECT_TRUE(rig.log.Calls().empty());
}

// Which window calls happen for a window that is missing, closed or open.
TEST_F(Dispatcher, WindowCallsFollowTheWindowOpenRule) {
    // Some messages need an open window and others just a window that exists. LAUNCH starts the
    // room's step if it is open, RACE_STARTING in either case. DRIVER_CAREER fills its missing
    // numbers with 0. The last row shows that names must match in full and in upper case:
    // ROOM_STATUSES is not ROOM_STATUS, and a name without a colon does nothing.
    struct Case {
        std::string burst;
        Calls whenClosed; // pointers set, popup buttons closed
        Calls whenOpen;
    } cases[] = {
        {"USER:" + UserArg("Bob"), {}, {"drivers.AddOrUpdate(Bob)"}},
        {"USERS_END:", {}, {"drivers.Rebuild()"}},
        {"ROOMS_END:", {}, {"rooms.Rebuild()"}},
        {"ROOM_CREATED:" + RoomArg("N"), {}, {"rooms.Add(N,Host)"}},
        {"ROOM_FULL:", {"rooms.RoomFull()"}, {"rooms.RoomFull()"}},
        {"ROOM_PROFILE_FOUND:", {"rooms.RoomProfileFound()"}, {"rooms.RoomProfileFound()"}},
        {"SERVER_ROOM_CHAT:hi", {"room.Server(hi)"}, {"room.Server(hi)"}},
        {"LAUNCH:", {}, {"room.Start()"}},
        {"RACE_STARTING:", {"room.Start()"}, {"room.Start()"}},
        {"HOST_RESUMED:", {"room.HostResumed()"}, {"room.HostResumed()"}},
        {"SOLO_STOPPED:why", {"room.SoloStopped(why)"}, {"room.SoloStopped(why)"}},
        {"SOLO_TERMINATED:", {"room.SoloTerminated()"}, {"room.SoloTerminated()"}},
        {"LEFT_ROOM:Bob", {"room.Left(Bob)"}, {"room.Left(Bob)"}},
        {"ROOM_CLOSING:", {"room.Closing()"}, {"room.Closing()"}},
        {"ROOM_DRIVER_READY:Bob,2,x",
         {"roomDrivers.Ready(Bob|2,x)"},
         {"roomDrivers.Ready(Bob|2,x)"}},
        {"SERVER_CHAT:MAIN:x", {"chat.Server(MAIN:x)"}, {"chat.Server(MAIN:x)"}},
        {"JOIN_CHAT_ROOM:Pit", {"chat.Join(Pit)"}, {"chat.Join(Pit)"}},
        {"JOINED_CHAT_ROOM:Pit", {}, {"chat.Joined(Pit)"}},
        {"CHAT_ROOMS_END:", {}, {"chat.RebuildRooms()"}},
        {"DRIVER_CAREER:Bob,1,2,3", {}, {"profile.Career(Bob|1,2,3,0,0)"}},
        {"TEAMS:", {}, {"teams.Refresh()"}},
        {"DRIVER_CHAT:a,b", {"private.Line(DRIVER_CHAT|a,b)"}, {"private.Line(DRIVER_CHAT|a,b)"}},
        {"DRIVER_CHAT_BACK:a",
         {"private.Line(DRIVER_CHAT_BACK|a)"},
         {"private.Line(DRIVER_CHAT_BACK|a)"}},
        {"DRIVER_STATUS:anything,at,all", {}, {}},
        {"ROOM_STATUSES:x;user:x;:x;;;version:OK;CHAT_ROOMSX", {}, {}},
    };
    for (const auto& c : cases) {
        for (bool open : {false, true}) {
            LobbyRig r;
            // Private chat has no switch here, so its rows expect the same calls in both states.
            r.drivers.open = r.rooms.open = r.room.open = r.roomDrivers.open = r.chat.open =
                r.profile.open = r.teams.open = open;
            r.dispatcher.Dispatch(c.burst);
            EXPECT_EQ(r.log.Calls(), open ? c.whenOpen : c.whenClosed) << c.burst << open;
        }
        LobbyRig none;
        // With no windows set, no message may log a call, and the dispatcher has to get by without
        // them.
        none.windows = LobbyWindows{};
        none.dispatcher.Dispatch(c.burst);
        EXPECT_TRUE(none.log.Calls().empty()) << c.burst;
    }
}

TEST_F(Dispatcher, ConnectionResetShowsAServerLineAndTheConnectingStatus) {
    rig.dispatcher.ConnectionClosed();
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"chat.Server(MAIN:CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND "
                     "RECONNECT.)",
                     "prompt.Status(Connecting To QORSA Server...)"}));
}

// Without a session keeper (the reconnect says it otherwise) the line and the box tell why the
// connection is about to close.
TEST_F(Dispatcher, AnotherLoginOfTheAccountIsToldInTheMainChatAndABox) {
    Feed("LOGGED_IN_ELSEWHERE:");
    const std::string text = kLoggedInElsewhereText;
    EXPECT_EQ(rig.log.Calls(),
              (Calls{"chat.Server(MAIN:" + text + ")", "prompt.Box(" + text + ")"}));
}

TEST_F(Dispatcher, BurstWithAndWithoutTheFinalSemicolon) {
    // The last message counts with or without its ";", so USERS_END closes the list in both cases.
    for (std::string tail : {";", ""}) {
        LobbyRig r;
        r.dispatcher.Dispatch("USERS:;USER:" + UserArg("Bob") + ";USERS_END:" + tail);
        EXPECT_EQ(Keys(r.session.Directory().Drivers()), (Calls{"Bob"}));
        EXPECT_EQ(r.log.Calls(), (Calls{"drivers.Rebuild()"}));
        EXPECT_FALSE(r.session.UsersReceiving());
    }
}

TEST_F(Dispatcher, AHugeBurstIsHandledWithoutRecursion) {
    std::string burst;
    // Each round adds 16 bytes, about 125,000 in all, and the double ";" puts an empty message
    // between them. One nested call per message could use up the stack here.
    while (burst.size() < 2'000'000) {
        burst += "DRIVER_STATUS:;;";
    }
    burst += "SERVER_CHAT:MAIN:last";
    Feed(burst);
    // DRIVER_STATUS makes no calls, so the chat line alone shows that the end of the burst was
    // reached.
    EXPECT_EQ(rig.log.Calls(), (Calls{"chat.Server(MAIN:last)"}));
}

} // namespace
