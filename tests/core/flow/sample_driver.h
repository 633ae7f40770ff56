/*
 * Runs whole races against a temporary copy of the sample installations, with the test playing
 * both the lobby and the user. SampleInstallTest::Install builds a drive_c under a named folder,
 * and a Driver given that folder must come after it, since its launcher edits those files. Tests
 * feed lobby lines in through Receive and call visit for button presses and timers. What the
 * client sends lands in the Driver's log, where Sent finds it. Timers don't fire by themselves
 * here, so tests pass the monitor, probe and watch ticks to TickUntil.
 */
#pragma once
// A driver's client on a copy of the sample installations of share/games, with the real launcher,
// journal, room logic and game process watch, and the game stand-in as each game's executable.
#include "flow_fixture.h"
#include "support/game_files.h"
#include "support/sample_race.h"

#include "core/games/game_launcher.h"
#include "core/games/game_process_watch.h"
#include "core/games/physics_archive.h"
#include "core/games/race_journal.h"
#include "core/platform/path_resolver.h"
#include "core/platform/posix_process_runner.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qorsa::flow_test {

namespace fs = std::filesystem;

using namespace ::qorsa::test::sample;

using test::Differences;
using Snapshot = test::GameFilesSnapshot;

inline std::string Read(const fs::path& file) {
    return test::ReadFile(file);
}

inline void Write(const fs::path& file, const std::string& text) {
    test::WriteFile(file, text);
}

inline Snapshot Take(const fs::path& root) {
    return test::TakeSnapshot(root);
}

// Only the hidden state is kept. Requests to start a timer are dropped, so the end of a game is
// noticed only when the test calls watch.Tick().
class QuietWindow final : public games::GameWindow {
public:
    bool IsMaximized() const override { return false; }
    void HideForGame() override { hidden = true; }
    void ShowAfterGame(bool) override { hidden = false; }
    void SetTickerRunning(bool) override {}
    void SetWatchTimer(bool) override {}
    bool hidden = false;
};

// One installation of the sample games with the stand-in, and one lobby client using it.
struct Driver {
    // The journal and the scratch folder lie beside drive_c, so a snapshot of drive_c doesn't
    // include them. A later RaceJournal on the same root / "race-journal" path can pick up what
    // this client left.
    Driver(const fs::path& root, const std::string& me, platform::ProcessRunner& processes,
           rooms::ProbeSettings probe = {0, 0}, const fs::path& journalFile = {})
        : driveC(root / "drive_c"),
          journal(journalFile.empty() ? root / "race-journal" : journalFile), paths(driveC),
          watch(processes, &window),
          launcher(
              race, paths, journal, prompts,
              [this](const std::string& servicePath, const fs::path& target) {
                  // Recorded before the hook runs, so the hook's own download is already counted:
                  // during the first one, downloads.size() is 1.
                  downloads.push_back(servicePath);
                  // The launch waits here with the event loop running.
                  if (duringDownload) {
                      duringDownload(servicePath);
                  }
                  return Download()(servicePath, target);
              },
              root / "physics-scratch", watch),
          visit(session, commands, windows, prompts, &view, race, launcher, probe) {
        session.UserName() = me;
        windows.rooms = &roomsView;
        windows.room = &visit;
        // The step captures this, so a Driver must stay where it was built.
        watch.SetReturnStep([this] { visit.ReturnFromGame(); });
    }

    // Serves only the game database. Any other path, such as a car's physics file, returns false
    // and leaves the target unwritten.
    static games::DownloadFile Download() {
        return [](const std::string& servicePath, const fs::path& target) {
            if (servicePath != "/game.gdb") {
                return false;
            }
            Write(target, "// game database of the service\r\nQualifyLaps = 12\r\nEnd\r\n");
            return true;
        };
    }

    // Puts the room straight into the directory, without a lobby message. The name is fixed to
    // "R", which is what later messages such as RACE_STARTING:R must use.
    void AddRoom(const std::string& host, int mod, const std::string& hostAddress) {
        lobby::RoomSettings room(host);
        room.RoomName = "R";
        room.HostName = host;
        room.RoomGame = mod;
        room.Class = kClass;
        room.TrackID = kTrack;
        room.RoomStatus = "OPEN";
        room.RoomInfo = hostAddress;
        room.ManualDatarates = false;
        session.Directory().InsertRoom(room);
    }

