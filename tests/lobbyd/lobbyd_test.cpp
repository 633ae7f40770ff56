// The real qorsa-lobbyd, driven over sockets by raw clients.
#include "lobbyd_harness.h"
#include "version1_lobby.h"

#include "core/common/text_fields.h"
#include "core/lobby/wire_records.h"
#include "lobbyd/credential_work.h"
#include "support/cutting_relay.h"
#include "support/wire_record_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

using namespace qorsa::lobbyd::testing;
using qorsa::lobby::DriverEntry;
using qorsa::lobby::RoomSettings;

namespace {

// A fixture that runs a real server process on a database file in a temporary folder of its own,
// and plays the drivers as raw socket clients. A test sends protocol lines, waits for a line that
// starts with a given prefix, and compares it whole. Sync collects what has come in so far, so an
// empty result shows that nothing was sent, and a Sync beforehand clears older lines out of the
// way. Login and the two hosting helpers bring drivers to a known state. A test that needs other
// options calls Start again, which opens the same database file on a new port.
class Lobbyd : public ::testing::Test {
protected:
    // A fatal failure in here, such as a server that does not come up, keeps the test body from
    // running.
    void SetUp() override { Start(); }

    // Can be called again within a test: Db() stays the same, so accounts carry over, while port 0
    // has the system pick a free port each time. The new process is created before the old object
    // is released, so a test that must have the first server gone stops it itself beforehand.
    void Start(std::vector<std::string> extra = {}) {
        // Races reported at once are credited unless a test asks for a length.
        std::vector<std::string> args = {
            "--port", "0", "--db", Db(), "--fast-hash", "--min-race-seconds", "0"};
        // The extra options go after the defaults because tests repeat one of them: with
        // "--min-race-seconds 1" the list holds that option twice, and the later value has to win.
        args.insert(args.end(), extra.begin(), extra.end());
        m_server = std::make_unique<LobbydProcess>(args);
        ASSERT_TRUE(m_server->Running());
    }

    std::string Db() const { return (m_dir.Path() / "lobby.db").string(); }
    // Ask again after every Start, since the port changes with the process.
    int Port() const { return m_server->LobbyPort(); }

    // The password is "secret-" plus the name. Tests that log the same driver in again on a plain
    // LobbyClient spell it out, so the two must stay in step. The client comes back on the heap so
    // that a test can drop the connection with reset().
    std::unique_ptr<LobbyClient> Login(const std::string& name) {
        auto client = std::make_unique<LobbyClient>(Port());
        EXPECT_TRUE(client->RegisterAndLogin(name, "secret-" + name)) << name;
        return client;
    }

    // Ace hosts `room` and Bob has joined it.
    static void AceHostsBobIn(LobbyClient& ace, LobbyClient& bob, const std::string& room) {
        AceHostsThemIn(ace, {{"Bob", &bob}}, room);
    }
    // The same with every driver named, each seen joining by Ace.
    static void AceHostsThemIn(LobbyClient& ace,
                               const std::vector<std::pair<std::string, LobbyClient*>>& drivers,
                               const std::string& room) {
        ace.Send("CREATE_ROOM:" + RoomRecord("Ace", room));
        ace.Send("JOIN_ROOM:" + room + ",Ace,A,1");
        // Nobody joins before he has been told of the room. This also uses up the announcement, so
        // a later wait for ROOM_CREATED finds the next room.
        for (const auto& [name, driver] : drivers) {
            ASSERT_TRUE(driver->WaitFor("ROOM_CREATED:"));
        }
        // The host is in his room before the others join it: through a relay his own join may
        // otherwise reach the lobby after theirs, and their JOINED_ROOM lines would not reach him.
        ASSERT_TRUE(ace.WaitFor("JOINED_ROOM:Ace"));
        for (const auto& [name, driver] : drivers) {
            // The profile name is the driver's first letter: "B" for Bob, "C" for Cid. A room
            // refuses a profile name that a member already uses, so the drivers passed in need
            // different initials, and none may begin with the host's "A".
            driver->Send("JOIN_ROOM:" + room + "," + name + "," + name.substr(0, 1) + ",1");
        }
        // Ace hearing of each join proves that the lobby has taken it, so the caller can launch a
        // race at once with all of them in the room.
        for (const auto& [name, driver] : drivers) {
            ASSERT_TRUE(ace.WaitFor("JOINED_ROOM:" + name));
        }
    }

    TempFolder m_dir;
    std::unique_ptr<LobbydProcess> m_server;
};

// Cuts each line down to what stands before its first colon, so that a test can compare the order
// of a whole burst without its contents. "USER:Ace,..." becomes "USER"; a line without a colon is
// kept whole, because find then gives npos.
std::vector<std::string> Keywords(const std::vector<std::string>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) {
        out.push_back(m.substr(0, m.find(':')));
    }
    return out;
}

// The record after a message's keyword; an empty record when the message did not come.
template <class Record> Record RecordOf(const std::optional<std::string>& message) {
    // EXPECT does not leave the function, so the missing message still has to be handled below.
    // The empty record then fails the caller's comparison too, instead of ending the test program.
    EXPECT_TRUE(message);
    return message ? Record::Parse(message->substr(message->find(':') + 1)) : Record{};
}

// A driver of RegisterAndLogin as the others see him: chatting in the main chat.
DriverEntry Seen(const std::string& name, int profileNumber) {
    // The profile number follows the order of registration in a fresh database: the first driver
    // to register is 1, the second 2. RealName and Email stay empty, so comparing a received line
    // with this record also shows that neither was sent.
    DriverEntry d;
    d.Name = name;
    d.ProfileNumber = profileNumber;
    d.UserStatus = "CHAT";
    // The two speeds are the halves of the registration field "56000-512000", upload first.
    d.UploadSpeed = 56000;
    d.DownloadSpeed = 512000;
    d.Country = 6;
    d.ChatRoom = "MAIN";
    return d;
}

// The same driver as he sees himself: with his real name and e-mail address.
DriverEntry Own(const std::string& name, int profileNumber) {
    DriverEntry d = Seen(name, profileNumber);
    d.RealName = "Real " + name;
    d.Email = name + "@example.org";
    return d;
}

// A room of RoomRecord as lobbyd announces it, with what the server fills in.
RoomSettings Announced(const std::string& sent, int number, const std::string& status) {
    // Starts from the very record the client sent, so any field the lobby should pass on untouched
    // is compared as well.
    RoomSettings room = RoomSettings::Parse(sent);
    room.RoomNumber = number;
    // The address the host is connected from, which is the loopback address for clients made
    // without a source address.
    room.RoomInfo = "127.0.0.1";
    room.RoomStatus = status;
    // The lobby keeps a room's password to itself.
    if (!room.Password.empty()) {
        room.Password = "*";
    }
    return room;
}

} // namespace

// The part after the dot counts as a whole number, not as a decimal fraction: 2.2 is older than
// 2.117 because 2 is less than 117, while 3.0 is newer by its first part. The reply gives the
// minimum without its dot, so 2.117 is sent as 2117. An empty or unreadable version is treated as
// too old.
TEST_F(Lobbyd, VersionIsAcceptedFromTheMinimumOnAndOlderOnesAreAskedToUpdate) {
    struct Case {
        const char* version;
        const char* reply;
    } cases[] = {
        {"2.117", "VERSION:OK"},        {"2.118", "VERSION:OK"},
        {"3.0", "VERSION:OK"},          {"2.116", "VERSION:UPDATE,2117"},
        {"2.2", "VERSION:UPDATE,2117"}, {"1.999", "VERSION:UPDATE,2117"},
        {"", "VERSION:UPDATE,2117"},    {"abc", "VERSION:UPDATE,2117"},
    };
    for (const auto& c : cases) {
        LobbyClient client(Port());
        client.Send(std::string("VERSION:") + c.version);
        EXPECT_EQ(client.WaitFor("VERSION:"), c.reply) << c.version;
    }
}

TEST_F(Lobbyd, RefusedClientCannotRegisterOrLogIn) {
    LobbyClient old(Port());
    old.Send("VERSION:2.100");
    ASSERT_EQ(old.WaitFor("VERSION:"), "VERSION:UPDATE,2117");
    // Both lines are well formed, so the silence that follows comes from the refused version and
    // not from a bad field.
    old.Send("REGISTER:Oldie,pw,Real,e@x,1,56000-56000");
    old.Send("LOGIN:Oldie,pw");
    // Sync sends the current version, so what came before it is all the two commands caused.
    EXPECT_TRUE(old.Sync().empty());
}

