// The rooms list's joining rules: each refusal with its text, in the order the checks run, what
// JOIN_ROOM carries, and the join of one's own new room.
#include "core/content/catalogue.h"
#include "core/lobby/lobby_commands.h"
#include "core/rooms/rooms_list.h"
#include "support/recording_prompts.h"
#include "support/sample_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace qorsa;
using namespace qorsa::rooms;
using qorsa::lobby::RoomSettings;

namespace {

// Runs RoomsList with recorded surroundings: Sender keeps the command lines, Lookup answers what
// is installed, View notes what the window was told and RecordingPrompts holds messages and
// questions. The session with its room directory and the commands object are the lobby's own
// classes, shared through the fixture. A test adds a room, presses a button or calls Join, then
// reads back the lines sent, the messages and the pending room. The table tests run all their
// cases on one fixture, so each case first resets the shared state it depends on. The last test
// checks the rows and status rules without a RoomsList.
constexpr int kF12002 = 12;
constexpr int kRs3 = 3;
constexpr int kF1rc = 7;

struct Sender final : lobby::CommandSender {
    // Copied into a string, because the view may point to a buffer that ends with the call.
    void SendCommand(std::string_view c) override { sent.emplace_back(c); }
    std::vector<std::string> sent;
};

// What the joining player has installed. The defaults fit the rooms AddRoom makes, so a test takes
// away just the piece whose absence it wants to see.
struct Lookup final : JoinLookup {
    bool HasAnyGameProfile() const override { return !profiles.empty(); }
    bool HasGameProfile(int mod) const override { return profiles.count(mod) > 0; }
    bool HasClassVehicle(int mod, int classId) const override {
        return vehicles.count({mod, classId}) > 0;
    }
    // Only mod 12 belongs to the family; rooms of the other two mods skip the track question and
    // join under a name made from the user name.
    bool IsF12002Family(int mod) const override { return mod == kF12002; }
    // Goes by the track number alone and ignores the mod.
    bool TrackInstalled(int, int track) const override { return tracks.count(track) > 0; }
    // Empty both for a mod without a profile and for a profile without a name; HasGameProfile
    // tells the two apart.
    std::string ProfileName(int mod) const override {
        const auto it = profiles.find(mod);
        return it == profiles.end() ? std::string() : it->second;
    }
    // The value returned here ends the JOIN_ROOM line: "12" for F1 2002, "12320-400000" for the
    // others.
    std::string OwnNetworkRate(int mod) override {
        ++rateReads;
        // Reading the rate is where a profile that vanished shows.
        if (dropProfileOnRead) {
            // The rate is still returned below, so the caller can notice the loss only by looking
            // for the profile again.
            profiles.erase(mod);
        }
        return mod == kF12002 ? "12" : "12320-400000";
    }

    // Only F1 2002 has a profile name, so its join lines carry "Player" and those of the other
    // games "Ann".
    std::map<int, std::string> profiles{{kF12002, "Player"}, {kRs3, ""}, {kF1rc, ""}};
    std::set<std::pair<int, int>> vehicles{{kF12002, 5}, {kRs3, 5}, {kF1rc, 5}};
    std::set<int> tracks{101};
    bool dropProfileOnRead = false;
    int rateReads = 0;
};

struct View final : RoomsListView {
    bool TrackDownloadOpen() const override { return downloading; }
    std::optional<std::string> SelectedRoom() const override { return selected; }
    void AskPassword() override { ++passwordPrompts; }
    void SetStatusLine(const std::string& text) override { status = text; }
    void OpenCreateRoom() override { ++createOpened; }
    void OpenRoomView(const std::string& name) override { viewed.push_back(name); }
    // Notes the room and password as "room/password" and reports success without downloading
    // anything.
    bool StartTrackDownload(const std::string& room, const std::string& password) override {
        downloads.push_back(room + "/" + password);
        // Runs inside the call, so a test can see the session as it is when the download starts.
        if (onDownload) {
            onDownload();
        }
        return true;
    }
    // The waited download, with the join that follows it.
    std::function<void()> onDownload;

