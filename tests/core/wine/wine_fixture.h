#pragma once
// Games under real Wine: the Windows stand-in installed in a shared Wine prefix by
// scripts/install-standin.sh, started by the client's process runner through "wine".
#include "core/platform/posix_process_runner.h"
#include "support/game_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qorsa::wine_test {

namespace fs = std::filesystem;

inline const fs::path kStandinExe = QORSA_BINARY_DIR "/src/standin/win/qorsa-standin.exe";

// Why the Wine tests cannot run here; empty when they can.
inline std::string WineAbsence() {
    const char* path = std::getenv("PATH");
    if (platform::WineProblem("wine", path ? path : "", "/nonexistent").empty()) {
        return {};
    }
    return "Wine is not installed (scripts/install-deps.sh installs wine64 and wine)";
}

// The prefix every Wine test of a run shares: the one scripts/test.sh made
// (QORSA_TEST_WINEPREFIX), else one made here once, below the system's temporary folder.
inline fs::path SharedPrefix() {
    if (const char* given = std::getenv("QORSA_TEST_WINEPREFIX"); given && *given) {
        return given;
    }
    const fs::path prefix =
        fs::temp_directory_path() / ("qorsa-test-wine-" + std::to_string(::getuid()));
    // Tests run in parallel processes: one makes the prefix, the others wait for it.
    const fs::path lock = prefix.string() + ".lock";
    const int fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
    }
    if (!fs::exists(prefix / "system.reg")) {
        const std::string command =
            "WINEPREFIX='" + prefix.string() + "' WINEDEBUG=-all wineboot -i >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return prefix;
}

// Waits for `done`, calling `tick` meanwhile; false after a generous bound (a cold Wine start
// takes seconds), which only keeps a broken run from hanging.
inline bool TickUntil(
    const std::function<bool()>& done, const std::function<void()>& tick = [] {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The values of the record lines "key=..." of the stand-in's standin-run.txt, in order.
inline std::vector<std::string> RecordValues(const std::string& record, const std::string& key) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < record.size()) {
        auto end = record.find('\n', start);
        if (end == std::string::npos) {
            end = record.size();
        }
        const std::string line = record.substr(start, end - start);
        if (line.rfind(key + "=", 0) == 0) {
            values.push_back(line.substr(key.size() + 1));
        }
        start = end + 1;
    }
    return values;
}

class WineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string absent = WineAbsence(); !absent.empty()) {
            GTEST_SKIP() << absent;
        }
        ASSERT_TRUE(fs::exists(kStandinExe))
            << "Wine is installed but " << kStandinExe
            << " was not built (scripts/install-deps.sh installs g++-mingw-w64-x86-64-posix)";
        m_prefix = SharedPrefix();
        ::setenv("WINEPREFIX", m_prefix.c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::unsetenv("DISPLAY");
        // Each test's games live in their own folder of the shared drive C.
        m_root = m_prefix / "drive_c" / "qorsa-tests" /
                 (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override {
        for (const auto& driveC : m_installed) {
            for (const char* game : {"F1 2002", "RS3"}) {
                test::WriteFile(driveC / "Games" / game / "standin.quit", "");
            }
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // The sample installations with the Windows stand-in as each game's executable, installed
    // as a user would; `standinIni` sets the stand-in's durations.
    fs::path Install(const std::string& name, const std::string& standinIni) {
        const fs::path driveC = m_root / name;
        const std::string command =
            "'" QORSA_SOURCE_DIR "/scripts/install-standin.sh' --windows '" QORSA_BINARY_DIR "' '" +
            driveC.string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        for (const char* game : {"F1 2002", "RS3"}) {
            test::WriteFile(driveC / "Games" / game / "standin.ini", standinIni);
        }
        m_installed.push_back(driveC);
        return driveC;
    }

    fs::path m_prefix;
    fs::path m_root;
    std::vector<fs::path> m_installed;
};

} // namespace qorsa::wine_test
