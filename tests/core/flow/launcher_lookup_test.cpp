// The launch reads the sample catalogue of share/web and the driver's game profile as the writers
// need them.
#include "core/content/catalogue.h"
#include "core/games/game_launcher_lookup.h"
#include "core/games/game_profile.h"
#include "support/fake_settings.h"
#include "support/recording_prompts.h"
#include "support/sample_catalogue.h"

#include <gtest/gtest.h>

using namespace qorsa;

namespace {

// Asks one lookup about mods, classes and tracks and checks which of its two sources answers: the
// sample catalogue gives names, track folders and cars, the profile store gives the install
// folder, the in-game name and the chosen car. Only mod 12 gets a profile, so mod 1 shows what a
// missing one yields.
TEST(CatalogueRaceLookup, GivesTheClassCarsTheTrackAndTheProfilesCar) {
    test_support::RecordingPrompts prompts;
    const auto catalogue = test::SampleCatalogue(prompts);
    ASSERT_FALSE(catalogue.HasNoMods());

    test_support::FakeSettings settings;
    games::GameProfiles profiles(catalogue, settings, prompts,
                                 [](std::int32_t, const std::string&) { return true; });
    // Mod 12 gets its install folder, its in-game name and, for class 121, car 1202.
    profiles.Replace({{12, {"C:\\Games\\F1 2002", "Player", {{121, 1202}}}}});
    const games::CatalogueRaceLookup lookup(catalogue, profiles);

    EXPECT_EQ(lookup.ModNameOf(12), "F1 2002");
    EXPECT_EQ(lookup.GameOf(12), 1);
    EXPECT_TRUE(lookup.HasGameProfile(12));
    EXPECT_FALSE(lookup.HasGameProfile(1));
    EXPECT_EQ(lookup.GameFolder(12), "C:\\Games\\F1 2002");
    // Without a profile the folder is an empty string, while a missing car is nullopt.
    EXPECT_EQ(lookup.GameFolder(1), "");
    EXPECT_EQ(lookup.InGameProfileName(12), "Player");
    EXPECT_EQ(lookup.ProfileVehicle(12, 121), 1202);
    EXPECT_EQ(lookup.ProfileVehicle(12, 11), std::nullopt);
    EXPECT_EQ(lookup.ProfileVehicle(1, 11), std::nullopt);
    // The first argument is a game id, not a mod id: 1 is what GameOf gave for mod 12.
    EXPECT_TRUE(lookup.TrackFolder(1, 101).has_value());
    EXPECT_EQ(lookup.TrackFolder(1, 99999), std::nullopt);
    EXPECT_EQ(lookup.TrackFolder(99, 101), std::nullopt);

    const auto cars = lookup.ClassVehicles(12, 121);
    // The two ASSERTs stop the test before an empty optional or a short list is indexed.
    ASSERT_TRUE(cars.has_value());
    ASSERT_GE(cars->size(), 2u);
    EXPECT_EQ((*cars)[0].id, 1201);
    EXPECT_EQ((*cars)[1].id, 1202);
    EXPECT_EQ((*cars)[0].driverName, "M. Schumacher");
    EXPECT_EQ((*cars)[0].ref.folder, "FERRARI");
    EXPECT_EQ((*cars)[0].ref.fileName, "FER_1");
    EXPECT_EQ((*cars)[0].ref.hdvName, "F2002_FER");
    // A class of another mod is not this mod's.
    EXPECT_EQ(lookup.ClassVehicles(12, 11), std::nullopt);
    EXPECT_EQ(lookup.ClassVehicles(77, 121), std::nullopt);
}

} // namespace
