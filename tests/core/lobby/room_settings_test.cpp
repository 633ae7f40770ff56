/*
 * Pins the comma-separated text that carries a room's settings, by serialising known rooms,
 * parsing the text and serialising again. Comparing whole texts catches a field that moves,
 * vanishes or changes its format. The remaining tests cover incomplete input, the lists of choices
 * and the lap calculation.
 */
#include "core/lobby/room_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qorsa::lobby;

namespace {

// The exact text for a new room hosted by Bob: 58 fields, so 57 commas. Field order is part of the
// format, and empty fields still keep their place.
const char* const kBob =
    "0,Bob,N,1.000,,,Bob's Room,,0,0,Y,Y,4,N,N,N,Y,Y,Y,0,0,,Y,Y,Y,Y,Y,Y,Y,Y,,0,"
    "1,1,10,3,,0,,0,11,8,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,100,,Y,0";

TEST(RoomSettings, DefaultsForBobSerialiseToTheKnownText) {
    const RoomSettings bob("Bob");
    const std::string wire = bob.Serialize();
    EXPECT_EQ(wire, kBob);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), ','), 57);
    EXPECT_EQ(RoomSettings::Parse(kBob).Serialize(), kBob);
}

TEST(RoomSettings, EveryFieldSurvivesTheRoundTrip) {
    RoomSettings s("Host");
    s.RoomNumber = -12;
    s.StatusFlag = true;
    s.GameVersion = "1.001";
    s.RoomInfo = "10.0.0.9";
    s.RoomStatus = "RACING";
    s.RoomName = "Night Race";
    s.Password = "secret";
    s.RoomGame = 12;
    s.Class = 3;
    s.AllowGateCrashers = false;
    s.ManualDatarates = false;
    s.DriverLimit = 16;
    s.Ranked = true;
    s.GameSpy = true;
    s.ClosedQualify = true;
    s.GT = false;
    s.NGT = false;
    s.H24 = false;
    s.TrackID = 77;
    s.WeatherValue = 4;
    s.Weather = "Raining";
    s.Practice3 = false;
    s.WarmUp = false;
    s.FullRace = false;
    s.MechFails = "Time Scaled";
    s.MechFailsValue = 2;
    s.TyreWear = 7;
    s.FuelUsage = 6;
    s.RaceLength = 100;
    s.QuallyLaps = 12;
    s.MinimumLevelText = "Pro";
    s.MinimumLevel = 2;
    s.DistanceText = "50%";
    s.Distance = 3;
    s.NumPlayers = 22;
    s.NumSpectators = 0;
    s.Collisions = false;
    s.Invunerability = false;
    s.Clutch = false;
    s.DamageMultiplier = 0;
    s.Damage = "Semi Real";
    s.AutoGears = false;
    s.DamageValue = 1;
    // Set only to prove that drivers are left out of the text, so a parsed room starts with none.
    s.Drivers["Ann"] = {"Ann", "x", "0", "1000"};

    const std::string wire = s.Serialize();
    EXPECT_EQ(wire.find("Ann"), std::string::npos) << "members never travel";
    const RoomSettings back = RoomSettings::Parse(wire);
    EXPECT_EQ(back.Serialize(), wire);
    // Comparing texts alone would miss a field that both directions leave out, so some values are
    // also read directly.
    EXPECT_EQ(back.RoomNumber, -12);
    EXPECT_EQ(back.RaceLength, 100);
    EXPECT_EQ(back.QuallyLaps, 12);
    EXPECT_FALSE(back.H24);
    EXPECT_EQ(back.Damage, "Semi Real");
    EXPECT_EQ(back.DamageValue, 1);
    EXPECT_TRUE(back.Drivers.empty());
}

TEST(RoomSettings, ShortOrOddTextsParseWithoutError) {
    struct Case {
        std::string text;
        std::string wire;
    } cases[] = {
        // Missing fields become 0, N or empty.
        {"", "0,,N,,,,,,0,0,N,N,0,N,N,N,N,N,N,0,0,,N,N,N,N,N,N,N,N,,0,0,0,0,0,,0,,0,0,0,N,N,N,N,"
             "N,N,N,N,N,N,N,N,0,,N,0"},
        {"5,Ann", "5,Ann,N,,,,,,0,0,N,N,0,N,N,N,N,N,N,0,0,,N,N,N,N,N,N,N,N,,0,0,0,0,0,,0,,0,0,0,"
                  "N,N,N,N,N,N,N,N,N,N,N,N,0,,N,0"},
        // Integers read like atoi; flags are only "Y".
        {"x7,Ann,y,,,,,,12abc", "0,Ann,N,,,,,,12,0,N,N,0,N,N,N,N,N,N,0,0,,N,N,N,N,N,N,N,N,,0,0,"
                                "0,0,0,,0,,0,0,0,N,N,N,N,N,N,N,N,N,N,N,N,0,,N,0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoomSettings::Parse(c.text).Serialize(), c.wire) << c.text;
    }
    // The last field takes the rest; as a number it reads its leading digits.
    EXPECT_EQ(RoomSettings::Parse(std::string(kBob) + "7,extra,fields").DamageValue, 7);
}

TEST(RoomSettings, ValueLists) {
    // The flag selects which choices exist, and some lists are empty for one of its values.
    // Positions matter too: "Semi Real" is at index 1, the `DamageValue` paired with it in the
    // round trip above.
    EXPECT_EQ(WeatherList(true).front(), "Changing Weather");
    EXPECT_EQ(WeatherList(true).size(), 6u);
    EXPECT_EQ(WeatherList(false).back(), "Real");
    EXPECT_EQ(MechFailsList(true).size(), 4u);
    EXPECT_TRUE(MechFailsList(false).empty());
    EXPECT_EQ(MinimumLevelList(false).at(3), "Expert");
    EXPECT_TRUE(MinimumLevelList(true).empty());
    EXPECT_EQ(DistanceList(false).at(4), "100%");
    EXPECT_TRUE(DistanceList(true).empty());
    EXPECT_EQ(DamageList(false).at(1), "Semi Real");
    EXPECT_TRUE(DamageList(true).empty());
}

TEST(RoomSettings, RaceLapsDropTheFraction) {
    // Laps times percent, divided by 100 and cut: 71 at 10% is 7.1, giving 7, and 53 at 5% is
    // 2.65, giving 2. In the last case the product is 200000000000, which does not fit in 32 bits.
    EXPECT_EQ(RaceLaps(71, 10), 7);
    EXPECT_EQ(RaceLaps(71, 100), 71);
    EXPECT_EQ(RaceLaps(53, 5), 2);
    EXPECT_EQ(RaceLaps(2000000000, 100), 2000000000);
}

} // namespace
