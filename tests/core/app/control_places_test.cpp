/*
 * Checks that the places and column widths of a window's controls, stored under numbers, are found
 * again by control name. A ControlRecord maps names to numbers, WindowPlaces stands over the
 * settings, and ControlPlaces joins the two for one window. The tests write raw values under the
 * numbered names and read them by control name, or the reverse, so a changed number shows as a
 * place that went to another control.
 */
#include "core/app/control_places.h"

#include "support/in_memory_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qorsa::app {
namespace {

// A control's place as it is stored: four little-endian 32-bit numbers.
std::string StoredRect(const Rect& r) {
    std::string bytes;
    // The order left, top, right, bottom is part of the format. Shifting goes through unsigned so
    // that a negative coordinate keeps its 32-bit pattern: -5 is stored as FB FF FF FF.
    for (int v : {r.left, r.top, r.right, r.bottom}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF));
        }
    }
    return bytes;
}

// Gives control n a rectangle that no other n has, so two controls mixed up cannot pass. For n = 3
// it is {3, 103, 203, 303}.
Rect Distinct(int n) {
    return {n, 100 + n, 200 + n, 300 + n};
}

TEST(ControlPlacesTest, PlacesStoredByRegistrationOrderComeBackToTheSameControls) {
    // The order each window registered its controls in before they had names: the n-th was
    // stored as "ChildControl<n>" (and its columns as "ColWidth<n><c>").
    struct Case {
        const char* place;
        std::vector<std::string_view> order;
    };
    // The position in each list is the stored number, so the lists must keep their order: in
    // Rooms5, List is fourth and reads ChildControl3. A window's own controls come before the
    // frame's, Icon to Status; Main8 lists no frame controls.
    const Case cases[] = {
        {"QORSA2.10",
         {"Minimise", "Hide", "Zoom", "Login", "Start", "Page", "News", "CancelReconnect",
          "ReconnectNow", "Icon", "Title", "Close", "Options", "Grip", "Status"}},
        {"Rooms5",
         {"RoomAnchor", "PasswordAnchor", "CreateAnchor", "List", "Create", "Join", "View", "Icon",
          "Title", "Close", "Options", "Grip", "Status"}},
        {"TrackDownload3",
         {"Body", "DownloadStatus", "Progress", "Icon", "Title", "Close", "Options", "Grip",
          "Status"}},
        {"Main8",
         {"GameProfiles", "Chat", "Drivers", "Rooms", "Teams", "Forums", "Downloads", "WebBrowser",
          "HelpGuide"}},
    };
    for (const Case& c : cases) {
        test_support::InMemorySettings settings;
        WindowPlaces stored(settings);
        const std::string key = PlaceKey(c.place);
        for (std::size_t n = 0; n < c.order.size(); ++n) {
            settings.SetBinary(key, "ChildControl" + std::to_string(n),
                               StoredRect(Distinct(static_cast<int>(n))));
            // The control number is followed directly by the column, so control 4 and column 2
            // make ColWidth42. Widths of 40 to 54 fit in the lowest byte, which leaves the other
            // three zero.
            settings.SetBinary(key, "ColWidth" + std::to_string(n) + "2",
                               std::string{static_cast<char>(40 + n), 0, 0, 0});
        }
        const ControlPlaces places(stored, ControlsOf(c.place));
        for (std::size_t n = 0; n < c.order.size(); ++n) {
            EXPECT_EQ(places.Load(c.order[n]), Distinct(static_cast<int>(n)))
                << c.place << " " << c.order[n];
            EXPECT_EQ(places.LoadColumnWidth(c.order[n], 2), static_cast<int>(40 + n))
                << c.place << " " << c.order[n];
        }
    }
}

TEST(ControlPlacesTest, EveryWindowKeepsTheNameItsPlacesWereStoredUnder) {
    // The names the places of earlier versions are stored under: a window renamed here would
    // lose its place and its controls' places.
    const std::vector<std::string_view> stored = {
        "QORSA2.10",    "QORSAStart5",    "Main8",
        "Login",        "Register",       "MainChat5",
        "ChatOptions",  "CreateChatRoom", "ChatRoomsPassword",
        "Rooms5",       "InputPassword",  "Room5",
        "RoomDrivers2", "CreateRoom7",    "TrackDownload3",
        "AutoUpdate",   "Drivers5",       "DriverOptions7",
        "Teams",        "GameProfiles6",  "Web",
    };
    std::vector<std::string_view> places;
    for (const ControlRecord& record : EveryControlRecord()) {
        places.push_back(record.place);
    }
    // Compares the order as well as the names, so a record added, dropped or moved fails here too.
    EXPECT_EQ(places, stored);
}

TEST(ControlPlacesTest, StoringWritesTheSameValuesAsBefore) {
    test_support::InMemorySettings settings;
    WindowPlaces stored(settings);
    ControlPlaces places(stored, ControlsOf("RoomDrivers2"));
    // Grip is stored as ChildControl6 because List and Kick take 0 and 1, and the frame controls
    // follow from 2 with Icon, Title, Close, Options and then Grip.
    ASSERT_TRUE(places.Store("Grip", {-5, 10, 300, 200}));
    ASSERT_TRUE(places.StoreColumnWidth("List", 3, 0x55));
    EXPECT_EQ(settings.GetBinary("QORSA\\WinPos3\\RoomDrivers2", "ChildControl6"),
              StoredRect({-5, 10, 300, 200}));
    // Control 0 and column 3 make ColWidth03, and the width is a four-byte number like each
    // coordinate.
    EXPECT_EQ(settings.GetBinary("QORSA\\WinPos3\\RoomDrivers2", "ColWidth03"),
              std::string("\x55\0\0\0", 4));
}

