/*
 * Turns a driver's career into one line of text and back. Serialize writes the name, the totals
 * and one nested item per track, and Parse takes the fields in that same order, so a change to one
 * needs the same change in the other. Lap times go through DecimalText and ReadDecimal, which both
 * use fixed notation and do not depend on the locale.
 */
#include "core/lobby/driver_career.h"

#include "core/common/text_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qorsa::lobby {

namespace {

// Fixed notation, as the reader takes no exponent; the longest finite double needs some 330
// characters that way.
std::string DecimalText(double value) {
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

} // namespace

int CareerRecord::OnlineRaces() const {
    // The subtraction is done in long long because it can leave the range of int: 0 less
    // -2147483648 is 2147483648, which is then held at 2147483647.
    const long long online = static_cast<long long>(totalRaces) - offlineRaces;
    if (online > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (online < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(online);
}

double ReadDecimal(std::string_view text) {
    std::size_t start = 0;
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed first: "
    // +83.5" reads as 83.5.
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
        ++start;
    }
    text.remove_prefix(start);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Text after the number is no error, so "83.5s" gives 83.5; in fixed notation "1e5" stops at
    // the "e" and gives 1.
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

std::string CareerRecord::Serialize() const {
    common::RecordWriter out;
    out.Text(name);
    // The name alone leaves Parse nothing after the first field, which is how it recognises a
    // driver without a career.
    if (!hasCareer) {
        return out.Str();
    }
    out.Text(profileText).Int(totalLaps).Int(totalRaces).Int(offlineRaces).Int(totalWins);
    for (const auto& [track, lap] : lapRecords) {
        // The item has its own writer with ":" and goes into the outer record as a single field.
        common::RecordWriter item(':');
        item.Text(track).Text(DecimalText(lap.bestLap)).Int(lap.number);
        out.Text(item.Str());
    }
    return out.Str();
}

CareerRecord CareerRecord::Parse(std::string_view text) {
    const auto split = common::SplitFieldView(text, ',');
    CareerRecord record;
    record.name = std::string(split.field);
    if (split.rest.empty()) {
        return record;
    }
    record.hasCareer = true;
    common::RecordReader in(split.rest);
    record.profileText = in.Text();
    record.totalLaps = in.Int();
    record.totalRaces = in.Int();
    record.offlineRaces = in.Int();
    record.totalWins = in.Int();
    std::string_view rest = in.RestView();
    while (!rest.empty()) {
        const auto item = common::SplitFieldView(rest, ',');
        rest = item.rest;
        const auto track = common::SplitFieldView(item.field, ':');
        // An item without a track name has no key for the map, so ":83.5:4" is dropped like an
        // empty item.
        if (track.field.empty()) {
            continue;
        }
        const auto time = common::SplitFieldView(track.rest, ':');
        // try_emplace leaves an existing entry alone, which keeps the first of repeated tracks.
        // "Monza:83.5:4" is stored under "Monza" with time 83.5 and number 4.
        record.lapRecords.try_emplace(std::string(track.field),
                                      LapRecord{ReadDecimal(time.field), common::AtoI(time.rest)});
    }
    return record;
}

} // namespace qorsa::lobby