TEST_F(Lobbyd, MinimumVersionIsASetting) {
    m_server->Stop(SIGTERM);
    // 2.117 is accepted by default, so its refusal here can come only from the option. The reply
    // names the new minimum, 2.200, as 2200.
    Start({"--min-version", "2.200"});
    LobbyClient client(Port());
    client.Send("VERSION:2.117");
    EXPECT_EQ(client.WaitFor("VERSION:"), "VERSION:UPDATE,2200");
}

TEST_F(Lobbyd, RegistrationChecksNamesAndSeparators) {
    const char* kInvisible =
        "REGISTER:Username may not hold invisible characters nor begin or end with a blank";
    // Speedy has to exist before the table runs: the lower-case "speedy" is refused because of
    // this account.
    LobbyClient first(Port());
    ASSERT_TRUE(first.RegisterAndLogin("Speedy", "pw"));
    // The rows run in order against one database, and the order matters: "Ace,other" is taken only
    // because the row before it registered Ace. The long name has 21 characters. One literal is
    // split after its hex escape because the escape would otherwise swallow the "d" that follows,
    // which is a hex digit too.
    struct Case {
        const char* fields;
        const char* reply;
    } cases[] = {
        {"Ace,pw,Real,ace@x.org,6,56000-512000", "REGISTER:OK"},
        {"Ace,other,Real,ace@x.org,6,56000-512000", "REGISTER:Username already exists"},
        {"speedy,pw,Real,e@x,6,1-2", "REGISTER:Username already exists"},
        {"A,pw,Real,e@x,6,1-2", "REGISTER:Username must be at least 2 characters"},
        {"Bad:Name,pw,Real,e@x,6,1-2",
         "REGISTER:Username contains invalid characters or is too long"},
        {"TwentyOneCharactersXX,pw,R,e,6,1-2",
         "REGISTER:Username contains invalid characters or is too long"},
        {"NoPass,,Real,e@x,6,1-2", "REGISTER:Password must not be empty"},
        {"Colon,p:w,Real,e@x,6,1-2", "REGISTER:Password contains invalid characters"},
        {"BadReal,pw,Re:al,e@x,6,1-2", "REGISTER:Real Name contains invalid characters"},
        {"BadMail,pw,Real,e;x,6,1-2", "REGISTER:E-Mail Address contains invalid characters"},
        // Look-alikes of Speedy: each would show as "Speedy".
        {"Spee\xAD"
         "dy,pw,R,e,6,1-2",
         kInvisible},
        {"Speedy\xA0,pw,R,e,6,1-2", kInvisible},
        {"\x81Speedy,pw,R,e,6,1-2", kInvisible},
        {" Speedy,pw,R,e,6,1-2", kInvisible},
        {"Speedy ,pw,R,e,6,1-2", kInvisible},
        {"Spee\tdy,pw,R,e,6,1-2", "REGISTER:Username contains invalid characters or is too long"},
        // A blank inside a name shows.
        {"Red Bull,pw,R,e,6,1-2", "REGISTER:OK"},
    };
    // Each row gets a connection of its own, so the reply it waits for cannot belong to an earlier
    // row.
    for (const auto& c : cases) {
        LobbyClient client(Port());
        client.Send("VERSION:2.117");
        client.Send(std::string("REGISTER:") + c.fields);
        EXPECT_EQ(client.WaitFor("REGISTER:"), c.reply) << c.fields;
    }
}

TEST_F(Lobbyd, LoginSendsTheListsAndAnnouncesTheDriverToTheOthers) {
    // The team is added by a second, short-lived process on the database the running server has
    // open. Ace and Bob have no accounts yet at this point, so a team may name drivers who
    // register later.
    ASSERT_EQ(RunLobbyd({"--db", Db(), "--add-team", "Red Bulls", "--team-admin", "Ace",
                         "--team-members", "Ace Bob"}),
              0);
    // Bob registers before Ace, which makes him profile number 1 and Ace number 2 in the lines
    // below.
    auto bob = Login("Bob");

    LobbyClient ace(Port());
    ace.Send("VERSION:2.117");
    ace.Send("REGISTER:Ace,pw,Ace Real,ace@x.org,6,56000-512000");
    ASSERT_EQ(ace.WaitFor("REGISTER:"), "REGISTER:OK");
    ace.Send("LOGIN:Ace,wrong");
    EXPECT_EQ(ace.WaitFor("LOGIN:"), "LOGIN:FAILED,Invalid username or password");
    // Logging in needs the name exactly as it was registered, unlike the check for taken names,
    // which ignores case. The answer is the same as for a wrong password, so it does not tell
    // which of the two was wrong.
    ace.Send("LOGIN:ace,pw");
    EXPECT_EQ(ace.WaitFor("LOGIN:"), "LOGIN:FAILED,Invalid username or password");
    ace.Send("LOGIN:Ace,pw");
    ASSERT_EQ(ace.WaitFor("LOGIN:"), "LOGIN:OK");
    // Everything sent after LOGIN:OK, in order: the drivers, the rooms, the chat rooms, the teams,
    // and last the order to enter the main chat.
    auto burst = ace.Sync();
    EXPECT_EQ(Keywords(burst),
              (std::vector<std::string>{"USERS", "USER", "USER", "USERS_END", "ROOMS", "ROOMS_END",
                                        "CHAT_ROOMS", "CHAT_ROOM", "CHAT_ROOMS_END", "TEAMS",
                                        "JOIN_CHAT_ROOM"}));
    // Must be an ASSERT: the comparison above does not stop the test, and the indexes below would
    // run past the end of a shorter burst.
    ASSERT_EQ(burst.size(), 11u);
    // The own line carries the account's details but never a password.
    DriverEntry aceOwn = Seen("Ace", 2);
    aceOwn.RealName = "Ace Real";
    aceOwn.Email = "ace@x.org";
    EXPECT_EQ(RecordOf<DriverEntry>(burst[1]), aceOwn);
    EXPECT_EQ(burst[7], "CHAT_ROOM:,Y,MAIN,,Main chat,,Y");
    EXPECT_EQ(burst[9], "TEAMS:Red Bulls:Ace:Ace Bob");
    EXPECT_EQ(burst[10], "JOIN_CHAT_ROOM:MAIN");

    // Bob learns of Ace, without Ace's private details.
    EXPECT_EQ(RecordOf<DriverEntry>(bob->WaitFor("USER:Ace,")), Seen("Ace", 2));
    EXPECT_EQ(bob->WaitFor("SERVER_CHAT:"), "SERVER_CHAT:MAIN:Ace IS ONLINE");

    // A second login of the same driver without his password changes nothing.
    LobbyClient again(Port());
    again.Send("VERSION:2.117");
    again.Send("LOGIN:Ace,wrong");
    EXPECT_EQ(again.WaitFor("LOGIN:"), "LOGIN:FAILED,Invalid username or password");

    // The lists on request are the same lists.
    ace.Send("REQUEST_DRIVERS:Ace");
    ace.Send("REQUEST_ROOMS:Ace");
    ace.Send("REQUEST_CHAT_ROOMS:Ace");
    // Nine of the eleven lines of the login burst. TEAMS and JOIN_CHAT_ROOM are not part of the
    // three lists asked for.
    EXPECT_EQ(Keywords(ace.Sync()),
              (std::vector<std::string>{"USERS", "USER", "USER", "USERS_END", "ROOMS", "ROOMS_END",
                                        "CHAT_ROOMS", "CHAT_ROOM", "CHAT_ROOMS_END"}));
    EXPECT_FALSE(ace.HasPartial());
}

TEST_F(Lobbyd, CommandsBeforeLoginAreIgnored) {
    auto bob = Login("Bob");
    LobbyClient stranger(Port());
    stranger.Send("VERSION:2.117");
    // The stranger speaks in the name of a driver who is online, then with an empty name. Both
    // ends are checked below: he gets no answer, and Bob sees neither the chat line nor the room.
    stranger.Send("CHAT:" + ChatPayload("Bob", "MAIN:spoof"));
    stranger.Send("REQUEST_DRIVERS:");
    stranger.Send("CREATE_ROOM:" + RoomRecord("", "Ghost"));
    EXPECT_TRUE(stranger.Sync().empty());
    EXPECT_TRUE(bob->Sync().empty());
}

