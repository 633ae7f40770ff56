#pragma once
// Every file of a game installation, to show that a race gave each one back byte for byte.
#include "support/temp_folder.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qorsa::test {

using GameFilesSnapshot = std::map<std::filesystem::path, std::string>;

// Every regular file below `root` (links, i.e. the installed stand-in, left out).
inline GameFilesSnapshot TakeSnapshot(const std::filesystem::path& root) {
    GameFilesSnapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files[std::filesystem::relative(entry.path(), root)] = ReadFile(entry.path());
        }
    }
    return files;
}

// The files of `before` that are missing or differ now, and backups and temporary files the
// restore left behind.
inline std::vector<std::string> Differences(const std::filesystem::path& root,
                                            const GameFilesSnapshot& before) {
    std::vector<std::string> out;
    const GameFilesSnapshot now = TakeSnapshot(root);
    for (const auto& [path, bytes] : before) {
        const auto it = now.find(path);
        if (it == now.end()) {
            out.push_back("missing " + path.string());
        } else if (it->second != bytes) {
            out.push_back("changed " + path.string());
        }
    }
    for (const auto& [path, bytes] : now) {
        const std::string name = path.filename().string();
        if (name.ends_with(".BAK") || name.ends_with(".QORSA_BAK")) {
            out.push_back("backup left " + path.string());
        }
        if (name.ends_with(".qorsa-new") || name.ends_with(".qorsa-part")) {
            out.push_back("temporary file left " + path.string());
        }
    }
    return out;
}

} // namespace qorsa::test