    bool downloading = false;
    std::optional<std::string> selected;
    int passwordPrompts = 0;
    std::string status;
    int createOpened = 0;
    std::vector<std::string> viewed;
    std::vector<std::string> downloads;
};

class RoomsListTest : public ::testing::Test {
public:
    RoomsListTest() { session.UserName() = "Ann"; }

    // Adds a room of another host whose class 5 and track 101 match the defaults of Lookup, so
    // only mod, status and password decide whether it can be joined. The reference belongs to the
    // directory and must not be used after ClearRooms.
    RoomSettings& AddRoom(const std::string& name, int mod, const std::string& status,
                          const std::string& password = "") {
        RoomSettings room("Bob");
        room.RoomName = name;
        room.RoomGame = mod;
        room.Class = 5;
        room.TrackID = 101;
        room.RoomStatus = status;
        room.Password = password;
        session.Directory().InsertRoom(room);
        // Looked up again, since the local room ends with this function.
        return *session.Directory().FindRoom(name);
    }
    // A join leaves traces in two places, the current room and the pending name; an abort has to
    // clear both.
    bool PendingJoin() const {
        return session.CurrentRoom() != nullptr || !session.PendingRoomName().empty();
    }

    test_support::RecordingPrompts prompts;
    Sender sender;
    lobby::LobbyWindows windows;
    lobby::LobbySession session;
    lobby::LobbyCommands commands{sender, prompts, session, windows};
    Lookup lookup;
    View view;
    // Built from the members above it, and members are built in the order they are declared, so it
    // stays last.
    RoomsList list{session, commands, prompts, lookup, &view};
};

// The join button's checks, each case failing at exactly one of them; the first that fails wins.
TEST_F(RoomsListTest, JoinButtonRefusesInOrder) {
    struct Case {
        const char* name;
        std::function<void(RoomsListTest&)> arrange;
        const char* message;
    } cases[] = {
        {"download running beats everything",
         [](RoomsListTest& t) {
             // With a room joined and none selected as well, two later checks would also fail; the
             // single message shows which one comes first.
             t.view.downloading = true;
             t.session.SetCurrentRoom("R");
             t.view.selected.reset();
         },
         kJoinWhileDownloadingText},
        {"in a room beats no selection",
         [](RoomsListTest& t) {
             t.session.SetCurrentRoom("R");
             t.view.selected.reset();
         },
         kAlreadyInRoomText},
        {"no selection", [](RoomsListTest& t) { t.view.selected.reset(); }, kSelectRoomText},
        {"no game profile beats no vehicle",
         [](RoomsListTest& t) {
             // Without profile and vehicle both checks fail, and the missing profile has to be the
             // one reported.
             t.lookup.profiles.erase(kF12002);
             t.lookup.vehicles.clear();
         },
         kGameNotInstalledText},
        {"no vehicle for the class", [](RoomsListTest& t) { t.lookup.vehicles.clear(); },
         kNoClassVehicleText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoomsListTest& t = *this;
        t.session.ClearCurrentRoom();
        t.session.Directory().ClearRooms();
        t.prompts.Clear();
        t.sender.sent.clear();
        t.lookup = Lookup();
        t.view = View();
        // Has to come before arrange, as some cases make this room the current one.
        AddRoom("R", kF12002, "OPEN");
        t.view.selected = "R";
        // Runs after the defaults are restored, which would otherwise undo its changes.
        c.arrange(t);
        list.PressJoin();
        // Exactly one message: the first refusal ends the checks.
        EXPECT_EQ(prompts.Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(sender.sent.empty());
        EXPECT_EQ(view.passwordPrompts, 0);
    }
}

// Join itself: refusals by room state, each clearing the pending join, and the sent line.
TEST_F(RoomsListTest, JoinRulesAndWhatJoinRoomCarries) {
    // roomPassword is what the directory holds and typed is what the player enters. An empty sent
    // list means that the join is expected to abort.
    struct Case {
        const char* name;
        int mod;
        const char* status;
        const char* roomPassword;
        const char* typed;
        bool trackInstalled;
        std::vector<std::string> messages;
        std::vector<std::string> sent;
    } cases[] = {
        {"racing F1 2002 room", kF12002, "RACING", "", "", false, {kRaceAlreadyStartedText}, {}},
        {"racing F1RC room may be joined",
         kF1rc,
         "RACING",
         "",
         "",
         true,
         {},
         {"JOIN_ROOM:R,Ann,Ann,12320-400000"}},
        {"hot lap beats closed", kRs3, "HOTLAP", "", "", true, {kHotLapRoomText}, {}},
        {"solo closed", kRs3, "SOLO CLOSED", "", "", true, {kGateCrashersText}, {}},
        {"practice closed", kF12002, "PRACTICE CLOSED", "", "", true, {kGateCrashersText}, {}},
        // The track question comes before the password check; No aborts.
        {"track missing, download refused", kF12002, "PASSWORDED", "pw", "bad", false, {}, {}},
        {"wrong password", kF12002, "PASSWORDED", "pw", "bad", true, {kIncorrectPasswordText}, {}},
        // An older lobby tells the password, and the client checks it; the typed password goes
        // along anyway, on a line that lobby ignores.
        {"right password",
         kF12002,
         "PASSWORDED",
         "pw",
         "pw",
         true,
         {},
         {"ROOM_PASSWORD:R,pw", "JOIN_ROOM:R,Ann,Player,12"}},
        // A lobby that keeps the password decides itself, also after the room was launched.
        {"kept password",
         kF12002,
         "PRACTICE",
         "*",
         "typed",
         true,
         {},
         {"ROOM_PASSWORD:R,typed", "JOIN_ROOM:R,Ann,Player,12"}},
        {"open Ubi room ignores the track",
         kRs3,
         "OPEN",
         "",
         "",
         false,
         {},
         {"JOIN_ROOM:R,Ann,Ann,12320-400000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.ClearCurrentRoom();
        // Set by hand as PressJoin would leave it, so that an abort has something to clear.
        session.PendingRoomName() = "R";
        session.Directory().ClearRooms();
        prompts.Clear();
        sender.sent.clear();
        lookup = Lookup();
        view = View();
        if (!c.trackInstalled) {
            // Matters only for F1 2002 rooms; the open RS3 room is joined without the track.
            lookup.tracks.clear();
        }
        AddRoom("R", c.mod, c.status, c.roomPassword);
        list.Join("R", c.typed);
        EXPECT_EQ(prompts.Messages(), c.messages);
        EXPECT_EQ(sender.sent, c.sent);
        // Asked only for an F1 2002 room whose track is missing and which nothing refused before.
        // The racing room lacks the track too, but its refusal comes first, so no question is
        // expected there.
        EXPECT_EQ(prompts.Questions().size(),
                  c.mod == kF12002 && !c.trackInstalled && c.messages.empty() ? 1u : 0u);
        if (c.sent.empty()) {
            EXPECT_FALSE(PendingJoin()) << "an abort clears the pending join";
        } else {
            // Kept until the server answers.
            ASSERT_NE(session.CurrentRoom(), nullptr);
            EXPECT_EQ(session.CurrentRoom()->RoomName, "R");
            EXPECT_EQ(view.status, kJoiningText);
        }
    }
}

TEST_F(RoomsListTest, AnActiveRoomStopsAJoinAndKeepsThatRoom) {
    AddRoom("A", kF12002, "OPEN");
    AddRoom("B", kF12002, "OPEN");
    // Sending the line already makes A the current room, before any answer from the server.
    list.Join("A", "");
    ASSERT_EQ(sender.sent.size(), 1u);
    // B is refused without a line sent, and the waiting join to A is left as it was.
    list.Join("B", "");
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{kActiveRoomText});
    EXPECT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(session.CurrentRoom()->RoomName, "A");
    // The server's refusal ends the pending join, so a later join goes out.
    list.RoomFull();
    EXPECT_EQ(prompts.LastMessage(), kRoomFullText);
    EXPECT_FALSE(PendingJoin());
    list.Join("B", "");
    EXPECT_EQ(sender.sent.back(), "JOIN_ROOM:B,Ann,Player,12");
    // A taken profile name ends the waiting join just as a full room does.
    list.RoomProfileFound();
    EXPECT_EQ(prompts.LastMessage(), kProfileTakenText);
    EXPECT_FALSE(PendingJoin());
}

TEST_F(RoomsListTest, AGoneRoomOrAProfileLostWhileReadingTheRateSendsNothing) {
    // A room that is not in the directory aborts without a message, but the pending join is still
    // cleared.
    list.Join("nowhere", "");
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_FALSE(PendingJoin());

    AddRoom("R", kF12002, "OPEN");
    // The profile vanishes inside OwnNetworkRate, so the loss can only be seen after that read.
    // One read and no line sent show that the join got that far and then stopped.
    lookup.dropProfileOnRead = true;
    list.Join("R", "");
    EXPECT_EQ(lookup.rateReads, 1);
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{kProfileNotFoundText});
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_FALSE(PendingJoin());
}

TEST_F(RoomsListTest, UbiProfileNameIsTheUserNameCutAndCleaned) {
    session.UserName() = "Jean-Luc.Picar";
    // Makes sure the name is longer than the 12 characters that are kept, or the cut would not be
    // tested.
    ASSERT_EQ(session.UserName().size(), 14u);
    AddRoom("R", kRs3, "OPEN");
    view.selected = "R";
    list.PressJoin();
    // The user name goes out whole. The profile name is its first 12 characters, "Jean-Luc.Pic",
    // with the hyphen and the dot turned into underscores: "Jean_Luc_Pic".
    EXPECT_EQ(sender.sent,
              std::vector<std::string>{"JOIN_ROOM:R,Jean-Luc.Picar,Jean_Luc_Pic,12320-400000"});
}

TEST_F(RoomsListTest, PasswordRoomAsksBeforeAnyExchange) {
    AddRoom("Locked", kF12002, "PASSWORDED", "pw");
    view.selected = "Locked";
    list.PressJoin();
    EXPECT_EQ(view.passwordPrompts, 1);
    EXPECT_TRUE(sender.sent.empty());
    // PasswordEntered gets only the password, so the room has to be remembered here between the
    // two calls.
    EXPECT_EQ(session.PendingRoomName(), "Locked");
    list.PasswordEntered("nope");
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{kIncorrectPasswordText});
    // A wrong password ends the attempt; the player has to press Join again.
    EXPECT_TRUE(session.PendingRoomName().empty());
    EXPECT_TRUE(sender.sent.empty());

    // The selection in the view is unchanged, so this starts the same join from the beginning.
    list.PressJoin();
    list.PasswordEntered("pw");
    // The password line goes ahead of JOIN_ROOM.
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"ROOM_PASSWORD:Locked,pw",
                                                     "JOIN_ROOM:Locked,Ann,Player,12"}));
}

