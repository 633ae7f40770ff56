// The member list panel's columns and rows: ready icons, the rate rule's figures, manual rates.
#include "core/rooms/room_members.h"

#include <gtest/gtest.h>

#include <map>

using namespace qorsa::rooms;
using qorsa::games::DriverSpeeds;
using qorsa::lobby::RoomDriverEntry;
using qorsa::lobby::RoomSettings;

namespace {

// Files the members under their names, so the order in which a test lists them does not matter;
// the rows expected below come sorted by name.
RoomSettings RoomWith(std::initializer_list<RoomDriverEntry> members, bool manual) {
    RoomSettings room;
    room.ManualDatarates = manual;
    for (const auto& m : members) {
        room.Drivers.emplace(m.Name, m);
    }
    return room;
}

// Both "RS3" and "F1RC" share the Ubi layout. The first title belongs to the name, so a row's
// cells number one fewer than the titles: four for Ubi, two for the F1 2002 family, one for other
// mods.
TEST(RoomMembers, ColumnsFollowTheFamily) {
    EXPECT_EQ(MemberColumnsOf("RS3"), MemberColumns::Ubi);
    EXPECT_EQ(MemberColumnsOf("F1RC"), MemberColumns::Ubi);
    EXPECT_EQ(MemberColumnsOf("GTR"), MemberColumns::F12002Family);
    EXPECT_EQ(MemberColumnsOf("Other"), MemberColumns::Other);
    EXPECT_EQ(MemberColumnTitles(MemberColumns::Ubi),
              (std::vector<std::string>{"Driver", "Status", "Upload", "Download", "Visible Cars"}));
    EXPECT_EQ(MemberColumnTitles(MemberColumns::F12002Family),
              (std::vector<std::string>{"Driver", "Status", "Datarate"}));
    EXPECT_EQ(MemberColumnTitles(MemberColumns::Other),
              (std::vector<std::string>{"Driver", "Status"}));
}

TEST(RoomMembers, RowsCarryReadyIconsAndFigures) {
    const std::map<std::string, DriverSpeeds> speeds{{"Host", {128000, 512000}},
                                                     {"A", {33600, 56000}},
                                                     {"B", {33600, 56000}},
                                                     {"C", {33600, 56000}},
                                                     {"D", {33600, 56000}}};
    // A name without known speeds gives no value instead of zeros.
    const SpeedsOf speedsOf = [&](const std::string& n) -> std::optional<DriverSpeeds> {
        const auto it = speeds.find(n);
        // The explicit std::optional gives both branches a common type; nullopt and a bare
        // DriverSpeeds have none.
        return it == speeds.end() ? std::nullopt : std::optional(it->second);
    };
    // In each entry the third text is the ready state and the fourth the member's manual rate. "x"
    // is not a number and is expected to give icon 0, the same as "0". The rate texts cover a
    // pair, a single figure, an empty text and a lone dash.
    const auto five = {RoomDriverEntry{"Host", "", "1", "20000-90000"},
                       RoomDriverEntry{"A", "", "0", "12"}, RoomDriverEntry{"B", "", "2", "7000"},
                       RoomDriverEntry{"C", "", "x", ""}, RoomDriverEntry{"D", "", "3", "-"}};
    struct Case {
        const char* name;
        MemberColumns columns;
        bool manual;
        // A row is the name, the icon number and the cells after the name, the first of which is
        // the empty status cell. Under the Ubi rule the guests' 32000 equals Host's upload of
        // 128000 divided by the four others, while Host keeps his own speeds. With manual rates
        // "20000-90000" becomes two cells, and "7000" fills just the upload.
        std::vector<MemberRow> rows;
    } cases[] = {
        {"F1 2002 family, by the rule: one figure for all",
         MemberColumns::F12002Family,
         false,
         {{"A", 0, {"", "7"}},
          {"B", 2, {"", "7"}},
          {"C", 0, {"", "7"}},
          {"D", 3, {"", "7"}},
          {"Host", 1, {"", "7"}}}},
        {"F1 2002 family, manual: each member's own text",
         MemberColumns::F12002Family,
         true,
         {{"A", 0, {"", "12"}},
          {"B", 2, {"", "7000"}},
          {"C", 0, {"", ""}},
          {"D", 3, {"", "-"}},
          {"Host", 1, {"", "20000-90000"}}}},
        {"Ubi, by the rule",
         MemberColumns::Ubi,
         false,
         {{"A", 0, {"", "12320", "32000", ""}},
          {"B", 2, {"", "12320", "32000", ""}},
          {"C", 0, {"", "12320", "32000", ""}},
          {"D", 3, {"", "12320", "32000", ""}},
          {"Host", 1, {"", "128000", "512000", ""}}}},
        {"Ubi, manual: split at the first dash, none gives an empty download",
         MemberColumns::Ubi,
         true,
         {{"A", 0, {"", "12", "", ""}},
          {"B", 2, {"", "7000", "", ""}},
          {"C", 0, {"", "", "", ""}},
          {"D", 3, {"", "", "", ""}},
          {"Host", 1, {"", "20000", "90000", ""}}}},
        {"other mods: names and icons only",
         MemberColumns::Other,
         false,
         {{"A", 0, {""}}, {"B", 2, {""}}, {"C", 0, {""}}, {"D", 3, {""}}, {"Host", 1, {""}}}},
    };
    for (const auto& c : cases) {
        // The same five members go through each layout, so differences between the cases come from
        // the layout and the manual flag alone.
        EXPECT_EQ(MemberRows(RoomWith(five, c.manual), c.columns, "Host", speedsOf), c.rows)
            << c.name;
    }
}

// With nobody to share with, the host's 64000 and 256000 appear unchanged, unlike the divided
// figures of a fuller room.
TEST(RoomMembers, HostAloneGetsHisOwnSpeedsAndThirtyTwoCars) {
    const auto rows = MemberRows(RoomWith({RoomDriverEntry{"Host", "", "0", ""}}, false),
                                 MemberColumns::Ubi, "Host", [](const std::string&) {
                                     return std::optional(DriverSpeeds{64000, 256000});
                                 });
    // Stops the test before rows[0] is read from an empty result.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"", "64000", "256000", ""}));
    EXPECT_EQ(MemberRows(RoomWith({RoomDriverEntry{"Host", "", "0", ""}}, false),
                         MemberColumns::F12002Family, "Host",
                         [](const std::string&) {
                             // Even speeds of 1 give 32 here, so for a host alone the figure does
                             // not come from his line.
                             return std::optional(DriverSpeeds{1, 1});
                         })[0]
                  .cells.back(),
              "32");
}

} // namespace
