/*
 * Checks what happens when the create-room window is confirmed, and how its choices are
 * remembered. A room and a catalogue fill a form, the form goes to AcceptRoom with the typed texts
 * and a set of replaceable callbacks, and the test compares the messages, questions, track
 * downloads and writes that come out. The later tests save a room to an in-memory store and load
 * it into a fresh one. A store that notes the name of each write serves both parts: it shows
 * whether anything was saved and in which order.
 */
#include "core/rooms/create_room_accept.h"
#include "core/rooms/room_defaults.h"

#include "core/accounts/login.h"
#include "create_room_fixture.h"
#include "support/in_memory_settings.h"
#include "support/marking_protector.h"

#include <gtest/gtest.h>

using namespace qorsa::rooms;
using qorsa::games::GameProfileTable;
using qorsa::lobby::RoomSettings;
using qorsa::test::CreateRoomCatalogue;
using qorsa::test::Profile;
using qorsa::test_support::InMemorySettings;
using qorsa::test_support::RecordingPrompts;
using Strings = std::vector<std::string>;

namespace {

using qorsa::test_support::MarkingProtector;

// Records the order of writes.
class OrderedSettings : public InMemorySettings {
public:
    // The name is noted before the write goes on to the base class, so later reads find the value.
    // Keys are not noted, and a name written twice is listed twice.
    bool SetString(std::string_view key, std::string_view name, std::string_view v) override {
        names.emplace_back(name);
        return InMemorySettings::SetString(key, name, v);
    }
    bool SetDword(std::string_view key, std::string_view name, std::uint32_t v) override {
        names.emplace_back(name);
        return InMemorySettings::SetDword(key, name, v);
    }
    bool SetBinary(std::string_view key, std::string_view name, std::string_view v) override {
        names.emplace_back(name);
        return InMemorySettings::SetBinary(key, name, v);
    }
    Strings names;
};

// The rows fill these members by position, and those a row leaves out keep the defaults here, so a
// new member belongs at the end.
struct Step {
    const char* what;
    TypedFields typed;
    int mod = 12;
    int track = 101;
    bool installed = true;
    std::vector<bool> answers;
    TrackRequest download = TrackRequest::Done;
    GameProfileTable profiles;
    // What the user sees: message boxes and questions in order, then whether it was accepted.
    Strings messages;
    Strings questions;
    bool accepted = false;
    // How often a download is expected to be asked for, counted even when the result is Busy or
    // Cancelled.
    int downloads = 0;
};

TEST(AcceptRoom, RefusalsComeInTheirOrderWithTheirMessages) {
    const auto catalogue = CreateRoomCatalogue();
    const TypedFields good{"Fast", "", "8"};
    const GameProfileTable all = {
        {12, Profile({{121, 1201}})}, {1, Profile({{11, 101}})}, {3, Profile({{31, 1}})}};
    // Rows with two faults pin the order of the checks: a driver limit of 0 with the password a:b
    // reports only the limit, and the name a,b with the password p:w only the password. The
    // profile is looked at after the track download, so a room can still be refused once the track
    // has arrived.
    const Step steps[] = {
        {"letters as driver limit",
         {"Fast", "", "abc"},
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         all,
         {kBadDriverLimit}},
        {"driver limit 0 before a bad password",
         {"Fast", "a:b", "0"},
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         all,
         {kBadDriverLimit}},
        {"negative driver limit",
         {"Fast", "", "-3"},
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         all,
         {kBadDriverLimit}},
        {"password before room name",
         {"a,b", "p:w", "4"},
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         all,
         {kBadPassword}},
        {"comma in the name before the empty-name check",
         {"a,b", "", "4"},
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         all,
         {kBadRoomName}},
        {"semicolon in the name",
         {"a;b", "", "4"},
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         all,
         {kBadRoomName}},
        {"empty name", {"", "", "4"}, 12, 101, true, {}, TrackRequest::Done, all, {kNoRoomName}},
        {"existing room",
         {"Taken", "", "4"},
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         all,
         {kRoomExists}},
        {"no mod at all", good, -1, 101, true, {}, TrackRequest::Done, all, {kInvalidGame}},
        {"track of another game",
         good,
         12,
         201,
         true,
         {},
         TrackRequest::Done,
         all,
         {kInvalidTrack}},
        {"no track selected", good, 12, -1, true, {}, TrackRequest::Done, all, {kInvalidTrack}},
        {"missing track, No",
         good,
         12,
         101,
         false,
         {false},
         TrackRequest::Done,
         all,
         {},
         {kAskTrackDownload}},
        {"missing track, Yes, downloaded",
         good,
         12,
         101,
         false,
         {true},
         TrackRequest::Done,
         all,
         {},
         {kAskTrackDownload},
         true,
         1},
        {"missing track, panel busy",
         good,
         12,
         101,
         false,
         {true},
         TrackRequest::Busy,
         all,
         {kDownloadInProgress},
         {kAskTrackDownload},
         false,
         1},
        {"missing track, not listed",
         good,
         12,
         101,
         false,
         {true},
         TrackRequest::NotListed,
         all,
         {},
         {kAskTrackDownload},
         false,
         1},
        {"missing track, cancelled",
         good,
         12,
         101,
         false,
         {true},
         TrackRequest::Cancelled,
         all,
         {},
         {kAskTrackDownload},
         false,
         1},
        {"downloaded, then no profile",
         good,
         12,
         101,
         false,
         {true},
         TrackRequest::Done,
         {{1, Profile({{11, 101}})}},
         {kNoProfile},
         {kAskTrackDownload},
         false,
         1},
        {"no car for the class",
         good,
         1,
         101,
         true,
         {},
         TrackRequest::Done,
         {{1, Profile({{12, 105}})}, {12, Profile({})}},
         {kNoVehicle}},
        {"other games skip track and profile checks",
         good,
         3,
         401,
         false,
         {},
         TrackRequest::Done,
         {{12, Profile({{121, 1201}})}},
         {},
         {},
         true},
        {"all well",
         good,
         12,
         101,
         true,
         {},
         TrackRequest::Done,
         {{12, Profile({{121, 1201}})}},
         {},
         {},
         true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        RoomSettings room("Bob");
        room.RoomGame = s.mod;
        room.TrackID = s.track;
        // The lists offer every profile; the checks see `s.profiles`, as after the profiles
        // were edited while the window was open.
        CreateRoomForm form(catalogue, all, room);
        form.Load();
        RecordingPrompts prompts;
        // Answers are queued before AcceptRoom runs, since it asks and acts on the answer within
        // one call. A row without answers expects no question.
        for (bool a : s.answers) {
            prompts.QueueAnswer(a);
        }
        OrderedSettings store;
        MarkingProtector protector;
        int downloads = 0;
        AcceptDeps deps{catalogue, s.profiles, prompts};
        deps.roomExists = [](const std::string& name) { return name == "Taken"; };
        // Fails the row if a track of another game is looked up, so the mod 3 row, with its track
        // not installed, must be accepted without this check being made for its game.
        deps.trackInstalled = [&](int game, int mod, int track) {
            EXPECT_EQ(game, 1);
            return s.installed;
        };
        // Busy, NotListed and Cancelled all refuse the room, but only Busy puts up a message box.
        deps.downloadTrack = [&](int game, int mod, int track) {
            ++downloads;
            EXPECT_EQ(game, 1);
            EXPECT_EQ(mod, 12);
            EXPECT_EQ(track, 101);
            return s.download;
        };
        deps.store = &store;
        deps.protector = &protector;
        // Lists as the window would read them: a forced "no mod" empties the selection.
        CreateRoomForm* target = &form;
        GameProfileTable noProfiles;
        CreateRoomForm empty(catalogue, noProfiles, room);
        // A form loaded from an empty profile table has no mod to select, which is how this row
        // reaches kInvalidGame.
        if (s.mod == -1) {
            empty.Load();
            target = &empty;
        }
        const bool accepted = AcceptRoom(*target, s.typed, deps);
        EXPECT_EQ(accepted, s.accepted);
        // Whole lists are compared, so a second message box after the first refusal would fail the
        // row.
        EXPECT_EQ(prompts.Messages(), s.messages);
        EXPECT_EQ(prompts.Questions(), s.questions);
        EXPECT_EQ(downloads, s.downloads);
        // Remembered exactly when accepted.
        EXPECT_EQ(store.names.empty(), !accepted);
    }
}

TEST(AcceptRoom, ViewModeRefusesSilently) {
    const auto catalogue = CreateRoomCatalogue();
    GameProfileTable profiles{{12, Profile({{121, 1201}})}};
    RoomSettings room("Bob");
    room.TrackID = 101;
    CreateRoomForm form(catalogue, profiles, room);
    // The typed values are well formed and the track counts as installed, so the refusal is due to
    // view mode; a failed check would have put up a message.
    form.SetViewMode(true);
    form.Load();
    RecordingPrompts prompts;
    AcceptDeps deps{catalogue, profiles, prompts};
    deps.trackInstalled = [](int, int, int) { return true; };
    EXPECT_FALSE(AcceptRoom(form, {"Fast", "", "4"}, deps));
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST(RememberedSettings, RoundTripInTheirOrderWithThePasswordSealed) {
    OrderedSettings store;
    MarkingProtector protector;
    RoomSettings room("Bob");
    room.RoomName = "Sunday Cup";
    room.Password = "secret";
    room.RoomGame = 1;
    room.Class = 12;
    room.DriverLimit = 20;
    room.AllowGateCrashers = false;
    // These three start out as true, so setting them to false is what lets the comparison below
    // tell whether they are read back.
    room.GT = room.NGT = room.H24 = false;
    room.TrackID = 103;
    room.Weather = "Dry";
    room.WeatherValue = 2;
    room.FullRace = false;
    room.RaceLength = 50;
    room.QuallyLaps = 12;
    room.DamageMultiplier = 0;
    room.MinimumLevelText = "Pro";
    room.MinimumLevel = 2;
    room.Distance = 4;
    room.DistanceText = "100%";
    room.NumSpectators = 0;
    room.Clutch = false;
    room.Damage = "Real";
    room.DamageValue = 2; // not remembered
    ASSERT_TRUE(SaveRememberedSettings(store, protector, room));

    EXPECT_EQ(store.names, RememberedValueNames());
    const Strings head{"RoomName", "RoomGame", "Class", "Password", "DriverLimit"};
    EXPECT_EQ(Strings(store.names.begin(), store.names.begin() + 5), head);
    // Counts writes, not distinct names: FullRace is written at positions 17 and 23, and both must
    // stay, because the whole order is compared with RememberedValueNames.
    EXPECT_EQ(store.names.size(), 52u);
    EXPECT_EQ(store.names[17], "FullRace");
    EXPECT_EQ(store.names[23], "FullRace");
    EXPECT_EQ(store.names.back(), "AutoGears");
    const auto sealed = store.GetString(kCreateRoomOptionsKey, "Password");
    ASSERT_TRUE(sealed);
    EXPECT_NE(*sealed, "secret");
    // This switch is stored as one binary byte. The string is built with a length, because a
    // literal holding only a zero byte would come out empty.
    EXPECT_EQ(store.GetBinary(kCreateRoomOptionsKey, "AllowGateCrashers"), std::string(1, '\0'));
    EXPECT_EQ(store.GetDword(kCreateRoomOptionsKey, "DriverLimit"), 20u);

    RoomSettings loaded("Bob");
    LoadRememberedSettings(store, protector, loaded);
    RoomSettings expected = room;
    expected.GT = expected.NGT = expected.H24 = true; // written, never read back
    expected.DamageValue = 0;
    // Comparing the serialized texts covers many fields in one step, as far as Serialize writes
    // them.
    EXPECT_EQ(loaded.Serialize(), expected.Serialize());

    // A plain password of an older installation still loads; a long text is cut to 255 bytes.
    store.SetString(kCreateRoomOptionsKey, "Password", "plain");
    store.SetString(kCreateRoomOptionsKey, "RoomName", std::string(300, 'n'));
    // The text replaces the number 20 saved above. Since a number is expected, the load passes it
    // over and DriverLimit keeps the 4 that a new RoomSettings starts with, not 7 or 20.
    store.SetString(kCreateRoomOptionsKey, "DriverLimit", "7"); // wrong type: left alone
    RoomSettings again("Bob");
    LoadRememberedSettings(store, protector, again);
    EXPECT_EQ(again.Password, "plain");
    EXPECT_EQ(again.RoomName, std::string(255, 'n'));
    EXPECT_EQ(again.DriverLimit, 4);
}

TEST(RememberedSettings, NothingStoredKeepsTheDefaults) {
    InMemorySettings store;
    MarkingProtector protector;
    RoomSettings loaded("Bob");
    // With an empty store every read finds nothing, so loading must leave a new room exactly as
    // constructed.
    LoadRememberedSettings(store, protector, loaded);
    EXPECT_EQ(loaded.Serialize(), RoomSettings("Bob").Serialize());
}

} // namespace
