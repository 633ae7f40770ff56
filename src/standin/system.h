#pragma once
// What the stand-in asks of the system it runs on; one implementation file per system, chosen by
// the build.
#include <filesystem>
#include <string_view>

namespace qorsa::standin {

long CurrentProcessId();

// A Windows-style relative path ("GameData\\Vehicles") below a folder, found as the games' own
// system finds it: without regard to letter case.
std::filesystem::path ResolveBelow(const std::filesystem::path& folder,
                                   std::string_view windowsRelative);

} // namespace qorsa::standin
