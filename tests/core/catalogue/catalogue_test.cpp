/*
 * Builds catalogues from small texts and checks which records survive, how their fields are split
 * and what the lookups answer. Load asks a TextFetcher for seven texts in a fixed order, while
 * FromTexts takes the same texts ready made, so most tests skip the fetching. Records are linked
 * by identifiers from game to mod to class to vehicle, and from game to track, and a row whose
 * parent is unknown is dropped. Tracks also need their name in the game text, which supplies laps
 * and folder; a missing name is the one condition here that produces a message. The closing tests
 * compare FirstOccurrences with std::string::find and load the sample web content.
 */
#include "core/content/catalogue.h"
#include "core/content/catalogue_game_text.h"
#include "support/recording_prompts.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace qorsa::content;
using qorsa::test::ReadFile;
using qorsa::test_support::RecordingPrompts;

namespace {

// Serves texts by URL and remembers the order of the requests; unknown URLs fail.
class MapFetcher : public TextFetcher {
public:
    FetchResult FetchText(const std::string& url) override {
        // Recorded before the lookup, so failed requests are counted too.
        requests.push_back(url);
        const auto it = texts.find(url);
        if (it == texts.end()) {
            return {false, {}};
        }
        return {true, it->second};
    }
    // Keyed by the full URL, service address included.
    std::map<std::string, std::string> texts;
    std::vector<std::string> requests;
};

// Each track name occurs twice: first in front of its laps, later in front of its folder name. The
// carriage returns matter, because the folder value is cut one character before the line feed.
constexpr const char* kGameText = "GAME_SETTINGS\r\n{\r\n  QualifyLaps = 12\r\n}\r\n"
                                  "TRACK_SETTINGS\r\n{\r\n"
                                  "  Monza02\r\n  {\r\n    RaceLaps = 53\r\n  }\r\n"
                                  "  Spa02\r\n  {\r\n    RaceLaps = 44\r\n  }\r\n"
                                  "}\r\n"
                                  "CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS\r\n{\r\n"
                                  "  Monza02\r\n  {\r\n    FolderName = Monza\r\n  }\r\n"
                                  "  Spa02\r\n  {\r\n    FolderName = Spa\r\n  }\r\n"
                                  "}\r\n";

// A consistent set in which every row finds its parent. Rows start with their own identifier,
// followed by that of the game or mod they belong to; vehicles name both mod and class. The texts
// end right after the last semicolon, because a line break there would add a record with
// identifier 0. Tests append further rows with a leading line break for the same reason.
CatalogueTexts SmallTexts() {
    CatalogueTexts texts;
    texts.gameText = kGameText;
    texts.news = "|Welcome|";
    texts.games = "1,F1 2002;\n2,Racing Simulation 3;";
    texts.mods = "12,1,F1 2002,a,b,c,d,e;\n1,1,GTR,,,,;\n3,2,RS3,,,,;";
    texts.tracks = "101,1,Monza,Monza02;\n102,1,Spa,Spa02;";
    texts.classes = "121,12,F1 2002;\n11,1,GT;\n12,1,N-GT;";
    texts.vehicles =
        "1201,12,121,M. Driver,FERRARI,F2002,FER_1,2002,1,,F2002_FER;\n"
        "101,1,11,GT Driver,GT_LISTER,Storm,GT_STORM,2002,7,http://x/car.zip,GT_STORM;";
    return texts;
}

} // namespace

