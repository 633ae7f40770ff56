/*
 * Checks how a driver's profile text is rewritten for a race and how the settings for that rewrite
 * are made from a room. Profile() renders a list of key and value pairs as profile text, and
 * Replace() builds the expected list from the same base, so comparing the whole text also proves
 * that other lines and their order are untouched. The member settings apply to host and client
 * alike, while the rules are passed as a pointer that is null for a client. Later tests cover the
 * helpers behind single values, the rewrite on disk with its backup, and reading back the driver's
 * own rate.
 */
#include "core/games/player_profile.h"
#include "core/lobby/room_settings.h"

#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace qorsa::games;
using namespace qorsa::games::testing;

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// A profile as the game writes it: a section line, then key="value" lines with CRLF ends.
std::string Profile(const Lines& lines) {
    // The section line has to come first: a key is recognised only after a line feed, so a key on
    // the first line would not be edited.
    std::string text = "[ PLAYER ]\r\n";
    for (const auto& [key, value] : lines) {
        text += key + "=\"" + value + "\"\r\n";
    }
    return text;
}

// Works on a copy and keeps the order of the lines. A key that is not in the list is ignored
// rather than added, which matches how the profile is edited: missing lines stay missing.
Lines Replace(Lines lines, const Lines& changes) {
    for (const auto& [key, value] : changes) {
        for (auto& line : lines) {
            if (line.first == key) {
                line.second = value;
            }
        }
    }
    return lines;
}

// The order matters, because MemberLineConditions erases the entry at index 4. The two rate lines
// start with different numbers, 16 and 20, so an edit that reaches the wrong one is visible.
const Lines kProfile = {
    {"Player Name", "Bob"},
    {"Driver Name", "Bob Smith"},
    {"Vehicle File", "DATA\\VEHICLES\\OLD\\OLD.VEH"},
    {"Net Connection Type", "0"},
    {"Net Data Rate", "16"},
    {"Net Data Rate Max", "20"},
    {"Record Replays", "0"},
    {"Record Hotlaps", "0"},
    {"MULTI Allowed Vehicles", "ALL"},
    {"Settings Type", "1"},
    {"Announce Host", "0"},
    {"Scene File", "DATA\\Tracks\\Old\\Old.SCN"},
    {"Scene Description", "Old"},
    {"AI Database File", "DATA\\Tracks\\Old\\Old.AIW"},
    {"Max MP Players", "8"},
    {"Run Practice1", "0"},
    {"Run Practice2", "0"},
    {"Run Practice3", "0"},
    {"Run Practice4", "0"},
    {"Run Qualify", "0"},
    {"Run Warmup", "0"},
    {"MULTI Weather", "5"},
    {"MULTI Flag Rules", "0"},
    {"MULTI Fuel Consumption Multiplier", "1"},
    {"MULTI Tire Wear Multiplier", "1"},
    {"MULTI Failure Rate", "0"},
    {"MULTI Race Length", "0.50000"},
    {"Damage Multiplier", "50"},
    {"Multi Allowed Aids", "0"},
};

// With manual rates off, the number of visible cars is what goes into both rate lines, so 7 here
// becomes "7" in each of them. kMemberChanges repeats the values chosen here and must be changed
// together with them.
MemberProfileSettings Member() {
    MemberProfileSettings m;
    m.manualDatarates = false;
    m.visibleCars = 7;
    m.vehicle = ProfileVehicle{"DATA\\Vehicles\\F1_TEAM\\CAR1.VEH", "Ann Lee"};
    return m;
}

// Sessions not set here keep their defaults, and the host test expects those as "1": Practice1,
// Practice3, Practice4 and Qualify. Race length 10 becomes "0.10000", and forbidding the steering
// aid turns the mask into -129.
HostProfileRules Host() {
    HostProfileRules h;
    h.gameSpy = true;
    h.scene = {"DATA\\Tracks\\Monza\\Monza.SCN", "Monza", "DATA\\Tracks\\Monza\\Monza.AIW"};
    h.practice2 = false;
    h.warmUp = false;
    h.weatherValue = 2;
    h.flagRules = true;
    h.fuelUsage = 3;
    h.tyreWear = 2;
    h.mechFailsValue = 1;
    h.raceLength = 10;
    h.damageMultiplier = 75;
    h.aids.steering = false;
    return h;
}

// The lines that change for host and client alike. The connection type and the two record lines
// are "1" without any field of Member() asking for it.
const Lines kMemberChanges = {
    {"Net Connection Type", "1"}, {"Net Data Rate", "7"},
    {"Net Data Rate Max", "7"},   {"Vehicle File", "DATA\\Vehicles\\F1_TEAM\\CAR1.VEH"},
    {"Driver Name", "Ann Lee"},   {"Record Replays", "1"},
    {"Record Hotlaps", "1"},
};

} // namespace

