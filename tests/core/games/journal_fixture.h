/*
 * Gives each test its own folder on disk and a way to compare file trees before and after a race.
 * A test fills the folder with WriteFile, keeps a Snapshot from Take, lets the code under test
 * change files, then calls ExpectOriginals with that snapshot and Leftovers for stray backups.
 * Snapshot keys are relative to the root, so tests look files up by short literals.
 */
#pragma once
// Helpers shared by the race writer tests: a temporary folder and file helpers.
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qorsa::games::testing {

class TempFolder {
public:
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's folders.
    TempFolder() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("qorsa-race-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        // With the error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& relative) const { return m_path / relative; }

private:
    std::filesystem::path m_path;
};

// The assertion ends only this helper; the calling test runs on with the failure recorded.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

// A file that cannot be opened reads as an empty string, so use Exists to tell a missing file from
// an empty one.
inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool Exists(const std::filesystem::path& file) {
    return std::filesystem::exists(file);
}

using test_support::RecordingPrompts;
namespace fs = std::filesystem;

using Snapshot = std::map<fs::path, std::string>;

// The user's files, without the backups that the program itself keeps between races.
inline Snapshot Take(const fs::path& root) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto name = entry.path().filename().string();
        const bool keptBackup = name.ends_with("QORSA2") || name.ends_with(".qorsa2");
        if (entry.is_regular_file() && !keptBackup) {
            files[fs::relative(entry.path(), root)] = ReadFile(entry.path());
        }
    }
    return files;
}

// Every file that was there before is there again, byte for byte.
inline void ExpectOriginals(const Snapshot& before, const fs::path& root, const std::string& what) {
    // Only paths in `before` are compared, so files that a launch added pass unnoticed here.
    const auto after = Take(root);
    for (const auto& [path, bytes] : before) {
        const auto it = after.find(path);
        ASSERT_NE(it, after.end()) << what << ": " << path << " is gone";
        EXPECT_EQ(it->second, bytes) << what << ": " << path;
    }
}

// Backups without a reason to stay and half-written files: none may outlive a restore.
inline std::vector<std::string> Leftovers(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto name = entry.path().filename().string();
        for (const char* suffix : {".BAK", ".QORSA_BAK", ".qorsa-new", ".qorsa-part"}) {
            if (name.ends_with(suffix)) {
                out.push_back(fs::relative(entry.path(), root).string());
            }
        }
    }
    return out;
}

} // namespace qorsa::games::testing
