// Every record the lobby server and the client both handle, through its one codec. Per record:
// records that must come back whole from their own wire text, and texts as the peers send them
// (the server's own lines, short lines, commas in the last field, numbers and flags that do not
// parse) with the whole record each must read as. A text marked canonical is also exactly what
// the codec writes for that record, so a field written in the wrong place cannot hide behind a
// reader that makes the same mistake.
#include "core/lobby/driver_career.h"
#include "core/lobby/wire_records.h"

#include "support/wire_record_print.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace qorsa::lobby;

namespace {

// Parse(Serialize(r)) must equal r, so each record listed has to be one its format can carry, for
// example with no comma in a middle field of a comma-separated record. EXPECT_EQ does not stop the
// test, so one failing record still lets the rest run. Callers name Record explicitly because a
// braced list gives the compiler nothing to deduce it from.
template <class Record> void ExpectRoundTrips(const std::vector<Record>& records) {
    for (const Record& record : records) {
        const std::string wire = record.Serialize();
        EXPECT_EQ(Record::Parse(wire), record) << "wire: " << wire;
    }
}

// The record is the complete expected result, so fields a case leaves at their defaults are
// checked as well. The what text appears in the failure message and tells apart the rows of a
// table that runs as one test.
template <class Record> struct WireCase {
    const char* what;
    std::string wire;
    Record record;
    bool canonical;
};

// Reading is checked for each case, writing just for the canonical ones. Several texts may read as
// the same record, as "R" and "R:" do for a room without members, but Serialize can produce one of
// them at most.
template <class Record> void ExpectReads(const std::vector<WireCase<Record>>& cases) {
    for (const WireCase<Record>& c : cases) {
        EXPECT_EQ(Record::Parse(c.wire), c.record) << c.what << "\n  wire: " << c.wire;
        if (c.canonical) {
            EXPECT_EQ(c.record.Serialize(), c.wire) << c.what;
        }
    }
}

// These names stand in for a bare true or false at the end of each table row. Mark a row canonical
// when its text is byte for byte what Serialize gives; a shortened, clamped or loosely parsed text
// has to be read-only.
constexpr bool kCanonical = true;
constexpr bool kOnlyRead = false;

// The arguments follow the order of the four font fields on the wire. The height is in twips,
// twenty to a point, so 240 is 12 points and 200 is 10.
ChatFontFields Font(int effects, int height, int colour, std::string face) {
    return {effects, height, colour, std::move(face)};
}

// A chat line is ten comma-separated fields: four for the font of the name, the sender, four for
// the font of the text, then the message. The message comes last so that it can hold commas.
ChatLineFields Line(ChatFontFields name, std::string sender, ChatFontFields text,
                    std::string message) {
    return {std::move(name), std::move(sender), std::move(text), std::move(message)};
}

// This record and kAceWire below describe the same line, and the room and private chat tests build
// on the pair too. Change both together, or every canonical case using them fails.
const ChatLineFields kAceLine =
    Line(Font(1, 240, 255, "Verdana"), "Ace", Font(2, 200, 16711680, "Arial"), "MAIN:hi there");
const char* const kAceWire = "1,240,255,Verdana,Ace,2,200,16711680,Arial,MAIN:hi there";

TEST(WireRecords, User) {
    // The flags alternate between Y and N, so a flag read or written one place off changes the
    // result. The colon in the server status is ordinary text here, since this record is split at
    // commas.
    const DriverEntry full{
        .Name = "Ace",
        .ProfileNumber = 12,
        .UserStatus = "RACING",
        .ServerStatus = "Back: in 5",
        .Room = "Ace's Room",
        .UploadSpeed = 56000,
        .DownloadSpeed = 512000,
        .Password = "pw",
        .RealName = "Ace Real",
        .Email = "ace@x.org",
        .Country = -3,
        .Dimmed = true,
        .ChatRoom = "Pits",
        .GameFlags = {true, false, true, false, true, false, true, false, true, false, true}};
    // Everything is at its default except the eleventh flag, which is field 24 and the end of the
    // line. A codec that stops one field early would lose just this value.
    DriverEntry lastFlagOnly;
    lastFlagOnly.GameFlags.back() = true;
    ExpectRoundTrips<DriverEntry>({full, DriverEntry{}, lastFlagOnly});

    // Fields not named here keep their defaults and show up in the text as empty places: server
    // status, room and password are blank between their commas, while Dimmed is written as N.
    DriverEntry lobbydOwn{.Name = "Ace",
                          .ProfileNumber = 2,
                          .UserStatus = "CHAT",
                          .UploadSpeed = 56000,
                          .DownloadSpeed = 512000,
                          .RealName = "Ace Real",
                          .Email = "ace@x.org",
                          .Country = 6,
                          .ChatRoom = "MAIN"};
    lobbydOwn.GameFlags[0] = true;
    // The last field of the line below is "Y,extra", which is not exactly Y, so the eleventh flag
    // reads false although it starts with Y. The 23 fields before it are unaffected.
    DriverEntry tailTaken = full;
    tailTaken.GameFlags.back() = false;
    // In the atoi row " 42abc" gives 42, "x9" gives 0, "-12" and "+5" keep their signs, and the
    // lower-case y leaves Dimmed false. Fields past the end of a short line take the defaults of
    // DriverEntry.
    ExpectReads<DriverEntry>({
        {"lobbyd's line for the driver himself",
         "Ace,2,CHAT,,,56000,512000,,Ace Real,ace@x.org,6,N,MAIN,Y,N,N,N,N,N,N,N,N,N,N", lobbydOwn,
         kCanonical},
        {"every field set", full.Serialize(), full, kCanonical},
        {"field 24 takes the rest, so Y followed by more is not Y",
         "Ace,12,RACING,Back: in 5,Ace's Room,56000,512000,pw,Ace Real,ace@x.org,-3,Y,Pits,"
         "Y,N,Y,N,Y,N,Y,N,Y,N,Y,extra",
         tailTaken, kOnlyRead},
        {"a short line leaves the missing fields empty", "Bob,7,CHAT",
         DriverEntry{.Name = "Bob", .ProfileNumber = 7, .UserStatus = "CHAT"}, kOnlyRead},
        {"numbers read as atoi does, a flag is only an exact Y", "Cid, 42abc,,,,x9,-12,,,,+5,y",
         DriverEntry{.Name = "Cid", .ProfileNumber = 42, .DownloadSpeed = -12, .Country = 5},
         kOnlyRead},
        {"an empty text", "", DriverEntry{}, kOnlyRead},
    });
}

TEST(WireRecords, Room) {
    // The assignments cover numbers, flags and texts along the line, including a negative room
    // number and, with DamageValue, the last field. Fields not assigned keep what the constructor
    // gave them.
    RoomSettings changed("Host");
    changed.RoomNumber = -12;
    changed.StatusFlag = true;
    changed.RoomInfo = "10.0.0.9";
    changed.RoomStatus = "RACING";
    changed.RoomName = "Night Race";
    changed.Password = "secret";
    changed.RoomGame = 12;
    changed.AllowGateCrashers = false;
    changed.Weather = "Raining";
    changed.WeatherValue = 4;
    changed.RaceLength = 100;
    changed.QuallyLaps = 12;
    changed.Damage = "Semi Real";
    changed.DamageValue = 1;
    ExpectRoundTrips<RoomSettings>({RoomSettings("Bob"), changed});

    // The members never travel: the record reads back without them.
    RoomSettings withMembers = changed;
    // The driver is added to a copy, so changed still has an empty list. Comparing the parsed
    // record with changed shows that Serialize leaves Drivers out; a room's members have a record
    // of their own, RoomDriversList.
    withMembers.Drivers["Ace"] = RoomDriverEntry{"Ace", "A", "0", "1"};
    EXPECT_EQ(RoomSettings::Parse(withMembers.Serialize()), changed);

    // The full line of a new room, starting with the room number and ending with DamageValue. The
    // room name "Bob's Room" comes from the host passed to the constructor. As the case is
    // canonical, changing a default or the field order in RoomSettings means changing this text
    // too.
    const std::string bob = "0,Bob,N,1.000,,,Bob's Room,,0,0,Y,Y,4,N,N,N,Y,Y,Y,0,0,,Y,Y,Y,Y,Y,Y,"
                            "Y,Y,,0,1,1,10,3,,0,,0,11,8,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,100,,Y,0";
    // The case below cuts the final "0" off bob and appends "7,8,extra". That whole tail is the
    // last field, and reading it as a number stops at the comma and gives 7. The cut removes one
    // character, so it relies on the default DamageValue being a single digit.
    RoomSettings lastTakesTheRest("Bob");
    lastTakesTheRest.DamageValue = 7;
    ExpectReads<RoomSettings>({
        {"the defaults of a room for Bob", bob, RoomSettings("Bob"), kCanonical},
        {"the last field takes the rest, read as atoi does",
         bob.substr(0, bob.size() - 1) + "7,8,extra", lastTakesTheRest, kOnlyRead},
    });
}

TEST(WireRecords, RoomStatus) {
    // The order is room name, host name, room info, password, status, the gate-crasher flag and
    // the game version. The version is text and comes last, which is why "1.0, beta, 2" survives
    // the round trip below.
    const RoomStatusFields practice{"Ace's Room", "Ace", "127.0.0.1", "",
                                    "PRACTICE",   true,  "1.000"};
    ExpectRoundTrips<RoomStatusFields>(
        {practice, {"R", "H", "", "pw", "", false, "1.0, beta, 2"}, RoomStatusFields{}});
    ExpectReads<RoomStatusFields>({
        {"lobbyd's line of a launched room", "Ace's Room,Ace,127.0.0.1,,PRACTICE,Y,1.000", practice,
         kCanonical},
        {"the game version keeps its commas",
         "R,H,,,OPEN,N,1.0,2,3",
         {"R", "H", "", "", "OPEN", false, "1.0,2,3"},
         kCanonical},
        {"a short line", "R,H", {"R", "H", "", "", "", false, ""}, kOnlyRead},
        {"a flag other than Y",
         "R,H,,,OPEN,y,1",
         {"R", "H", "", "", "OPEN", false, "1"},
         kOnlyRead},
    });

    // The seven fields go from one room's record to another's and no other field moves.
    RoomSettings room("Ace");
    // DriverLimit is not among the seven fields. It gets a value here, before the copy, so that
    // both rooms hold 9 and an ApplyTo that changed it would make the final comparison fail.
    room.RoomInfo = "10.0.0.1";
    room.RoomStatus = "OPEN";
    room.DriverLimit = 9;
    // Starting from a copy means the two rooms differ in the seven fields changed below and
    // nowhere else. If ApplyTo misses one of them or touches another, stale no longer equals room.
    RoomSettings stale = room;
    stale.RoomName = "Old";
    stale.HostName = "Old Host";
    stale.RoomInfo = "";
    stale.Password = "old";
    stale.RoomStatus = "RACING";
    // Negating the room's own flag makes the two differ whatever the default is, so the check
    // cannot pass by accident.
    stale.AllowGateCrashers = !room.AllowGateCrashers;
    stale.GameVersion = "0.9";
    RoomStatusFields::Of(room).ApplyTo(stale);
    EXPECT_EQ(stale, room);
}

TEST(WireRecords, JoinedRoom) {
    // The data rate is kept as text, not as a number. That is why "1,2" as the last field comes
    // back complete, where a number would have stopped at 1.
    const JoinedRoomFields bob{"Bob", "BobProfile", "Ace", "Ace's Room", "", "12320"};
    ExpectRoundTrips<JoinedRoomFields>(
        {bob, {"A", "B", "C", "D", "E", "1,2,3"}, JoinedRoomFields{}});
    ExpectReads<JoinedRoomFields>({
        {"lobbyd's line", "Bob,BobProfile,Ace,Ace's Room,,12320", bob, kCanonical},
        {"the data rate takes the rest",
         "Bob,P,Ace,R,x,1,2",
         {"Bob", "P", "Ace", "R", "x", "1,2"},
         kCanonical},
        {"a short line", "Bob,P", {"Bob", "P", "", "", "", ""}, kOnlyRead},
    });
}

TEST(WireRecords, RoomDrivers) {
    // This list is split at colons: the room name, then four fields for each member. Two members
    // therefore make nine fields, and spaces or apostrophes in a name need no special care.
    const RoomDriversList two{
        "Ace's Room", {{"Ace", "AceProfile", "0", "40000"}, {"Bob", "BobProfile", "0", "12320"}}};
    // Empty fields must hold their place, or later members shift. The last record is written as
    // "R:::::Bob::1:", where the first four fields after R are a nameless member and the fifth
    // starts Bob.
    ExpectRoundTrips<RoomDriversList>({two,
                                       {"R", {}},
                                       {"R", {{"Ace", "", "", ""}}},
                                       {"R", {{"", "", "", ""}, {"Bob", "", "1", ""}}}});
    // A lone trailing colon adds no member, so "R:" reads like "R". Once a member has begun, its
    // missing fields are filled with empty text, as "R:Ace:A" shows.
    ExpectReads<RoomDriversList>({
        {"lobbyd's list of two", "Ace's Room:Ace:AceProfile:0:40000:Bob:BobProfile:0:12320", two,
         kCanonical},
        {"no members", "R", {"R", {}}, kCanonical},
        {"a separator and nothing after it", "R:", {"R", {}}, kOnlyRead},
        {"a member cut short", "R:Ace:A", {"R", {{"Ace", "A", "", ""}}}, kOnlyRead},
        {"a member without a name still reads",
         "R::x:0:1",
         {"R", {{"", "x", "0", "1"}}},
         kCanonical},
    });
}

TEST(WireRecords, DriverReady) {
    // The state is text too, so "1,2" is kept as it stands. Two empty fields are also a valid
    // record and must come back empty.
    ExpectRoundTrips<DriverReadyFields>({{"Ace", "1"}, {"", ""}, {"Ace", "1,2"}});
    ExpectReads<DriverReadyFields>({
        {"lobbyd's line", "Ace,1", {"Ace", "1"}, kCanonical},
        {"no state", "Ace", {"Ace", ""}, kOnlyRead},
        {"the state takes the rest", "Ace,1,2", {"Ace", "1,2"}, kCanonical},
    });
}

TEST(WireRecords, ChatRoom) {
    // One flag sits in the middle of the line and one at the end. The middle one is bounded by
    // commas, while the last takes whatever remains, so "Y,Z" there reads false.
    const ChatRoomEntry main{"", true, "MAIN", "", "Main chat", "", true};
    const ChatRoomEntry pits{"Ace", true, "Pits", "pw", "Fast talk", "Welcome: box", false};
    ExpectRoundTrips<ChatRoomEntry>({main, pits, {"", false, "", "", "", "", false}});
    ExpectReads<ChatRoomEntry>({
        {"lobbyd's main chat", ",Y,MAIN,,Main chat,,Y", main, kCanonical},
        {"a created room", "Ace,Y,Pits,pw,Fast talk,Welcome: box,N", pits, kCanonical},
        {"a short record", "Ace,Y,Pits", {"Ace", true, "Pits", "", "", "", false}, kOnlyRead},
        {"the visible flag takes the rest",
         "Ace,N,Pits,,,,Y,Z",
         {"Ace", false, "Pits", "", "", "", false},
         kOnlyRead},
    });
}

TEST(WireRecords, Teams) {
    // Commas separate teams and colons separate the three fields of a team. Members come last
    // within a team and may hold colons, as "m:n" does, but a comma there would start another
    // team.
    const TeamsList redBulls{{{"Red Bulls", "Ace", "Ace Bob"}}};
    // An empty list and a list of one empty team are different records. The first is written as an
    // empty text, so the second needs its colons to be told apart.
    ExpectRoundTrips<TeamsList>(
        {redBulls, TeamsList{}, {{{"A", "x", "y"}, {"B", "", "m:n"}}}, {{{"", "", ""}}}});
    // An empty item counts as a team when another follows it, so "A:x:y,,B:z:w" gives three teams.
    // After a final comma there is nothing to read, and "A:x:y," gives one.
    ExpectReads<TeamsList>({
        {"lobbyd's list of one", "Red Bulls:Ace:Ace Bob", redBulls, kCanonical},
        {"a team without administrator or members", "Blue::", {{{"Blue", "", ""}}}, kCanonical},
        {"two teams, the members keeping their colons",
         "A:x:y,B::m:n",
         {{{"A", "x", "y"}, {"B", "", "m:n"}}},
         kCanonical},
        {"a team of just a name", "Blue", {{{"Blue", "", ""}}}, kOnlyRead},
        {"an empty team between two",
         "A:x:y,,B:z:w",
         {{{"A", "x", "y"}, {"", "", ""}, {"B", "z", "w"}}},
         kOnlyRead},
        {"a comma at the end", "A:x:y,", {{{"A", "x", "y"}}}, kOnlyRead},
        {"no teams", "", TeamsList{}, kCanonical},
    });
}

TEST(WireRecords, ChatLine) {
    // The third line sits exactly on the limits for height and face length, which must pass
    // unchanged. Its effects of -1 and the colour of -5 show that negative values are kept in
    // those fields, unlike in a height.
    ExpectRoundTrips<ChatLineFields>(
        {kAceLine, Line(Font(0, 0, 0, ""), "", Font(0, 0, 0, ""), ""),
         Line(Font(-1, kMaxChatHeightTwips, 16777215, std::string(kMaxChatFaceLength, 'F')), "B",
              Font(7, 1, -5, "Arial"), "Pits:a, b,, c:d")});

    // Nine characters over the limit, so the face is cut to its first 31. In the same case the
    // height 99999 is lowered to the maximum and -20 is raised to 0.
    const std::string longFace(40, 'F');
    ExpectReads<ChatLineFields>({
        {"a line as the client sends it", kAceWire, kAceLine, kCanonical},
        {"the text keeps its commas", "0,200,0,Arial,Bob,0,200,0,Arial,MAIN:x,VERSION:UPDATE,1",
         Line(Font(0, 200, 0, "Arial"), "Bob", Font(0, 200, 0, "Arial"), "MAIN:x,VERSION:UPDATE,1"),
         kCanonical},
        {"heights are held between 0 and 72 points, faces to 31 characters",
         "0,99999," + std::to_string(255) + "," + longFace + ",Bob,0,-20,0,Arial,hi",
         Line(Font(0, kMaxChatHeightTwips, 255, std::string(kMaxChatFaceLength, 'F')), "Bob",
              Font(0, 0, 0, "Arial"), "hi"),
         kOnlyRead},
        {"numbers read as atoi does", "1b, 200px,x,Arial,Bob",
         Line(Font(1, 200, 0, "Arial"), "Bob", Font(0, 0, 0, ""), ""), kOnlyRead},
        {"a line cut after the name font", "0,200,0,Arial",
         Line(Font(0, 200, 0, "Arial"), "", Font(0, 0, 0, ""), ""), kOnlyRead},
    });
}

TEST(WireRecords, RoomChatAndPrivateLines) {
    // A room line is the room name, a comma and then a complete chat line, so the name itself
    // cannot contain a comma. The default record checks that an empty name and empty line still
    // read back.
    ExpectRoundTrips<RoomChatLine>({{"Ace's Room", kAceLine}, RoomChatLine{}});
    ExpectReads<RoomChatLine>({
        {"a room line", std::string("R,") + kAceWire, {"R", kAceLine}, kCanonical},
        {"just a room name", "R", {"R", ChatLineFields{}}, kOnlyRead},
    });

    // The first field is the other party of the conversation and the sender stays inside the line.
    // Here Ann wrote to Bob, and this is the copy she gets back.
    const PrivateChatLine toBob{"Bob", Line(Font(1, 240, 255, "Verdana"), "Ann",
                                            Font(2, 200, 16711680, "Arial"), "Bob:psst")};
    ExpectRoundTrips<PrivateChatLine>({toBob, PrivateChatLine{}});
    ExpectReads<PrivateChatLine>({
        {"the copy back names the partner",
         "Bob,1,240,255,Verdana,Ann,2,200,16711680,Arial,Bob:psst", toBob, kCanonical},
        {"a partner and nothing else", "Bob", {"Bob", ChatLineFields{}}, kOnlyRead},
    });

    // A relayed line keeps its bytes, also those that reading would change.
    const std::string raw = "0,99999,x,Arial,Ann,0, 200px,0,Arial,Bob:psst, again";
    // In the last row the received text has no comma, so there is no line to pass on. The relayed
    // text still gets its comma, "Ann,", and reads as a partner with an empty line.
    struct Relay {
        std::string received, partner, relayed;
    } relays[] = {
        {std::string("Bob,") + kAceWire, "Cid", std::string("Cid,") + kAceWire},
        {"Bob," + raw, "Ann", "Ann," + raw},
        {"Bob", "Ann", "Ann,"},
    };
    for (const Relay& r : relays) {
        // LineTextOf drops the first field of the received text and Relayed puts another partner
        // in front of what is left.
        const std::string relayed =
            PrivateChatLine::Relayed(r.partner, PrivateChatLine::LineTextOf(r.received));
        EXPECT_EQ(relayed, r.relayed);
        // Besides the bytes, the meaning must hold: the relayed text parses to the new partner
        // with the same line that the received text parses to.
        EXPECT_EQ(PrivateChatLine::Parse(relayed),
                  (PrivateChatLine{r.partner, PrivateChatLine::Parse(r.received).Line}))
            << r.received;
    }
    // For a line already in canonical form, relaying the text and serializing the record must
    // agree, so both ways of building a private line share one format.
    EXPECT_EQ(PrivateChatLine::Relayed("Bob", kAceWire),
              (PrivateChatLine{"Bob", kAceLine}.Serialize()));
}

// The chat room in front of a chat text, as lobbyd's notices and the client's input write it and
// the chat panes, the race room and the private chat read it.
TEST(WireRecords, RoutedChatText) {
    // Parse returns an optional here, and an empty optional never equals a record, so a text
    // wrongly read as having no room fails the round trip. The default record is written as ":"
    // and {"", ":"} as "::", so the colon is present even when the room is empty.
    ExpectRoundTrips<RoutedChatText>(
        {{"MAIN", "hi"}, RoutedChatText{}, {"Pits", "a:b::c:"}, {"", ":"}, {"Bob", "x,y;z"}});
    ExpectReads<RoutedChatText>({
        {"lobbyd's notice", "MAIN:Ace IS ONLINE", {"MAIN", "Ace IS ONLINE"}, kCanonical},
        {"a start-up message keeps its colon",
         "Pits:Welcome: box",
         {"Pits", "Welcome: box"},
         kCanonical},
        {"only the first colon ends the room",
         "Bob:hi: there::",
         {"Bob", "hi: there::"},
         kCanonical},
        {"an empty room is for every pane", ":to all", {"", "to all"}, kCanonical},
        {"just a colon", ":", {"", ""}, kCanonical},
        {"a room and nothing said", "MAIN:", {"MAIN", ""}, kCanonical},
        {"commas are part of the text",
         "MAIN:x,VERSION:UPDATE,1",
         {"MAIN", "x,VERSION:UPDATE,1"},
         kCanonical},
    });
    // Without a colon no room is named: not the whole text as a room, nor an empty one.
    for (const char* text : {"Ace IS ONLINE", "", "hi, there"}) {
        // No result is different from an empty room: ":to all" names the empty room and yields a
        // record, while a text without a colon yields nothing. Callers must handle the two
        // separately.
        EXPECT_EQ(RoutedChatText::Parse(text), std::nullopt) << text;
    }
}

} // namespace