// A lobby that keeps the password sends a mark in its place: the prompt still comes, and the
// password typed for the join is the one a rejoin after a reconnect sends again.
TEST_F(RoomsListTest, KeptPasswordIsAskedForAndSentAgainOnARejoin) {
    AddRoom("Locked", kF12002, "PASSWORDED", "*");
    view.selected = "Locked";
    list.PressJoin();
    EXPECT_EQ(view.passwordPrompts, 1);
    EXPECT_TRUE(sender.sent.empty());
    // The directory holds only "*", which is not what was typed, yet no message may follow: the
    // client has nothing to compare with.
    list.PasswordEntered("secret");
    const std::vector<std::string> join = {"ROOM_PASSWORD:Locked,secret",
                                           "JOIN_ROOM:Locked,Ann,Player,12"};
    EXPECT_EQ(sender.sent, join);
    EXPECT_TRUE(prompts.Messages().empty());
    sender.sent.clear();
    // Takes just the room's name, so the "secret" expected below can come only from the earlier
    // join.
    list.Rejoin("Locked");
    EXPECT_EQ(sender.sent, join);
}

TEST_F(RoomsListTest, MissingTrackOffersTheDownloadThatJoinsLater) {
    lookup.tracks.clear();
    AddRoom("R", kF12002, "PASSWORDED", "pw");
    // Queued before Join, because the question is asked and answered within that call.
    prompts.QueueAnswer(true);
    // The download joins the pending room when it ends: the name is there before it starts.
    std::string pendingDuringDownload;
    view.onDownload = [&] { pendingDuringDownload = session.PendingRoomName(); };
    list.Join("R", "pw");
    EXPECT_EQ(prompts.Questions(), std::vector<std::string>{kDownloadTrackQuestion});
    // The typed password is handed over with the room, for the join that follows the download.
    EXPECT_EQ(view.downloads, std::vector<std::string>{"R/pw"});
    EXPECT_EQ(pendingDuringDownload, "R");
    // Join itself sends nothing here, although the password is right; the joining is left to the
    // download.
    EXPECT_TRUE(sender.sent.empty());
}

