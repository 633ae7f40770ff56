#pragma once
// The "Lap Records" page: the user's best lap per track beside the driver's.
#include "core/lobby/driver_career.h"

#include <string>
#include <string_view>
#include <vector>

namespace qorsa::accounts {

inline constexpr const char* kLapRecordColumns = "Track,145;You,60;Opp,60;+/-,60;";

enum class LapRowIcon { Better, Worse, EqualOrMissing };

struct LapRecordRow {
    std::string track;
    std::string you;
    std::string opp;
    std::string diff;
    LapRowIcon icon = LapRowIcon::EqualOrMissing;
};

struct LapRecordTable {
    std::vector<LapRecordRow> rows;
    std::string totalYou;
    std::string totalOpp;
    std::string totalDiff;
};

// "%.03f", without the locale.
std::string FormatSeconds(double seconds);
// As FormatSeconds, but 0 gives an empty cell.
std::string FormatLapTime(double seconds);

// The user's tracks first (ascending), then the tracks only the driver has (ascending), and the
// totals of each side over all of that side's tracks.
LapRecordTable BuildLapRecords(const lobby::CareerRecord& mine, const lobby::CareerRecord& theirs);

enum class CellColour { Black, Red, Green };

// The colour of a row's "+/-" text from its "You" and "Opp" cells (an empty cell reads 0).
CellColour DiffCellColour(std::string_view you, std::string_view opp);

} // namespace qorsa::accounts