TEST(PlayerProfile, ClientGetsOnlyTheMemberLines) {
    // The null rules pointer is what marks a client. The scene, session and "MULTI" rule lines
    // must then keep the driver's own values.
    const auto out = ApplyRaceSettings(Profile(kProfile), Member(), nullptr);
    EXPECT_EQ(out, Profile(Replace(kProfile, kMemberChanges)));
}

TEST(PlayerProfile, HostAlsoGetsEveryRuleLine) {
    const auto rules = Host();
    const auto out = ApplyRaceSettings(Profile(kProfile), Member(), &rules);
    // The expected text is built in two layers, first the member lines and then the rule lines,
    // because a host gets both. Settings Type "5" and Max MP Players "16" are expected although
    // Host() sets neither of them.
    auto expected = Replace(kProfile, kMemberChanges);
    expected = Replace(expected, {
                                     {"Settings Type", "5"},
                                     {"Announce Host", "1"},
                                     {"Scene File", "DATA\\Tracks\\Monza\\Monza.SCN"},
                                     {"Scene Description", "Monza"},
                                     {"AI Database File", "DATA\\Tracks\\Monza\\Monza.AIW"},
                                     {"Max MP Players", "16"},
                                     {"Run Practice1", "1"},
                                     {"Run Practice2", "0"},
                                     {"Run Practice3", "1"},
                                     {"Run Practice4", "1"},
                                     {"Run Qualify", "1"},
                                     {"Run Warmup", "0"},
                                     {"MULTI Weather", "2"},
                                     {"MULTI Flag Rules", "1"},
                                     {"MULTI Fuel Consumption Multiplier", "3"},
                                     {"MULTI Tire Wear Multiplier", "2"},
                                     {"MULTI Failure Rate", "1"},
                                     {"MULTI Race Length", "0.10000"},
                                     {"Damage Multiplier", "75"},
                                     {"Multi Allowed Aids", "-129"},
                                 });
    EXPECT_EQ(out, Profile(expected));
}

TEST(PlayerProfile, MemberLineConditions) {
    // Manual rates keep the driver's own rate lines; no car leaves the car lines; GTR gets the
    // allowed-vehicles filter; a missing rate line is never added.
    auto m = Member();
    m.manualDatarates = true;
    m.vehicle.reset();
    // The filter depends on this flag alone here. Host and client code set it from the mod name,
    // which the room settings test checks with "GTR" and "F1 2002".
    m.gtrAllowedVehicles = true;
    Lines withoutRate = kProfile;
    // Removing the line shows that an edit whose key is absent adds nothing, even when the
    // settings ask for a rate.
    withoutRate.erase(withoutRate.begin() + 4); // "Net Data Rate"
    const auto out = ApplyRaceSettings(Profile(withoutRate), m, nullptr);
    EXPECT_EQ(out, Profile(Replace(withoutRate,
                                   {{"Net Connection Type", "1"},
                                    {"Record Replays", "1"},
                                    {"Record Hotlaps", "1"},
                                    {"MULTI Allowed Vehicles", "OR: FIA 24H PROF PRO24 N24"}})));

    m.manualDatarates = false;
    const auto rated = ApplyRaceSettings(Profile(withoutRate), m, nullptr);
    // The search text includes the equals sign and the quote, so the remaining "Net Data Rate Max"
    // line cannot match it by its common beginning.
    EXPECT_EQ(rated.find("Net Data Rate=\""), std::string::npos);
    EXPECT_NE(rated.find("\r\nNet Data Rate Max=\"7\"\r\n"), std::string::npos);
}

TEST(PlayerProfile, KeyOnTheFirstLineIsNotFound) {
    // Both keys are ones the member settings change, but only the second follows a line feed, so
    // the first keeps "0" while the second becomes "1".
    const std::string text = "Net Connection Type=\"0\"\r\nRecord Replays=\"0\"\r\n";
    EXPECT_EQ(ApplyRaceSettings(text, Member(), nullptr),
              "Net Connection Type=\"0\"\r\nRecord Replays=\"1\"\r\n");
}

