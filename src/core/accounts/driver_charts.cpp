/*
 * Turns two career records into a two-slice pie and works out its geometry without drawing
 * anything. StatChart picks the number for a button from both records, ShareAngles splits the
 * circle between them, and the result is handed to PieChartModel through Set. Layout then walks
 * the slices clockwise from the model's start angle and gives a painter the end points,
 * percentages and legend rows.
 */
#include "core/accounts/driver_charts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace qorsa::accounts {
namespace {

struct ButtonColours {
    StatButton button;
    const char* text;
    ColourRef mineFill, mineText, theirsFill, theirsText;
};

// The colours have red in the low byte, so 0x00FFFF is red plus green, which is yellow, and
// 0xFF0000 is blue.
constexpr ButtonColours kButtons[] = {
    {StatButton::TotalLaps, "Total Laps", 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000},
    {StatButton::TotalRaces, "Total Races", 0xFF00FF, 0x0000FF, 0x80FF80, 0xFF00FF},
    {StatButton::OnlineRaces, "Online Races", 0x000080, 0x800000, 0x800000, 0x000080},
    {StatButton::TotalWins, "Total Wins", 0x80FFFF, 0x0000FF, 0xFF8080, 0x00FFFF},
};

// A button without a row falls back to the first row, so the returned reference is always valid.
const ButtonColours& Colours(StatButton button) {
    for (const auto& b : kButtons) {
        if (b.button == button) {
            return b;
        }
    }
    return kButtons[0];
}

int Number(StatButton button, const lobby::CareerRecord& record) {
    switch (button) {
    case StatButton::TotalLaps:
        return record.totalLaps;
    case StatButton::TotalRaces:
        return record.totalRaces;
    case StatButton::OnlineRaces:
        return record.OnlineRaces();
    case StatButton::TotalWins:
        return record.totalWins;
    }
    return 0;
}

} // namespace

const char* StatButtonText(StatButton button) {
    return Colours(button).text;
}

SliceAngles ShareAngles(long long mine, long long theirs) {
    mine = std::max(mine, 0LL);
    theirs = std::max(theirs, 0LL);
    if (mine == 0 && theirs == 0) {
        return {0, 0};
    }
    // The sum is made in double, so two large counts cannot overflow. For 1 against 6 the share is
    // 51.43 degrees, cut to 51, and the other side gets 309; taking the rest keeps the total at
    // exactly 360.
    const double share = static_cast<double>(mine) / (static_cast<double>(mine) + theirs) * 360.0;
    const int angle = std::clamp(static_cast<int>(share), 0, 360);
    return {angle, 360 - angle};
}

PieChartData StatChart(StatButton button, const lobby::CareerRecord& mine,
                       const lobby::CareerRecord& theirs) {
    const ButtonColours& c = Colours(button);
    const int m = Number(button, mine);
    const int t = Number(button, theirs);
    const SliceAngles angles = ShareAngles(m, t);
    PieChartData chart;
    chart.title = c.text;
    chart.slices.push_back({c.mineFill, c.mineText, angles.mine, "You - " + std::to_string(m)});
    chart.slices.push_back(
        {c.theirsFill, c.theirsText, angles.theirs, theirs.name + " - " + std::to_string(t)});
    return chart;
}

// 25 degrees gives no text, 26 gives "7%" (7.22 rounded) and 270 gives "75%".
std::optional<std::string> SlicePercentText(int angle) {
    if (angle <= 25) {
        return std::nullopt;
    }
    // Fixed notation with no decimals rounds as printf's "%.0f" does, whatever the locale.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, angle * 100.0 / 360.0,
                                      std::chars_format::fixed, 0);
    return std::string(buffer, result.ptr) + "%";
}

// The remainder takes the sign of its left operand in C++, so -30 stays -30 and needs 360 added to
// become 330.
int NormaliseAngle(int degrees) {
    const int a = degrees % 360;
    return a < 0 ? a + 360 : a;
}

// Sine goes with x and cosine is subtracted from y, so 0 degrees lies straight above the centre
// and 90 to its right.
PiePoint PointAt(PiePoint centre, double radius, double degrees) {
    const double rad = degrees * std::numbers::pi / 180.0;
    return {centre.x + radius * std::sin(rad), centre.y - radius * std::cos(rad)};
}

// The start angle is kept, so a chart the user has turned stays turned when its data changes.
void PieChartModel::Set(const PieChartData& data) {
    m_title = data.title;
    m_slices = data.slices;
}

PieLayout PieChartModel::Layout(int width, int height, int titleHeight) const {
    PieLayout layout;
    // A title reserves twice its height. At 100 by 200 with a title height of 15, the top takes
    // 30, the area left is 170 high and the side is 100, so the square starts at y = 100 and rests
    // on the bottom edge.
    const int top = m_title.empty() ? 0 : 2 * std::max(titleHeight, 0);
    const int areaHeight = std::max(height - top, 0);
    const int side = std::max(std::min(width, areaHeight), 0);
    layout.square = {(width - side) / 2, top + areaHeight - side, side, side};
    layout.radius = side / 2.0;
    layout.centre = {layout.square.x + layout.radius, layout.square.y + layout.radius};

    // This is also true when there are no slices at all.
    layout.nothingToCompare = std::all_of(m_slices.begin(), m_slices.end(),
                                          [](const PieSlice& slice) { return slice.angle == 0; });
    // The running angle may pass 360; only the stored start is normalised, since sine and cosine
    // repeat every full turn.
    int running = m_start;
    int legendRow = 0;
    for (const PieSlice& slice : m_slices) {
        SliceLayout s;
        s.start = NormaliseAngle(running);
        s.angle = slice.angle;
        s.first = PointAt(layout.centre, layout.radius, running);
        s.second = PointAt(layout.centre, layout.radius, running + slice.angle);
        // Whole pixels, as the slice's ends are drawn: a full or empty slice has one end point.
        s.filled = std::lround(s.first.x) != std::lround(s.second.x) ||
                   std::lround(s.first.y) != std::lround(s.second.y);
        s.percent = SlicePercentText(slice.angle);
        // The percentage sits on the slice's middle line, at 0.6 of the radius from the centre.
        s.percentCentre = PointAt(layout.centre, 0.6 * layout.radius, running + slice.angle / 2.0);
        // An unlabelled slice keeps -1 and uses up no row, so legend rows stay consecutive.
        if (!slice.label.empty()) {
            s.legendRow = legendRow++;
        }
        layout.slices.push_back(s);
        running += slice.angle;
    }
    return layout;
}

} // namespace qorsa::accounts
