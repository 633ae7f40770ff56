// The file-system side of the game profiles: marker files and player profile folders.
#include "core/games/game_profile.h"

#include "core/content/catalogue.h"
#include "core/platform/path_resolver.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

namespace qorsa::games {

namespace {

// The earliest time a player profile may carry to count: 1 January 1970, 01:01:01 local time.
std::filesystem::file_time_type EarliestProfileTime() {
    std::tm start{};
    start.tm_year = 70;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_hour = 1;
    start.tm_min = 1;
    start.tm_sec = 1;
    // A negative value lets mktime work out whether daylight saving applied at that local time.
    start.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&start);
    // mktime reports failure as -1. The fallback of 3661 is 3600 + 60 + 1, the same clock time
    // read as UTC.
    const auto system = std::chrono::system_clock::from_time_t(seconds == -1 ? 3661 : seconds);
    // Moved to the file clock so that it can be compared directly with last_write_time.
    return std::filesystem::file_time_type::clock::from_sys(system);
}

} // namespace

bool MarkerFileExists(const platform::PathResolver& paths, std::string_view path,
                      std::string_view markerFile) {
    std::string full(path);
    full += '\\';
    full += markerFile;
    std::error_code error;
    // The overload with an error code makes a failed query count as a missing file instead of
    // throwing.
    return std::filesystem::exists(paths.Resolve(full), error);
}

MarkerCheck MakeMarkerCheck(const content::Catalogue& catalogue,
                            const platform::PathResolver& paths,
                            std::function<std::string(std::string_view modName)> markerFileOf) {
    // The catalogue and the resolver are captured by reference and must outlive the returned
    // check. The mod's name is looked up at each call, not when the check is made.
    return [&catalogue, &paths, markerFileOf = std::move(markerFileOf)](std::int32_t modId,
                                                                        const std::string& path) {
        return MarkerFileExists(paths, path, markerFileOf(catalogue.ModNameOf(modId)));
    };
}

std::string NewestPlayerProfile(const platform::PathResolver& paths,
                                const std::filesystem::path& playerFolder) {
    std::error_code error;
    std::vector<std::string> names;
    // A folder that cannot be opened yields no names and so an empty result. An error part-way
    // ends the walk and keeps the names gathered so far.
    for (std::filesystem::directory_iterator it(playerFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            names.push_back(it->path().filename().string());
        }
    }
    // Directory listings come in no particular order here; name order makes a tie predictable.
    std::sort(names.begin(), names.end());

    std::string newest;
    auto best = EarliestProfileTime();
    for (const auto& name : names) {
        const auto file = paths.ResolveUnder(playerFolder / name, name + ".PLR");
        std::error_code fileError;
        if (!std::filesystem::is_regular_file(file, fileError)) {
            continue;
        }
        const auto written = std::filesystem::last_write_time(file, fileError);
        // The strict comparison decides ties: if ANNA and BOB carry the same time, ANNA is met
        // first and stays. A file no later than the starting time never wins, so a folder holding
        // only such files gives an empty name.
        if (!fileError && written > best) {
            best = written;
            newest = name;
        }
    }
    return newest;
}

} // namespace qorsa::games
