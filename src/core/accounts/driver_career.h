#pragma once
// A driver's career as DRIVER_CAREER carries it: totals and the best lap per track.
#include <map>
#include <string>
#include <string_view>

namespace qorsa::accounts {

struct LapRecord {
    // Seconds.
    double bestLap = 0.0;
    // Stored as sent, never shown.
    int number = 0;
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
    // False when nothing followed the driver's name.
    bool hasCareer = false;

    // Total races less offline races, held inside the range of int.
    int OnlineRaces() const;
};

// `careerText` is everything after the driver's name: profile text, four totals, then lap
// records "track:time:number". Numbers that do not parse read as 0; an item without colons is a
// track with time 0; an empty item is skipped and a repeated track keeps its first record.
CareerRecord ParseCareer(std::string_view driverName, std::string_view careerText);

// A decimal fraction read from the start of the text as atof would, without the locale; 0 when
// there is none or the value is not finite.
double ReadDecimal(std::string_view text);

} // namespace qorsa::accounts