// The mask starts with all bits set, which is -1, and each forbidden aid clears its own bit.
// Steering clears bit 7, so -1 - 128 = -129, and braking clears bit 8, so -1 - 256 = -257.
// Traction and anti-lock together clear bits 0 and 1, which gives ~3 = -4. With all eleven aids
// forbidden the low eleven bits are gone: ~0x7FF = -2048. The higher bits stay set, so the value
// remains negative.
TEST(PlayerProfile, AidsMask) {
    struct Case {
        const char* what;
        AllowedAids aids;
        int mask;
    } cases[] = {
        {"all aids allowed", {}, -1},
        {"steering help forbidden",
         [] {
             AllowedAids a;
             a.steering = false;
             return a;
         }(),
         -129},
        {"braking help forbidden",
         [] {
             AllowedAids a;
             a.braking = false;
             return a;
         }(),
         -257},
        {"traction and anti-lock forbidden",
         [] {
             AllowedAids a;
             a.traction = false;
             a.antiLock = false;
             return a;
         }(),
         -4},
        {"all forbidden",
         AllowedAids{false, false, false, false, false, false, false, false, false, false, false},
         -2048},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AidsMask(c.aids), c.mask) << c.what;
    }
}

// The length is a percentage divided by 100 and written with trailing zeros. The 5 case guards the
// zero after the point: it must give "0.05000", not "0.50000".
TEST(PlayerProfile, RaceLengthIsAFractionWithFiveDecimals) {
    const std::pair<int, const char*> cases[] = {
        {10, "0.10000"}, {100, "1.00000"}, {5, "0.05000"}, {33, "0.33000"}};
    for (const auto& [length, text] : cases) {
        EXPECT_EQ(RaceLengthText(length), text) << length;
    }
}

TEST(PlayerProfile, VehicleFileValueIsUpperCasedExceptTheVehiclesText) {
    // The folder arguments start with a backslash, but the result does not. The upper case reaches
    // the first folder, the team and the car, and ".VEH" is appended, while "Vehicles" keeps its
    // spelling.
    EXPECT_EQ(VehicleFileValue("\\Data", "\\Vehicles", "f1_team", "car1"),
              "DATA\\Vehicles\\F1_TEAM\\CAR1.VEH");
}

TEST(PlayerProfile, SceneLinesComeFromTheFilesFoundOnDisk) {
    TempFolder game;
    // The lookup needs real files, so both the scene and the AI file are created. The results are
    // still Windows-style paths with the first folder in upper case, not the paths used on disk.
    WriteFile(game / "Data/Tracks/Monza/Monza.SCN", "scene");
    WriteFile(game / "Data/Tracks/Monza/Monza.AIW", "ai");
    const auto found = FindSceneLines(game.Path(), "\\Data", "\\Tracks", "Monza", JoinWindowsPath);
    EXPECT_EQ(found.sceneFile, "DATA\\Tracks\\Monza\\Monza.SCN");
    EXPECT_EQ(found.sceneDescription, "Monza");
    EXPECT_EQ(found.aiDatabaseFile, "DATA\\Tracks\\Monza\\Monza.AIW");

    // A track not on disk changes no scene file line, so the game keeps a working scene.
    const auto missing = FindSceneLines(game.Path(), "\\Data", "\\Tracks", "Spa", JoinWindowsPath);
    EXPECT_EQ(missing.sceneFile, "");
    EXPECT_EQ(missing.aiDatabaseFile, "");
    // The description comes from the track name and does not depend on the disk, so it is filled
    // even when both file values are empty.
    EXPECT_EQ(missing.sceneDescription, "Spa");
}

TEST(PlayerProfile, WriteRaceSettingsBacksUpAndRewrites) {
    TempFolder dir;
    const auto plr = dir / "Save/Bob/Bob.PLR";
    WriteFile(plr, Profile(kProfile));
    RaceJournal journal(dir / "user/race-journal");
    // The journal comes before the rewrite, since the backup is made through it. Afterwards the
    // profile has the race values and the .QORSA_BAK copy beside it has the driver's own.
    ASSERT_TRUE(WriteRaceSettings(journal, plr, Member(), nullptr));
    EXPECT_EQ(ReadFile(plr), Profile(Replace(kProfile, kMemberChanges)));
    EXPECT_EQ(ReadFile(dir / "Save/Bob/Bob.PLR.QORSA_BAK"), Profile(kProfile));
    // A missing profile is reported by the return value, and no new file may be created in its
    // place.
    EXPECT_FALSE(WriteRaceSettings(journal, dir / "Save/None/None.PLR", Member(), nullptr));
    EXPECT_FALSE(Exists(dir / "Save/None/None.PLR"));
}