TEST(CatalogueLoad, FetchesTheTextsInOrderFromTheServiceAddress) {
    MapFetcher fetcher;
    // The partner address is filled in to show that it appears in none of the requests.
    const ServiceUrls urls{"http://svc.test:81", "http://partner.test"};
    const auto texts = SmallTexts();
    const std::string base = urls.service;
    fetcher.texts = {{base + "/game.txt", texts.gameText},
                     {base + "/news.txt", texts.news},
                     {base + "/tables/games2.txt", texts.games},
                     {base + "/tables/mods2.txt", texts.mods},
                     {base + "/tables/tracks2.txt", texts.tracks},
                     {base + "/tables/game_class2.txt", texts.classes},
                     {base + "/tables/vehicles2.txt", texts.vehicles}};
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::Load(fetcher, urls, prompts);

    const std::vector<std::string> expected = {base + "/game.txt",
                                               base + "/news.txt",
                                               base + "/tables/games2.txt",
                                               base + "/tables/mods2.txt",
                                               base + "/tables/tracks2.txt",
                                               base + "/tables/game_class2.txt",
                                               base + "/tables/vehicles2.txt"};
    EXPECT_EQ(fetcher.requests, expected);
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_EQ(catalogue.News(), "|Welcome|");
    ASSERT_NE(catalogue.FindGame(1), nullptr);
    ASSERT_NE(catalogue.FindGame(1)->FindTrack(101), nullptr);
    // Folder names come out in upper case, although the game text spells this one Monza.
    EXPECT_EQ(catalogue.FindGame(1)->FindTrack(101)->folder, "MONZA");
    EXPECT_EQ(catalogue.FindGame(1)->FindTrack(101)->raceLaps, 53);
    // Follows one branch from mod to class to vehicle, which shows that the three tables were
    // linked and not just read.
    ASSERT_NE(catalogue.FindMod(12), nullptr);
    ASSERT_NE(catalogue.FindMod(12)->FindClass(121), nullptr);
    EXPECT_NE(catalogue.FindMod(12)->FindClass(121)->FindVehicle(1201), nullptr);
    EXPECT_FALSE(catalogue.HasNoMods());
}

TEST(CatalogueLoad, UnreachableServerGivesAnEmptyCatalogueWithoutMessages) {
    MapFetcher fetcher; // every fetch fails
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::Load(fetcher, ServiceUrls{}, prompts);
    // The first failure does not end the loading; the other six texts are still requested.
    EXPECT_EQ(fetcher.requests.size(), 7u);
    EXPECT_TRUE(catalogue.Games().empty());
    EXPECT_TRUE(catalogue.HasNoMods());
    EXPECT_TRUE(catalogue.News().empty());
    EXPECT_TRUE(prompts.Messages().empty());
    // An unknown mod gives neutral answers: an empty name, game -1 and no family.
    EXPECT_EQ(catalogue.ModNameOf(12), "");
    EXPECT_EQ(catalogue.GameOf(12), -1);
    EXPECT_FALSE(catalogue.IsF12002Family(12));
}

TEST(CatalogueLoad, FailedFetchDoesNotKeepPartialText) {
    struct PartialFetcher : TextFetcher {
        FetchResult FetchText(const std::string& url) override {
            if (url.ends_with("/news.txt")) {
                // A transfer that broke off: text is present but the success flag is false, and
                // the flag decides.
                return {false, "|half a"};
            }
            // The other texts succeed but are empty, so the news is the only text under test.
            return {true, {}};
        }
    } fetcher;
    RecordingPrompts prompts;
    EXPECT_EQ(Catalogue::Load(fetcher, ServiceUrls{}, prompts).News(), "");
}

