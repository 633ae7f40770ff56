/*
 * Checks the geometry that keeps floating panels reachable inside a main window, and the storing
 * of their places in the settings. Most geometry tests feed tables of plain rectangles to free
 * functions and compare exact results, so a limit that shifts by one pixel fails. SmallPanel and
 * BandedPanel supply the controls and open panels for the layout and overlap cases. The storage
 * tests put a WindowPlaces on an in-memory store, which lets them read and damage the raw values
 * underneath.
 */
#include "core/app/window_places.h"

#include "support/in_memory_settings.h"

#include <gtest/gtest.h>

namespace qorsa::app {
namespace {

// The limits lie 20 pixels inside the right edge and 25 inside the bottom, here 480 and 375: the
// 100 x 50 panel at 450,380 ends there and starts at 380,325. Left and top win when a panel is too
// big: 480 - 600 gives -120, which is raised to 0.
TEST(HoldInsideTest, PanelsAreShiftedIntoTheClientAreaWithoutResizing) {
    const Rect client{0, 0, 500, 400};
    struct Case {
        Rect panel;
        Rect expected;
    };
    const Case cases[] = {
        {{10, 10, 110, 60}, {10, 10, 110, 60}},
        {{-15, -200, 85, -150}, {0, 0, 100, 50}},
        {{450, 380, 550, 430}, {380, 325, 480, 375}},
        {{400, 10, 480, 60}, {400, 10, 480, 60}},
        {{401, 10, 481, 60}, {400, 10, 480, 60}},
        // Too big to fit: the title row stays inside; the panel overhangs right and bottom.
        {{0, 0, 600, 500}, {0, 0, 600, 500}},
        {{50, 40, 650, 540}, {0, 0, 600, 500}},
        {{0, 0, 100, 500}, {0, 0, 100, 500}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoldInside(c.panel, client), c.expected) << c.panel.left << "," << c.panel.top;
    }
}

// The cut uses the same limits as HoldInside but does not go below 300 x 100: a client of 250 x 90
// would leave 230 x 65, so the panel gets the least size and overhangs.
TEST(FitPanelInsideTest, PanelsLargerThanTheMainWindowAreCutToItsClientArea) {
    const Rect client{0, 0, 500, 400};
    struct Case {
        const char* what;
        Rect panel;
        Rect client;
        Rect expected;
    };
    const Case cases[] = {
        {"fits: only held inside", {450, 380, 550, 430}, client, {380, 325, 480, 375}},
        {"too tall", {100, 0, 300, 553}, client, {100, 0, 300, 375}},
        {"too wide", {0, 10, 617, 273}, client, {0, 10, 480, 273}},
        {"too large both ways", {50, 40, 650, 540}, client, {0, 0, 480, 375}},
        {"a tiny main window: the grip's least size",
         {0, 0, 600, 500},
         {0, 0, 250, 90},
         {0, 0, 300, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitPanelInside(c.panel, c.client), c.expected) << c.what;
    }
}

// With a panel already open at the wanted place, moving right costs 300 pixels and moving down
// 200, while left and up would leave the client; so the new one opens at 100,300.
TEST(ClearOfOpenPanelsTest, APanelOpensWhereItCoversTheLeastOfTheOpenOnes) {
    const Rect client{0, 0, 800, 600};
    struct Case {
        const char* what;
        Rect panel;
        std::vector<Rect> open;
        Rect expected;
    };
    const Case cases[] = {
        {"nothing open: its default place", {100, 100, 400, 300}, {}, {100, 100, 400, 300}},
        {"its default place is free",
         {100, 100, 400, 300},
         {{450, 100, 700, 300}},
         {100, 100, 400, 300}},
        // Beside the open one, the nearest free place to the default.
        {"on top of an open one",
         {100, 100, 400, 300},
         {{100, 100, 400, 300}},
         {100, 300, 400, 500}},
        {"two open ones leave the right half",
         {0, 0, 300, 200},
         {{0, 0, 400, 575}, {400, 0, 780, 200}},
         {400, 200, 700, 400}},
        // No free place: the least covered one.
        {"no room at all", {0, 0, 780, 575}, {{0, 0, 400, 300}}, {0, 0, 780, 575}},
    };
    for (const Case& c : cases) {
        std::vector<OpenPanel> open;
        for (const Rect& r : c.open) {
            // The second member lists the rectangles of the open panel's buttons; with none given,
            // the covered area of the panel itself decides.
            open.push_back({r, {}});
        }
        EXPECT_EQ(ClearOfOpenPanels(c.panel, {}, open, client), c.expected) << c.what;
    }
}

// A panel of 300 x 200: title and close button, a list that may give up height down to its
// least, a row of buttons and the grip at the bottom.
std::vector<PanelControl> SmallPanel(int leastListHeight) {
    // The four flags are left, top, right and bottom, as in FollowAnchor: title and list stretch,
    // the other controls move. The two numbers are the least width and height. The list is 160
    // high, so a least height of 40 lets the panel shrink from 200 to 80, and one of 150 to 190.
    return {
        {{24, 0, 280, 20}, {false, false, true, false}, 100, 20, false},
        {{280, 0, 300, 20}, {true, false, true, false}, 0, 0, true},
        {{0, 20, 300, 180}, {false, false, true, true}, 0, leastListHeight, false},
        {{0, 180, 200, 200}, {false, true, false, true}, 0, 0, true},
        {{280, 180, 300, 200}, {true, true, true, true}, 0, 0, true},
    };
}

// At width 210 the grip spans 190 to 210 and meets the button row, which ends at 200. At 110 the
// title has 66 pixels for its least of 100.
TEST(KeepsItsLayoutTest, ACutPanelKeepsEveryControlWholeAndApart) {
    const std::vector<PanelControl> panel = SmallPanel(40);
    std::vector<PanelControl> withLabel = panel;
    // No edge flags, so its right edge stays at 290 and the panel may not get narrower than that.
    // It overlaps the list from the start, which does not count against the layout.
    withLabel.push_back({{200, 100, 290, 120}, {}, 0, 0, false});
    struct Case {
        const char* what;
        const std::vector<PanelControl>& controls;
        Point size;
        bool keeps;
    };
    const Case cases[] = {
        {"uncut", panel, {300, 200}, true},
        {"the list gives up height", panel, {300, 120}, true},
        {"the list below its least", panel, {300, 60}, false},
        {"narrower, the title still holds its text", panel, {250, 200}, true},
        {"the title below its text", panel, {110, 200}, false},
        {"the grip comes onto the row of buttons", panel, {210, 200}, false},
        {"a control the template placed runs out of the panel", withLabel, {250, 200}, false},
        {"it still fits", withLabel, {290, 200}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepsItsLayout(c.controls, {300, 200}, c.size), c.keeps) << c.what;
    }
}

// The chat-like panel in the middle of a small main window: buttons along its top and bottom,
// a middle a panel may cover; `middle` is the height of that middle.
OpenPanel BandedPanel(int middle) {
    // A middle of 220 runs from 140 to 360 between bands of 40, one of 180 from 160 to 340 between
    // bands of 60.
    const int top = 100 + (300 - middle) / 2;
    return {{100, 100, 700, 400}, {{100, 100, 700, top}, {100, top + middle, 700, 400}}};
}

// A middle of 180 is too low for the 200 high panel, so the list gives up 20. With a least list
// height of 150 the panel stops at 190 and covers a strip 10 high of the top band, from 150 to
// 160.
TEST(ClearOfOpenPanelsTest, APanelKeepsClearOfTheOpenOnesButtonsFirstAndIsCutToDoSo) {
    const Rect client{0, 0, 800, 600};
    const Rect wanted{0, 0, 300, 200};
    struct Case {
        const char* what;
        std::vector<PanelControl> controls;
        std::vector<OpenPanel> open;
        Rect expected;
    };
    const Case cases[] = {
        // Below it 175 pixels are free, too few; covering its bottom row would cover the least.
        {"over the open panel's middle rather than its buttons",
         SmallPanel(40),
         {BandedPanel(220)},
         {0, 140, 300, 340}},
        {"cut as far as it takes to keep clear of them",
         SmallPanel(40),
         {BandedPanel(180)},
         {0, 160, 300, 340}},
        {"never below its least: then the least of their buttons covered",
         SmallPanel(150),
         {BandedPanel(180)},
         {0, 150, 300, 340}},
        // A second open panel takes the middle's left end; the new one keeps clear of both, at
        // the right end, where its own close button and grip lie on neither.
        {"clear of two panels' buttons",
         SmallPanel(40),
         {BandedPanel(220), {{0, 130, 320, 360}, {{300, 130, 320, 150}, {0, 340, 320, 360}}}},
         {480, 140, 780, 340}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClearOfOpenPanels(wanted, c.controls, c.open, client), c.expected) << c.what;
    }
}

// A step that would reach a margin is dropped on that axis, not shortened: 279 brings the right
// edge to 679, while 280 would bring it to 700 - 20 and becomes 0. The other axis still moves, as
// -97,10 shows.
TEST(PanelDragTest, StepsTowardsTheMainWindowEdgesStopShortOfThem) {
    const Rect main{100, 100, 700, 600};
    const Rect panel{200, 200, 400, 300};
    struct Case {
        Point step;
        Point expected;
    };
    const Case cases[] = {
        {{5, 5}, {5, 5}},   {{-96, 0}, {-96, 0}}, {{-97, 0}, {0, 0}}, {{279, 0}, {279, 0}},
        {{280, 0}, {0, 0}}, {{0, -74}, {0, -74}}, {{0, -75}, {0, 0}}, {{0, 274}, {0, 274}},
        {{0, 275}, {0, 0}}, {{-97, 10}, {0, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampPanelDrag(panel, main, c.step), c.expected) << c.step.x << "," << c.step.y;
    }
}

// Here a step is shortened: -150 from a width of 400 becomes -100. A step that grows passes whole,
// even if the resulting 210 x 60 is still below the least size.
TEST(GripTest, WindowsNeverGetSmallerThan300By100) {
    struct Case {
        Rect window;
        Point step;
        Point expected;
    };
    const Case cases[] = {
        {{0, 0, 400, 200}, {-50, -50}, {-50, -50}},
        {{0, 0, 400, 200}, {-150, -150}, {-100, -100}},
        {{0, 0, 300, 100}, {-1, -1}, {0, 0}},
        {{0, 0, 300, 100}, {40, 30}, {40, 30}},
        // Already below the minimum: may grow, never shrinks further.
        {{0, 0, 200, 50}, {-10, -10}, {0, 0}},
        {{0, 0, 200, 50}, {10, 10}, {10, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampGripStep(c.window, c.step), c.expected);
    }
}

TEST(AnchorTest, OnlyFlaggedEdgesFollow) {
    const Rect r{10, 20, 30, 40};
    EXPECT_EQ(FollowAnchor(r, {false, false, false, false}, 5, 7), r);
    EXPECT_EQ(FollowAnchor(r, {true, false, true, false}, 5, 7), (Rect{15, 20, 35, 40}));
    EXPECT_EQ(FollowAnchor(r, {false, false, true, true}, 5, 7), (Rect{10, 20, 35, 47}));
    EXPECT_EQ(FollowAnchor(r, {true, true, true, true}, -5, -7), (Rect{5, 13, 25, 33}));
}

// Each axis is decided apart. In the resize the right edge goes from 500 to 560, so a panel ending
// at 500 shifts by 60 and one ending at 100 stays.
TEST(MoveAlongTest, PanelsFollowMovesAndTheEdgesThatTheyTouch) {
    const Rect before{0, 0, 500, 400};
    // A move carries every panel along.
    EXPECT_EQ(MoveAlongShift(before, {10, 20, 510, 420}, {50, 50, 100, 100}), (Point{10, 20}));
    // A resize moves only panels at or beyond the moving edges.
    EXPECT_EQ(MoveAlongShift(before, {0, 0, 560, 450}, {50, 50, 100, 100}), (Point{0, 0}));
    EXPECT_EQ(MoveAlongShift(before, {0, 0, 560, 450}, {450, 50, 500, 100}), (Point{60, 0}));
    EXPECT_EQ(MoveAlongShift(before, {0, 0, 560, 450}, {450, 350, 510, 410}), (Point{60, 50}));
}

TEST(PlaceNamesTest, ValueNames) {
    EXPECT_EQ(PlaceKey("Main8"), "QORSA\\WinPos3\\Main8");
    EXPECT_EQ(ChildControlName(3), "ChildControl3");
    // The two numbers are joined with nothing between them, so 11,3 and 1,13 name the same value.
    EXPECT_EQ(ColWidthName(11, 3), "ColWidth113");
    EXPECT_EQ(ColWidthName(1, 13), "ColWidth113");
    EXPECT_EQ(OpenFlagName("Rooms5"), "Rooms5Open");
}

TEST(WindowPlacesTest, PlacesRoundTripAndMalformedValuesReadAsMissing) {
    test_support::InMemorySettings settings;
    WindowPlaces places(settings);
    EXPECT_FALSE(places.LoadRect("Web").has_value());
    ASSERT_TRUE(places.StoreRect("Web", {-5, 10, 300, 200}));
    EXPECT_EQ(places.LoadRect("Web"), (Rect{-5, 10, 300, 200}));
    // -5 is kept as four bytes in two's complement, lowest byte first.
    EXPECT_EQ(settings.GetBinary("QORSA\\WinPos3\\Web", "left"),
              std::string("\xFB\xFF\xFF\xFF", 4));

    ASSERT_TRUE(places.StoreChild("Web", 2, {1, 2, 3, 4}));
    EXPECT_EQ(places.LoadChild("Web", 2), (Rect{1, 2, 3, 4}));
    // Five bytes fail on length. The next value has 16 characters, as many bytes as four 32-bit
    // numbers, but is a string and fails on type. Both read as missing, not as an empty rectangle.
    settings.SetBinary("QORSA\\WinPos3\\Web", "ChildControl3", "short");
    settings.SetString("QORSA\\WinPos3\\Web", "ChildControl4", std::string(16, 'x'));
    EXPECT_FALSE(places.LoadChild("Web", 3).has_value());
    EXPECT_FALSE(places.LoadChild("Web", 4).has_value());

    // Stored as 1,13 and read as 11,3, which is one name. The high half, 0x7FFF, does not survive
    // the trip.
    places.StoreColumnWidth("Rooms5", 1, 13, 0x7FFF0050);
    EXPECT_EQ(places.LoadColumnWidth("Rooms5", 11, 3), 0x50);

    EXPECT_FALSE(places.IsOpenFlagSet("Web"));
    places.SetOpenFlag("Web", true);
    EXPECT_TRUE(places.IsOpenFlagSet("Web"));
    places.SetOpenFlag("Web", false);
    EXPECT_FALSE(places.IsOpenFlagSet("Web"));
    // Clearing a flag writes a zero byte and leaves the value in place, in the key above the
    // per-window ones.
    EXPECT_EQ(settings.GetBinary("QORSA\\WinPos3", "WebOpen"), std::string(1, '\0'));

    EXPECT_FALSE(places.IsZoomed());
    places.SetZoomed(true);
    EXPECT_TRUE(places.IsZoomed());
}

} // namespace
TEST(WindowPlacesTest, ALoginReopensThePanelsWhoseFlagsAreStoredAsOpen) {
    struct Case {
        // A list and not a map, since the last case sets one name twice and the order decides.
        std::vector<std::pair<const char*, bool>> flags;
        bool zoomed;
        PanelsAfterLogin expected;
    };
    const Case cases[] = {
        {{}, false, {}},
        {{{kDriversPlace, true}, {kTeamsPlace, true}}, false, {false, true, false, false, true}},
        {{{kRoomsPlace, true}, {kWebPlace, true}}, true, {true, false, true, true, false}},
        // A flag stored and then cleared counts as closed.
        {{{kDriversPlace, true}, {kDriversPlace, false}}, false, {}},
    };
    for (const Case& c : cases) {
        test_support::InMemorySettings settings;
        WindowPlaces places(settings);
        for (const auto& [name, open] : c.flags) {
            ASSERT_TRUE(places.SetOpenFlag(name, open));
        }
        ASSERT_TRUE(places.SetZoomed(c.zoomed));
        EXPECT_EQ(PanelsToReopen(places), c.expected);
    }
}

} // namespace qorsa::app
