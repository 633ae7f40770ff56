#pragma once
// DRIVER_CAREER: a driver's name and, when he has a career, his profile text, four totals and
// his best lap per track, each "track:time:number", all joined by ",". Its codec is used by the
// server that writes it and the client that reads it.
#include <map>
#include <string>
#include <string_view>

namespace qorsa::lobby {

struct LapRecord {
    // Seconds.
    double bestLap = 0.0;
    // Stored as sent, never shown.
    int number = 0;

    bool operator==(const LapRecord&) const = default;
};

struct CareerRecord {
    std::string name;
    std::string profileText;
    int totalLaps = 0;
    int totalRaces = 0;
    int offlineRaces = 0;
    int totalWins = 0;
    // Ascending track name.
    std::map<std::string, LapRecord> lapRecords;
    // False when nothing followed the driver's name; then only the name travels.
    bool hasCareer = false;

    // Total races less offline races, held inside the range of int.
    int OnlineRaces() const;

    bool operator==(const CareerRecord&) const = default;
    // Times are written in the fewest digits that read back as the same number.
    std::string Serialize() const;
    // Numbers that do not parse read as 0; a lap record without colons is a track with time 0;
    // an empty one is skipped and a repeated track keeps its first record.
    static CareerRecord Parse(std::string_view text);
};

// A decimal fraction read from the start of the text as atof would, without the locale; 0 when
// there is none or the value is not finite.
double ReadDecimal(std::string_view text);

} // namespace qorsa::lobby