// After a reconnect the room he sat in is joined again as it is: a race it runs may be his own
// (the lobby held his seat), and its password is the room's own.
TEST_F(RoomsListTest, RejoinSkipsTheJoiningChecksOfTheRoomHeSatIn) {
    // In an ordinary Join of an F1 2002 room, RACING and PRACTICE CLOSED are refused, and
    // PASSWORDED with a wrong password too.
    for (const char* status : {"RACING", "PASSWORDED", "PRACTICE CLOSED"}) {
        SCOPED_TRACE(status);
        session.Directory().ClearRooms();
        sender.sent.clear();
        prompts.Clear();
        // A missing track would make Join ask about a download; Rejoin must not ask.
        lookup.tracks.clear();
        AddRoom("R", kF12002, status, "pw");
        // The room is current when Rejoin is called, a state in which Join refuses with
        // kActiveRoomText.
        ASSERT_TRUE(session.SetCurrentRoom("R"));
        list.Rejoin("R");
        EXPECT_TRUE(prompts.Messages().empty());
        EXPECT_TRUE(prompts.Questions().empty()) << "no second track download";
        // The room's password goes along, for a lobby that checks it.
        EXPECT_EQ(sender.sent,
                  (std::vector<std::string>{"ROOM_PASSWORD:R,pw", "JOIN_ROOM:R,Ann,Player,12"}));
    }
    sender.sent.clear();
    // A room that is no longer in the directory is not asked for again, even though another one is
    // still current.
    list.Rejoin("Gone");
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(RoomsListTest, TheStatusLineFollowsTheJoinToItsEnd) {
    // The three answers that end a waiting join: one success and two refusals. Each has to clear
    // the status line.
    const std::function<void(RoomsList&)> ends[] = {
        [](RoomsList& l) { l.Joined(); },
        [](RoomsList& l) { l.RoomFull(); },
        [](RoomsList& l) { l.RoomProfileFound(); },
    };
    for (const auto& end : ends) {
        // Cleared by hand, since a join left over from the previous pass would make Join refuse
        // this one.
        session.ClearCurrentRoom();
        session.PendingRoomName().clear();
        session.Directory().ClearRooms();
        AddRoom("R", kF12002, "OPEN");
        list.Join("R", "");
        EXPECT_EQ(view.status, kJoiningText);
        end(list);
        EXPECT_EQ(view.status, "");
    }
    // An abort after the status was shown (the profile gone while reading the rate) clears it.
    session.ClearCurrentRoom();
    lookup.dropProfileOnRead = true;
    // Uses the room R that the last pass of the loop left in the directory.
    list.Join("R", "");
    EXPECT_EQ(view.status, "");
}

TEST_F(RoomsListTest, OwnNewRoomIsJoinedOnlyAfterCreatingIt) {
    // The host name equals the session's user name, which makes this room look like one's own.
    RoomSettings mine("Ann");
    mine.RoomName = "Mine";
    mine.RoomGame = kF12002;
    mine.Class = 5;
    mine.TrackID = 101;
    mine.RoomStatus = "PASSWORDED";
    mine.Password = "pw";
    session.Directory().InsertRoom(mine);
    // A copy that differs only in room name and host, so nothing else can explain why it is not
    // joined.
    RoomSettings other = mine;
    other.RoomName = "Other";
    other.HostName = "Bob";
    session.Directory().InsertRoom(other);

    // Another client's room, or one's own name from a room this run did not create.
    list.RoomCreated(mine);
    EXPECT_TRUE(sender.sent.empty());

    // From here on the room counts as created by this run. Whatever this call sends is cleared
    // next, so that only the lines of the join remain.
    commands.CreateRoom(mine);
    sender.sent.clear();
    // Having created a room does not make another host's room one's own.
    list.RoomCreated(other);
    EXPECT_TRUE(sender.sent.empty());
    // The same call that did nothing before CreateRoom now joins, with the password from the
    // room's own settings and no prompt.
    list.RoomCreated(mine);
    EXPECT_EQ(sender.sent,
              (std::vector<std::string>{"ROOM_PASSWORD:Mine,pw", "JOIN_ROOM:Mine,Ann,Player,12"}));
}

TEST_F(RoomsListTest, CreateAndViewButtons) {
    // The first two cases also fail the later checks, so their messages show the order: a running
    // download, then missing profiles, then sitting in a room. A null message means that the
    // dialog opens.
    struct Case {
        const char* name;
        bool downloading;
        bool profiles;
        bool inRoom;
        const char* message;
    } cases[] = {
        {"downloading", true, false, true, kCreateWhileDownloadingText},
        {"no profiles", false, false, true, kNoProfilesText},
        {"in a room", false, true, true, kLeaveBeforeCreatingText},
        {"opens", false, true, false, nullptr},
    };
    // Added once for all cases, since SetCurrentRoom below needs a room to find.
    AddRoom("R", kF12002, "OPEN");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        view = View();
        view.downloading = c.downloading;
        lookup = Lookup();
        if (!c.profiles) {
            lookup.profiles.clear();
        }
        session.ClearCurrentRoom();
        if (c.inRoom) {
            session.SetCurrentRoom("R");
        }
        list.PressCreate();
        EXPECT_EQ(prompts.Messages(),
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(view.createOpened, c.message ? 0 : 1);
    }
    prompts.Clear();
    // The last pass left a new View without a selection, so this asks for a room first.
    list.PressView();
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{kSelectRoomToViewText});
    view.selected = "R";
    list.PressView();
    EXPECT_EQ(view.viewed, std::vector<std::string>{"R"});
}

