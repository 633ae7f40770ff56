/*
 * Drives CreateRoomForm without a window and compares its lists, labels, visible controls and room
 * record with fixed tables. A test builds the small catalogue, a table of profiles and a
 * RoomSettings record, hands the three to the form and calls Load, which fills the lists and
 * reconciles the record with them. After that, edits go in through Select, MoveSlider and Click,
 * and the results are read back through List, LabelText, Checked and Settings. Where view mode is
 * wanted it is set before Load, because it decides whether the lists come from the profiles or
 * from the whole catalogue.
 */
#include "core/rooms/create_room_form.h"

#include "create_room_fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace qorsa::rooms;
using qorsa::games::GameProfileTable;
using qorsa::lobby::RoomSettings;
using qorsa::test::CreateRoomCatalogue;
using qorsa::test::Profile;
using Strings = std::vector<std::string>;

namespace {

// Keeps the list's own order, so a comparison checks the sorting as well as the contents.
Strings Texts(const ChoiceList& list) {
    Strings out;
    for (const auto& item : list.items) {
        out.push_back(item.text);
    }
    return out;
}

std::string Selected(const ChoiceList& list) {
    return list.selected < 0 ? "<none>" : list.items[list.selected].text;
}

TEST(CreateRoomControls, IdentifiersAreUniqueAndEveryPageHasControls) {
    std::set<int> ids;
    std::set<int> pages;
    for (const auto& c : CreateRoomControls()) {
        // insert reports false for an identifier already in the set, so a duplicate is named here
        // and also lowers the count checked below.
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        pages.insert(c.page);
    }
    // The sum is 74, which is also the number of different identifiers in the page tables of the
    // next test.
    EXPECT_EQ(ids.size(), 18u + 12u + 28u + 16u);
    EXPECT_EQ(pages, (std::set<int>{0, 1, 2, 3}));
    const auto* fuel = FindCreateRoomControl(ctl::kFuelUsage);
    // An ASSERT, since the lines below dereference the pointer. The later lookups do so at once
    // and rely on their controls being in the table.
    ASSERT_NE(fuel, nullptr);
    EXPECT_EQ(fuel->kind, ControlKind::Slider);
    EXPECT_EQ(fuel->minimum, 1);
    EXPECT_EQ(fuel->maximum, 7);
    EXPECT_EQ(FindCreateRoomControl(8203)->text, "Closed Quallify");
    EXPECT_EQ(FindCreateRoomControl(ctl::kTrack)->kind, ControlKind::SortedDropList);
    EXPECT_TRUE(FindCreateRoomControl(ctl::kFullRace)->groupStart);
}

// Which controls each page shows for each family: a switch of family swaps whole sets.
TEST(CreateRoomForm, EachPageShowsTheControlsOfTheRoomsFamily) {
    const auto catalogue = CreateRoomCatalogue();
    // The outer key is a mod and the inner pair a class with its vehicle: mod 12 races class 121
    // with vehicle 1201. Both mods need such an entry, because in create mode Load moves the room
    // away from a mod that has no car.
    GameProfileTable profiles{{12, Profile({{121, 1201}})}, {3, Profile({{31, 1}})}};
    struct Case {
        int mod;
        int page;
        // Compared as a vector, so the controls must also come out in this order, by rising
        // identifier.
        std::vector<int> shown;
    } cases[] = {
        {12,
         0,
         {8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8203, 8204, 8205, 8206,
          8207, 8208, 8209}},
        {3,
         0,
         {8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8204, 8205, 8206, 8207, 8208,
          8209}},
        {12, 1, {8960, 8961, 8962, 8963, 8964, 8965, 8966, 8967, 8968}},
        {3, 1, {8960, 8961, 8962, 13057, 13058, 13059}},
        {12,
         2,
         {9216, 9217, 9218, 9219, 9220, 9221, 9222, 9223, 9224, 9225, 9226, 9227, 9228, 9229, 9230,
          9231}},
        {3, 2, {13312, 13313, 13314, 13315, 13316, 13317, 13318, 13319, 13320, 13321, 13322}},
        {12,
         3,
         {9472, 9473, 9474, 9475, 9476, 9477, 9478, 9479, 9480, 9481, 9482, 9483, 9484, 9485}},
        {3, 3, {13568, 13569, 13570}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mod " + std::to_string(c.mod) + " page " + std::to_string(c.page));
        RoomSettings room("Bob");
        // The family follows from the mod in the record, so it is set before the form is built and
        // loaded.
        room.RoomGame = c.mod;
        CreateRoomForm form(catalogue, profiles, room);
        form.Load();
        form.ShowPage(c.page);
        EXPECT_EQ(form.VisibleControls(), c.shown);
    }
}

// The game, mod and class lists in create mode (only what the profiles can race) and view mode.
TEST(CreateRoomForm, CascadeFollowsProfilesInCreateModeAndTheCatalogueInViewMode) {
    const auto catalogue = CreateRoomCatalogue();
    struct Case {
        const char* what;
        GameProfileTable profiles;
        bool view;
        // What the record asks for before Load. The recordMod and recordClass fields below are
        // what it must hold afterwards.
        int roomGame;
        int roomClass;
        Strings games, mods, classes;
        std::string game, mod, cls;
        // One flag is enough for three lists because the create-mode cases give all of them two
        // entries, or all of them one or none. With nothing to choose between, a list is disabled,
        // and in view mode it is disabled whatever its length.
        bool enabled; // the three lists
        int recordMod, recordClass;
    } cases[] = {
        {"no profiles",
         {},
         false,
         12,
         121,
         {},
         {},
         {},
         "<none>",
         "<none>",
         "<none>",
         false,
         12,
         121},
        {"one class",
         {{12, Profile({{121, 1201}})}},
         false,
         0,
         0,
         {"F1 2002"},
         {"F1 2002"},
         {"F1 2002"},
         "F1 2002",
         "F1 2002",
         "F1 2002",
         false,
         12,
         121},
        {"several: GTR's second class remembered",
         {{12, Profile({{121, 1201}})},
          {1, Profile({{11, 101}, {12, 105}})},
          {3, Profile({{31, 1}})}},
         false,
         1,
         12,
         {"F1 2002", "Racing Simulation 3"},
         {"GTR", "F1 2002"},
         {"GT", "N-GT"},
         "F1 2002",
         "GTR",
         "N-GT",
         true,
         1,
         12},
        {"profile without a car hides its game",
         {{12, Profile({})}, {3, Profile({{31, 1}})}},
         false,
         12,
         121,
         {"Racing Simulation 3"},
         {"RS3"},
         {"RS3"},
         "Racing Simulation 3",
         "RS3",
         "RS3",
         false,
         3,
         31},
        {"class without a car is left out",
         {{1, Profile({{12, 105}})}},
         false,
         1,
         11,
         {"F1 2002"},
         {"GTR"},
         {"N-GT"},
         "F1 2002",
         "GTR",
         "N-GT",
         false,
         1,
         12},
        {"view mode lists everything",
         {},
         true,
         1,
         12,
         {"F1 2002", "XRL", "Racing Simulation 3"},
         {"GTR", "F1 2002"},
         {"GT", "N-GT"},
         "F1 2002",
         "GTR",
         "N-GT",
         false,
         1,
         12},
        {"view mode of a mod not listed",
         {},
         true,
         77,
         5,
         {"F1 2002", "XRL", "Racing Simulation 3"},
         {"GTR", "F1 2002"},
         {"GT", "N-GT"},
         "F1 2002",
         "GTR",
         "GT",
         false,
         77,
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RoomSettings room("Bob");
        room.RoomGame = c.roomGame;
        room.Class = c.roomClass;
        CreateRoomForm form(catalogue, c.profiles, room);
        form.SetViewMode(c.view);
        form.Load();
        const auto& games = form.List(ctl::kGame);
        const auto& mods = form.List(ctl::kMod);
        const auto& classes = form.List(ctl::kClass);
        EXPECT_EQ(Texts(games), c.games);
        EXPECT_EQ(Texts(mods), c.mods);
        EXPECT_EQ(Texts(classes), c.classes);
        // A remembered choice is kept if it is listed, such as class 12 giving "N-GT". Otherwise
        // the first entry is taken: mod 77 is in no list, so view mode falls back to "F1 2002",
        // "GTR" and "GT".
        EXPECT_EQ(Selected(games), c.game);
        EXPECT_EQ(Selected(mods), c.mod);
        EXPECT_EQ(Selected(classes), c.cls);
        EXPECT_EQ(games.enabled, c.enabled);
        EXPECT_EQ(mods.enabled, c.enabled);
        EXPECT_EQ(classes.enabled, c.enabled);
        // In create mode the selection is written back: a record of 0 and 0 becomes 12 and 121,
        // and one asking for the mod without a car becomes 3 and 31. With no profiles there is
        // nothing to select and the record stays as it was. View mode never writes back, so 77 and
        // 5 survive although the lists show other entries.
        EXPECT_EQ(form.Settings().RoomGame, c.recordMod);
        EXPECT_EQ(form.Settings().Class, c.recordClass);
    }
}

TEST(CreateRoomForm, ChangingGameOrModRefillsTheCascadeAndTheFamilyLists) {
    const auto catalogue = CreateRoomCatalogue();
    GameProfileTable profiles{
        {12, Profile({{121, 1201}})}, {1, Profile({{11, 101}})}, {3, Profile({{31, 1}})}};
    RoomSettings room("Bob");
    room.RoomGame = 12;
    // Lower case on purpose. Load finds the entry without regard to case, then stores the list's
    // spelling and its position counted from zero, here "Dry" and 2.
    room.Weather = "dry";
    CreateRoomForm form(catalogue, profiles, room);
    form.Load();
    EXPECT_EQ(form.Settings().Weather, "Dry");
    EXPECT_EQ(form.Settings().WeatherValue, 2);

    // Select takes a position in the list, not an identifier.
    form.Select(ctl::kMod, 0); // GTR, listed before F1 2002 by identifier
    EXPECT_EQ(form.Settings().RoomGame, 1);
    // "N-GT" is missing because the profile of mod 1 has a car for class 11 alone. The old class
    // 121 does not belong to this mod, so the record moves to 11.
    EXPECT_EQ(Texts(form.List(ctl::kClass)), Strings{"GT"});
    EXPECT_EQ(form.Settings().Class, 11);

    // Position 1 is this game because XRL has no profile and is left out of the list. The choice
    // runs down the whole cascade: mods, classes and tracks are refilled, and the lists that
    // depend on the family are exchanged.
    form.Select(ctl::kGame, 1); // Racing Simulation 3
    EXPECT_EQ(form.Settings().RoomGame, 3);
    EXPECT_FALSE(form.IsF12002Family());
    EXPECT_EQ(Texts(form.List(ctl::kWeather)),
              (Strings{"Sun", "Overcast", "Rain", "Changeable", "Random", "Real"}));
    // "Dry" is not a weather of the other games: the first entry, text and position together.
    EXPECT_EQ(form.Settings().Weather, "Sun");
    // The position has to change along with the text. A leftover 2 would mean "Rain" in the new
    // list.
    EXPECT_EQ(form.Settings().WeatherValue, 0);
    EXPECT_TRUE(form.List(ctl::kMechFails).items.empty());
    // With an empty list there is no first entry to fall back on, so the text is cleared and no
    // value of the former family stays behind.
    EXPECT_EQ(form.Settings().MechFails, "");
    EXPECT_EQ(Texts(form.List(ctl::kTrack)), Strings{"Rs3 Monza"});

    // The record holds such a choice twice, as position and as text, and one Select has to update
    // both.
    form.Select(ctl::kDistance, 3);
    EXPECT_EQ(form.Settings().Distance, 3);
    EXPECT_EQ(form.Settings().DistanceText, "50%");
    form.Select(ctl::kDamage, 1);
    EXPECT_EQ(form.Settings().Damage, "Semi Real");
    EXPECT_EQ(form.Settings().DamageValue, 1);
}

TEST(CreateRoomForm, TrackListSortsByNameAndSelectsByIdentifier) {
    const auto catalogue = CreateRoomCatalogue();
    GameProfileTable profiles{{12, Profile({{121, 1201}})}};
    // 999 is in no game and 201 belongs to game 2, so neither is in this list. An unknown track
    // leaves the list without a selection; it does not fall back to the first entry as the weather
    // does.
    struct Case {
        int track;
        std::string selected;
    } cases[] = {
        {102, "adelaide"}, {103, "Monza"}, {101, "Zandvoort"}, {999, "<none>"}, {201, "<none>"}};
    for (const auto& c : cases) {
        RoomSettings room("Bob");
        room.RoomGame = 12;
        room.TrackID = c.track;
        CreateRoomForm form(catalogue, profiles, room);
        form.Load();
        // Sorted without regard to case. A plain byte comparison would put the lower-case
        // "adelaide" last.
        EXPECT_EQ(Texts(form.List(ctl::kTrack)), (Strings{"adelaide", "Monza", "Zandvoort"}));
        EXPECT_EQ(Selected(form.List(ctl::kTrack)), c.selected) << c.track;
        // SelectedData gives the track's identifier and not its position: "adelaide" stands at
        // position 0 but yields 102. Without a selection it is -1.
        EXPECT_EQ(form.List(ctl::kTrack).SelectedData(), c.selected == "<none>" ? -1 : c.track);
    }
}

TEST(CreateRoomForm, SlidersWriteTheirLabelsAndTheLaps) {
    const auto catalogue = CreateRoomCatalogue();
    GameProfileTable profiles{{12, Profile({{121, 1201}})}, {3, Profile({{31, 1}})}};
    RoomSettings room("Bob");
    room.RoomGame = 12;
    room.TrackID = 101; // 60 laps
    CreateRoomForm form(catalogue, profiles, room);
    form.Load();
    // Nothing has set a race length yet, so this is the starting value, and 10% of 60 laps gives
    // the 6 below. The trailing spaces are part of the expected text.
    EXPECT_EQ(form.LabelText(ctl::kRaceLengthLabel), "10%");
    EXPECT_EQ(form.LabelText(ctl::kLapsLabel), "6 Laps   ");

    struct Case {
        int slider, position, label;
        std::string text;
        // What SliderPosition must report after the move. It differs from the requested position
        // just where that lies outside the range.
        int stored;
    } cases[] = {
        {ctl::kRaceLength, 50, ctl::kRaceLengthLabel, "50%", 50},
        {ctl::kFuelUsage, 3, ctl::kFuelUsageLabel, "x3  ", 3},
        {ctl::kTyreWear, 9, ctl::kTyreWearLabel, "x7  ", 7}, // held to the slider's range
        {ctl::kQuallyLaps, 5, ctl::kQuallyLapsLabel, "5 Laps   ", 5},
        {ctl::kDamageMultiplier, 40, ctl::kDamageMultiplierLabel, "x40  ", 40},
        {ctl::kNumPlayers, 22, ctl::kNumPlayersLabel, "22  ", 22},
        {ctl::kNumSpectators, 0, ctl::kNumSpectatorsLabel, "0  ", 0},
    };
    // All moves go to the same form, so their effects add up. The race length of 50 from the first
    // case is still in force for the lap checks after the loop.
    for (const auto& c : cases) {
        form.MoveSlider(c.slider, c.position);
        EXPECT_EQ(form.LabelText(c.label), c.text) << c.slider;
        EXPECT_EQ(form.SliderPosition(c.slider), c.stored) << c.slider;
    }
    // 50% of the track's 60 laps.
    EXPECT_EQ(form.LabelText(ctl::kLapsLabel), "30 Laps   ");
    // Showing this page writes the lap label again without the trailing spaces. The next change of
    // track puts them back.
    form.ShowPage(kRulesPage);
    EXPECT_EQ(form.LabelText(ctl::kLapsLabel), "30 Laps");
    form.Select(ctl::kTrack, 0); // adelaide, 40 laps
    // Changing the track keeps the percentage and works out the laps anew: 50% of 40 is 20. The
    // two checks that follow make sure the slider values were not reset on the way.
    EXPECT_EQ(form.LabelText(ctl::kLapsLabel), "20 Laps   ");
    EXPECT_EQ(form.Settings().RaceLength, 50);
    EXPECT_EQ(form.Settings().FuelUsage, 3);
}

TEST(CreateRoomForm, CheckBoxesToggleRankedNeverAndFullRaceStaysWhenClickedAgain) {
    const auto catalogue = CreateRoomCatalogue();
    GameProfileTable profiles{{3, Profile({{31, 1}})}};
    RoomSettings room("Bob");
    room.RoomGame = 3;
    CreateRoomForm form(catalogue, profiles, room);
    form.Load();
    form.Click(ctl::kGateCrashers);
    EXPECT_FALSE(form.Settings().AllowGateCrashers);
    EXPECT_FALSE(form.Checked(ctl::kGateCrashers));
    form.Click(ctl::kGateCrashers);
    EXPECT_TRUE(form.Checked(ctl::kGateCrashers));
    // Unlike the other boxes, a click leaves this one off.
    form.Click(ctl::kRanked);
    EXPECT_FALSE(form.Settings().Ranked);
    // This control is on page 3, which the test never opens: Click goes by identifier and does not
    // need the page to be shown.
    form.Click(13570);
    EXPECT_FALSE(form.Settings().AutoGears);

    EXPECT_TRUE(form.Checked(ctl::kFullRace));
    // The two race buttons share the one FullRace flag. Clicking the chosen button again must
    // leave the flag alone, where a plain toggle would switch to the other button.
    form.Click(ctl::kFullRace);
    EXPECT_TRUE(form.Settings().FullRace);
    form.Click(ctl::kSingleRace);
    EXPECT_FALSE(form.Settings().FullRace);
    EXPECT_TRUE(form.Checked(ctl::kSingleRace));
    EXPECT_FALSE(form.Checked(ctl::kFullRace));
}

TEST(CreateRoomForm, ViewModeShowsListedRoomsAndEditsNothing) {
    const auto catalogue = CreateRoomCatalogue();
    // Empty, since view mode takes its lists from the catalogue.
    GameProfileTable none;
    CreateRoomForm form(catalogue, none, RoomSettings("Bob"));
    form.SetViewMode(true);
    form.Load();
    EXPECT_EQ(form.Title(), "QORSA - Room Details");
    RoomSettings listed("Eve");
    listed.RoomGame = 9;
    listed.Class = 91;
    listed.TrackID = 201;
    listed.RaceLength = 50;
    // Leaves the first page, so that the return to page 0 checked below is the work of ShowRoom.
    form.ShowPage(3);
    // Refills the lists for the new room without another Load. Track 201 belongs to game 2, so
    // finding it shows that the track list followed the game, and 50% of its 20 laps gives the 10
    // below.
    form.ShowRoom(listed);
    EXPECT_EQ(form.Page(), 0);
    EXPECT_EQ(Selected(form.List(ctl::kGame)), "XRL");
    EXPECT_EQ(Selected(form.List(ctl::kTrack)), "Oval");
    EXPECT_EQ(form.LabelText(ctl::kLapsLabel), "10 Laps   ");
    // One edit of each kind, each asking for a value other than the present one, so an edit that
    // got through would change the record.
    form.Click(ctl::kGateCrashers);
    form.MoveSlider(ctl::kRaceLength, 5);
    form.Select(ctl::kGame, 0);
    EXPECT_TRUE(form.Settings().AllowGateCrashers);
    EXPECT_EQ(form.Settings().RaceLength, 50);
    EXPECT_EQ(form.Settings().RoomGame, 9);
}

} // namespace