TEST_F(Lobbyd, ChatReachesEveryDriverIncludingTheSender) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    ace->Sync();
    ace->Send("CHAT:" + ChatPayload("Ace", "MAIN:hi there, all; ok"));
    // The semicolon comes back as a comma, "all; ok" as "all, ok", while the commas in the text
    // are kept. Sender and receiver get the same changed line.
    const std::string expected = "CHAT:" + ChatPayload("Ace", "MAIN:hi there, all, ok");
    EXPECT_EQ(ace->WaitFor("CHAT:"), expected);
    EXPECT_EQ(bob->WaitFor("CHAT:"), expected);

    // A line in someone else's name goes nowhere.
    ace->Send("CHAT:" + ChatPayload("Bob", "MAIN:I am Bob"));
    EXPECT_TRUE(ace->Sync().empty());
    EXPECT_TRUE(bob->Sync().empty());
}

// A carriage return or another control byte in a chat line would let the rest show as a line of
// its own, in any driver's name: the lobby relays the line without them.
TEST_F(Lobbyd, ChatLinesArriveWithoutControlBytes) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    AceHostsBobIn(*ace, *bob, "R");
    bob->Sync();
    // The control bytes are dropped with nothing put in their place, so "hi\rBob:" arrives as
    // "hiBob:" on one line, and the three bytes before the exclamation mark simply vanish.
    const std::string forged = "MAIN:hi\rBob: I give up\x0b\x1f\x7f!";
    const std::string flat = "MAIN:hiBob: I give up!";
    // One row for each way a chat line can travel: to a chat room, to a game room and to a single
    // driver. The private line loses its addressee on the way: "DRIVER_CHAT:Ace,Bob," is received
    // as "DRIVER_CHAT:Ace,".
    struct Row {
        std::string sent;
        std::string received;
    } rows[] = {
        {"CHAT:" + ChatPayload("Ace", forged), "CHAT:" + ChatPayload("Ace", flat)},
        {"ROOM_CHAT:R," + ChatPayload("Ace", forged), "ROOM_CHAT:R," + ChatPayload("Ace", flat)},
        {"DRIVER_CHAT:Ace,Bob," + ChatPayload("Ace", forged),
         "DRIVER_CHAT:Ace," + ChatPayload("Ace", flat)},
    };
    for (const auto& row : rows) {
        ace->Send(row.sent);
        // Waits by keyword alone, up to and including the colon, so a line with the wrong text
        // fails the comparison and shows what came instead.
        EXPECT_EQ(bob->WaitFor(row.received.substr(0, row.received.find(':') + 1)), row.received);
    }
}

TEST_F(Lobbyd, PrivateLineGoesToTheAddresseeWithACopyBack) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    ace->Sync();
    bob->Send("DRIVER_CHAT:Bob,Ace," + ChatPayload("Bob", "Ace:just you"));
    // The prefix has no colon on purpose here and below: it matches DRIVER_CHAT and
    // DRIVER_CHAT_BACK alike, so getting the wrong one of the two shows in the comparison. The
    // addressee's line names the sender, and the copy names the addressee.
    EXPECT_EQ(ace->WaitFor("DRIVER_CHAT"), "DRIVER_CHAT:Bob," + ChatPayload("Bob", "Ace:just you"));
    EXPECT_EQ(bob->WaitFor("DRIVER_CHAT"),
              "DRIVER_CHAT_BACK:Ace," + ChatPayload("Bob", "Ace:just you"));
    EXPECT_TRUE(ace->Sync().empty());
}

TEST_F(Lobbyd, ChatRoomLivesWhileItHasMembers) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    auto cid = Login("Cid");
    ace->Sync();
    bob->Sync();
    ace->Send("CREATE_CHAT_ROOM:Ace,Y,Pits,,Talk,Welcome to the pits,N");
    const std::string record = "CHAT_ROOM_CREATED:Ace,Y,Pits,,Talk,Welcome to the pits,N";
    EXPECT_EQ(ace->WaitFor("CHAT_ROOM_CREATED:"), record);
    EXPECT_EQ(cid->WaitFor("CHAT_ROOM_CREATED:"), record);
    ace->Send("CREATE_CHAT_ROOM:Ace,Y,Pits,,Again,,N");
    // A refused chat room is answered with a server line in the main chat, not with a keyword of
    // its own.
    EXPECT_EQ(ace->WaitFor("SERVER_CHAT:"), "SERVER_CHAT:MAIN:Chat room already exists");

    ace->Send("JOIN_CHAT_ROOM:Pits,Ace");
    EXPECT_EQ(ace->WaitFor("JOINED_CHAT_ROOM:"), "JOINED_CHAT_ROOM:Pits");
    // The welcome text given at creation is spoken by the server inside the new room when a driver
    // joins.
    EXPECT_EQ(ace->WaitFor("SERVER_CHAT:"), "SERVER_CHAT:Pits:Welcome to the pits");
    bob->Send("JOIN_CHAT_ROOM:Pits,Bob");
    EXPECT_EQ(bob->WaitFor("JOINED_CHAT_ROOM:"), "JOINED_CHAT_ROOM:Pits");
    // All three are emptied here so that the empty Sync results further down can only be about the
    // lines sent from now on.
    ace->Sync();
    bob->Sync();
    cid->Sync();

    bob->Send("CHAT:" + ChatPayload("Bob", "Pits:box box"));
    EXPECT_EQ(ace->WaitFor("CHAT:"), "CHAT:" + ChatPayload("Bob", "Pits:box box"));
    EXPECT_EQ(bob->WaitFor("CHAT:"), "CHAT:" + ChatPayload("Bob", "Pits:box box"));
    EXPECT_TRUE(cid->Sync().empty());
    // Not a member: the line goes nowhere.
    cid->Send("CHAT:" + ChatPayload("Cid", "Pits:let me in"));
    EXPECT_TRUE(ace->Sync().empty());

    // The active chat room shows in the driver's USER line.
    bob->Send("ACTIVE_CHAT_ROOM:Bob,Pits");
    DriverEntry bobInPits = Seen("Bob", 2);
    bobInPits.ChatRoom = "Pits";
    EXPECT_EQ(RecordOf<DriverEntry>(cid->WaitFor("USER:Bob,")), bobInPits);

    // Bob asks to leave the main chat as well. The list at the end must still hold one chat room,
    // so MAIN outlasts such a request while Pits closes with its last member.
    bob->Send("LEAVE_CHAT_ROOM:Bob,MAIN");
    bob->Send("LEAVE_CHAT_ROOM:Bob,Pits");
    ace->Send("LEAVE_CHAT_ROOM:Ace,Pits");
    EXPECT_EQ(cid->WaitFor("CHAT_ROOM_CLOSED:"), "CHAT_ROOM_CLOSED:Pits");
    const auto afterLeave = bob->Sync();
    // Bob is no longer a member when Pits closes, yet he is told like everybody else, and exactly
    // once.
    EXPECT_EQ(std::count(afterLeave.begin(), afterLeave.end(), "CHAT_ROOM_CLOSED:Pits"), 1);
    cid->Sync();
    cid->Send("REQUEST_CHAT_ROOMS:Cid");
    EXPECT_EQ(Keywords(cid->Sync()),
              (std::vector<std::string>{"CHAT_ROOMS", "CHAT_ROOM", "CHAT_ROOMS_END"}));
}