TEST(PlayerProfile, OwnNetworkRate) {
    TempFolder dir;
    RecordingPrompts prompts;
    // The first argument says that no profile was found. The result is then empty and the driver
    // gets one message.
    EXPECT_EQ(OwnNetworkRate(false, dir / "x.PLR", prompts), "");
    // This stops the test on a wrong count, because the next line reads element 0.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], "Profile NOT FOUND !");

    struct Case {
        const char* profile;
        const char* rate;
    } cases[] = {
        {"x\r\nNet Data Rate Max=\"20\"\r\nNet Data Rate=\"12\"\r\n", "12"},
        {"x\r\nNet Data Rate=\"007\"\r\n", "7"},
        {"x\r\nOther=\"1\"\r\n", "0"},
    };
    // Each profile starts with a filler line so that the keys follow a line feed. In the first one
    // the Max line stands ahead of the wanted key and must be passed over. "007" comes back as
    // "7", so the value is read as a number, and a missing line gives "0".
    for (const auto& c : cases) {
        WriteFile(dir / "p.PLR", c.profile);
        EXPECT_EQ(OwnNetworkRate(true, dir / "p.PLR", prompts), c.rate) << c.profile;
    }
    // The count is still the one from the first call: a profile without a rate line is not worth a
    // message.
    EXPECT_EQ(prompts.Messages().size(), 1u);
}

TEST(PlayerProfile, RoomSettingsOfAHostAndAClient) {
    // Fields that are not set keep the room's defaults. The expected lines rely on Practice2,
    // Practice4 and the warm-up being on by default, so a changed default fails this test.
    qorsa::lobby::RoomSettings room("Bob");
    room.ManualDatarates = false;
    room.GameSpy = false;
    room.Practice1 = false;
    room.Practice3 = false;
    room.Qually = false;
    room.WeatherValue = 4;
    room.FlagRules = false;
    room.FuelUsage = 6;
    room.TyreWear = 5;
    room.MechFailsValue = 3;
    room.RaceLength = 100;
    room.DamageMultiplier = 0;
    room.Clutch = false;
    room.PitLane = false;
    const ProfileVehicle car{"DATA\\Vehicles\\GT\\CAR.VEH", "Ann"};
    const auto member = MemberSettingsOf(room, 6, car, "GTR");
    // The empty third value stands for an AI file that was not found. The expected host text below
    // has no change for "AI Database File", so that line must keep its old value.
    const auto host = HostRulesOf(room, {"S.SCN", "Spa", ""});

    const Lines memberLines = {
        {"Net Connection Type", "1"}, {"Net Data Rate", "6"},
        {"Net Data Rate Max", "6"},   {"Vehicle File", car.vehicleFile},
        {"Driver Name", "Ann"},       {"Record Replays", "1"},
        {"Record Hotlaps", "1"},      {"MULTI Allowed Vehicles", "OR: FIA 24H PROF PRO24 N24"}};
    const auto clientOut = ApplyRaceSettings(Profile(kProfile), member, nullptr);
    EXPECT_EQ(clientOut, Profile(Replace(kProfile, memberLines)));

    const auto hostOut = ApplyRaceSettings(Profile(kProfile), member, &host);
    auto expected = Replace(kProfile, memberLines);
    // Clutch and pit lane are the two forbidden aids. They clear bits 4 and 10, 0x10 + 0x400 =
    // 0x410, and inverting that gives -1041.
    expected = Replace(expected, {{"Settings Type", "5"},
                                  {"Announce Host", "0"},
                                  {"Scene File", "S.SCN"},
                                  {"Scene Description", "Spa"},
                                  {"Max MP Players", "16"},
                                  {"Run Practice1", "0"},
                                  {"Run Practice2", "1"},
                                  {"Run Practice3", "0"},
                                  {"Run Practice4", "1"},
                                  {"Run Qualify", "0"},
                                  {"Run Warmup", "1"},
                                  {"MULTI Weather", "4"},
                                  {"MULTI Flag Rules", "0"},
                                  {"MULTI Fuel Consumption Multiplier", "6"},
                                  {"MULTI Tire Wear Multiplier", "5"},
                                  {"MULTI Failure Rate", "3"},
                                  {"MULTI Race Length", "1.00000"},
                                  {"Damage Multiplier", "0"},
                                  {"Multi Allowed Aids", std::to_string(~0x410)}});
    EXPECT_EQ(hostOut, Profile(expected));

    // Manual rates and another mod: the rate lines and the GTR filter stay.
    room.ManualDatarates = true;
    // The car is absent, so the vehicle and driver lines also stay as they were, and the 6 is
    // passed but not used because the rates are manual.
    const auto manual = MemberSettingsOf(room, 6, std::nullopt, "F1 2002");
    EXPECT_EQ(ApplyRaceSettings(Profile(kProfile), manual, nullptr),
              Profile(Replace(kProfile, {{"Net Connection Type", "1"},
                                         {"Record Replays", "1"},
                                         {"Record Hotlaps", "1"}})));
}