// The client's commands that lobbyd reads: the last field takes the rest, so a password or a data
// rate keeps its commas.
TEST(WireRecords, ClientCommands) {
    // The first comma ends the name and the rest is the password, so "Ace,pass,word" gives the
    // password "pass,word". A name with a comma could not be carried.
    const LoginFields ace{"Ace", "pass,word"};
    ExpectRoundTrips<LoginFields>({ace, {"", "pw"}, {"Ace", ""}, LoginFields{}});
    ExpectReads<LoginFields>({
        {"the client's login", "Ace,pass,word", ace, kCanonical},
        {"no password", "Ace", {"Ace", ""}, kOnlyRead},
        {"an empty name", ",pw", {"", "pw"}, kCanonical},
    });

    // Three commas separate the four fields and any further ones belong to the data rate. A short
    // line gives empty texts, the same values as "R,,," gives, but the writer puts in all the
    // commas.
    const JoinRoomFields bob{"Ace's Room", "Bob", "BobProfile", "12320"};
    ExpectRoundTrips<JoinRoomFields>({bob, {"R", "D", "P", "1,2"}, JoinRoomFields{}});
    ExpectReads<JoinRoomFields>({
        {"the client's join", "Ace's Room,Bob,BobProfile,12320", bob, kCanonical},
        {"the data rate takes the rest", "R,Bob,P,1,2,3", {"R", "Bob", "P", "1,2,3"}, kCanonical},
        {"a short line", "R,Bob", {"R", "Bob", "", ""}, kOnlyRead},
        {"empty fields between commas", "R,,,", {"R", "", "", ""}, kCanonical},
    });

    // The split is at the first comma, so the colon in the password means nothing here and both
    // characters come back unchanged.
    const PasswordOfferFields offer{"Night Race", "se,cr:et"};
    ExpectRoundTrips<PasswordOfferFields>({offer, {"R", ""}, PasswordOfferFields{}});
    ExpectReads<PasswordOfferFields>({
        {"the client's offer", "Night Race,se,cr:et", offer, kCanonical},
        {"no password", "Night Race", {"Night Race", ""}, kOnlyRead},
        {"no room", ",pw", {"", "pw"}, kCanonical},
    });
}