TEST(CatalogueGames, RecordsAndTheExtraRecordAfterTheLastLineBreak) {
    // A semicolon ends a record and the name takes the rest of it, commas included. In the first
    // case the line break after the last semicolon counts as one more record, with identifier 0
    // and no name. A last record without a semicolon is still read. For a repeated identifier the
    // first record stays, and text that is no number reads as 0.
    struct Case {
        const char* text;
        std::map<int, std::string> games;
    } cases[] = {
        {"1,F1 2002;\r\n2,XRL;\r\n", {{0, ""}, {1, "F1 2002"}, {2, "XRL"}}},
        {"1,F1 2002;\r\n2,XRL;", {{1, "F1 2002"}, {2, "XRL"}}},
        {"1,F1 2002;\r\n2,XRL", {{1, "F1 2002"}, {2, "XRL"}}},
        {"5,A, with comma;", {{5, "A, with comma"}}},
        {"5,first;5,second;", {{5, "first"}}},
        {"-3,negative;abc,zero;", {{-3, "negative"}, {0, "zero"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        CatalogueTexts texts;
        texts.games = c.text;
        RecordingPrompts prompts;
        const auto catalogue = Catalogue::FromTexts(texts, prompts);
        // Reduced to identifier and name, so that one comparison also catches surplus records.
        std::map<int, std::string> games;
        for (const auto& [id, game] : catalogue.Games()) {
            games[id] = game.name;
        }
        EXPECT_EQ(games, c.games) << c.text;
    }
}

TEST(CatalogueMods, RowOfAnUnknownGameIsAbsentFromEveryLookup) {
    auto texts = SmallTexts();
    // Mod 40 names game 9, which does not exist. Mod 12 is already in game 1 and is repeated here
    // under game 2.
    texts.mods += "\n40,9,Orphan,,,,;\n12,2,F1 2002 again,,,,;";
    // The class and the vehicle hang below the orphan mod, so they have no place to go either.
    texts.classes += "\n400,40,Orphan class;";
    texts.vehicles += "\n4000,40,400,x,y,z,w,v,u,t,s;";
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::FromTexts(texts, prompts);

    EXPECT_EQ(catalogue.GameOf(40), -1);
    EXPECT_EQ(catalogue.ModNameOf(40), "");
    EXPECT_EQ(catalogue.FindMod(40), nullptr);
    // Asks each game directly as well, in case the mod was filed under a wrong one.
    for (const auto& [id, game] : catalogue.Games()) {
        EXPECT_EQ(game.FindMod(40), nullptr) << id;
    }
    // A mod identifier repeated in another game: the lookups answer with the first game.
    EXPECT_EQ(catalogue.GameOf(12), 1);
    EXPECT_EQ(catalogue.ModNameOf(12), "F1 2002");
    // Compares addresses: both routes must lead to the same stored mod, not to equal copies.
    EXPECT_EQ(catalogue.FindMod(12), catalogue.FindGame(1)->FindMod(12));
    EXPECT_EQ(catalogue.GameOf(3), 2);
}

TEST(CatalogueMods, TextsKeepTheirFieldsAndTheLastTakesTheRest) {
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::FromTexts(SmallTexts(), prompts);
    const auto* mod = catalogue.FindMod(12);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->modText1, "a");
    EXPECT_EQ(mod->modText2, "b");
    EXPECT_EQ(mod->modText3, "c");
    // The row has five values for four text fields, a to e, so the fourth keeps the remainder with
    // its comma.
    EXPECT_EQ(mod->modText4, "d,e");
}

TEST(CatalogueTracks, LapsFolderAndMissingTracks) {
    // Laps without any folder actions; the cases below append their own variants of that section.
    const std::string blocks =
        "TRACK_SETTINGS\r\n{\r\n  MONZA02\r\n  {\r\n    RaceLaps = 53\r\n  }\r\n}\r\n";
    // The name is found in any case, and the laps are read from the next RACELAPS after it, even
    // if that belongs to a later block. At most three characters are taken, so 1234 gives 123, and
    // no match gives 0. The folder is sought inside the track's own braces in the actions; without
    // one there, the database name is used exactly as the row spells it. A value ending in a bare
    // line feed loses its last letter, Monza becoming MONZ, and one with no line feed at all comes
    // out empty.
    struct Case {
        const char* label;
        std::string gameText;
        std::string databaseName;
        bool found;
        int laps;
        std::string folder;
    } cases[] = {
        {"folder from the actions", kGameText, "Monza02", true, 53, "MONZA"},
        {"name in another case", kGameText, "mOnZa02", true, 53, "MONZA"},
        {"folder after the closing brace",
         blocks + "CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS\r\n{\r\n  Monza02\r\n  {\r\n  }\r\n"
                  "  FolderName = Elsewhere\r\n}\r\n",
         "Monza02", true, 53, "Monza02"},
        {"no folder actions", blocks, "Monza02", true, 53, "Monza02"},
        {"name absent from the actions",
         blocks + "CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS\r\n{\r\n  FolderName = X\r\n}\r\n",
         "Monza02", true, 53, "Monza02"},
        {"line feed only line end loses a character",
         blocks + "CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS\n{\n  Monza02\n  {\n    FolderName = "
                  "Monza\n  }\n}\n",
         "Monza02", true, 53, "MONZ"},
        {"no line feed after the folder name",
         blocks + "CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS{Monza02{FolderName = Monza}", "Monza02",
         true, 53, ""},
        {"no race laps", "MONZA02 {}", "Monza02", true, 0, "Monza02"},
        {"three characters of laps", "MONZA02 RACELAPS = 1234\r\n", "Monza02", true, 123,
         "Monza02"},
        {"one-digit laps", "MONZA02 RACELAPS = 7\r\n", "Monza02", true, 7, "Monza02"},
        {"laps of a later block", "MONZA02\r\nSPA02 RACELAPS = 44\r\n", "Monza02", true, 44,
         "Monza02"},
        {"laps before the name do not count", "RACELAPS = 44\r\nMONZA02\r\n", "Monza02", true, 0,
         "Monza02"},
        {"missing", kGameText, "Imola02", false, 0, ""},
        {"empty game text", "", "Monza02", false, 0, ""},
    };
    for (const auto& c : cases) {
        CatalogueTexts texts;
        texts.gameText = c.gameText;
        // Game 1 is present in every case, so FindGame below can be followed without a check.
        texts.games = "1,F1 2002;";
        texts.tracks = "101,1,Monza," + c.databaseName + ";";
        RecordingPrompts prompts;
        const auto catalogue = Catalogue::FromTexts(texts, prompts);
        const auto* track = catalogue.FindGame(1)->FindTrack(101);
        if (!c.found) {
            EXPECT_EQ(track, nullptr) << c.label;
            // A track that is not found is left out and reported once, with the name from the row.
            EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"Track " + c.databaseName +
                                                                   " not found in Game.gdb"})
                << c.label;
            continue;
        }
        ASSERT_NE(track, nullptr) << c.label;
        // Falling back to 0 laps or to the database name is no reason for a message.
        EXPECT_TRUE(prompts.Messages().empty()) << c.label;
        EXPECT_EQ(track->trackName, "Monza") << c.label;
        EXPECT_EQ(track->databaseName, c.databaseName) << c.label;
        EXPECT_EQ(track->raceLaps, c.laps) << c.label;
        EXPECT_EQ(track->folder, c.folder) << c.label;
    }
}

