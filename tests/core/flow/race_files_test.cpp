// The edges of the game files a race changes, through the real launcher, journal and restore on a
// copy of the sample installations: file modes and links, a refused ubi.ini, a journal that
// cannot be written, and a disk that fills up during the race.
#include "sample_driver.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace qorsa;
using namespace qorsa::flow_test;

namespace {

// A file as the user sees it: bytes (through a link), permission bits and what a link says.
struct Shape {
    std::string bytes;
    fs::perms mode = fs::perms::none;
    std::string link;
    bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& s) {
    return out << "mode " << std::oct << static_cast<unsigned>(s.mode) << std::dec << " link '"
               << s.link << "' " << s.bytes.size() << " bytes";
}

using Shapes = std::map<fs::path, Shape>;

// Every file and link below `root` (the stand-in's own files left out).
Shapes TakeShapes(const fs::path& root) {
    Shapes out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("standin") || name.ends_with(".exe")) {
            continue;
        }
        Shape shape;
        if (entry.is_symlink()) {
            shape.link = fs::read_symlink(entry.path()).string();
        } else if (!entry.is_regular_file()) {
            continue;
        }
        shape.bytes = Read(entry.path());
        shape.mode = fs::status(entry.path()).permissions();
        out[fs::relative(entry.path(), root)] = shape;
    }
    return out;
}

// The paths of `before` whose shape differs now, each with what it was and is.
std::vector<std::string> Changed(const Shapes& before, const Shapes& now) {
    std::vector<std::string> out;
    for (const auto& [path, shape] : before) {
        const auto it = now.find(path);
        if (it == now.end() || !(it->second == shape)) {
            out.push_back(path.string());
        }
    }
    return out;
}

std::string Describe(const std::vector<std::string>& paths, const Shapes& before,
                     const Shapes& now) {
    std::ostringstream text;
    for (const auto& path : paths) {
        text << path << ": " << before.at(path) << " -> ";
        if (const auto it = now.find(path); it != now.end()) {
            text << it->second;
        } else {
            text << "missing";
        }
        text << "\n";
    }
    return text.str();
}

const char* const kOpenUntilQuit = "ProbePort=0\nRaces=0\nRunTimeMs=0\n";

bool Boxed(const Log& log) {
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& line) { return line.starts_with("box "); });
}

class RaceFilesTest : public SampleInstallTest {
protected:
    // The host's launch through the room window, up to the running game.
    static void HostLaunch(Driver& d, int mod) {
        d.AddRoom("ann", mod, "127.0.0.1");
        d.Receive("JOINED_ROOM:ann,x,ann,R,y,12");
        StartRace(d);
    }
    static void StartRace(Driver& d) {
        d.visit.PressAction();
        d.Receive("RACE_STARTING:R");
    }
    // The game has started once its record is there (a quit file from before its start would
    // be taken for a stale one).
    static void WaitForGame(const fs::path& game) {
        ASSERT_TRUE(TickUntil([&] { return fs::exists(game / "standin-run.txt"); }, [] {}));
    }
    // The game closes; the watch sees it and the room's return step restores.
    static void EndGame(Driver& d, const fs::path& game) {
        WaitForGame(game);
        Write(game / "standin.quit", "");
        ASSERT_TRUE(TickUntil([&] { return !d.watch.GameRunning(); }, [&] { d.watch.Tick(); }));
        fs::remove(game / "standin-run.txt");
    }
};

