// The pages a career gives, the statistic charts and the lap records list.
#include "core/accounts/driver_charts.h"
#include "core/accounts/driver_lap_records.h"
#include "core/accounts/driver_profile.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qorsa::accounts;
using qorsa::lobby::CareerRecord;

namespace {

// Ann is the viewer in each case. Her own name gives just MyProfile, whether or not career fields
// follow it; another driver's bare name leaves only Chat.
TEST(DriverProfilePages, DependOnWhoseProfileAndCareer) {
    struct Case {
        const char* career;
        std::vector<ProfilePage> pages;
    } cases[] = {
        {"Ann,p,1,1,1,1", {ProfilePage::MyProfile}},
        {"Ann", {ProfilePage::MyProfile}},
        {"Bob,p,1,1,1,1", {ProfilePage::Profile, ProfilePage::Chat, ProfilePage::LapRecords}},
        {"Bob", {ProfilePage::Chat}},
    };
    for (const auto& c : cases) {
        // Comparing whole vectors fixes the order of the pages as well as their presence.
        EXPECT_EQ(PagesFor("Ann", CareerRecord::Parse(c.career)), c.pages) << c.career;
    }
}

// Flattens a chart into one line, so a single comparison covers title, labels, angles and both
// colours. Colours print in hex without leading zeros, so a fill of 0x00ff00 reads "ff00".
std::string Slices(const PieChartData& chart) {
    std::ostringstream out;
    out << chart.title;
    for (const auto& s : chart.slices) {
        // Stream bases are sticky: without the std::dec after the colours, the next slice's angle
        // would print in hex, 270 as "10e".
        out << " [" << s.label << " " << s.angle << "deg fill " << std::hex << s.fill << " text "
            << s.text << std::dec << "]";
    }
    return out.str();
}

TEST(DriverCharts, EachButtonGivesTheUsersSliceAndTheDriversRest) {
    // The numbers after "p" act as laps, races, a count taken off the races to get the online ones
    // (30 - 10 = 20), and wins.
    CareerRecord mine = CareerRecord::Parse("Ann,p,0,30,10,1");
    CareerRecord theirs = CareerRecord::Parse("Bob,p,1000,10,10,3");
    struct Case {
        StatButton button;
        const char* expected;
    } cases[] = {
        {StatButton::TotalLaps, "Total Laps [You - 0 0deg fill ffff text ff00] [Bob - 1000 360deg "
                                "fill ffff00 text ff0000]"},
        // 30 / 40 of the circle.
        {StatButton::TotalRaces, "Total Races [You - 30 270deg fill ff00ff text ff] [Bob - 10 "
                                 "90deg fill 80ff80 text ff00ff]"},
        // 20 online against 0.
        {StatButton::OnlineRaces,
         "Online Races [You - 20 360deg fill 80 text 800000] [Bob - 0 0deg fill 800000 text 80]"},
        // 1 / 4 = 90 degrees.
        {StatButton::TotalWins,
         "Total Wins [You - 1 90deg fill 80ffff text ff] [Bob - 3 270deg fill ff8080 text ffff]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Slices(StatChart(c.button, mine, theirs)), c.expected);
    }
}

// Only the user's share is cut down; the driver gets what is left, so the two add up to 360 unless
// both counts are 0. For 1 against 6 that is 51 and 360 - 51 = 309, where cutting both would give
// 308 and leave a gap.
TEST(DriverCharts, ShareAnglesCutToWholeDegrees) {
    struct Case {
        // The last case needs the wide type: 2000000000 * 360 does not fit in 32 bits, nor does
        // the sum of both counts in a signed int.
        long long mine, theirs;
        int expectMine, expectTheirs;
    } cases[] = {
        {0, 1000, 0, 360},
        {1000, 0, 360, 0},
        {1, 2, 120, 240},
        {2, 1, 240, 120},
        {1, 6, 51, 309},  // 51.43 cut down
        {0, 0, 0, 0},     // nothing to compare: the background shows, no percentages
        {-5, 10, 0, 360}, // a negative count is no count
        {2000000000, 2000000000, 180, 180},
    };
    for (const auto& c : cases) {
        const SliceAngles a = ShareAngles(c.mine, c.theirs);
        EXPECT_EQ(a.mine, c.expectMine) << c.mine << " vs " << c.theirs;
        EXPECT_EQ(a.theirs, c.expectTheirs) << c.mine << " vs " << c.theirs;
    }
}

// Percentages round to the nearest whole number, unlike the angles: 359 / 360 is 99.7 and gives
// "100%", while 26 / 360 is 7.2 and gives "7%".
TEST(DriverCharts, PercentageOnlyAbove25Degrees) {
    struct Case {
        int angle;
        const char* text; // nullptr: none
    } cases[] = {{0, nullptr}, {25, nullptr}, {26, "7%"},    {90, "25%"},
                 {180, "50%"}, {271, "75%"},  {359, "100%"}, {360, "100%"}};
    for (const auto& c : cases) {
        const auto text = SlicePercentText(c.angle);
        // The null expectation needs its own branch, since comparing a string with a null char
        // pointer is undefined.
        if (c.text == nullptr) {
            EXPECT_FALSE(text.has_value()) << c.angle;
        } else {
            EXPECT_EQ(text.value_or("none"), c.text) << c.angle;
        }
    }
}

TEST(DriverCharts, LayoutPlacesThePieAndItsSlices) {
    PieChartModel chart;
    chart.Set(StatChart(StatButton::TotalLaps, CareerRecord::Parse("Ann,p,0,0,0,0"),
                        CareerRecord::Parse("Bob,p,1000,0,0,0")));
    // 200 x 160 with a 15 pixel title: the area starts 30 pixels down, the pie is 130 square,
    // centred horizontally and touching the bottom.
    PieLayout l = chart.Layout(200, 160, 15);
    // 160 - 30 leaves 130 of height, less than the width of 200, so height sets the size and x is
    // (200 - 130) / 2 = 35.
    EXPECT_EQ(l.square.x, 35);
    EXPECT_EQ(l.square.y, 30);
    EXPECT_EQ(l.square.width, 130);
    EXPECT_DOUBLE_EQ(l.radius, 65.0);
    ASSERT_EQ(l.slices.size(), 2u);
    // 0 and 360 degrees: neither is filled, only the driver's share is written.
    EXPECT_FALSE(l.slices[0].filled);
    EXPECT_FALSE(l.slices[1].filled);
    EXPECT_FALSE(l.slices[0].percent.has_value());
    EXPECT_EQ(l.slices[1].percent.value_or(""), "100%");
    EXPECT_EQ(l.slices[0].legendRow, 0);
    EXPECT_EQ(l.slices[1].legendRow, 1);
    // The 360 degree slice's label sits 0.6 r below the centre (its middle is 180 degrees).
    EXPECT_NEAR(l.slices[1].percentCentre.x, 100.0, 1e-9);
    // The centre is at y = 30 + 65 = 95, and 0.6 * 65 = 39 is added because y grows downwards.
    EXPECT_NEAR(l.slices[1].percentCentre.y, 95.0 + 39.0, 1e-9);

    // Without a title the whole height counts.
    chart.SetTitle("");
    l = chart.Layout(100, 300, 15);
    // Now the width is the smaller side: a square of 100 touching the bottom starts at 300 - 100 =
    // 200, and the title height of 15 plays no part.
    EXPECT_EQ(l.square.y, 200);
    EXPECT_EQ(l.square.width, 100);
}

TEST(DriverCharts, TurningMovesEverySliceClockwise) {
    PieChartModel chart;
    chart.AddSlice({0, 0, 90, "a"});
    chart.AddSlice({0, 0, 270, ""});
    chart.Turn(90);
    PieLayout l = chart.Layout(100, 100, 0);
    // Angles count clockwise from 12 o'clock. The first slice starts at the turn itself, the
    // second after the first one's 90 degrees.
    EXPECT_EQ(l.slices[0].start, 90);
    EXPECT_EQ(l.slices[1].start, 180);
    EXPECT_TRUE(l.slices[0].filled);
    // The 90 degree slice now runs from 3 o'clock to 6 o'clock.
    EXPECT_NEAR(l.slices[0].first.x, 100.0, 1e-9);
    EXPECT_NEAR(l.slices[0].first.y, 50.0, 1e-9);
    EXPECT_NEAR(l.slices[0].second.x, 50.0, 1e-9);
    EXPECT_NEAR(l.slices[0].second.y, 100.0, 1e-9);
    // A slice with an empty label takes no legend row, which -1 stands for.
    EXPECT_EQ(l.slices[1].legendRow, -1);
    // 90 - 450 = -360, which wraps to 0; the start angle stays within 0 to 359 for negative turns
    // too.
    chart.Turn(-450);
    EXPECT_EQ(chart.StartAngle(), 0);
    EXPECT_EQ(NormaliseAngle(-1), 359);
    EXPECT_EQ(NormaliseAngle(720), 0);
}

std::string Table(const LapRecordTable& t) {
    std::ostringstream out;
    // Indexed by the icon's numeric value, so the order here must match the order of the enum.
    const char* icons[] = {"better", "worse", "same"};
    for (const auto& r : t.rows) {
        out << r.track << "|" << r.you << "|" << r.opp << "|" << r.diff << "|"
            << icons[static_cast<int>(r.icon)] << "\n";
    }
    out << "Total|" << t.totalYou << "|" << t.totalOpp << "|" << t.totalDiff;
    return out.str();
}

// The user's tracks come sorted by name, then the track only the opponent has, so Aida stands
// last. Differences carry no sign; the icon tells who was faster. The totals sum every time in
// their column, one-sided tracks included: 340.5 - 330.85 = 9.65, not the sum of the cells above.
TEST(DriverLapRecords, RowsTotalsAndIcons) {
    const CareerRecord mine =
        CareerRecord::Parse("Ann,p,1,1,1,1,Monza:80.5:1,Imola:90:1,Spa:100:1,Zolder:70:1,Nurb:0:1");
    const CareerRecord theirs =
        CareerRecord::Parse("Bob,p,1,1,1,1,Monza:81.25:1,Imola:89.5:1,Spa:100:1,Aida:60.1:1");
    EXPECT_EQ(Table(BuildLapRecords(mine, theirs)),
              "Imola|90.000|89.500|0.500|worse\n"
              "Monza|80.500|81.250|0.750|better\n"
              "Nurb||||same\n" // a time of 0 is an empty cell
              "Spa|100.000|100.000||same\n"
              "Zolder|70.000|||same\n"
              "Aida||60.100||same\n"
              "Total|340.500|330.850|9.650");
    EXPECT_EQ(Table(BuildLapRecords(CareerRecord{}, CareerRecord{})), "Total|0.000|0.000|0.000");
}

// The colour is chosen from the cell texts, with an empty text meaning no time. A time on just one
// side gives red whoever holds it, although the icon of such a row is "same".
TEST(DriverLapRecords, DiffCellColours) {
    struct Case {
        const char* you;
        const char* opp;
        CellColour colour;
    } cases[] = {
        {"", "", CellColour::Black},           {"", "60.000", CellColour::Red},
        {"70.000", "", CellColour::Red},       {"70.000", "71.000", CellColour::Green},
        {"70.000", "69.000", CellColour::Red}, {"70.000", "70.000", CellColour::Black},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiffCellColour(c.you, c.opp), c.colour) << c.you << " / " << c.opp;
    }
}

} // namespace
