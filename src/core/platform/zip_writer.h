#pragma once
// Writes small zip archives (test fixtures, packages made by the tools).
#include <filesystem>
#include <string>
#include <vector>

namespace qorsa::platform {

struct ZipEntry {
    // Stored byte for byte; a name ending in "/" is a folder.
    std::string name;
    std::string data;
    // Stored as a Unix symbolic link whose target is `data`.
    bool symlink = false;
    // Stored with the Unix mode 0755 instead of 0644.
    bool executable = false;
};

// Deflates the entries into a new archive, replacing any file there. False on a write error.
bool WriteZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries);

} // namespace qorsa::platform