TEST_F(Lobbyd, RoomIsCreatedJoinedRacedLeftAndClosed) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    auto cid = Login("Cid");
    ace->Sync();
    bob->Sync();

    // The last argument is the driver limit. The host counts towards it, so Ace and Bob fill the
    // room.
    const std::string sent = RoomRecord("Ace", "Ace's Room", "", 2);
    ace->Send("CREATE_ROOM:" + sent);
    const auto created = cid->WaitFor("ROOM_CREATED:");
    EXPECT_EQ(RecordOf<RoomSettings>(created), Announced(sent, 1, "OPEN"));
    EXPECT_EQ(ace->WaitFor("ROOM_CREATED:"), created);

    ace->Send("JOIN_ROOM:Ace's Room,Ace,AceProfile,40000");
    // The fields are the driver, his profile name, the host, the room, an empty field and the
    // number the driver sent with his join.
    EXPECT_EQ(ace->WaitFor("JOINED_ROOM:"), "JOINED_ROOM:Ace,AceProfile,Ace,Ace's Room,,40000");
    // Same in-game profile name as a member: refused.
    bob->Send("JOIN_ROOM:Ace's Room,Bob,AceProfile,12320");
    EXPECT_EQ(bob->WaitFor("ROOM_PROFILE_FOUND:"), "ROOM_PROFILE_FOUND:Ace's Room");
    bob->Send("JOIN_ROOM:Ace's Room,Bob,BobProfile,12320");
    const std::string joined = "JOINED_ROOM:Bob,BobProfile,Ace,Ace's Room,,12320";
    EXPECT_EQ(bob->WaitFor("JOINED_ROOM:"), joined);
    EXPECT_EQ(ace->WaitFor("JOINED_ROOM:"), joined);
    // The limit of two is reached.
    cid->Send("JOIN_ROOM:Ace's Room,Cid,CidProfile,12320");
    EXPECT_EQ(cid->WaitFor("ROOM_FULL:"), "ROOM_FULL:Ace's Room");

    bob->Send("ROOM_DRIVERS:Bob,Ace's Room");
    // Four fields for each driver, in the order they joined. The first and last two are his name,
    // his profile name and, at the end, the number from his join.
    EXPECT_EQ(bob->WaitFor("ROOM_DRIVERS:"),
              "ROOM_DRIVERS:Ace's Room:Ace:AceProfile:0:40000:Bob:BobProfile:0:12320");
    // The status lines awaited below must come from the launch, so whatever creating and joining
    // the room left behind is cleared first.
    ace->Sync();
    bob->Sync();
    cid->Sync();

    // Only the host starts the race.
    bob->Send("START_RACE:Ace's Room");
    EXPECT_TRUE(bob->Sync().empty());
    ace->Send("START_RACE:Ace's Room");
    EXPECT_EQ(ace->WaitFor("RACE_STARTING:"), "RACE_STARTING:Ace's Room");
    EXPECT_EQ(bob->WaitFor("RACE_STARTING:"), "RACE_STARTING:Ace's Room");
    // Launched: late drivers may still join until the race itself starts.
    const std::string launched = "ROOM_STATUS:Ace's Room,Ace,127.0.0.1,,PRACTICE,Y,1.000";
    EXPECT_EQ(cid->WaitFor("ROOM_STATUS:"), launched);
    EXPECT_EQ(bob->WaitFor("ROOM_STATUS:"), launched);
    // Field 3 carries the activity word the drivers list picks its icon by.
    DriverEntry bobPractising = Seen("Bob", 2);
    bobPractising.UserStatus = "PRACTICE";
    bobPractising.Room = "Ace's Room";
    EXPECT_EQ(RecordOf<DriverEntry>(cid->WaitFor("USER:Bob,")), bobPractising);

    bob->Send("LAUNCH:Bob,Ace's Room");
    EXPECT_EQ(bob->WaitFor("LAUNCH:"), "LAUNCH:Ace's Room");
    ace->Send("SUSPEND:Ace");
    bob->Send("SUSPEND:Bob");
    EXPECT_EQ(bob->WaitFor("ROOM_DRIVER_READY:Ace"), "ROOM_DRIVER_READY:Ace,1");
    ace->Send("RACE_STARTED:Ace's Room");
    // The end follows the start at once. The race still counts because the fixture starts the
    // server with a shortest race length of 0.
    ace->Send("RACE_ENDED:Ace's Room");
    EXPECT_EQ(cid->WaitFor("ROOM_STATUS:"), "ROOM_STATUS:Ace's Room,Ace,127.0.0.1,,RACING,Y,1.000");
    // The end of a race takes the room back to PRACTICE, not to OPEN: the launch goes on until the
    // host sends RESUME, which is what brings the OPEN status below.
    EXPECT_EQ(cid->WaitFor("ROOM_STATUS:"), launched);
    ace->Send("RESUME:Ace");
    EXPECT_EQ(bob->WaitFor("HOST_RESUMED:"), "HOST_RESUMED:Ace's Room");
    EXPECT_EQ(cid->WaitFor("ROOM_STATUS:"), "ROOM_STATUS:Ace's Room,Ace,127.0.0.1,,OPEN,Y,1.000");

    // Both drivers were credited with the race.
    cid->Send("REQUEST_CAREER:Cid,Bob");
    // The fields after the name are the profile text, laps and races: no laps and one race. A name
    // without an account is answered with the name alone, as the next request shows.
    EXPECT_EQ(cid->WaitFor("DRIVER_CAREER:"), "DRIVER_CAREER:Bob,,0,1,0,0");
    cid->Send("REQUEST_CAREER:Cid,Nobody");
    EXPECT_EQ(cid->WaitFor("DRIVER_CAREER:"), "DRIVER_CAREER:Nobody");

    bob->Send("LEAVE_ROOM:Bob");
    EXPECT_EQ(bob->WaitFor("LEFT_ROOM:"), "LEFT_ROOM:Bob");
    EXPECT_EQ(ace->WaitFor("LEFT_ROOM:"), "LEFT_ROOM:Bob");
    // A driver who left by himself may come back, and his old profile name is free again.
    bob->Send("JOIN_ROOM:Ace's Room,Bob,BobProfile,12320");
    EXPECT_EQ(ace->WaitFor("JOINED_ROOM:"), joined);
    bob->Sync();

    // The host leaving closes the room.
    ace->Send("LEAVE_ROOM:Ace");
    // Bob, a member, gets a warning before the closing itself. Cid was never in the room and is
    // checked for ROOM_CLOSED only.
    EXPECT_EQ(bob->WaitFor("ROOM_CLOSING:"), "ROOM_CLOSING:Ace's Room");
    EXPECT_EQ(bob->WaitFor("ROOM_CLOSED:"), "ROOM_CLOSED:Ace's Room");
    EXPECT_EQ(cid->WaitFor("ROOM_CLOSED:"), "ROOM_CLOSED:Ace's Room");
    EXPECT_EQ(ace->WaitFor("ROOM_CLOSED:"), "ROOM_CLOSED:Ace's Room");
    cid->Sync();
    cid->Send("REQUEST_ROOMS:Cid");
    EXPECT_EQ(Keywords(cid->Sync()), (std::vector<std::string>{"ROOMS", "ROOMS_END"}));
}

// A host's reports credit his room's drivers only as a real race would: in his launched game, once
// per launch, and not sooner than a race can last.
TEST_F(Lobbyd, RacesAreCreditedOncePerLaunchAndOnlyWhenTheyLasted) {
    m_server->Stop(SIGTERM);
    Start({"--min-race-seconds", "1"});
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    AceHostsBobIn(*ace, *bob, "R");
    // Reads Bob's total number of races from his career answer, or -1 when none came. The total
    // only grows, so the rows below compare it before and after their steps.
    const auto bobsRaces = [&] {
        ace->Sync();
        ace->Send("REQUEST_CAREER:Ace,Bob");
        const auto career = ace->WaitFor("DRIVER_CAREER:");
        if (!career) {
            return -1;
        }
        // Name, profile text, laps, then races.
        const std::string record = career->substr(14);
        qorsa::common::RecordReader fields(record);
        fields.Text();
        fields.Text();
        fields.Int();
        return fields.Int();
    };
    // "wait" lets more than the shortest race length pass.
    const std::map<std::string, std::string> commands = {{"launch", "START_RACE:R"},
                                                         {"start", "RACE_STARTED:R"},
                                                         {"end", "RACE_ENDED:R"},
                                                         {"resume", "RESUME:Ace"}};
    // The rows share one server and one room, so each row with a launch ends it with "resume" to
    // leave the next one a clean start. In the third row every race lasts long enough, yet the
    // launch is credited once. Bob's total therefore goes 0, 0, 1, 2 over the four rows.
    struct Row {
        const char* what;
        std::vector<std::string> steps;
        int credited;
    } rows[] = {
        {"reports without a launch", {"start", "wait", "end"}, 0},
        {"a race that ends as it starts", {"launch", "start", "end", "resume"}, 0},
        {"three long races in one launch",
         {"launch", "start", "wait", "end", "start", "wait", "end", "start", "wait", "end",
          "resume"},
         1},
        {"a long race in the next launch", {"launch", "start", "wait", "end", "resume"}, 1},
    };
    for (const auto& row : rows) {
        const int before = bobsRaces();
        for (const auto& step : row.steps) {
            if (step == "wait") {
                // Makes sure the lobby has taken the last command, RACE_STARTED in these rows,
                // before the clock runs. Then 1.5 seconds of sleep is surely more than the 1
                // second a race has to last.
                ace->Sync();
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            } else {
                // at() throws on a step that is not in the map, so a misspelt step cannot pass as
                // one that does nothing.
                ace->Send(commands.at(step));
            }
        }
        EXPECT_EQ(bobsRaces() - before, row.credited) << row.what;
    }
}