// The commands about the sender himself, and JOIN_CHAT_ROOM the other way round: lobbyd checks
// the name against the session's, so a name that took part of the text would refuse the command.
TEST(WireRecords, DriverCommands) {
    // One record serves both the status line and the career request: the sender's name, then a
    // free text. The comma in "Back in 5, maybe: later" must stay in the text and not end it.
    const DriverCommandFields status{"Ace", "Back in 5, maybe: later"};
    ExpectRoundTrips<DriverCommandFields>(
        {status, {"Ace", ""}, {"", "Bob"}, DriverCommandFields{}});
    ExpectReads<DriverCommandFields>({
        {"the client's status line", "Ace,Back in 5, maybe: later", status, kCanonical},
        {"the client's career request", "Ace,Bob", {"Ace", "Bob"}, kCanonical},
        {"a name and nothing else", "Ace", {"Ace", ""}, kOnlyRead},
        {"an empty name", ",Bob", {"", "Bob"}, kCanonical},
    });

    // The chat room comes first here and the driver second, the reverse of the record above. As
    // the driver is the last field, "Ace,x" stays together and does not turn into the shorter name
    // Ace.
    const JoinChatRoomFields pits{"Pits", "Ace"};
    ExpectRoundTrips<JoinChatRoomFields>({pits, {"Pits", ""}, {"", "A,B"}, JoinChatRoomFields{}});
    ExpectReads<JoinChatRoomFields>({
        {"the client's join", "Pits,Ace", pits, kCanonical},
        {"the driver takes the rest", "Pits,Ace,x", {"Pits", "Ace,x"}, kCanonical},
        {"no driver", "Pits", {"Pits", ""}, kOnlyRead},
    });
}