TEST(ControlPlacesTest, AControlAddedInTheMiddleLeavesTheOthersPlaces) {
    constexpr ControlSlot before[] = {{"List", 0}, {"Kick", 1}};
    // Made between the two, it takes the first number no one had.
    constexpr ControlSlot after[] = {{"List", 0}, {"Filter", 8}, {"Kick", 1}};
    // The last value is where the frame's numbers start. With 2, Icon to Status take 2 to 7, so 8
    // is the first free number for Filter; giving it 2 would hand it Icon's stored place.
    const ControlRecord v1{"Test", before, 2};
    const ControlRecord v2{"Test", after, 2};
    test_support::InMemorySettings settings;
    WindowPlaces stored(settings);
    ControlPlaces old(stored, v1);
    const std::vector<std::string_view> names = {"List",  "Kick",    "Icon", "Title",
                                                 "Close", "Options", "Grip", "Status"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(old.Store(names[i], Distinct(static_cast<int>(i))));
    }
    const ControlPlaces now(stored, v2);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(now.Load(names[i]), Distinct(static_cast<int>(i))) << names[i];
    }
    // Nothing was stored under 8, so the new control has no place instead of a neighbour's.
    EXPECT_FALSE(now.Load("Filter").has_value());
}

TEST(ControlPlacesTest, MissingGarbledAndUnknownEntriesFallBackToTheAnchoredDefault) {
    test_support::InMemorySettings settings;
    WindowPlaces stored(settings);
    const std::string key = PlaceKey("RoomDrivers2");
    // Each bad value has one defect: "short" is binary but has 5 bytes instead of 16, while the
    // next has the right 16 characters but is stored as a string.
    settings.SetBinary(key, "ChildControl1", "short");
    settings.SetString(key, "ChildControl6", std::string(16, 'x'));
    settings.SetBinary(key, "ChildControl0", StoredRect({1, 2, 3, 4}));
    ControlPlaces places(stored, ControlsOf("RoomDrivers2"));
    const Rect now{10, 20, 30, 40};
    struct Case {
        const char* what;
        std::string_view control;
        Anchor anchor;
        Rect expected;
    };
    // The last two arguments below are a growth of 50 across and 7 down. From {10, 20, 30, 40},
    // following the right edge shifts left and right to {60, 20, 80, 40}, while stretching moves
    // the right side alone to {10, 20, 80, 40}. The bottom anchors add 7 to top and bottom.
    const Case cases[] = {
        {"stored", "List", kFixed, {1, 2, 3, 4}},
        {"too short", "Kick", kFollowRight, {60, 20, 80, 40}},
        {"not binary", "Grip", kFollowBottomRight, {60, 27, 80, 47}},
        {"none stored", "Title", kStretchRight, {10, 20, 80, 40}},
        {"not in the record", "Unknown", kFollowBottomStretchRight, {10, 27, 80, 47}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RestoredControlPlace(places.Load(c.control), now, c.anchor, 50, 7), c.expected)
            << c.what;
    }
    // A name the record lacks, or a window it does not know, writes nothing.
    const std::size_t values = settings.ValueNames(key).size();
    EXPECT_FALSE(places.Store("Unknown", now));
    EXPECT_FALSE(places.StoreColumnWidth("Unknown", 0, 5));
    EXPECT_EQ(settings.ValueNames(key).size(), values);
    ControlPlaces unknown(stored, ControlsOf("NoSuchWindow"));
    EXPECT_FALSE(unknown.Store("List", now));
    EXPECT_FALSE(unknown.Load("Icon").has_value());
    // The unknown window must not leave a key behind either, so the key this test filled itself is
    // the one that remains.
    EXPECT_EQ(settings.SubKeys(kWinPosKey), std::vector<std::string>{"RoomDrivers2"});
}

// A repeated number would make two controls overwrite each other's place, and a repeated window
// name would make two windows share a key. The second member of insert's result is false on a
// repeat.
TEST(ControlPlacesTest, EveryRecordGivesEachControlANumberOfItsOwn) {
    std::set<std::string_view> places;
    for (const ControlRecord& record : EveryControlRecord()) {
        EXPECT_TRUE(places.insert(record.place).second) << record.place << " twice";
        std::set<int> numbers;
        std::set<std::string_view> names;
        // ASSERT_TRUE returns from this lambda, not from the test, so a name without a number is
        // reported before it can be dereferenced and the loop goes on with the next name.
        auto add = [&](std::string_view name) {
            const auto index = record.IndexOf(name);
            ASSERT_TRUE(index.has_value()) << record.place << " " << name;
            EXPECT_TRUE(numbers.insert(*index).second) << record.place << " " << name;
            EXPECT_TRUE(names.insert(name).second) << record.place << " " << name;
        };
        for (const ControlSlot& slot : record.own) {
            add(slot.name);
        }
        // The frame's controls go into the same sets as the window's own, so an own number that
        // runs into the frame's range is caught.
        if (record.frameFrom != ControlRecord::kNoFrame) {
            for (std::string_view frame : kFrameControls) {
                add(frame);
            }
        }
    }
}

} // namespace
} // namespace qorsa::app