TEST_F(Lobbyd, PasswordedRoomAndRoomChatStayWithTheMembers) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    auto cid = Login("Cid");
    ace->Send("CREATE_ROOM:" + RoomRecord("Ace", "Locked", "pw"));
    EXPECT_EQ(RecordOf<RoomSettings>(ace->WaitFor("ROOM_CREATED:")),
              Announced(RoomRecord("Ace", "Locked", "pw"), 1, "PASSWORDED"));
    // A second room by the same host, or in another driver's name, is refused.
    ace->Send("CREATE_ROOM:" + RoomRecord("Ace", "Another"));
    bob->Send("CREATE_ROOM:" + RoomRecord("Ace", "Forged"));
    ace->Send("JOIN_ROOM:Locked,Ace,A,1");
    ASSERT_TRUE(bob->WaitFor("ROOM_CREATED:"));
    // The password travels in a line of its own ahead of the join, and names the room it is for.
    bob->Send("ROOM_PASSWORD:Locked,pw");
    bob->Send("JOIN_ROOM:Locked,Bob,B,1");
    ASSERT_TRUE(bob->WaitFor("JOINED_ROOM:Bob"));
    const auto before = cid->Sync();
    // One announcement, the one for Locked, means that neither Another nor Forged was made known.
    EXPECT_EQ(std::count_if(before.begin(), before.end(),
                            [](const std::string& m) { return m.rfind("ROOM_CREATED", 0) == 0; }),
              1);
    ace->Send("ROOM_CHAT:Locked," + ChatPayload("Ace", "MAIN:ready?"));
    // Passed on unchanged to the members, the sender included. The text may name MAIN: the room in
    // front of the payload decides who gets the line.
    const std::string line = "ROOM_CHAT:Locked," + ChatPayload("Ace", "MAIN:ready?");
    EXPECT_EQ(ace->WaitFor("ROOM_CHAT:"), line);
    EXPECT_EQ(bob->WaitFor("ROOM_CHAT:"), line);
    const auto cidSaw = cid->Sync();
    EXPECT_EQ(std::count_if(cidSaw.begin(), cidSaw.end(),
                            [](const std::string& m) { return m.rfind("ROOM_CHAT", 0) == 0; }),
              0);
}

// The lobby keeps its rooms' rules itself: a raw join gets no further than the client's own
// checks would let it, and the password is never told to anybody.
TEST_F(Lobbyd, RoomsKeepTheirRulesAndPasswordsAgainstRawJoins) {
    // Ace makes a room after room faster than the broadcast allowance refills.
    m_server->Stop(SIGTERM);
    Start({"--broadcast-burst", "1000"});
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    // A refused join is answered twice: first a server line in the main chat with the reason, then
    // ROOM_FULL. The second comes whatever the reason is, even when the room has places left.
    const auto refused = [&](const std::string& room, const std::string& why) {
        EXPECT_EQ(bob->WaitFor("SERVER_CHAT:"),
                  "SERVER_CHAT:MAIN:Cannot join " + room + ": " + why);
        EXPECT_EQ(bob->WaitFor("ROOM_FULL:"), "ROOM_FULL:" + room);
    };
    std::string late = RoomRecord("Ace", "Late", "");
    // Turns the flag that lets late drivers in from Y to N within the record. The 8 is the length
    // of the searched text. If RoomRecord changes its fields and the text is not found, replace
    // throws instead of leaving the flag as it was.
    late.replace(late.find(",12,3,Y,"), 8, ",12,3,N,");
    // Ace sends the host lines after entering his room, and Bob sends the joiner lines before he
    // tries to join. A null refusal means that Bob gets in. The password must match in case ("PW"
    // fails for "pw"), and one given for another room does not count.
    struct Row {
        const char* what;
        std::string record;
        std::vector<std::string> host;
        std::vector<std::string> joiner;
        const char* refusal;
    } rows[] = {
        {"no password", RoomRecord("Ace", "Locked", "pw"), {}, {}, "the password is not right"},
        {"a wrong password",
         RoomRecord("Ace", "Locked", "pw"),
         {},
         {"ROOM_PASSWORD:Locked,PW"},
         "the password is not right"},
        {"the password of another room",
         RoomRecord("Ace", "Locked", "pw"),
         {},
         {"ROOM_PASSWORD:Other,pw"},
         "the password is not right"},
        {"the right password",
         RoomRecord("Ace", "Locked", "pw"),
         {},
         {"ROOM_PASSWORD:Locked,pw"},
         nullptr},
        {"a race on",
         RoomRecord("Ace", "Racing"),
         {"START_RACE:Racing", "RACE_STARTED:Racing"},
         {},
         "the race has already started"},
        {"a launch that takes no late drivers",
         late,
         {"START_RACE:Late"},
         {},
         "the room takes no late drivers"},
        {"a launch that takes late drivers",
         RoomRecord("Ace", "Open"),
         {"START_RACE:Open"},
         {},
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto room = RoomSettings::Parse(row.record);
        ace->Send("CREATE_ROOM:" + row.record);
        ace->Send("JOIN_ROOM:" + room.RoomName + ",Ace,A,1");
        for (const auto& command : row.host) {
            ace->Send(command);
        }
        // Ace and Bob are on separate connections, and nothing orders their lines between them.
        // The lobby must have taken the room and any launch before Bob tries to join.
        ace->Sync();
        for (const auto& command : row.joiner) {
            bob->Send(command);
        }
        // Everything the lobby told Bob of the room hides its password.
        for (const auto& seen : bob->Sync()) {
            // Looks for the password as a whole field between commas, first in the announcements
            // and then in the list sent on request.
            EXPECT_EQ(seen.find(",pw,"), std::string::npos) << seen;
        }
        bob->Send("REQUEST_ROOMS:Bob");
        for (const auto& seen : bob->Sync()) {
            EXPECT_EQ(seen.find(",pw,"), std::string::npos) << seen;
        }
        bob->Send("JOIN_ROOM:" + room.RoomName + ",Bob,B,1");
        if (row.refusal) {
            refused(room.RoomName, row.refusal);
        } else {
            EXPECT_EQ(bob->WaitFor("JOINED_ROOM:Bob"),
                      "JOINED_ROOM:Bob,B,Ace," + room.RoomName + ",,1");
            bob->Send("LEAVE_ROOM:Bob");
        }
        // A host can have one room at a time, so the room has to go before the next row creates
        // another. Bob's wait makes sure it is gone.
        ace->Send("LEAVE_ROOM:Ace");
        ASSERT_TRUE(bob->WaitFor("ROOM_CLOSED:" + room.RoomName));
    }

    // A kicked driver does not come straight back.
    ace->Sync();
    AceHostsBobIn(*ace, *bob, "Kicks");
    ace->Send("KICK_USER:Bob");
    ASSERT_TRUE(bob->WaitFor("LEFT_ROOM:Bob"));
    bob->Send("JOIN_ROOM:Kicks,Bob,B,1");
    refused("Kicks", "the host has sent you away");
}

// A chat room's password stays in the lobby too: the lists show only that it has one, and a
// raw join or a pane made without the password reads none of its lines.
TEST_F(Lobbyd, ChatRoomPasswordsStayInTheLobby) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    ace->Send("CREATE_CHAT_ROOM:Ace,Y,Pits,pw,Talk,,N");
    const std::string shown = "CHAT_ROOM_CREATED:Ace,Y,Pits,*,Talk,,N";
    EXPECT_EQ(bob->WaitFor("CHAT_ROOM_CREATED:"), shown);
    ace->Send("JOIN_CHAT_ROOM:Pits,Ace");
    EXPECT_EQ(ace->WaitFor("JOINED_CHAT_ROOM:"), "JOINED_CHAT_ROOM:Pits");
    bob->Send("REQUEST_CHAT_ROOMS:Bob");
    const auto listed = bob->Sync();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "CHAT_ROOM:Ace,Y,Pits,*,Talk,,N"),
              listed.end());

    const std::string line = "CHAT:" + ChatPayload("Ace", "Pits:secret plans");
    // Three ways into a chat room: asking to join, reporting that one has joined, and making the
    // room the active one. Each must run into the password check, so each gets a wrong password
    // first and the same refusal.
    for (const char* entry :
         {"JOIN_CHAT_ROOM:Pits,Bob", "JOINED_CHAT_ROOM:Bob,Pits", "ACTIVE_CHAT_ROOM:Bob,Pits"}) {
        SCOPED_TRACE(entry);
        bob->Send("CHAT_ROOM_PASSWORD:Pits,wrong");
        bob->Send(entry);
        EXPECT_EQ(bob->WaitFor("SERVER_CHAT:"),
                  "SERVER_CHAT:MAIN:Cannot enter Pits: the password is not right");
        ace->Send(line);
        // Ace gets his own line back, so the lobby has already sent it out by the time Bob's lines
        // are collected. Without this wait, Bob might merely not have received it yet.
        ASSERT_TRUE(ace->WaitFor("CHAT:"));
        for (const auto& seen : bob->Sync()) {
            EXPECT_NE(seen, line);
            EXPECT_NE(seen, "JOINED_CHAT_ROOM:Pits");
        }
    }
    // The three refusals do not count against Bob: the right password lets him in at once.
    bob->Send("CHAT_ROOM_PASSWORD:Pits,pw");
    bob->Send("JOIN_CHAT_ROOM:Pits,Bob");
    EXPECT_EQ(bob->WaitFor("JOINED_CHAT_ROOM:"), "JOINED_CHAT_ROOM:Pits");
    ace->Send(line);
    EXPECT_EQ(bob->WaitFor("CHAT:"), line);
}