TEST(WireRecords, LoginReply) {
    // The comma is written just when there is a reason, so plain "OK" and "FAILED" are canonical.
    // The word before the first comma decides the answer and must match OK exactly, which is why
    // "Ok,fine" is a refusal.
    const LoginReplyFields wrong{false, "Invalid username or password"};
    ExpectRoundTrips<LoginReplyFields>(
        {{true, ""}, wrong, {false, ""}, {true, "welcome, back"}, {false, "a, b: c"}});
    ExpectReads<LoginReplyFields>({
        {"lobbyd's yes", "OK", {true, ""}, kCanonical},
        {"lobbyd's refusal", "FAILED,Invalid username or password", wrong, kCanonical},
        {"the reason takes the rest", "FAILED,Busy, later", {false, "Busy, later"}, kCanonical},
        {"only OK is a yes", "Ok,fine", {false, "fine"}, kOnlyRead},
        {"a refusal without a reason", "FAILED", {false, ""}, kCanonical},
        {"an empty text", "", {false, ""}, kOnlyRead},
    });
}

TEST(WireRecords, Version) {
    // A yes is listed with the number 0 because the text "OK" carries none. Unlike in the login
    // reply, OK followed by more is not a yes: "OK,1" asks for an update to 1.
    ExpectRoundTrips<VersionFields>({{true, 0}, {false, 0}, {false, 2117}, {false, -3}});
    ExpectReads<VersionFields>({
        {"lobbyd's yes", "OK", {true, 0}, kCanonical},
        {"lobbyd's update", "UPDATE,2117", {false, 2117}, kCanonical},
        {"only an exact OK is a yes", "OK,1", {false, 1}, kOnlyRead},
        {"any other word asks for the update", "NEWER,7,8", {false, 7}, kOnlyRead},
        {"an update without a number", "UPDATE", {false, 0}, kOnlyRead},
        {"an empty text", "", {false, 0}, kOnlyRead},
    });
}

