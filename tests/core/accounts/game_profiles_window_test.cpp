// The game profiles window's decisions on a working copy, with game folders on disk.
#include "core/accounts/game_profiles_window.h"
#include "core/content/catalogue.h"
#include "core/platform/path_resolver.h"
#include "support/in_memory_settings.h"
#include "support/lobby_recorders.h"
#include "support/recording_prompts.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace qorsa::accounts;
using namespace qorsa::games;
namespace fs = std::filesystem;
using qorsa::content::Catalogue;
using qorsa::content::CatalogueTexts;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;
using qorsa::test_support::RecordingPrompts;

namespace {

// F1 2002 (mod 12, two classes), GTR (mod 1, one class) and RS3 (mod 3).
Catalogue SampleCatalogue() {
    // Records end with a semicolon and their fields are split by commas. The first field is the
    // record's own number, and the next links a mod to its game or a class and a vehicle to their
    // mod.
    CatalogueTexts texts;
    texts.games = "1,F1 2002;\n4,Racing Simulation 3;";
    texts.mods = "12,1,F1 2002,,,,;\n1,1,GTR,,,,;\n3,4,RS3,,,,;";
    // "back" is in small letters on purpose: sorted by plain character codes it would come after
    // "Front", so its place shows whether case is ignored.
    texts.classes = "3,12,Front;\n5,12,back;\n11,1,GT;\n31,3,RS3 Cars;";
    // Cars 40, 41 and 42 share class 3 and differ in what decides a choice: 40 has no download
    // address, 41 has one, and 42 has its file written by F1Folder. The ninth field, "T3" for car
    // 42, leads its text in the list.
    texts.vehicles = "40,12,3,Ann,CarA,Alpha,a40,,,,h;\n"
                     "41,12,3,Bea,CarB,Beta,b41,,,http://127.0.0.1:1/car.zip,h;\n"
                     "42,12,3,Cy,CarC,Gamma,c42,,T3,,h;\n"
                     "50,12,5,Dee,CarD,Delta,d50,,,,h;\n"
                     "110,1,11,Eve,CarE,Eps,e110,,,,h;\n"
                     "310,3,31,Fay,CarF,Phi,f310,,,,h;";
    // Prompts raised while the catalogue is read go here and are dropped, so the recorder a test
    // looks at starts empty.
    RecordingPrompts quiet;
    return Catalogue::FromTexts(texts, quiet);
}

// These folder names must agree with what F1Folder writes: players under Save, cars under Vehicles
// inside GameData. Change one side alone and the window finds neither.
const char* const kConfig = "[COMPONENTS]\r\nSEASONDIR=GameData\\\r\nVEHICLESDIR=Vehicles\\\r\n"
                            "SAVEDIR=Save\\\r\n";

struct Rig {
    TempFolder temp;
    Catalogue catalogue = SampleCatalogue();
    qorsa::platform::PathResolver paths{temp.Path() / "drive_c"};
    RecordingPrompts prompts;
    std::vector<GameProfileTable> saved;
    // The window refers to the members above and its save callback keeps the rig's address, so it
    // is declared last and a Rig must stay where it was built.
    GameProfilesWindow window{
        {catalogue, paths, prompts, "http://svc", {}, [this](const GameProfileTable& t) {
             saved.push_back(t);
         }}};