TEST_F(Lobbyd, DriverVanishingMidRaceIsCleanedUpWhenHisSeatIsGivenUp) {
    // A driver whose connection drops keeps his seat for the grace period. It is set short so that
    // the test sees it run out.
    Start({"--seat-grace", "1"});
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    AceHostsBobIn(*ace, *bob, "Quick");
    ace->Send("START_RACE:Quick");
    ace->Send("RACE_STARTED:Quick");
    ASSERT_TRUE(bob->WaitFor("RACE_STARTING:"));
    // Destroys the client without sending LOGOUT, so to the lobby the connection simply ends.
    bob.reset();
    // Three steps: the others hear of the lost connection, and when the seat is given up Bob
    // leaves the room and is logged out.
    EXPECT_EQ(ace->WaitFor("SERVER_CHAT:"), "SERVER_CHAT:MAIN:Bob HAS LOST THE CONNECTION");
    EXPECT_EQ(ace->WaitFor("LEFT_ROOM:"), "LEFT_ROOM:Bob");
    EXPECT_EQ(ace->WaitFor("LOGOUT:"), "LOGOUT:Bob");

    // Cid comes online before Ace vanishes, so that somebody is there to see the room close. A
    // vanished host takes his room with him, even with a race running.
    auto cid = Login("Cid");
    ace.reset();
    EXPECT_EQ(cid->WaitFor("ROOM_CLOSED:"), "ROOM_CLOSED:Quick");
    EXPECT_EQ(cid->WaitFor("LOGOUT:"), "LOGOUT:Ace");
    // The vanished drivers may log in again.
    LobbyClient back(Port());
    back.Send("VERSION:2.117");
    back.Send("LOGIN:Bob,secret-Bob");
    EXPECT_EQ(back.WaitFor("LOGIN:"), "LOGIN:OK");
}

TEST_F(Lobbyd, HostileInputLeavesTheServerAnswering) {
    auto bob = Login("Bob");
    auto ace = Login("Ace");
    // Unknown keywords, empty lines, missing fields, names that do not exist and raw bytes. Ace
    // sends them logged in, so they are not simply dropped as commands before login.
    const char* hostile[] = {
        "NO_SUCH_KEYWORD:1,2,3",
        "",
        ":",
        "JOIN_ROOM:",
        "JOIN_ROOM:Nowhere",
        "CREATE_ROOM:",
        "CREATE_ROOM:0,Ace",
        "CHAT:",
        "CHAT:1,2,3",
        "ROOM_CHAT:",
        "DRIVER_CHAT:Ace",
        "DRIVER_CHAT:Ace,Bob",
        "START_RACE:",
        "RACE_ENDED:Nowhere",
        "LAUNCH:",
        "REQUEST_CAREER:",
        "REQUEST_CAREER:Ace,bad;name",
        "GAME:Ace",
        "GAME:Ace:",
        "UPDATE_PROFILE:Ace",
        "SET_STATUS:Ace",
        "CREATE_CHAT_ROOM:",
        "LEAVE_CHAT_ROOM:Ace",
        "KICK_USER:",
        "LOGIN:",
        "REGISTER:",
        "ROOM_DRIVERS:Ace",
        "\x01\x02\xff\xfe",
    };
    for (const char* line : hostile) {
        ace->Send(line);
    }
    std::string nul = "CHAT:1,2,3,F,Ace,4,5,6,F,MAIN:nul";
    // Added as a single character because a string literal would end at the zero byte. SendRaw is
    // used for the same line, which brings its own line end. The lobby drops the byte, and "nul"
    // and "byte" arrive joined as "nulbyte".
    nul += '\0';
    nul += "byte\r\n";
    ace->SendRaw(nul);
    ace->Send("CHAT:" + ChatPayload("Ace", "MAIN:still here"));
    EXPECT_EQ(bob->WaitFor("CHAT:1,2,3,F,Ace"), "CHAT:1,2,3,F,Ace,4,5,6,F,MAIN:nulbyte");
    EXPECT_EQ(bob->WaitFor("CHAT:"), "CHAT:" + ChatPayload("Ace", "MAIN:still here"));
    bob->Sync();
    EXPECT_FALSE(bob->HasPartial());

    // A line that never ends is cut off at the connection, not at the server.
    LobbyClient flood(Port());
    flood.Send("VERSION:2.117");
    ASSERT_EQ(flood.WaitFor("VERSION:"), "VERSION:OK");
    // 1,126,400 bytes without a line end, a little over one mebibyte. The server must close this
    // connection, so its limit for one line has to stay below that.
    flood.SendRaw(std::string(1100 * 1024, 'x'));
    EXPECT_TRUE(flood.WaitClosed());

    ace->Send("REQUEST_CAREER:Ace,Bob");
    // The server still answers Ace after all this, and his RACE_ENDED for a room that does not
    // exist has credited nobody.
    EXPECT_EQ(ace->WaitFor("DRIVER_CAREER:"), "DRIVER_CAREER:Bob,,0,0,0,0");
    EXPECT_FALSE(ace->HasPartial());
}

TEST_F(Lobbyd, StatusProfileAndGamesShowInLaterUserLines) {
    auto ace = Login("Ace");
    auto bob = Login("Bob");
    ace->Sync();
    ace->Send("SET_STATUS:Ace,Ready to race");
    ace->Send("BACKGROUND:Ace,Y");
    ace->Send("GAME_RESET:Ace");
    ace->Send("GAME:Ace:F1 2002,Ace,12,3,40;12,5,41;");
    ace->Send("GAME:Ace:RS3,Ace,");
    // The empty second field is the new password, and the two -1 at the end leave the speeds as
    // they are: the expected record still has 56000 and 512000, while the country changes from 6
    // to 7.
    ace->Send("UPDATE_PROFILE:Ace,,New Name,new@x.org,7,-1,-1");
    // A status in another driver's name must have no effect. Bob's line is compared below with a
    // record that has no status.
    ace->Send("SET_STATUS:Bob,Forged");
    // Bob asks on another connection, so the lobby has to be done with Ace's changes first.
    ace->Sync();
    bob->Send("REQUEST_DRIVERS:Bob");
    std::map<std::string, DriverEntry> lines;
    for (const auto& m : bob->Sync()) {
        if (m.rfind("USER:", 0) == 0) {
            const auto d = DriverEntry::Parse(m.substr(5));
            lines[d.Name] = d;
        }
    }
    // The driver's own status line is field 4, which the Status column shows before field 3.
    DriverEntry aceSeen = Seen("Ace", 1);
    aceSeen.ServerStatus = "Ready to race";
    aceSeen.Country = 7;
    aceSeen.Dimmed = true;
    aceSeen.GameFlags[0] = true; // F1 2002
    aceSeen.GameFlags[9] = true; // RS3
    // A driver missing from the list gives an empty record here, which fails the comparison.
    EXPECT_EQ(lines["Ace"], aceSeen);
    EXPECT_EQ(lines["Bob"], Own("Bob", 2));
    // An empty new password in the profile keeps the old one.
    ace.reset();
    LobbyClient back(Port());
    back.Send("VERSION:2.117");
    back.Send("LOGIN:Ace,secret-Ace");
    EXPECT_EQ(back.WaitFor("LOGIN:"), "LOGIN:OK");
}