TEST(WireRecords, AccountCommands) {
    // The two speeds are texts that share the sixth field, joined by a hyphen. The first hyphen
    // divides them, so "1-2-3,4" gives "1" and "2-3,4", and an upload speed cannot contain one.
    // The country has its own field, so its minus sign does not interfere.
    const RegisterFields ace{"Ace", "pw", "Ace Real", "ace@x.org", 6, "56000", "512000"};
    ExpectRoundTrips<RegisterFields>(
        {ace, {"A", "B", "C", "D", -1, "", ""}, {"A", "", "", "", 0, "1", "2,3-4"}});
    ExpectReads<RegisterFields>({
        {"the client's form", "Ace,pw,Ace Real,ace@x.org,6,56000-512000", ace, kCanonical},
        {"nothing chosen", "Ace,pw,,,-1,-", {"Ace", "pw", "", "", -1, "", ""}, kCanonical},
        {"the download speed takes the rest of the last field",
         "Ace,pw,,,6,1-2-3,4",
         {"Ace", "pw", "", "", 6, "1", "2-3,4"},
         kCanonical},
        {"no speeds at all", "Ace,pw,,,6", {"Ace", "pw", "", "", 6, "", ""}, kOnlyRead},
        {"a short line", "Ace", {"Ace", "", "", "", 0, "", ""}, kOnlyRead},
        {"a country that does not parse",
         "Ace,pw,,,x7,1-2",
         {"Ace", "pw", "", "", 0, "1", "2"},
         kOnlyRead},
    });

    // Here the speeds are numbers in separate fields, unlike in the registration form. A choice
    // not made is sent as -1, so a missing number, which reads 0, is a different value and must
    // not be taken for it.
    const UpdateProfileFields bob{"Bob", "", "Bob Real", "bob@x.org", 3, 56000, 512000};
    ExpectRoundTrips<UpdateProfileFields>(
        {bob, {"Bob", "new", "", "", -1, -1, -1}, UpdateProfileFields{}});
    ExpectReads<UpdateProfileFields>({
        {"the client's form", "Bob,,Bob Real,bob@x.org,3,56000,512000", bob, kCanonical},
        {"nothing chosen", "Bob,new,,,-1,-1,-1", {"Bob", "new", "", "", -1, -1, -1}, kCanonical},
        {"more after the last number", "Bob,,Bob Real,bob@x.org,3,56000,512000,x", bob, kOnlyRead},
        {"missing numbers read as 0, not as kept",
         "Bob,,R,E",
         {"Bob", "", "R", "E", 0, 0, 0},
         kOnlyRead},
    });
}

