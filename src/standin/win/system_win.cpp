/*
 * Supplies the process id and the lookup of Windows-style relative paths on Windows, building each
 * path part by part below the given folder.
 */
#include "standin/system.h"

#include <windows.h>

#include <string>

namespace qorsa::standin {

long CurrentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

std::filesystem::path ResolveBelow(const std::filesystem::path& folder,
                                   std::string_view windowsRelative) {
    // The file system ignores letter case itself; "." and ".." never lead out of the folder.
    std::filesystem::path out = folder;
    std::size_t start = 0;
    while (start <= windowsRelative.size()) {
        auto end = windowsRelative.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = windowsRelative.size();
        }
        const auto part = windowsRelative.substr(start, end - start);
        // An empty part comes from a leading, doubled or trailing separator. A ".." is dropped and
        // not applied: "GameData\..\Vehicles" gives GameData and then Vehicles below the folder.
        if (!part.empty() && part != "." && part != "..") {
            out /= std::string(part);
        }
        start = end + 1;
    }
    return out;
}

} // namespace qorsa::standin