TEST(CatalogueTracks, MessageShowsTheNameAsWrittenAndOtherRowsGoOn) {
    auto texts = SmallTexts();
    // Imola and Missing02 are absent from the game text. Row 104 has a known track name but an
    // unknown game 7, so it disappears without a message. That leaves 101 and 102.
    texts.tracks = "101,1,Monza,Monza02;\n103,1,Imola,iMoLa02;\n102,1,Spa,Spa02;\n"
                   "104,7,Nowhere,Spa02;\n105,1,Twice,Missing02;";
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::FromTexts(texts, prompts);
    const std::vector<std::string> expected = {"Track iMoLa02 not found in Game.gdb",
                                               "Track Missing02 not found in Game.gdb"};
    EXPECT_EQ(prompts.Messages(), expected);
    const auto& tracks = catalogue.FindGame(1)->tracks;
    EXPECT_EQ(tracks.size(), 2u);
    // Row 102 follows a failed one, so its values show that reading went on correctly.
    EXPECT_EQ(tracks.at(102).folder, "SPA");
    EXPECT_EQ(tracks.at(102).raceLaps, 44);
}

TEST(CatalogueVehicles, FieldsLandInTheirPlacesAndOrphansAreDropped) {
    auto texts = SmallTexts();
    // 1202 stops after the driver and is kept. 1203 has an unknown class and 1204 an unknown mod,
    // so both go, although class 121 exists elsewhere. 1205 has surplus commas at its end. With
    // 1201 from the small texts, three vehicles remain.
    texts.vehicles +=
        "\n1202,12,121,Short row;\n1203,12,999,No class,A,B,C,D,E,F,G;"
        "\n1204,99,121,No mod,A,B,C,D,E,F,G;\n1205,12,121,H,F,1,N,2,3,addr,hdv,with,commas;";
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::FromTexts(texts, prompts);
    // A reference into the catalogue, valid as long as the catalogue lives.
    const auto& vehicles = catalogue.FindMod(12)->FindClass(121)->vehicles;
    ASSERT_EQ(vehicles.size(), 3u);

    // The driver comes before the folder in the row, then text 1, the file name, texts 2 and 3,
    // the add-on address and the hdv name. Nearly every value differs, so swapped columns show up.
    const auto& car = vehicles.at(1201);
    EXPECT_EQ(car.folder, "FERRARI");
    EXPECT_EQ(car.driverName, "M. Driver");
    EXPECT_EQ(car.vehicleText1, "F2002");
    EXPECT_EQ(car.fileName, "FER_1");
    EXPECT_EQ(car.vehicleText2, "2002");
    EXPECT_EQ(car.vehicleText3, "1");
    // Two commas in a row give an empty field and do not shift the one after it.
    EXPECT_EQ(car.addOnAddress, "");
    EXPECT_EQ(car.hdvName, "F2002_FER");

    const auto& shortRow = vehicles.at(1202);
    EXPECT_EQ(shortRow.driverName, "Short row");
    // Fields that the row does not reach stay empty.
    EXPECT_EQ(shortRow.folder, "");
    EXPECT_EQ(shortRow.hdvName, "");

    // The last field takes the rest of the row, as it does for mods.
    EXPECT_EQ(vehicles.at(1205).hdvName, "hdv,with,commas");
    EXPECT_EQ(catalogue.FindMod(1)->FindClass(11)->FindVehicle(101)->addOnAddress,
              "http://x/car.zip");
}

