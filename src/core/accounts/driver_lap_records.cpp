/*
 * Joins two drivers' best laps by track name into rows of ready-made text, with an icon and
 * totals. BuildLapRecords makes two passes, first over the user's tracks and then over those only
 * the other driver has. DiffCellColour works later from the cell texts alone, reading the numbers
 * back out of them.
 */
#include "core/accounts/driver_lap_records.h"

#include <charconv>
#include <cmath>

namespace qorsa::accounts {

std::string FormatSeconds(double seconds) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    // A value too long for the buffer gives an empty text instead of a cut-off number.
    if (result.ec != std::errc()) {
        return {};
    }
    return std::string(buffer, result.ptr);
}

std::string FormatLapTime(double seconds) {
    return seconds == 0.0 ? std::string() : FormatSeconds(seconds);
}

LapRecordTable BuildLapRecords(const lobby::CareerRecord& mine, const lobby::CareerRecord& theirs) {
    LapRecordTable table;
    double totalMine = 0.0;
    double totalTheirs = 0.0;
    for (const auto& [track, record] : mine.lapRecords) {
        totalMine += record.bestLap;
        LapRecordRow row;
        row.track = track;
        row.you = FormatLapTime(record.bestLap);
        const auto other = theirs.lapRecords.find(track);
        if (other != theirs.lapRecords.end()) {
            const double opp = other->second.bestLap;
            row.opp = FormatLapTime(opp);
            // Equal times leave this cell empty, since their difference is 0. With 62.5 against a
            // missing time it shows 62.500, but the icon stays EqualOrMissing.
            row.diff = FormatLapTime(std::fabs(record.bestLap - opp));
            // A time of 0 is no time, so it counts as missing rather than as a best lap.
            if (opp != 0.0 && record.bestLap != 0.0 && record.bestLap != opp) {
                row.icon = record.bestLap < opp ? LapRowIcon::Better : LapRowIcon::Worse;
            }
        }
        table.rows.push_back(std::move(row));
    }
    for (const auto& [track, record] : theirs.lapRecords) {
        // Added before the shared tracks are skipped, so the total covers them too.
        totalTheirs += record.bestLap;
        if (mine.lapRecords.count(track) != 0) {
            continue;
        }
        LapRecordRow row;
        row.track = track;
        row.opp = FormatLapTime(record.bestLap);
        table.rows.push_back(std::move(row));
    }
    table.totalYou = FormatSeconds(totalMine);
    table.totalOpp = FormatSeconds(totalTheirs);
    table.totalDiff = FormatSeconds(std::fabs(totalMine - totalTheirs));
    return table;
}

CellColour DiffCellColour(std::string_view you, std::string_view opp) {
    const double y = lobby::ReadDecimal(you);
    const double o = lobby::ReadDecimal(opp);
    // Tested first because a missing time of the user's reads 0, and the comparison below would
    // then show green for a track he has not driven.
    if (y == 0.0) {
        return o != 0.0 ? CellColour::Red : CellColour::Black;
    }
    if (o > y) {
        return CellColour::Green;
    }
    if (o < y) {
        return CellColour::Red;
    }
    return CellColour::Black;
}

} // namespace qorsa::accounts