TEST_F(Lobbyd, AccountsCareersAndTeamsSurviveARestart) {
    // Exit code 0 means the team was added, 1 that the database already has it, and 2 that the
    // name itself is refused, here for its comma.
    ASSERT_EQ(RunLobbyd({"--db", Db(), "--add-team", "Blue"}), 0);
    EXPECT_EQ(RunLobbyd({"--db", Db(), "--add-team", "Blue"}), 1);
    EXPECT_EQ(RunLobbyd({"--db", Db(), "--add-team", "Bad,Team"}), 2);
    {
        auto ace = Login("Ace");
        auto bob = Login("Bob");
        ace->Send("SET_STATUS:Ace,Back soon");
        ace->Send("UPDATE_PROFILE:Ace,newpass,Ace R,a@x,3,-1,-1");
        AceHostsBobIn(*ace, *bob, "R");
        ace->Send("START_RACE:R");
        ace->Send("RACE_STARTED:R");
        ace->Send("RACE_ENDED:R");
        // Without this the signal could arrive before the lobby has read the last lines, and the
        // race or the new password would be missing after the restart.
        ace->Sync();
    }
    const auto status = m_server->Stop(SIGTERM);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    // Only a password hash is stored.
    std::ifstream file(Db(), std::ios::binary);
    // Reads the whole file. The extra parentheses keep the line from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes.find("secret-Bob"), std::string::npos);
    EXPECT_EQ(bytes.find("newpass"), std::string::npos);
    // The hash prefix proves that the file does hold the stored passwords, so the two searches
    // above did not pass on the wrong or an empty file.
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);

    Start();
    LobbyClient ace(Port());
    ace.Send("VERSION:2.117");
    ace.Send("LOGIN:Ace,secret-Ace");
    EXPECT_EQ(ace.WaitFor("LOGIN:"), "LOGIN:FAILED,Invalid username or password");
    ace.Send("LOGIN:Ace,newpass");
    ASSERT_EQ(ace.WaitFor("LOGIN:"), "LOGIN:OK");
    // The profile number, the status line and the changed profile must all come back from the
    // database, along with the new password used above.
    DriverEntry own = Seen("Ace", 1);
    own.ServerStatus = "Back soon";
    own.RealName = "Ace R";
    own.Email = "a@x";
    own.Country = 3;
    EXPECT_EQ(RecordOf<DriverEntry>(ace.WaitFor("USER:Ace,")), own);
    EXPECT_EQ(ace.WaitFor("TEAMS:"), "TEAMS:Blue::");
    ace.Send("REQUEST_CAREER:Ace,Bob");
    EXPECT_EQ(ace.WaitFor("DRIVER_CAREER:"), "DRIVER_CAREER:Bob,,0,1,0,0");
    LobbyClient taken(Port());
    taken.Send("VERSION:2.117");
    taken.Send("REGISTER:ACE,x,R,e,1,1-1");
    EXPECT_EQ(taken.WaitFor("REGISTER:"), "REGISTER:Username already exists");
}

// A lobby file written before names were compared by their look, holding an account whose name
// shows as "alice": the lobby opens it, the old account logs in as before, and nobody can take
// its look.
TEST(LobbydOnAVersion1Lobby, ANewNameThatLooksLikeAnOldAccountIsTaken) {
    TempFolder dir;
    const auto db = (dir.Path() / "lobby.db").string();
    // Split in two because a hex escape takes in every hex digit after it, and "c" and "e" are hex
    // digits.
    const std::string old = "ali\xAD"
                            "ce";
    const qorsa::lobbyd::PasswordHasher hasher(qorsa::lobbyd::HashStrength::Minimal);
    // The account is written with a real hash of its password, so the login at the end goes
    // through the normal check. Should hashing fail, the empty hash would make that login fail.
    ASSERT_TRUE(WriteVersion1SqliteLobby(db, {{old, hasher.Hash("pw-old").value_or(""), 0}}));
    LobbydProcess server({"--port", "0", "--db", db, "--fast-hash", "--failure-delay-ms", "0"});
    ASSERT_TRUE(server.Running());

    for (const char* name : {"alice", "ALICE"}) {
        LobbyClient newcomer(server.LobbyPort());
        newcomer.Send("VERSION:2.117");
        newcomer.Send(std::string("REGISTER:") + name + ",pw,Real,e@x,6,1-2");
        EXPECT_EQ(newcomer.WaitFor("REGISTER:"), "REGISTER:Username already exists") << name;
    }
    LobbyClient owner(server.LobbyPort());
    owner.Send("VERSION:2.117");
    owner.Send("LOGIN:" + old + ",pw-old");
    EXPECT_EQ(owner.WaitFor("LOGIN:"), "LOGIN:OK");
    LobbyClient other(server.LobbyPort());
    // A name that merely begins like the old one is free. This shows that the refusals above are
    // about the look of the whole name.
    EXPECT_TRUE(other.RegisterAndLogin("alicia", "pw"));
}

TEST_F(Lobbyd, StopsCleanlyOnInterruptAndTerminate) {
    for (const int sig : {SIGINT, SIGTERM}) {
        m_server->Stop(SIGTERM);
        Start();
        // Both rounds use the same database, so the signal number goes into the name: registering
        // the same name again would be refused.
        auto ace = Login("Ace" + std::to_string(sig));
        const auto status = m_server->Stop(sig);
        ASSERT_TRUE(status);
        // The process must end by itself with code 0, not be killed by the signal. A driver who is
        // still connected sees his connection closed.
        EXPECT_TRUE(WIFEXITED(*status)) << sig;
        EXPECT_EQ(WEXITSTATUS(*status), 0) << sig;
        EXPECT_TRUE(ace->WaitClosed());
    }
}

// Exit code 2 stands for a command line that is refused: a missing option, a port above 65535, an
// unknown option or a value out of range. The last line is well formed but names a folder that
// does not exist, so opening the database fails and the code is 1.
TEST(LobbydCommandLine, RefusesBadArguments) {
    TempFolder dir;
    const auto db = (dir.Path() / "x.db").string();
    EXPECT_EQ(RunLobbyd({"--port", "0"}), 2);
    EXPECT_EQ(RunLobbyd({"--db", db}), 2);
    EXPECT_EQ(RunLobbyd({"--db", db, "--port", "70000"}), 2);
    EXPECT_EQ(RunLobbyd({"--db", db, "--port", "0", "--web-root", dir.Path().string()}), 2);
    EXPECT_EQ(RunLobbyd({"--db", db, "--port", "0", "--bogus", "1"}), 2);
    EXPECT_EQ(RunLobbyd({"--db", db, "--port", "0", "--failure-window", "0"}), 2);
    EXPECT_EQ(RunLobbyd({"--db", db, "--port", "0", "--chat-burst", "many"}), 2);
    EXPECT_EQ(RunLobbyd({"--help"}), 0);
    EXPECT_EQ(RunLobbyd({"--db", (dir.Path() / "no" / "such" / "x.db").string(), "--port", "0"}),
              1);
}

// The host's stream is cut in the middle of a race; he logs in again within the grace period.
// His two drivers never see the room close, and the race is credited once.
TEST_F(Lobbyd, AHostCutOffMidRaceComesBackToHisRoomAndItsRaceCountsOnce) {
    // Only Ace connects through the relay. Cutting it ends his connection and leaves those of Bob
    // and Cid alone.
    qorsa::test::CuttingRelay relay(Port());
    auto bob = Login("Bob");
    auto cid = Login("Cid");
    auto ace = std::make_unique<LobbyClient>(relay.Port());
    ASSERT_TRUE(ace->RegisterAndLogin("Ace", "secret-Ace"));
    // An ASSERT inside the helper returns from the helper only. This wrapper stops the test as
    // well if the room was not set up.
    ASSERT_NO_FATAL_FAILURE(
        AceHostsThemIn(*ace, {{"Bob", bob.get()}, {"Cid", cid.get()}}, "Quick"));
    ace->Send("START_RACE:Quick");
    ace->Send("RACE_STARTED:Quick");
    for (LobbyClient* driver : {bob.get(), cid.get()}) {
        ASSERT_TRUE(driver->WaitFor("RACE_STARTING:"));
    }
    // The lobby has taken RACE_STARTED before the cut, not just START_RACE.
    ace->Sync();

    relay.Cut();
    ASSERT_TRUE(ace->WaitClosed());
    // The prefix includes the name because server lines about other drivers, such as one coming
    // online, may be waiting unread.
    ASSERT_EQ(bob->WaitFor("SERVER_CHAT:MAIN:Ace"), "SERVER_CHAT:MAIN:Ace HAS LOST THE CONNECTION");
    LobbyClient back(relay.Port());
    back.Send("VERSION:2.117");
    back.Send("LOGIN:Ace,secret-Ace");
    ASSERT_EQ(back.WaitFor("LOGIN:"), "LOGIN:OK");
    // Ace is still counted as a member, so neither his own profile name "A" nor the running race
    // keeps him out, as they would a stranger.
    back.Send("JOIN_ROOM:Quick,Ace,A,1");
    EXPECT_EQ(back.WaitFor("JOINED_ROOM:"), "JOINED_ROOM:Ace,A,Ace,Quick,,1");
    // The race was started on the lost connection and is ended on the new one. The second report
    // must add nothing: each of the three drivers stands at one race afterwards.
    back.Send("RACE_ENDED:Quick");
    back.Send("RACE_ENDED:Quick");
    for (const char* name : {"Ace", "Bob", "Cid"}) {
        back.Send(std::string("REQUEST_CAREER:Ace,") + name);
        EXPECT_EQ(back.WaitFor("DRIVER_CAREER:"),
                  std::string("DRIVER_CAREER:") + name + ",,0,1,0,0")
            << name << " raced once";
    }
    for (LobbyClient* driver : {bob.get(), cid.get()}) {
        const auto seen = Keywords(driver->Sync());
        for (const char* gone : {"ROOM_CLOSING", "ROOM_CLOSED", "LEFT_ROOM", "LOGOUT"}) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), gone), 0) << gone;
        }
    }
}

