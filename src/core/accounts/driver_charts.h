#pragma once
// The statistics pie chart of a driver's profile: which slices each button gives, and where
// every slice, label and legend row goes for a chart of a given size.
#include "core/lobby/driver_career.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::accounts {

// Colour value 0x00BBGGRR (red in the low byte).
using ColourRef = std::uint32_t;

// The chart's own background: blue. A slice of 0 or 360 degrees leaves it showing.
inline constexpr ColourRef kPieBackground = 0xFF0000;

enum class StatButton { TotalLaps, TotalRaces, OnlineRaces, TotalWins };
inline constexpr std::array<StatButton, 4> kStatButtons = {
    StatButton::TotalLaps, StatButton::TotalRaces, StatButton::OnlineRaces, StatButton::TotalWins};

const char* StatButtonText(StatButton button);

struct PieSlice {
    ColourRef fill = 0;
    ColourRef text = 0;
    // Whole degrees.
    int angle = 0;
    std::string label;
};

struct PieChartData {
    std::string title;
    std::vector<PieSlice> slices;
};

// The user's share of 360 degrees, cut to a whole number; the driver gets the rest. A negative
// number counts as 0. When both are 0 there is nothing to compare: both slices get 0 degrees,
// so the chart shows an empty ring, no percentage, and both labels in the legend.
struct SliceAngles {
    int mine = 0;
    int theirs = 0;
};
SliceAngles ShareAngles(long long mine, long long theirs);

// The chart of one button: the user's slice ("You - %d") then the driver's ("%s - %d").
PieChartData StatChart(StatButton button, const lobby::CareerRecord& mine,
                       const lobby::CareerRecord& theirs);

// "%.0f%%" of the slice's share when it spans more than 25 degrees.
std::optional<std::string> SlicePercentText(int angle);

// Brings an angle into 0 .. 359.
int NormaliseAngle(int degrees);

struct PiePoint {
    double x = 0.0;
    double y = 0.0;
};

// Degrees from the top, growing clockwise; y grows downwards.
PiePoint PointAt(PiePoint centre, double radius, double degrees);

struct PieRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Everything a painter needs for one slice.
struct SliceLayout {
    // Degrees from the top, clockwise, the start brought into 0 .. 359.
    int start = 0;
    int angle = 0;
    // Pixel end points on the circle; the slice is filled only when they differ.
    PiePoint first;
    PiePoint second;
    bool filled = false;
    std::optional<std::string> percent;
    PiePoint percentCentre;
    // The legend row (0 for the first labelled slice), or -1 for an unlabelled slice.
    int legendRow = -1;
};

struct PieLayout {
    // Every slice is 0 degrees (0 against 0): there is nothing to compare, and the pie is drawn
    // as an empty ring instead of a full disc that would read as one side's whole share.
    bool nothingToCompare = false;
    // The pie's square.
    PieRect square;
    PiePoint centre;
    double radius = 0.0;
    std::vector<SliceLayout> slices;
};

// The chart turned by dragging: a pixel of horizontal movement turns it one degree clockwise.
class PieChartModel {
public:
    void SetTitle(std::string title) { m_title = std::move(title); }
    const std::string& Title() const { return m_title; }
    void Clear() { m_slices.clear(); }
    void AddSlice(PieSlice slice) { m_slices.push_back(std::move(slice)); }
    void Set(const PieChartData& data);
    const std::vector<PieSlice>& Slices() const { return m_slices; }

    int StartAngle() const { return m_start; }
    void Turn(int pixels) { m_start = NormaliseAngle(m_start + NormaliseAngle(pixels)); }

    // `titleHeight` is the title font's text height in pixels; it is ignored without a title.
    PieLayout Layout(int width, int height, int titleHeight) const;

private:
    std::string m_title;
    std::vector<PieSlice> m_slices;
    int m_start = 0;
};

} // namespace qorsa::accounts