TEST(CatalogueClasses, ClassOfAnUnknownModIsDroppedAndFirstRowWins) {
    auto texts = SmallTexts();
    // Class 500 refers to a mod that does not exist; the second 121 must not rename the first.
    texts.classes += "\n500,77,Orphan;\n121,12,Duplicate;";
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::FromTexts(texts, prompts);
    EXPECT_EQ(catalogue.FindMod(12)->FindClass(121)->name, "F1 2002");
    // Mod 77 cannot be looked up, so every mod is searched for a stray class 500.
    for (const auto& [gameId, game] : catalogue.Games()) {
        for (const auto& [modId, mod] : game.mods) {
            EXPECT_EQ(mod.FindClass(500), nullptr);
        }
    }
}

TEST(CatalogueFamily, ExactNamesOnly) {
    // Case and trailing blanks count: neither a lower-case f nor one blank at the end is accepted.
    struct Case {
        const char* name;
        bool family;
    } cases[] = {
        {"F1 2002", true},  {"GTR", true},      {"Alfa 147", true},  {"BMW M3", true},
        {"M3League", true}, {"F1 Turbo", true}, {"XRL", true},       {"F1 95", true},
        {"BPR", true},      {"f1 2002", false}, {"F1 2002 ", false}, {"RS3", false},
        {"F1RC", false},    {"", false},
    };
    for (const auto& c : cases) {
        CatalogueTexts texts;
        texts.games = "1,Game;";
        texts.mods = std::string("5,1,") + c.name + ",,,,;";
        RecordingPrompts prompts;
        const auto catalogue = Catalogue::FromTexts(texts, prompts);
        // The lookup by mod identifier and the plain name test must agree for each name.
        EXPECT_EQ(catalogue.IsF12002Family(5), c.family) << c.name;
        EXPECT_EQ(IsF12002FamilyName(c.name), c.family) << c.name;
    }
    CatalogueTexts none;
    RecordingPrompts prompts;
    // Without any mods, the identifier has no name to test and the answer is false.
    EXPECT_FALSE(Catalogue::FromTexts(none, prompts).IsF12002Family(5));
}

TEST(CatalogueLookups, GameOfAndModNameOfWalkTheGamesInOrder) {
    CatalogueTexts texts;
    // Written with game 2 first, so the answers cannot depend on the identifiers being in
    // ascending order in the text.
    texts.games = "2,Second;\n1,First;";
    texts.mods = "7,2,Seven,,,,;\n8,1,Eight,,,,;";
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::FromTexts(texts, prompts);
    EXPECT_EQ(catalogue.GameOf(7), 2);
    EXPECT_EQ(catalogue.GameOf(8), 1);
    EXPECT_EQ(catalogue.ModNameOf(7), "Seven");
    EXPECT_EQ(catalogue.FindGame(3), nullptr);
    EXPECT_EQ(catalogue.FindGame(1)->FindTrack(1), nullptr);
    // Mod 7 exists, but in game 2; a lookup on a game sees its own mods only.
    EXPECT_EQ(catalogue.FindGame(1)->FindMod(7), nullptr);
}