    // An F1 2002 installation with player profiles and the vehicle file of car 42.
    std::string F1Folder(std::vector<std::string> players = {"Ace"}) {
        const fs::path game = temp / "F1 2002";
        WriteFile(game / "Config.ini", kConfig);
        // Each player gets a folder and a .PLR file of the same name. An empty list leaves no Save
        // folder at all, which is what the case without a player profile needs.
        for (const auto& p : players) {
            WriteFile(game / "Save" / p / (p + ".PLR"), "[PLAYER]\n");
        }
        WriteFile(game / "GameData" / "Vehicles" / "CarC" / "c42.VEH", "veh");
        return game.string();
    }
};

TEST(GameProfilesWindow, ListsAreSortedWithoutRegardToCaseAndTheFirstModIsShown) {
    Rig rig;
    rig.window.Setup({}, "Ace");
    const auto& s = rig.window.State();
    ASSERT_EQ(s.mods.items.size(), 3u);
    EXPECT_EQ(s.mods.items[0].text, "F1 2002");
    EXPECT_EQ(s.mods.items[1].text, "GTR");
    EXPECT_EQ(s.mods.items[2].text, "RS3");
    EXPECT_EQ(s.mods.selected, 0);
    EXPECT_EQ(rig.window.ShownMod(), 12);
    // The page asks for vehicle -1 because no car is chosen yet.
    EXPECT_EQ(s.page, "http://svc/profiles/profile_settings.php?mod_id=12&veh_id=-1");
    EXPECT_EQ(rig.window.BrowseTitle(), "Browse to Config.ini");
}

// The rig's catalogue replaced by one of these games and mods.
void UseCatalogue(Rig& rig, const char* games, const char* mods) {
    CatalogueTexts texts;
    texts.games = games;
    texts.mods = mods;
    RecordingPrompts quiet;
    // Assigned in place because the rig's window already refers to this object. It has to happen
    // before Setup, which fills the lists from it.
    rig.catalogue = Catalogue::FromTexts(texts, quiet);
}

TEST(GameProfilesWindow, ANewcomerMeetsTheModHeSetUpOrTheBaseGameNotTheFirstInTheList) {
    struct Case {
        const char* what;
        // A mod counts as set up by having an entry at all: the ones for GTR and RS3 in the last
        // case are blank, yet they win over the base game.
        GameProfileTable table;
        const char* shown;
    };
    const Case cases[] = {
        {"no profiles: the base game", {}, "F1 2002"},
        {"a profile for RS3", {{3, {"C:\\Games\\RS3", "", {}}}}, "RS3"},
        {"profiles for GTR and RS3: the first of them", {{3, {}}, {1, {}}}, "GTR"},
    };
    for (const Case& c : cases) {
        Rig rig;
        // "Alfa 147" sorts before the base game.
        UseCatalogue(rig, "1,F1 2002;\n4,Racing Simulation 3;",
                     "2,1,Alfa 147,,,,;\n12,1,F1 2002,,,,;\n1,1,GTR,,,,;\n3,4,RS3,,,,;");
        rig.window.Setup(c.table, "Ace");
        const auto& s = rig.window.State();
        // Makes sure another mod really stands first in the list; otherwise choosing the base game
        // would look the same as choosing the first item.
        ASSERT_EQ(s.mods.items.front().text, "Alfa 147");
        EXPECT_EQ(s.mods.Selected()->text, c.shown) << c.what;
    }
}

TEST(GameProfilesWindow, TheBrowseTitleNamesTheMarkerFileOrElseTheFolder) {
    Rig rig;
    UseCatalogue(rig, "1,F1 2002;\n4,Racing Simulation 3;\n5,F1 Racing Championship;",
                 "12,1,F1 2002,,,,;\n3,4,RS3,,,,;\n7,5,F1RC,,,,;");
    rig.window.Setup({}, "Ace");
    const std::pair<std::int32_t, const char*> cases[] = {
        {12, "Browse to Config.ini"},
        {3, "Browse to RS3.exe"},
        // Its installation has no marker file: the picker asks for the folder.
        {7, "Browse to the game folder"},
    };
    for (const auto& [mod, title] : cases) {
        // The title belongs to the mod shown, so it is read again after each choice. What it names
        // depends on the game the mod is built on, here games 1, 4 and 5.
        rig.window.ChooseMod(mod);
        EXPECT_EQ(rig.window.BrowseTitle(), title) << mod;
    }
}

TEST(GameProfilesWindow, OpensOnTheModLastShown) {
    Rig rig;
    qorsa::test_support::InMemorySettings store;
    // Each call builds a new window with an empty profile table, so the store is all that passes
    // from one window to the next.
    auto open = [&] {
        auto window = std::make_unique<GameProfilesWindow>(GameProfilesWindow::Ports{
            rig.catalogue, rig.paths, rig.prompts, "http://svc", {}, {}, &store});
        window->Setup({}, "Ace");
        return window;
    };
    EXPECT_EQ(open()->ShownMod(), 12) << "nothing remembered: the first";
    // This window is gone at the end of the statement, so the choice must already be in the store
    // by then.
    open()->ChooseMod(3);
    const auto again = open();
    EXPECT_EQ(again->ShownMod(), 3);
    EXPECT_EQ(again->State().mods.Selected()->text, "RS3");
    // The ampersand at the end keeps mod 3 from matching a longer number that begins with 3.
    EXPECT_EQ(again->State().page.rfind("http://svc/profiles/profile_settings.php?mod_id=3&", 0),
              0u);
    // A mod the catalogue no longer lists.
    store.SetDword(GameProfilesWindow::kWindowKey, GameProfilesWindow::kLastModValue, 99);
    EXPECT_EQ(open()->ShownMod(), 12);
}

TEST(GameProfilesWindow, BrowseDecisions) {
    struct Case {
        const char* label;
        // The name "Bo,b" holds a comma, which also separates the fields of the GAME line sent to
        // the lobby, so it cannot serve as a profile name.
        std::vector<std::string> players;
        bool marker;
        std::string message;
        // A browse that fails for any of the three reasons leaves mod 12 with no profile at all:
        // the old "c:\Old" entry is removed, not kept.
        bool profileMade;
        std::string profileName;
    } cases[] = {
        {"no marker file removes the profile",
         {"Ace"},
         false,
         "Config.ini not found at this path",
         false,
         ""},
        {"newest player profile proposed", {"Ace"}, true, "", true, "Ace"},
        {"no player profile", {}, true, "No In-Game profile found for this Game/Mod.", false, ""},
        {"newest fails the separator test",
         {"Bo,b"},
         true,
         "No VALID In-Game profile found for this Game/Mod.",
         false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        const std::string folder = rig.F1Folder(c.players);
        if (!c.marker) {
            fs::remove(fs::path(folder) / "Config.ini");
        }
        GameProfileTable table;
        // The old entry has a car chosen for class 3. After a successful browse the new profile is
        // compared with an empty choice, so cars picked for the old folder are not carried over.
        table[12] = {"c:\\Old", "Old", {{3, 40}}};
        table[1] = {"c:\\Gtr", "G", {}};
        rig.window.Setup(table, "Ace");
        rig.window.Browse(folder);
        EXPECT_EQ(rig.prompts.LastMessage(), c.message);
        const auto& copy = rig.window.WorkingCopy();
        ASSERT_EQ(copy.contains(12), c.profileMade);
        EXPECT_TRUE(copy.contains(1)) << "another mod's profile is untouched";
        if (c.profileMade) {
            EXPECT_EQ(copy.at(12), (GameProfile{folder, c.profileName, {}}));
            EXPECT_EQ(rig.window.State().path, folder);
            ASSERT_EQ(rig.window.State().classes.items.size(), 2u);
            EXPECT_EQ(rig.window.State().classes.items[0].text, "back");
        }
        if (!c.marker) {
            EXPECT_TRUE(rig.window.State().path.empty());
            EXPECT_TRUE(rig.window.State().vehicles.items.empty());
        }
        // Saving now writes what the window shows.
        EXPECT_TRUE(rig.window.Save());
        // One table must have been saved, and it agrees with the working copy even where that
        // means mod 12 is missing from it.
        ASSERT_EQ(rig.saved.size(), 1u);
        EXPECT_EQ(rig.saved[0].contains(12), c.profileMade);
    }
}

TEST(GameProfilesWindow, ThePickerStartsInTheModsGameFolderElseInDriveC) {
    Rig rig;
    const fs::path driveC = rig.temp.Path() / "drive_c";
    fs::create_directories(driveC / "Games" / "F1 2002");
    GameProfileTable table;
    // The stored path differs from the folder on disk in case and in its slashes, and its "c:"
    // stands for the drive_c folder the resolver was given.
    table[12] = {"c:\\games\\f1 2002", "Ace", {}};
    table[1] = {"c:\\Gone", "G", {}};
    rig.window.Setup(table, "Ace");
    // The stored Windows-style folder, found without regard to case.
    EXPECT_EQ(rig.window.BrowseStart(), driveC / "Games" / "F1 2002");
    rig.window.ChooseMod(1);
    EXPECT_EQ(rig.window.BrowseStart(), driveC) << "a folder that is gone";
    rig.window.ChooseMod(3);
    EXPECT_EQ(rig.window.BrowseStart(), driveC) << "no folder yet";
}

TEST(GameProfilesWindow, AModWithOneClassShowsItDisabledAndSelected) {
    Rig rig;
    GameProfileTable table;
    table[1] = {"c:\\Gtr", "G", {{11, 110}}};
    table[12] = {"c:\\F1", "Ace", {{3, 40}}};
    rig.window.Setup(table, "Ace");
    rig.window.ChooseMod(1);
    const auto& classes = rig.window.State().classes;
    ASSERT_EQ(classes.items.size(), 1u);
    // With a single class there is nothing to pick, so the window selects it itself and locks the
    // list. Its car is then shown without a call to ChooseClass.
    EXPECT_EQ(classes.selected, 0);
    EXPECT_FALSE(classes.enabled);
    EXPECT_EQ(rig.window.State().vehicles.Selected()->id, 110);
    rig.window.ChooseMod(12);
    // Going back to a mod with two classes must unlock the list again, so the flag follows the mod
    // shown.
    EXPECT_TRUE(rig.window.State().classes.enabled);
}

TEST(GameProfilesWindow, UbiGamesShowTheDriverNameCutAndCleaned) {
    Rig rig;
    WriteFile(rig.temp / "RS3" / "RS3.exe", "exe");
    GameProfileTable table;
    table[3] = {(rig.temp / "RS3").string(), "", {{31, 310}}};
    for (bool browse : {false, true}) {
        SCOPED_TRACE(browse ? "after Browse" : "stored profile");
        rig.window.Setup(table, "Jo Smith-Jones");
        rig.window.ChooseMod(3);
        if (browse) {
            rig.window.Browse((rig.temp / "RS3").string());
            // The cleaned name is for display only; the stored profile keeps an empty name even
            // after a browse.
            EXPECT_EQ(rig.window.WorkingCopy().at(3).profileName, "");
        }
        const auto& names = rig.window.State().profileNames;
        ASSERT_EQ(names.items.size(), 1u);
        // The blank and the dash become underscores and the result is cut to twelve characters, so
        // the fourteen of "Jo Smith-Jones" end at "Jon".
        EXPECT_EQ(names.items[0].text, "Jo_Smith_Jon");
        EXPECT_FALSE(names.enabled);
    }
}

TEST(GameProfilesWindow, VehicleChoices) {
    struct Case {
        const char* label;
        std::int32_t previous;
        std::int32_t vehicle;
        std::string message;
        std::string question;
        // The car expected in the profile afterwards. A refused or declined choice keeps the
        // previous one, 42 in both of those cases.
        std::int32_t stored;
    } cases[] = {
        {"installed car accepted", 40, 42, "", "", 42},
        {"missing car without add-on refused", 42, 40,
         "This car is not installed and not available for autodownload.\nYou may not select it "
         "unless you install the car manually",
         "", 42},
        {"missing add-on car declined", 42, 41, "",
         "You do not have this vehicle installed.\nWould you like to download & install it now ?",
         42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        const std::string folder = rig.F1Folder();
        GameProfileTable table;
        // Class 5 has its own car here, to show that a choice in class 3 leaves the other class as
        // it was.
        table[12] = {folder, "Ace", {{3, c.previous}, {5, 50}}};
        rig.window.Setup(table, "Ace");
        rig.window.ChooseClass(3);
        // The answer must be waiting before the choice is made, since the question is asked inside
        // ChooseVehicle. The two cases that ask nothing leave it unused.
        rig.prompts.QueueAnswer(false);
        rig.window.ChooseVehicle(c.vehicle);
        EXPECT_EQ(rig.prompts.LastMessage(), c.message);
        EXPECT_EQ(rig.prompts.Questions().empty() ? "" : rig.prompts.Questions().back(),
                  c.question);
        EXPECT_EQ(rig.window.WorkingCopy().at(12).vehicleByClass,
                  (std::map<std::int32_t, std::int32_t>{{3, c.stored}, {5, 50}}));
        const ListItem* shown = rig.window.State().vehicles.Selected();
        if (c.stored == c.vehicle) {
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->id, c.vehicle);
        } else {
            // The list and the profile part ways here: nothing is selected on screen while the
            // working copy still holds car 42.
            EXPECT_EQ(shown, nullptr) << "a refused car shows no selection";
        }
        // The page follows the choice before the car is checked.
        EXPECT_EQ(rig.window.State().page,
                  "http://svc/profiles/profile_settings.php?mod_id=12&veh_id=" +
                      std::to_string(c.vehicle));
        // Declining the download must leave no work running, so the window is free again as soon
        // as the call returns.
        EXPECT_FALSE(rig.window.Busy());
    }
}

TEST(GameProfilesWindow, VehicleLinesAndTheirOrder) {
    Rig rig;
    GameProfileTable table;
    // The stored car decides which class opens: class 3 is shown although "back" stands first in
    // the class list, so its three cars are listed with no class chosen by hand.
    table[12] = {"c:\\F1", "Ace", {{3, 40}}};
    rig.window.Setup(table, "Ace");
    const auto& v = rig.window.State().vehicles;
    ASSERT_EQ(v.items.size(), 3u);
    // The text is car, team and driver, in another order than the catalogue's fields, where the
    // driver comes first.
    EXPECT_EQ(v.items[0].text, "CarA - Alpha - Ann");
    EXPECT_EQ(v.items[1].text, "CarB - Beta - Bea");
    EXPECT_EQ(v.items[2].text, "T3 - CarC - Gamma - Cy");
    EXPECT_EQ(v.Selected()->id, 40);
}

TEST(GameProfilesWindow, SaveAnnouncesThroughTheLobbyCommands) {
    qorsa::lobby::testing::LobbyRig lobby;
    lobby.session.UserName() = "Ace";
    const Catalogue catalogue = SampleCatalogue();
    GameProfileTable table;
    // Filled out of order on purpose. The classes come out by number, giving "12,3,40;12,5,50;",
    // and the mods do too, so GTR, mod 1, is sent before F1 2002, mod 12.
    table[12] = {"c:\\F1", "Ace", {{5, 50}, {3, 40}}};
    table[1] = {"c:\\Gtr", "G", {}};
    // Called directly, without a window. The reset goes out before the games, and a profile with
    // no cars is still announced, with nothing after its name.
    AnnounceGames(lobby.commands, table, catalogue);
    EXPECT_EQ(lobby.sender.sent,
              (std::vector<std::string>{"GAME_RESET:Ace", "GAME:Ace:GTR,G,",
                                        "GAME:Ace:F1 2002,Ace,12,3,40;12,5,50;"}));
}

} // namespace