TEST(RoomRows, GameTrackStatusAndIcons) {
    test_support::RecordingPrompts prompts;
    const auto catalogue = qorsa::test::SampleCatalogue(prompts);
    // Without games in the catalogue the names expected below could not be found.
    ASSERT_FALSE(catalogue.HasNoMods());
    // The first of the two numbers ending a row follows the game, 9 for mod 12 and 1 for mod 1,
    // and the second the status, 1 for PASSWORDED and 7 for HOTLAP, with 0 for a text it does not
    // know. Class 99 is unknown and leaves "GTR-" with nothing after it; the unknown mod 42 leaves
    // game and track empty, but its status still gives 6.
    struct Case {
        int mod;
        int cls;
        int track;
        const char* status;
        RoomRow row;
    } cases[] = {
        {12, 121, 101, "OPEN", {"R", "F1 2002", "Melbourne - Albert Park", "OPEN", 9, 0}},
        {1, 12, 102, "HOTLAP", {"R", "GTR-N-GT", "Sepang", "HOTLAP", 1, 7}},
        {1, 99, 555, "SOLO CLOSED", {"R", "GTR-", "", "SOLO CLOSED", 1, 3}},
        // A track of another game's list is not this game's.
        {3, 0, 101, "WHATEVER", {"R", "RS3", "", "WHATEVER", 0, 0}},
        {3, 0, 401, "PASSWORDED", {"R", "RS3", "Monza (RS3)", "PASSWORDED", 0, 1}},
        {42, 0, 0, "RACING", {"R", "", "", "RACING", 0, 6}},
    };
    for (const auto& c : cases) {
        RoomSettings room;
        room.RoomName = "R";
        room.RoomGame = c.mod;
        room.Class = c.cls;
        room.TrackID = c.track;
        room.RoomStatus = c.status;
        EXPECT_EQ(RoomRowOf(room, catalogue), c.row) << c.mod << " " << c.status;
    }
    // Filled with spaces on the left to five characters: three spaces and the two digits of 37.
    EXPECT_EQ(PingText(37), "   37");
    for (const char* s : {"OPEN", "PASSWORDED", "SOLO"}) {
        EXPECT_TRUE(IsPingedStatus(s)) << s;
    }
    // The whole text has to match, with its case: "SOLO CLOSED" does not pass as "SOLO", nor
    // "open" as "OPEN".
    for (const char* s : {"PRACTICE", "RACING", "SOLO CLOSED", "open", ""}) {
        EXPECT_FALSE(IsPingedStatus(s)) << s;
    }
}

} // namespace