TEST(WireRecords, Game) {
    // Three separators are nested: a colon ends the name, commas end the next two fields, and each
    // class is three comma-separated numbers closed by a semicolon. Two classes are written
    // "12,3,40;12,5,41;".
    const GameFields ace{"Ace", "F1 2002", "Ace", {{12, 3, 40}, {12, 5, 41}}};
    // A class of three zeros is still a class, so the third record must come back with one entry
    // and not with an empty list.
    ExpectRoundTrips<GameFields>(
        {ace, {"Ace", "GTR", "Prof", {}}, {"", "", "", {{0, 0, 0}}}, GameFields{}});
    ExpectReads<GameFields>({
        {"the client's line", "Ace:F1 2002,Ace,12,3,40;12,5,41;", ace, kCanonical},
        {"no classes", "Ace:GTR,Prof,", {"Ace", "GTR", "Prof", {}}, kCanonical},
        {"the last class without its ;", "Ace:F1 2002,Ace,12,3,40;12,5,41", ace, kOnlyRead},
        {"a class short of fields", "Ace:M,P,7;", {"Ace", "M", "P", {{7, 0, 0}}}, kOnlyRead},
        {"only the name", "Ace", {"Ace", "", "", {}}, kOnlyRead},
        {"a name and nothing after the colon", "Ace:", {"Ace", "", "", {}}, kOnlyRead},
    });
}