    void Receive(const std::string& text) { dispatcher.Dispatch(text + ";"); }

    std::vector<std::string> Sent(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : log) {
            // Matches only at the start of the line: with prefix "LEAVE_ROOM", the entry "send
            // LEAVE_ROOM:ann" yields "LEAVE_ROOM:ann", as the 5 characters of "send " are cut.
            if (line.rfind("send " + prefix, 0) == 0) {
                out.push_back(line.substr(5));
            }
        }
        return out;
    }

    // Members are built in declaration order, so what a later one takes must stand above it: paths
    // needs driveC, launcher needs journal, paths and watch, and visit needs launcher.
    fs::path driveC;
    std::vector<std::string> downloads;
    std::function<void(const std::string& servicePath)> duringDownload;
    Log log;
    LogSender sender{log};
    LogPrompts prompts{log};
    LogRoomView view{log};
    ShowingRoomsView roomsView{view};
    lobby::LobbyWindows windows;
    lobby::LobbySession session;
    lobby::LobbyCommands commands{sender, prompts, session, windows};
    SampleRace race;
    games::RaceJournal journal;
    platform::PathResolver paths;
    QuietWindow window;
    games::GameProcessWatch watch;
    games::GameLauncher launcher;
    rooms::RoomVisit visit;
    NoProcesses noProcesses;
    NoHost host;
    lobby::LobbyDispatcher dispatcher{session, windows, commands, prompts, noProcesses, host};
};

// Waits for `done`, calling `tick` meanwhile; false when it never came.
inline bool TickUntil(const std::function<bool()>& done, const std::function<void()>& tick) {
    // The limit is checked between ticks, so one long tick can overrun it. A condition that
    // already holds returns true without any tick.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class SampleInstallTest : public ::testing::Test {
protected:
    // A folder of its own, so that two runs of the suite at once never share one.
    void SetUp() override { m_root = m_folder.Path(); }
    void TearDown() override {
        for (const auto& dir : m_installed) {
            for (const char* game : {"F1 2002", "RS3"}) {
                Write(dir / "Games" / game / "standin.quit", "");
            }
        }
    }

    // A copy of the sample installations with the stand-in as each game's executable; the
    // stand-in runs short races and stays open until told to quit. `script`: installed by
    // scripts/install-standin.sh as a user would, else copied and linked here (faster).
    fs::path Install(const std::string& name, const std::string& standinIni, bool script = false) {
        const fs::path driveC = m_root / name / "drive_c";
        if (script) {
            const std::string command = "'" QORSA_SOURCE_DIR
                                        "/scripts/install-standin.sh' '" QORSA_BINARY_DIR "' '" +
                                        driveC.string() + "' >/dev/null";
            // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function
            // that returns a value.
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        } else {
            // The copy doesn't overwrite, so installing the same name twice in a test throws.
            fs::create_directories(driveC);
            fs::copy(fs::path(QORSA_SOURCE_DIR) / "share" / "games" / "drive_c", driveC,
                     fs::copy_options::recursive);
            const fs::path standin =
                fs::path(QORSA_BINARY_DIR) / "src" / "standin" / "qorsa-standin";
            for (const auto& [game, exe] :
                 {std::pair{"F1 2002", "F1_2002.exe"}, std::pair{"RS3", "RS3.exe"}}) {
                fs::create_symlink(standin, driveC / "Games" / game / exe);
            }
        }
        for (const char* game : {"F1 2002", "RS3"}) {
            // Written before the caller takes its snapshot, so standin.ini counts as part of the
            // original state.
            Write(driveC / "Games" / game / "standin.ini", standinIni);
        }
        m_installed.push_back(driveC);
        return driveC;
    }

    ::qorsa::test::TempFolder m_folder;
    fs::path m_root;
    std::vector<fs::path> m_installed;
    // Drivers hold a reference to this runner, so it has to outlive them.
    platform::PosixProcessRunner m_processes;
};

} // namespace qorsa::flow_test
