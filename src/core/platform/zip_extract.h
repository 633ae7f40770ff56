#pragma once
// Unpacks zip archives (tracks, cars, physics, the update package) into a folder without ever
// writing outside it.
#include <filesystem>
#include <string>
#include <vector>

namespace qorsa::platform {

struct ZipExtractResult {
    bool ok = false;
    std::string error; // empty when ok
    // Files written, as native paths below the folder.
    std::vector<std::filesystem::path> extracted;
    // Entry names, as stored, that were left out: absolute paths, drive letters, ".." parts,
    // symbolic links, names with a NUL byte and names of the folder itself (".").
    std::vector<std::string> skipped;
};

// Entry names may use "\\" or "/" as separators; each part is matched case-insensitively against
// what is already in the folder, as the games (and Wine) would find it. Every file is written
// under a temporary name beside its place and renamed into place, so a file is either whole or
// untouched. Extraction stops at the first damaged entry with ok false; files extracted before
// it stay.
ZipExtractResult ExtractZip(const std::filesystem::path& archive,
                            const std::filesystem::path& folder);

} // namespace qorsa::platform