namespace {

// Bob with 1 in every total and these lap records.
CareerRecord BobWith(std::map<std::string, LapRecord> laps) {
    // hasCareer is true because these texts have something after the name. The four ones make a
    // total that was dropped or read as 0 visible.
    return {"Bob", "p", 1, 1, 1, 1, std::move(laps), true};
}

} // namespace

TEST(WireRecords, DriverCareer) {
    constexpr int kIntMax = std::numeric_limits<int>::max();
    constexpr int kIntMin = std::numeric_limits<int>::min();
    // Times are compared exactly, as doubles. 90.25 and 81.5 have exact binary forms, so the
    // literal and the parsed text meet at the same value.
    const CareerRecord bob{
        "Bob", "Fast guy", 1000, 20, 5, 3, {{"Imola", {90.25, 1}}, {"Monza", {81.5, 3}}}, true};
    // hasCareer stays false here, and such a record is written as the bare name. With it true, as
    // for lobbydBob, the text and all four totals follow even when they are empty or 0:
    // "Bob,,0,1,0,0".
    const CareerRecord nobody{.name = "Nobody"};
    const CareerRecord lobbydBob{.name = "Bob", .totalRaces = 1, .hasCareer = true};
    // The reader does not take exponents, as a case below shows, so the largest and smallest times
    // can come back only if they are written out in plain decimal digits, hundreds of them.
    ExpectRoundTrips<CareerRecord>({
        bob,
        nobody,
        lobbydBob,
        CareerRecord{},
        {"", "", kIntMin, kIntMax, -1, 0, {{"Le Mans", {0.1, kIntMin}}}, true},
        // Times far from the usual ones keep every bit: the largest, the smallest above 0, and
        // ones without a short decimal form.
        BobWith({{"A", {std::numeric_limits<double>::max(), 1}},
                 {"B", {std::numeric_limits<double>::denorm_min(), 2}},
                 {"C", {1.0 / 3.0, 3}},
                 {"D", {-81.125, 4}}}),
    });

    // The text and the record are built side by side so that one can be checked against the other.
    // Each time ends in .5, which a double holds exactly, so no rounding enters the comparison.
    std::string manyWire = "Bob,p,0,0,0,0";
    CareerRecord many{.name = "Bob", .profileText = "p", .hasCareer = true};
    for (int i = 0; i < 5000; ++i) {
        // Starting at 100000 gives every track the same number of digits, so the order of the loop
        // is also the sorted order of the map. With T9 and T10 the map would put T10 first and the
        // text would not be canonical.
        const std::string track = "T" + std::to_string(100000 + i);
        manyWire += "," + track + ":" + std::to_string(i) + ".5:" + std::to_string(i);
        many.lapRecords[track] = {i + 0.5, i};
    }
    // A limit applies to each kind of number: integers too large are held at the ends of int,
    // while a time that overflows to infinity, such as 400 nines, reads 0. "1e400" stops at the e
    // and gives 1. For a repeated track the first record wins, so Spa keeps 70, and ":5:5" is
    // dropped for having no name.
    ExpectReads<CareerRecord>({
        {"lobbyd's line for a driver with an account", "Bob,,0,1,0,0", lobbydBob, kCanonical},
        {"lobbyd's line for a name without an account", "Nobody", nobody, kCanonical},
        {"a comma and nothing after it is no career", "Nobody,", nobody, kOnlyRead},
        {"lap records in ascending track order",
         "Bob,Fast guy,1000,20,5,3,Imola:90.25:1,Monza:81.5:3", bob, kCanonical},
        {"lap records in any order", "Bob,Fast guy,1000,20,5,3,Monza:81.5:3,Imola:90.25:1", bob,
         kOnlyRead},
        {"a lap record without colons is a track with time 0", "Bob,p,1,1,1,1,Spa",
         BobWith({{"Spa", {0.0, 0}}}), kOnlyRead},
        {"a lap record with one colon", "Bob,p,1,1,1,1,Spa:77.125", BobWith({{"Spa", {77.125, 0}}}),
         kOnlyRead},
        {"a time of 0 and its number", "Bob,p,1,1,1,1,Spa:0:0", BobWith({{"Spa", {0.0, 0}}}),
         kCanonical},
        {"unparsable numbers read 0",
         "Bob,p,lots,x2,-,7z,Spa:fast:many",
         {"Bob", "p", 0, 0, 0, 7, {{"Spa", {0.0, 0}}}, true},
         kOnlyRead},
        {"huge numbers are held inside the range of int",
         "Bob,p,99999999999999999999,-99999999999999999999,0,0,Spa:1:99999999999",
         {"Bob", "p", kIntMax, kIntMin, 0, 0, {{"Spa", {1.0, kIntMax}}}, true},
         kOnlyRead},
        {"times that are not finite read 0, an exponent is not read",
         "Bob,p,1,1,1,1,A:nan:1,B:inf:2,C:1e400:3,D:" + std::string(400, '9') + ":4",
         BobWith({{"A", {0.0, 1}}, {"B", {0.0, 2}}, {"C", {1.0, 3}}, {"D", {0.0, 4}}}), kOnlyRead},
        {"empty items are skipped and a repeated track keeps its first record",
         "Bob,p,1,1,1,1,,Spa:70:1,,Spa:60:2,:5:5,", BobWith({{"Spa", {70.0, 1}}}), kOnlyRead},
        {"missing totals read 0",
         "Bob,only text",
         {"Bob", "only text", 0, 0, 0, 0, {}, true},
         kOnlyRead},
        {"a number takes the rest of its lap record", "Bob,p,1,1,1,1,Spa:1:2:3",
         BobWith({{"Spa", {1.0, 2}}}), kOnlyRead},
        {"five thousand tracks, every one kept", manyWire, many, kCanonical},
    });
}

TEST(WireRecords, DriverCareerOnlineRacesStayInsideTheRange) {
    // OnlineRaces is the total minus the offline races, held inside int. The first row is plain,
    // 10 - 4 = 6. In the other two the true difference lies five beyond the smallest or largest
    // int, where a plain int subtraction would be undefined behaviour, and the nearest limit is
    // expected.
    struct Case {
        int totalRaces, offlineRaces, online;
    } cases[] = {
        {10, 4, 6},
        {std::numeric_limits<int>::min(), 5, std::numeric_limits<int>::min()},
        {std::numeric_limits<int>::max(), -5, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        const CareerRecord r{.totalRaces = c.totalRaces, .offlineRaces = c.offlineRaces};
        EXPECT_EQ(r.OnlineRaces(), c.online) << c.totalRaces << " - " << c.offlineRaces;
    }
}