// Ace hosts Quick with Bob and Cid in it and logs in again from another address while his
// first connection is still open. A wrong password changes nothing; the right one takes his
// seat over: the first connection is told why and closed, the second is in his room, and his
// drivers never see it close.
TEST_F(Lobbyd, ALoginWhileTheOldConnectionIsOpenTakesTheSeatOver) {
    auto bob = Login("Bob");
    auto cid = Login("Cid");
    auto ace = Login("Ace");
    ASSERT_NO_FATAL_FAILURE(
        AceHostsThemIn(*ace, {{"Bob", bob.get()}, {"Cid", cid.get()}}, "Quick"));
    ace->Send("CREATE_CHAT_ROOM:Ace,Y,Pits,,,,N");
    ace->Send("JOIN_CHAT_ROOM:Pits,Ace");
    ASSERT_EQ(ace->WaitFor("JOINED_CHAT_ROOM:"), "JOINED_CHAT_ROOM:Pits");
    bob->Send("JOIN_CHAT_ROOM:Pits,Bob");
    ASSERT_EQ(bob->WaitFor("JOINED_CHAT_ROOM:"), "JOINED_CHAT_ROOM:Pits");

    // The last argument is the address the client connects from. The guesser and the returning
    // driver each get their own, so neither shares an address with the first connection.
    LobbyClient guesser("127.0.0.1", Port(), "127.0.0.3");
    guesser.Send("VERSION:2.117");
    guesser.Send("LOGIN:Ace,guess");
    EXPECT_EQ(guesser.WaitFor("LOGIN:"), "LOGIN:FAILED,Invalid username or password");
    // Any answer on the old connection will do: the failed guess must neither close it nor log Ace
    // out.
    ace->Send("VERSION:2.117");
    EXPECT_EQ(ace->WaitFor("VERSION:"), "VERSION:OK") << "still served";

    LobbyClient back("127.0.0.1", Port(), "127.0.0.2");
    back.Send("VERSION:2.117");
    back.Send("LOGIN:Ace,secret-Ace");
    ASSERT_EQ(back.WaitFor("LOGIN:"), "LOGIN:OK");
    EXPECT_EQ(ace->WaitFor("LOGGED_IN_ELSEWHERE:"), "LOGGED_IN_ELSEWHERE:");
    EXPECT_TRUE(ace->WaitClosed());
    EXPECT_FALSE(ace->HasPartial());
    back.Send("JOIN_ROOM:Quick,Ace,A,1");
    EXPECT_EQ(back.WaitFor("JOINED_ROOM:"), "JOINED_ROOM:Ace,A,Ace,Quick,,1");
    // The new connection has never asked to join Pits. Receiving the line shows that the chat room
    // came over together with the seat.
    bob->Send("CHAT:" + ChatPayload("Bob", "Pits:welcome back"));
    EXPECT_EQ(back.WaitFor("CHAT:"), "CHAT:" + ChatPayload("Bob", "Pits:welcome back"))
        << "his chat room is his again";
    EXPECT_EQ(bob->WaitFor("SERVER_CHAT:MAIN:Ace"), "SERVER_CHAT:MAIN:Ace IS BACK");
    // His drivers connect to the new address.
    bob->Send("REQUEST_ROOMS:Bob");
    EXPECT_EQ(RecordOf<RoomSettings>(bob->WaitFor("ROOM:")).RoomInfo, "127.0.0.2");
    for (LobbyClient* driver : {bob.get(), cid.get()}) {
        const auto seen = Keywords(driver->Sync());
        for (const char* gone : {"ROOM_CLOSING", "ROOM_CLOSED", "LEFT_ROOM", "LOGOUT"}) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), gone), 0) << gone;
        }
    }
}

// One IPv6 host holds a whole /64: the per-address limits count it as one address, so addresses
// taken from it one after another get no more connections and no more failed logins than one.
TEST(LobbydIpv6, LimitsCountEachSlash64AsOneAddress) {
    // The two networks differ in the fourth group, which is the last one inside the first 64 bits,
    // so they count as two addresses for the limits.
    const std::string net = "fd00:51:64:1::";
    const std::string other = "fd00:51:64:2::1";
    std::vector<std::string> addresses = {other + "/64"};
    // Address 1 is the server's, 2 the owner's, 3 to 6 are used for the failed logins, and 7 and 8
    // for the last two connections. The rest are spare.
    for (int i = 1; i <= 12; ++i) {
        addresses.push_back(net + std::to_string(i) + "/64");
    }
    // The addresses have to exist on the machine before clients can connect from them, so the test
    // body runs inside a network of its own. When that cannot be had, the result is false and the
    // test fails with the reason below.
    const bool ran = RunInOwnNetwork(addresses, [&] {
        TempFolder dir;
        LobbydProcess server({"--port", "0", "--bind", "::", "--db",
                              (dir.Path() / "lobby.db").string(), "--fast-hash",
                              "--failure-delay-ms", "0", "--connections-per-address", "6",
                              "--failures-per-address", "3"});
        ASSERT_TRUE(server.Running());
        const std::string to = net + "1";
        auto from = [&](int i) { return net + std::to_string(i); };
        // Every connection stays open to the end, so the counts do not wait on closes.
        std::vector<std::unique_ptr<LobbyClient>> open;
        // Returns a reference to the client itself, which lives on the heap. It stays valid when
        // the vector grows, so the owner can be held while more connections are added.
        const auto connect = [&](const std::string& source) -> LobbyClient& {
            open.push_back(std::make_unique<LobbyClient>(to, server.LobbyPort(), source));
            open.back()->Send("VERSION:2.117");
            return *open.back();
        };
        LobbyClient& owner = connect(from(2));
        owner.Send("REGISTER:Owner,right,R,e,1,1-1");
        ASSERT_EQ(owner.WaitFor("REGISTER:"), "REGISTER:OK");

        // Failed logins, one per address of the /64, until the /64 is refused.
        const char* answers[] = {"LOGIN:FAILED,Invalid username or password",
                                 "LOGIN:FAILED,Invalid username or password",
                                 "LOGIN:FAILED,Invalid username or password",
                                 "LOGIN:FAILED,Too many attempts. Please try again later"};
        int i = 3;
        for (const char* answer : answers) {
            LobbyClient& guesser = connect(from(i++));
            guesser.Send("LOGIN:Owner,guess");
            EXPECT_EQ(guesser.WaitFor("LOGIN:"), answer);
        }
        // The same account logs in from the other /64 at the same moment, so the limit is on where
        // the guesses come from and does not lock the owner out.
        LobbyClient& elsewhere = connect(other);
        elsewhere.Send("LOGIN:Owner,right");
        EXPECT_EQ(elsewhere.WaitFor("LOGIN:"), "LOGIN:OK");

        // Five connections from five addresses of the /64 are open: a sixth is served, a
        // seventh address is one too many.
        EXPECT_EQ(connect(from(i++)).WaitFor("VERSION:"), "VERSION:OK");
        EXPECT_TRUE(connect(from(i++)).WaitClosed());
    });
    EXPECT_TRUE(ran) << "no network namespace of its own (needs CAP_SYS_ADMIN)";
}