// The one-pass search must give exactly what a separate std::string::find per name gives,
// overlapping, nested and repeated names included.
TEST(FirstOccurrences, AgreesWithOneFindPerPattern) {
    // The fixed seed gives the same rounds on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const auto randomText = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            // Three letters are few enough for short patterns to occur often and to overlap.
            text += static_cast<char>('a' + random() % 3);
        }
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomText(random() % 80);
        std::vector<std::string> patterns;
        const auto count = 1 + random() % 12;
        for (std::size_t p = 0; p < count; ++p) {
            // Lengths run from 0 to 5, so empty patterns occur, and repeated ones are likely among
            // up to twelve.
            patterns.push_back(randomText(random() % 6));
        }
        // The start may be one past the end of the text. An empty pattern is still found at
        // text.size(), but one position further std::string::find gives npos.
        const std::size_t from = random() % (text.size() + 2);
        const auto got = FirstOccurrences(text, from, patterns);
        // Asserted, because the loop below indexes the result by pattern.
        ASSERT_EQ(got.size(), patterns.size());
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            EXPECT_EQ(got[p], text.find(patterns[p], from))
                << "text " << text << " pattern " << patterns[p] << " from " << from;
        }
    }
}

// Checks the sample files for consistency, so an edit to them that breaks a link or a track name
// fails here.
TEST(SampleWebContent, LoadsWholeWithoutMessages) {
    const std::string web = std::string(QORSA_SOURCE_DIR) + "/share/web";
    CatalogueTexts texts;
    texts.gameText = ReadFile(web + "/game.txt");
    texts.news = ReadFile(web + "/news.txt");
    texts.games = ReadFile(web + "/tables/games2.txt");
    texts.mods = ReadFile(web + "/tables/mods2.txt");
    texts.tracks = ReadFile(web + "/tables/tracks2.txt");
    texts.classes = ReadFile(web + "/tables/game_class2.txt");
    texts.vehicles = ReadFile(web + "/tables/vehicles2.txt");
    RecordingPrompts prompts;
    const auto catalogue = Catalogue::FromTexts(texts, prompts);

    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_FALSE(catalogue.News().empty());
    EXPECT_EQ(catalogue.Games().size(), 5u);
    // A line break after the last semicolon would create game 0.
    EXPECT_EQ(catalogue.Games().count(0), 0u) << "no stray record after the last line";
    std::size_t mods = 0;
    std::size_t tracks = 0;
    std::size_t family = 0;
    for (const auto& [gameId, game] : catalogue.Games()) {
        mods += game.mods.size();
        tracks += game.tracks.size();
        for (const auto& [modId, mod] : game.mods) {
            family += catalogue.IsF12002Family(modId) ? 1 : 0;
            // A mod without classes, or a class without vehicles, points to a mistyped identifier
            // in the tables, since orphan rows vanish silently.
            EXPECT_FALSE(mod.classes.empty()) << mod.name;
            for (const auto& [classId, carClass] : mod.classes) {
                EXPECT_FALSE(carClass.vehicles.empty()) << carClass.name;
            }
        }
        for (const auto& [trackId, track] : game.tracks) {
            // 0 is what remains when no laps were found after the name.
            EXPECT_GT(track.raceLaps, 0) << track.databaseName;
            // The database name is the fallback, so equality would mean that no folder was read.
            EXPECT_NE(track.folder, track.databaseName) << "folder read from the actions";
        }
    }
    // The totals belong to the sample files and change when rows are added there.
    EXPECT_EQ(mods, 11u);
    EXPECT_EQ(family, 9u);
    EXPECT_EQ(tracks, 37u);
    // These two account for the difference between 11 mods and 9 in the family.
    EXPECT_EQ(catalogue.ModNameOf(3), "RS3");
    EXPECT_EQ(catalogue.ModNameOf(7), "F1RC");
    EXPECT_EQ(catalogue.FindGame(1)->FindTrack(101)->folder, "MELBOURNE");
    EXPECT_EQ(catalogue.FindGame(1)->FindTrack(101)->raceLaps, 58);
    // A folder name made of digits stays text.
    EXPECT_EQ(catalogue.FindGame(4)->FindTrack(401)->folder, "1");
    EXPECT_EQ(catalogue.FindMod(12)->FindClass(121)->vehicles.size(), 22u);
}
