/*
 * Covers the life of stored game profiles: loading them from settings, verifying them against the
 * catalogue and the installed games, writing them back, and announcing them as text lines. Loading
 * reads the store, keeps in a table the profiles that pass, and rewrites the store from that table
 * unless the catalogue is empty. Saving and announcing work from the table, so a profile must be
 * loaded or put there with Replace first. The fakes record what was stored, shown and sent, and a
 * test compares those records afterwards.
 */
#include "core/common/text_fields.h"
#include "core/content/catalogue.h"
#include "core/games/game_profile.h"
#include "support/fake_settings.h"
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace qorsa::games;
using qorsa::content::Catalogue;
using qorsa::content::CatalogueTexts;
using qorsa::test_support::FakeSettings;
using qorsa::test_support::RecordingPrompts;

namespace {

// Mods 3 (RS3), 7 (F1RC) and 12 (F1 2002) with a few classes and cars.
Catalogue SampleCatalogue() {
    CatalogueTexts texts;
    texts.games = "1,F1 2002;\n4,Racing Simulation 3;\n5,F1 Racing Championship;";
    texts.mods = "12,1,F1 2002,,,,;\n3,4,RS3,,,,;\n7,5,F1RC,,,,;";
    // Rows start with class id and mod id: classes 3 and 5 belong to mod 12, 31 to mod 3 and 71 to
    // mod 7.
    texts.classes = "3,12,Front;\n5,12,Back;\n31,3,RS3;\n71,7,F1 2000;";
    // Rows start with vehicle, mod and class id. Vehicle 40 belongs to class 3 and 41 to class 5,
    // so class 3 with vehicle 41 is a mismatch although both ids exist.
    texts.vehicles = "40,12,3,A,F,t,f,,,,h;\n41,12,5,B,F,t,f,,,,h;\n1,3,31,C,F,t,f,,,,h;\n"
                     "701,7,71,D,F,t,f,,,,h;";
    RecordingPrompts quiet;
    return Catalogue::FromTexts(texts, quiet);
}

// Models a start on which no catalogue texts arrived: there are no mods to check stored profiles
// against.
Catalogue EmptyCatalogue() {
    RecordingPrompts quiet;
    return Catalogue::FromTexts(CatalogueTexts{}, quiet);
}

// Game folders that "have" their marker file.
MarkerCheck InstalledIn(std::set<std::string> folders) {
    // The set is captured by value so the check stays usable after this function returns. The mod
    // id is ignored; the path alone decides.
    return [folders](std::int32_t, const std::string& path) { return folders.count(path) != 0; };
}

const std::string kRoot = "QORSA\\GameProfiles4";

// Writes the stored layout directly, without going through GameProfiles: one key per mod with Path
// and Profile, and below it one key per class with VehicleId. Keys and vehicles are taken as text
// so that tests can store malformed ones such as "3x" or "03".
void StoreProfile(FakeSettings& settings, const std::string& modKey, const std::string& path,
                  const std::string& profile,
                  const std::vector<std::pair<std::string, std::string>>& classes = {}) {
    const auto key = kRoot + "\\" + modKey;
    settings.SetString(key, "Path", path);
    settings.SetString(key, "Profile", profile);
    for (const auto& [classKey, vehicle] : classes) {
        settings.SetString(key + "\\" + classKey, "VehicleId", vehicle);
    }
}

struct Sent {
    std::vector<std::string> lines;
    CommandSender Sender() {
        // The sender captures this, so the Sent object must outlive it and stay where it is.
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

} // namespace

TEST(GameProfilesAnnounce, ProfilesGoInAscendingModOrderAfterTheReset) {
    FakeSettings settings;
    // Mod 7 is stored before mod 3, so the expected order has to come from the ids and not from
    // the order of storing.
    StoreProfile(settings, "7", "c:\\F1RC", "Ace", {{"71", "701"}});
    StoreProfile(settings, "3", "c:\\RS3", "Ace");
    const auto catalogue = SampleCatalogue();
    RecordingPrompts prompts;
    GameProfiles profiles(catalogue, settings, prompts, InstalledIn({"c:\\F1RC", "c:\\RS3"}));
    profiles.LoadGameProfiles();

    Sent sent;
    profiles.AnnounceGames("Ace", sent.Sender());
    // After the profile name comes one "mod,class,vehicle;" group per car. The RS3 profile has no
    // cars, so its line stops at the comma after the name.
    const std::vector<std::string> expected = {"GAME_RESET:Ace", "GAME:Ace:RS3,Ace,",
                                               "GAME:Ace:F1RC,Ace,7,71,701;"};
    EXPECT_EQ(sent.lines, expected);
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST(GameProfilesAnnounce, LineFormatAndEmptyTable) {
    const auto catalogue = SampleCatalogue();
    GameProfileTable table;
    EXPECT_EQ(AnnouncementLines(table, catalogue, "Ace"),
              std::vector<std::string>{"GAME_RESET:Ace"});

    // Class 5 is given first, but vehicleByClass is a map sorted by class id, so the line starts
    // with 12,3,40.
    table[12] = GameProfile{"c:\\F1 2002", "Ace", {{5, 41}, {3, 40}}};
    const std::vector<std::string> expected = {"GAME_RESET:Ace",
                                               "GAME:Ace:F1 2002,Ace,12,3,40;12,5,41;"};
    EXPECT_EQ(AnnouncementLines(table, catalogue, "Ace"), expected);
}

TEST(GameProfilesSave, WithAnnouncementRewritesTheStoreThenSends) {
    FakeSettings settings;
    // A leftover from an earlier save: mod 99 is absent from the new table, so it must vanish
    // along with its class key.
    StoreProfile(settings, "99", "c:\\old", "Stale", {{"1", "2"}});
    const auto catalogue = SampleCatalogue();
    RecordingPrompts prompts;
    // No game counts as installed, yet both profiles are saved below: Replace and SaveGameProfiles
    // do not drop profiles over a missing marker.
    GameProfiles profiles(catalogue, settings, prompts, InstalledIn({}));
    profiles.Replace({{7, {"c:\\F1RC", "Bo", {{71, 701}}}}, {3, {"c:\\RS3", "Bo", {}}}});

    Sent sent;
    std::size_t keysWhenSent = 0;
    profiles.SaveGameProfiles(true, "Bo", [&](const std::string& line) {
        // Counts the stored mods at the moment of sending. It would be 1, the old key 99, if
        // sending came before the rewrite, and would stay 0 if nothing were sent.
        keysWhenSent = settings.SubKeys(kRoot).size();
        sent.lines.push_back(line);
    });
    EXPECT_EQ(keysWhenSent, 2u) << "the store is rewritten before the announcement";
    EXPECT_EQ(settings.SubKeys(kRoot), (std::vector<std::string>{"3", "7"}));
    EXPECT_EQ(settings.GetString(kRoot + "\\7", "Path"), "c:\\F1RC");
    EXPECT_EQ(settings.GetString(kRoot + "\\7", "Profile"), "Bo");
    EXPECT_EQ(settings.GetString(kRoot + "\\7\\71", "VehicleId"), "701");
    // A profile without cars leaves no class keys below its mod.
    EXPECT_EQ(settings.SubKeys(kRoot + "\\3"), std::vector<std::string>{});
    EXPECT_EQ(sent.lines.size(), 3u);
    EXPECT_EQ(sent.lines.front(), "GAME_RESET:Bo");

    // Without announcement nothing is sent.
    sent.lines.clear();
    profiles.SaveGameProfiles(false, "Bo", sent.Sender());
    EXPECT_TRUE(sent.lines.empty());
}

TEST(GameProfilesLoad, StoredProfilesAgainstTheCatalogue) {
    struct Case {
        const char* label;
        std::string modKey;
        std::vector<std::pair<std::string, std::string>> classes;
        bool installed;
        bool kept;
        // Separates the two ways to be dropped: a missing marker or unknown mod goes silently,
        // while a class and vehicle pair that does not match the catalogue shows a message.
        bool warned;
        // Expected pairs after number parsing: "3x" gives class 3 and " 40 km" gives vehicle 40,
        // because leading blanks are skipped and reading stops at the first character that is no
        // digit.
        std::map<std::int32_t, std::int32_t> vehicles;
    } cases[] = {
        {"valid with cars",
         "12",
         {{"3", "40"}, {"5", "41"}},
         true,
         true,
         false,
         {{3, 40}, {5, 41}}},
        {"no classes passes", "12", {}, true, true, false, {}},
        {"marker missing fails silently", "12", {{"3", "40"}}, false, false, false, {}},
        {"mod not in the catalogue", "13", {}, true, false, false, {}},
        {"name that is no number reads as mod 0", "abc", {}, true, false, false, {}},
        {"vehicle not in the class", "12", {{"3", "41"}}, true, false, true, {}},
        {"class not in the mod", "12", {{"31", "1"}}, true, false, true, {}},
        {"class name read like atoi", "12", {{"3x", "40"}}, true, true, false, {{3, 40}}},
        {"vehicle read like atoi", "12", {{"3", " 40 km"}}, true, true, false, {{3, 40}}},
    };
    for (const auto& c : cases) {
        FakeSettings settings;
        StoreProfile(settings, c.modKey, "c:\\Game", "Ace", c.classes);
        const auto catalogue = SampleCatalogue();
        RecordingPrompts prompts;
        GameProfiles profiles(
            catalogue, settings, prompts,
            InstalledIn(c.installed ? std::set<std::string>{"c:\\Game"} : std::set<std::string>{}));
        profiles.LoadGameProfiles();

        // Converted as the load does it, so "abc" is looked up as mod 0 and "13" as 13.
        const auto modId = qorsa::common::AtoI(c.modKey);
        // Must be an ASSERT, since the code below dereferences the result of Find. A failure here
        // ends the whole test, including the remaining cases.
        ASSERT_EQ(profiles.Find(modId) != nullptr, c.kept) << c.label;
        EXPECT_EQ(prompts.Messages().size(), c.warned ? 1u : 0u) << c.label;
        if (c.warned) {
            EXPECT_EQ(prompts.Messages().front(), kProfileNotVerifiedMessage) << c.label;
        }
        // The store afterwards holds exactly the profiles that passed.
        EXPECT_EQ(settings.SubKeys(kRoot).size(), c.kept ? 1u : 0u) << c.label;
        if (c.kept) {
            EXPECT_EQ(profiles.Find(modId)->vehicleByClass, c.vehicles) << c.label;
            EXPECT_EQ(profiles.PathFor(modId), "c:\\Game") << c.label;
            EXPECT_EQ(profiles.ProfileNameFor(modId), "Ace") << c.label;
        }
    }
}

TEST(GameProfilesLoad, ClassWithoutVehicleIdReadsAsVehicleZero) {
    for (const bool catalogueHasVehicleZero : {false, true}) {
        FakeSettings settings;
        StoreProfile(settings, "12", "c:\\Game", "Ace");
        // Creates the class key without any value in it, unlike StoreProfile, which would write a
        // VehicleId as well.
        settings.CreateKey(kRoot + "\\12\\3");
        settings.SetDword(kRoot + "\\12\\5", "VehicleId", 41); // not a string: also 0
        CatalogueTexts texts;
        texts.games = "1,F1 2002;";
        texts.mods = "12,1,F1 2002,,,,;";
        texts.classes = "3,12,Front;\n5,12,Back;";
        // With vehicle 0 listed in both classes the pairs 3/0 and 5/0 are valid and the profile
        // stays. With 40 and 41 instead, the same zeros match nothing and the profile is dropped.
        texts.vehicles = catalogueHasVehicleZero ? "0,12,3,A,F,t,f,,,,h;\n0,12,5,A,F,t,f,,,,h;"
                                                 : "40,12,3,A,F,t,f,,,,h;\n41,12,5,A,F,t,f,,,,h;";
        RecordingPrompts quiet;
        const auto catalogue = Catalogue::FromTexts(texts, quiet);
        RecordingPrompts prompts;
        GameProfiles profiles(catalogue, settings, prompts, InstalledIn({"c:\\Game"}));
        profiles.LoadGameProfiles();

        if (catalogueHasVehicleZero) {
            ASSERT_NE(profiles.Find(12), nullptr);
            EXPECT_EQ(profiles.Find(12)->vehicleByClass,
                      (std::map<std::int32_t, std::int32_t>{{3, 0}, {5, 0}}));
            EXPECT_TRUE(prompts.Messages().empty());
        } else {
            EXPECT_EQ(profiles.Find(12), nullptr);
            // Two classes fail here, but the profile gives one message.
            EXPECT_EQ(prompts.Messages(), std::vector<std::string>{kProfileNotVerifiedMessage});
        }
    }
}

TEST(GameProfilesLoad, OneWarningPerFailingProfileAndTheFirstKeyOfAModWins) {
    FakeSettings settings;
    StoreProfile(settings, "12", "c:\\F1", "Ace", {{"3", "999"}, {"5", "999"}});
    // "03" and "3" both read as mod 3. "03" comes first by text order as well as by storing, so
    // its profile is the one kept.
    StoreProfile(settings, "03", "c:\\RS3-first", "First");
    StoreProfile(settings, "3", "c:\\RS3-second", "Second");
    StoreProfile(settings, "7", "c:\\F1RC", "Ace", {{"71", "1"}});
    const auto catalogue = SampleCatalogue();
    RecordingPrompts prompts;
    GameProfiles profiles(catalogue, settings, prompts,
                          InstalledIn({"c:\\F1", "c:\\RS3-first", "c:\\RS3-second", "c:\\F1RC"}));
    profiles.LoadGameProfiles();

    // One message each for mods 12 and 7; the second key of mod 3 is passed over without one.
    EXPECT_EQ(prompts.Messages().size(), 2u);
    EXPECT_EQ(profiles.Table().size(), 1u);
    EXPECT_EQ(profiles.ProfileNameFor(3), "First");
    // Keys are written back from the numeric id, so "03" returns as "3".
    EXPECT_EQ(settings.SubKeys(kRoot), std::vector<std::string>{"3"});
}

TEST(GameProfilesLoad, OverlongStoredTextCountsAsMissing) {
    FakeSettings settings;
    // 255 characters is one too many and reads as an empty name; 254, used for mod 7, is the
    // longest that comes back whole.
    StoreProfile(settings, "3", "c:\\RS3", std::string(255, 'x'));
    StoreProfile(settings, "7", "c:\\F1RC", std::string(254, 'y'));
    const auto catalogue = SampleCatalogue();
    RecordingPrompts prompts;
    GameProfiles profiles(catalogue, settings, prompts, InstalledIn({"c:\\RS3", "c:\\F1RC"}));
    profiles.LoadGameProfiles();
    EXPECT_EQ(profiles.ProfileNameFor(3), "");
    EXPECT_EQ(profiles.ProfileNameFor(7), std::string(254, 'y'));
}

TEST(GameProfilesLoad, WebServerUnreachableKeepsTheStoredProfiles) {
    FakeSettings settings;
    StoreProfile(settings, "12", "c:\\F1", "Ace", {{"3", "40"}});
    StoreProfile(settings, "3", "c:\\RS3", "Ace");
    // A full copy of the fake's contents, so the later comparison notices a change to any key or
    // value, not just to the list of mods.
    const auto before = settings.keys;

    const auto catalogue = EmptyCatalogue();
    RecordingPrompts prompts;
    GameProfiles profiles(catalogue, settings, prompts, InstalledIn({"c:\\F1", "c:\\RS3"}));
    profiles.LoadGameProfiles();

    EXPECT_TRUE(profiles.Table().empty());
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_EQ(settings.keys, before);
    Sent sent;
    profiles.AnnounceGames("Ace", sent.Sender());
    // The reset line goes out even when there is no profile to announce.
    EXPECT_EQ(sent.lines, std::vector<std::string>{"GAME_RESET:Ace"});

    // The next start, with the catalogue back, finds them again.
    const auto loaded = SampleCatalogue();
    // A second object on the same settings stands for the next start; it can find both profiles
    // because the first load left the store alone.
    GameProfiles next(loaded, settings, prompts, InstalledIn({"c:\\F1", "c:\\RS3"}));
    next.LoadGameProfiles();
    EXPECT_EQ(next.Table().size(), 2u);
    EXPECT_EQ(next.Find(12)->vehicleByClass, (std::map<std::int32_t, std::int32_t>{{3, 40}}));
}

TEST(GameProfilesLoad, CatalogueWithoutAnyUsableProfileStillRewritesTheStore) {
    FakeSettings settings;
    StoreProfile(settings, "12", "c:\\Gone", "Ace");
    // The counterpart of the empty catalogue: here mods are known but no profile passes, and the
    // store is cleared. What protects stored profiles is therefore an empty catalogue, not an
    // empty table.
    const auto catalogue = SampleCatalogue();
    RecordingPrompts prompts;
    GameProfiles profiles(catalogue, settings, prompts, InstalledIn({}));
    profiles.LoadGameProfiles();
    EXPECT_TRUE(settings.SubKeys(kRoot).empty());
}

TEST(GameProfilesLookups, ProfileNameAndPathOfAModWithoutProfileAreEmpty) {
    FakeSettings settings;
    const auto catalogue = SampleCatalogue();
    RecordingPrompts prompts;
    GameProfiles profiles(catalogue, settings, prompts, InstalledIn({}));
    profiles.Replace({{3, {"c:\\RS3", "Jo_Smith_Jon", {}}}});
    EXPECT_EQ(profiles.PathFor(3), "c:\\RS3");
    EXPECT_EQ(profiles.ProfileNameFor(3), "Jo_Smith_Jon");
    EXPECT_EQ(profiles.PathFor(7), "");
    EXPECT_EQ(profiles.ProfileNameFor(7), "");
    // Find tells a missing profile apart with a null pointer, where the two text lookups give an
    // empty string; callers must test the pointer before using it.
    EXPECT_EQ(profiles.Find(7), nullptr);
}

TEST(GameProfilesVerify, MarkerFirstThenEveryPairInClassOrder) {
    const auto catalogue = SampleCatalogue();
    FakeSettings settings;
    struct Case {
        const char* label;
        bool installed;
        std::map<std::int32_t, std::int32_t> vehicles;
        std::int32_t modId;
        bool passes;
        // Number of messages shown. Two bad pairs still give 1, since checking stops at the first,
        // and a missing marker gives 0 because the pairs are not reached.
        std::size_t boxes;
    } cases[] = {
        {"empty map passes", true, {}, 12, true, 0},
        {"all known", true, {{3, 40}, {5, 41}}, 12, true, 0},
        {"no marker, no box", false, {{3, 999}}, 12, false, 0},
        {"bad pair shows one box", true, {{3, 999}, {5, 999}}, 12, false, 1},
        {"mod missing from the catalogue", true, {{3, 40}}, 44, false, 1},
        {"mod missing, no cars", true, {}, 44, true, 0},
    };
    for (const auto& c : cases) {
        RecordingPrompts prompts;
        GameProfiles profiles(
            catalogue, settings, prompts,
            InstalledIn(c.installed ? std::set<std::string>{"c:\\G"} : std::set<std::string>{}));
        // Called directly, so nothing has to be stored or loaded. Mod 44 without cars passes here
        // because there is no pair to look up, whereas loading drops a profile whose mod is not in
        // the catalogue.
        EXPECT_EQ(profiles.VerifyGameProfile(c.modId, {"c:\\G", "Ace", c.vehicles}), c.passes)
            << c.label;
        EXPECT_EQ(prompts.Messages().size(), c.boxes) << c.label;
    }
}