TEST_F(RaceFilesTest, ModesAndLinksComeBackAsTheyWere) {
    const fs::path rel = "Games/F1 2002";
    struct Case {
        const char* name;
        // Shapes the user's files before the race (game folder, a folder outside the game).
        std::function<void(const fs::path& game, const fs::path& shared)> shape;
        // What the running game sees.
        std::function<void(const fs::path& game, const fs::path& shared)> during;
        // Files that cannot come back (their backup was lost).
        std::vector<std::string> lost;
    } cases[] = {
        {"read-only profile, menu script, database and configuration",
         [](const fs::path& g, const fs::path&) {
             for (const char* f : {"Save/Player/Player.PLR", "UIData/F12K2.OSC",
                                   "GameData/game.gdb", "Config.ini"}) {
                 fs::permissions(g / f, fs::perms::owner_read | fs::perms::group_read |
                                            fs::perms::others_read);
             }
         },
         [](const fs::path& g, const fs::path&) {
             EXPECT_NE(Read(g / "Save/Player/Player.PLR").find("\nSettings Type=\"5\""),
                       std::string::npos);
             EXPECT_NE(Read(g / "UIData/F12K2.OSC").find("DoPage=MPRULESSETTINGS"),
                       std::string::npos);
         },
         {}},
        {"read-only vehicle file, changed for the race all the same",
         [](const fs::path& g, const fs::path&) {
             fs::permissions(g / "GameData/Vehicles/RENAULT/REN_1.VEH", fs::perms::owner_read);
         },
         [](const fs::path& g, const fs::path&) {
             EXPECT_NE(
                 Read(g / "GameData/Vehicles/RENAULT/REN_1.VEH").find("HDVehicle=QORSA_A.hdv"),
                 std::string::npos);
         },
         {}},
        {"profile that is a link to a file outside the game",
         [](const fs::path& g, const fs::path& shared) {
             fs::rename(g / "Save/Player/Player.PLR", shared / "Player.PLR");
             fs::create_symlink(shared / "Player.PLR", g / "Save/Player/Player.PLR");
         },
         [](const fs::path& g, const fs::path& shared) {
             EXPECT_TRUE(fs::is_symlink(g / "Save/Player/Player.PLR"));
             EXPECT_NE(Read(shared / "Player.PLR").find("\nSettings Type=\"5\""),
                       std::string::npos);
         },
         {}},
        {"configuration that is a relative link to a read-only file",
         [](const fs::path& g, const fs::path& shared) {
             fs::rename(g / "Config.ini", shared / "Config.ini");
             fs::permissions(shared / "Config.ini", fs::perms::owner_read);
             fs::create_symlink("../../../shared/Config.ini", g / "Config.ini");
         },
         [](const fs::path& g, const fs::path& shared) {
             EXPECT_TRUE(fs::is_symlink(g / "Config.ini"));
             EXPECT_NE(Read(shared / "Config.ini").find("GAME_DATABASE=GAME.GDB"),
                       std::string::npos);
         },
         {}},
        {"vehicle file whose first line is its HDVehicle line",
         [](const fs::path& g, const fs::path&) {
             Write(g / "GameData/Vehicles/SAUBER/SAU_1.VEH",
                   "HDVehicle=STOCK_CAR.hdv\r\nNumber=8\r\nTeam=\"SAUBER\"\r\n");
         },
         [](const fs::path& g, const fs::path&) {
             EXPECT_EQ(Read(g / "GameData/Vehicles/SAUBER/SAU_1.VEH"),
                       "HDVehicle=QORSA_B.hdv\r\nNumber=8\r\nTeam=\"SAUBER\"\r\n");
         },
         {}},
        {"professional vehicle file missing",
         [](const fs::path& g, const fs::path&) {
             fs::remove(g / "GameData/Vehicles/RENAULT/REN_1PRO.VEH");
         },
         [](const fs::path& g, const fs::path&) {
             EXPECT_FALSE(fs::exists(g / "GameData/Vehicles/RENAULT/REN_1PRO.VEH"));
             EXPECT_FALSE(fs::exists(g / "GameData/Vehicles/RENAULT/REN_1PRO.VEH.BAK"));
         },
         {}},
        {"vehicle file without an HDVehicle line, which the game rewrites in place",
         [](const fs::path& g, const fs::path&) {
             Write(g / "GameData/Vehicles/SAUBER/SAU_1PRO.VEH", "Number=8\r\n");
         },
         [](const fs::path& g, const fs::path&) {
             std::ofstream(g / "GameData/Vehicles/SAUBER/SAU_1PRO.VEH", std::ios::trunc)
                 << "saved by the game";
         },
         {}},
        {"a backup deleted while the game runs",
         [](const fs::path&, const fs::path&) {},
         [](const fs::path& g, const fs::path&) {
             fs::remove(g / "GameData/Vehicles/SAUBER/SAU_1.VEH.BAK");
         },
         {"Games/F1 2002/GameData/Vehicles/SAUBER/SAU_1.VEH"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "shape" + std::to_string(n++);
        const fs::path driveC = Install(name, kOpenUntilQuit);
        const fs::path shared = m_root / name / "shared";
        fs::create_directories(shared);
        c.shape(driveC / rel, shared);
        const Shapes before = TakeShapes(driveC);
        const Shapes sharedBefore = TakeShapes(shared);

        Driver ann(m_root / name, "ann", m_processes);
        HostLaunch(ann, kF12002);
        ASSERT_TRUE(ann.watch.GameRunning());
        c.during(driveC / rel, shared);
        EndGame(ann, driveC / rel);

        const Shapes after = TakeShapes(driveC);
        const std::vector<std::string> changed = Changed(before, after);
        EXPECT_EQ(changed, c.lost) << Describe(changed, before, after);
        EXPECT_EQ(Changed(sharedBefore, TakeShapes(shared)), std::vector<std::string>{});
        EXPECT_EQ(Differences(driveC, Take(driveC)), std::vector<std::string>{})
            << "no backup or temporary file stays";
        EXPECT_TRUE(ann.journal.Empty());
        EXPECT_FALSE(Boxed(ann.log));
    }
}

TEST_F(RaceFilesTest, ReadOnlyUbiIniIsRefusedAndStartsNothing) {
    const fs::path driveC = Install("ubi", kOpenUntilQuit);
    const fs::path ini = driveC / "windows" / "UbiSoft" / "ubi.ini";
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read);
    const Shapes before = TakeShapes(driveC);

    Driver ann(m_root / "ubi", "ann", m_processes);
    HostLaunch(ann, kRs3);
    std::vector<std::string> boxes;
    for (const auto& line : ann.log) {
        if (line.starts_with("box ")) {
            boxes.push_back(line.substr(4));
        }
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"Cant write to Ubi.ini. Cant Launch"});
    EXPECT_FALSE(ann.watch.GameRunning());
    EXPECT_FALSE(ann.visit.InGame());
    EXPECT_FALSE(fs::exists(driveC / "Games" / "RS3" / "standin-run.txt")) << "no game started";
    EXPECT_EQ(ann.Sent("RESUME"), std::vector<std::string>{"RESUME:ann"});
    // MNSET.PDS, patched before ubi.ini was looked at, is back too.
    EXPECT_EQ(Changed(before, TakeShapes(driveC)), std::vector<std::string>{});
    EXPECT_EQ(Differences(driveC, Take(driveC)), std::vector<std::string>{});
}

