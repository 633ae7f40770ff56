#pragma once
// Unpacks zip archives (tracks, cars, physics, the update package) into a folder without ever
// writing outside it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qorsa::platform {

// Bounds that stop an archive from filling the disk (a zip bomb). Sizes count the bytes the
// entries really inflate to, not what their headers claim.
struct ZipLimits {
    std::uint64_t maxEntries = 10'000;
    std::uint64_t maxTotalBytes = 1ull << 30;
    // Inflated size over compressed size, checked once the archive's inflated bytes pass
    // `ratioFloorBytes` (small files of one repeated byte compress far better than 100:1).
    std::uint64_t maxRatio = 100;
    std::uint64_t ratioFloorBytes = 1u << 20;
};

struct ZipExtractResult {
    bool ok = false;
    std::string error; // empty when ok
    // Files written, as native paths below the folder.
    std::vector<std::filesystem::path> extracted;
    // Entry names, as stored, that were left out: absolute paths, drive letters, ".." parts,
    // symbolic links, names with a NUL byte, names of the folder itself (".") and names whose
    // place in the folder is, or lies below, a symbolic link already there.
    std::vector<std::string> skipped;
};

// Entry names may use "\\" or "/" as separators; each part is matched case-insensitively against
// what is already in the folder, as the games (and Wine) would find it. The whole archive is
// first unpacked into a private staging folder inside `folder` and only moved into place when
// every entry has been read whole and within `limits`. On any failure (damaged archive, a limit
// passed, a write error, a move into place that fails) whatever was already moved is taken back,
// replaced files included, the staging folder is removed and `folder` holds what it held.
ZipExtractResult ExtractZip(const std::filesystem::path& archive,
                            const std::filesystem::path& folder, const ZipLimits& limits = {});

} // namespace qorsa::platform