TEST_F(RaceFilesTest, UnwritableJournalGivesOneMessageChangesNothingAndStartsNothing) {
    struct Case {
        const char* name;
        // Makes the journal's folder unwritable; returns that folder, or empty to skip.
        std::function<fs::path(const fs::path& root)> block;
    } cases[] = {
        {"a file stands where its folder would be",
         [](const fs::path& root) {
             Write(root / "data", "not a folder");
             return root / "data" / "qorsa";
         }},
        {"its folder is read-only",
         [](const fs::path& root) -> fs::path {
             fs::create_directories(root / "data");
             if (::geteuid() == 0) {
                 // Permissions do not stop root: a read-only mount does.
                 if (::mount("tmpfs", (root / "data").c_str(), "tmpfs", MS_RDONLY, "size=64k") !=
                     0) {
                     return {};
                 }
             } else {
                 fs::permissions(root / "data", fs::perms::owner_read | fs::perms::owner_exec);
             }
             return root / "data";
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "journal" + std::to_string(n++);
        const fs::path driveC = Install(name, kOpenUntilQuit);
        const fs::path folder = c.block(m_root / name);
        if (folder.empty()) {
            ADD_FAILURE() << "could not make a read-only folder: " << std::strerror(errno);
            continue;
        }
        const Shapes before = TakeShapes(driveC);
        {
            Driver ann(m_root / name, "ann", m_processes, {0, 0, nullptr}, folder / "race-journal");
            HostLaunch(ann, kF12002);
            std::vector<std::string> boxes;
            for (const auto& line : ann.log) {
                if (line.starts_with("box ")) {
                    boxes.push_back(line.substr(4));
                }
            }
            EXPECT_EQ(boxes, std::vector<std::string>{games::JournalUnwritableMessage(folder)});
            EXPECT_FALSE(ann.watch.GameRunning());
            EXPECT_FALSE(fs::exists(driveC / "Games" / "F1 2002" / "standin-run.txt"));
            EXPECT_EQ(ann.Sent("RESUME"), std::vector<std::string>{"RESUME:ann"});
            EXPECT_TRUE(ann.downloads.empty()) << "nothing fetched either";
        }
        EXPECT_EQ(Changed(before, TakeShapes(driveC)), std::vector<std::string>{});
        EXPECT_EQ(Differences(driveC, Take(driveC)), std::vector<std::string>{});
        ::umount2((m_root / name / "data").c_str(), MNT_DETACH);
        fs::permissions(m_root / name / "data", fs::perms::owner_all, fs::perm_options::add);
    }
}

// A file system of the test's own below the game folder, filled up while the game runs.
class FullDiskTest : public RaceFilesTest {
protected:
    void TearDown() override {
        if (!m_mount.empty()) {
            Write(m_mount / "standin.quit", "");
            ::umount2(m_mount.c_str(), MNT_DETACH);
        }
        RaceFilesTest::TearDown();
    }

    // The F1 2002 game folder on a small file system; empty when none can be made.
    fs::path MountGameFolder(const std::string& name) {
        const fs::path game = m_root / name / "drive_c" / "Games" / "F1 2002";
        fs::create_directories(game);
        if (::geteuid() != 0 || ::mount("tmpfs", game.c_str(), "tmpfs", 0, "size=2m") != 0) {
            return {};
        }
        m_mount = game;
        return game;
    }

    // Fills the file system up, again each time; the returned file takes the room.
    static fs::path Fill(const fs::path& folder) {
        const fs::path filler = folder / "filler";
        std::ofstream out(filler, std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            out.flush();
        }
        return filler;
    }

    fs::path m_mount;
};

TEST_F(FullDiskTest, RestorePutOffByAFullDiskHappensOnceThereIsRoom) {
    const fs::path game = MountGameFolder("full");
    if (game.empty()) {
        GTEST_SKIP() << "needs root to mount a small file system of its own ("
                     << std::strerror(errno) << ")";
    }
    const fs::path driveC = Install("full", kOpenUntilQuit);
    const Shapes before = TakeShapes(driveC);
    const std::string script = Read(game / "UIData" / "F12K2.OSC");

    Driver ann(m_root / "full", "ann", m_processes);
    HostLaunch(ann, kF12002);
    ASSERT_TRUE(ann.watch.GameRunning());
    WaitForGame(game);
    fs::path filler = Fill(game);
    // The disk stays full while the files go back (another program takes what they free).
    ann.journal.SetStepHook([&] { Fill(game); });
    EndGame(ann, game);
    ann.journal.SetStepHook(nullptr);

    // The backups that go were renamed back; the menu script and the database, whose copies
    // stay, wait for room, and the user is told what to do.
    ASSERT_FALSE(ann.journal.Empty());
    ASSERT_EQ(std::count_if(ann.log.begin(), ann.log.end(),
                            [](const std::string& l) { return l.starts_with("box "); }),
              1);
    const auto box = std::find_if(ann.log.begin(), ann.log.end(),
                                  [](const std::string& l) { return l.starts_with("box "); });
    ASSERT_NE(box, ann.log.end());
    EXPECT_EQ(box->rfind(std::string("box ") + games::kRestoreFailedMessage, 0), 0u);
    EXPECT_NE(box->find(games::kRestoreDiskFullAdvice), std::string::npos) << *box;
    EXPECT_NE(box->find("F12K2.OSC"), std::string::npos) << *box;
    EXPECT_NE(Read(game / "UIData" / "F12K2.OSC"), script);
    EXPECT_EQ(Read(game / "Save" / "Player" / "Player.PLR"),
              before.at("Games/F1 2002/Save/Player/Player.PLR").bytes);

    // The lobby comes back while the disk is still full: quietly nothing.
    Fill(game);
    ann.log.clear();
    EXPECT_FALSE(ann.launcher.RestoreDeferredFiles());
    EXPECT_FALSE(Boxed(ann.log));

    // Room again: the next return to the lobby puts everything back, without a restart.
    fs::remove(filler);
    EXPECT_TRUE(ann.launcher.RestoreDeferredFiles());
    EXPECT_TRUE(ann.journal.Empty());
    EXPECT_EQ(Changed(before, TakeShapes(driveC)), std::vector<std::string>{});
    EXPECT_EQ(Differences(driveC, Take(driveC)), std::vector<std::string>{});

    // Once more, and this time the next launch comes first: a client's, which leaves the menu
    // script alone, finds it already back while its game runs.
    StartRace(ann);
    WaitForGame(game);
    filler = Fill(game);
    ann.journal.SetStepHook([&] { Fill(game); });
    EndGame(ann, game);
    ann.journal.SetStepHook(nullptr);
    ASSERT_FALSE(ann.journal.Empty());
    fs::remove(filler);
    games::LaunchRequest request;
    request.room = *ann.session.Directory().FindRoom("R");
    request.room.HostName = "bob";
    request.userName = "ann";
    ASSERT_TRUE(ann.launcher.Launch(request));
    ASSERT_TRUE(ann.watch.GameRunning());
    EXPECT_EQ(Read(game / "UIData" / "F12K2.OSC"), script);
    // Launched by hand, not through the room window: its restore too.
    ann.watch.SetReturnStep([&] { ann.launcher.RestoreFiles(); });
    EndGame(ann, game);
    EXPECT_TRUE(ann.journal.Empty());
    EXPECT_EQ(Changed(before, TakeShapes(driveC)), std::vector<std::string>{});
    EXPECT_EQ(Differences(driveC, Take(driveC)), std::vector<std::string>{});
}

} // namespace
