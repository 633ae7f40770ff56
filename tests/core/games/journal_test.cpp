/*
 * Tests that a RaceJournal can undo everything a launch writes into the user's games, even if the
 * program stops halfway. Installation builds the files in a temporary folder, and its Launch runs
 * the real writers through one journal, which backs up each file before it changes. Tests then
 * restore, often with a new RaceJournal on the same file, because a restarted program has only the
 * disk to go by. The crash tests first count the journal's steps with CountSteps, then repeat the
 * action once per step with CrashAt throwing there. The later tests check single rules on small
 * folders.
 */
#include "core/games/host_automation.h"
#include "core/games/mnset.h"
#include "core/games/player_profile.h"
#include "core/games/race_journal.h"
#include "core/games/ubi_ini.h"
#include "core/games/vehicle_files.h"
#include "core/platform/user_folders.h"

#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace qorsa::games;
using namespace qorsa::games::testing;
namespace fs = std::filesystem;

namespace {

// Not derived from std::exception, so a handler for that type in the code under test cannot
// swallow the simulated crash.
struct Crash {};

// A user's installation of an F1 2002 family mod and of Racing Simulation 3.
class Installation {
public:
    Installation() {
        WriteFile(
            Games() / "F1/Save/Bob/Bob.PLR",
            "[ PLAYER ]\r\nNet Data Rate=\"16\"\r\nNet Data Rate Max=\"16\"\r\n"
            "Vehicle File=\"OLD.VEH\"\r\nSettings Type=\"1\"\r\nMulti Allowed Aids=\"0\"\r\n");
        // A launch has to edit this script without raising a message: the first test expects the
        // file to change and the recorded prompts to stay empty.
        WriteFile(Games() / "F1/Data/Options/F12K2.OSC",
                  "DoPage=MAIN MENU\r\n"
                  "Page\r\n{\r\n Page=\"MAIN MENU\"\r\n Gizmo=\"A\"\r\n {\r\n }\r\n"
                  " Gizmo=\"B\"\r\n {\r\n  Do_Page=\"EXIT GAME\"\r\n }\r\n\r\n}\r\n"
                  "Page\r\n{\r\n Name=\"MPRULESSETTINGS\"\r\n Gizmo=\"R\"\r\n {\r\n }\r\n"
                  " Gizmo=\"APP_BUTTON_MULTIPLAYER_SETTINGSOKBUTTON\"\r\n {\r\n }\r\n"
                  " Gizmo=\"S\"\r\n {\r\n }\r\n\r\n}\r\n"
                  "Page\r\n{\r\n Page=\"MPHOSTGRID\"\r\n Gizmo=\"G\"\r\n {\r\n }\r\n"
                  " Gizmo=\"T\"\r\n {\r\n  Do_Page=\"HOST_CIRCUIT_SELECT\"\r\n }\r\n\r\n}\r\n");
        WriteFile(Games() / "F1/Data/game.gdb", "QualifyLaps = 12\r\n");
        // Backups that an earlier race left (these two stay after a restore).
        WriteFile(Games() / "F1/Data/game.gdb.qorsa2", "QualifyLaps = 1\r\n");
        // Take skips both kept backups by their endings, so they do not count among the 13 files
        // that a launch must change and a restore must give back.
        WriteFile(Games() / "F1/Data/Options/F12K2.OSCQORSA2", "DoPage=OLD\r\n");
        WriteFile(Games() / "F1/Config.ini", "[COMPONENTS]\r\nGAME_DATABASE=OWN.GDB\r\n");
        WriteFile(Games() / "F1/Data/Vehicles/common.gen", "own general physics");
        WriteFile(Games() / "F1/Data/Tracks/terrain.ini", "own terrain");
        for (const char* car : {"A", "B"}) {
            const std::string folder = std::string("F1/Data/Vehicles/Team") + car + "/";
            WriteFile(Games() / (folder + "Car" + car + ".VEH"), "x\r\nHDVehicle=own.hdv\r\n");
            // Launch names only CarA and CarB, yet the first test expects these PRO files to
            // change too. Each pair points to different physics, so a mix-up between the two would
            // show after a restore.
            WriteFile(Games() / (folder + "Car" + car + "PRO.VEH"), "x\r\nHDVehicle=ownP.hdv\r\n");
        }
        // The launch installs physics called WEB for TeamB, so the user's own file of that name is
        // in the way and must come back afterwards.
        WriteFile(Games() / "F1/Data/Vehicles/TeamB/WEB.HDV", "own HDV of the same name");
        WriteFile(Windows() / "UbiSoft/ubi.ini",
                  "[Racing Simulation 3]\r\nIP_Address=0\r\nUploadRate=1\r\nDownloadRate=2\r\n");
        WriteFile(Games() / "RS3/Save/GM_2000/Pseudos/Net/MNSET.PDS", std::string(220, 'm'));
    }

    fs::path Games() const { return m_dir / "games"; }
    // Lies below Games() so that one snapshot of that folder also covers ubi.ini. The journal and
    // the scratch folder lie outside it and do not disturb the comparison.
    fs::path Windows() const { return m_dir / "games/windows"; }
    fs::path JournalFile() const { return m_dir / "user/race-journal"; }

    // Everything a host's launch writes, then an RS3 launch; `variant` changes the room so a
    // second launch writes other values.
    void Launch(RaceJournal& journal, int variant) {
        // With variant 0 the profile gets 10 visible cars and race length 10, with variant 1 it
        // gets 11 and 20. If a second launch backed up the first one's output, the restored bytes
        // would therefore differ from the user's.
        MemberProfileSettings member;
        member.manualDatarates = false;
        member.visibleCars = 10 + variant;
        member.vehicle = ProfileVehicle{"DATA\\Vehicles\\TEAMA\\CARA.VEH", "Ann"};
        HostProfileRules host;
        host.raceLength = 10 * (variant + 1);
        WriteRaceSettings(journal, Games() / "F1/Save/Bob/Bob.PLR", member, &host);
        AutomateHostMenu(journal, Games() / "F1/Data/Options/F12K2.OSC", variant % 2 == 0,
                         m_prompts);
        // Stands in for the download service without a network. The variant is part of the bytes,
        // so two launches never install equal downloads. It captures the variant by value and
        // writes the target directly, without the journal, which leaves protecting an existing
        // file to the caller.
        const DownloadFile web = [variant](const std::string& path, const fs::path& target) {
            WriteFile(target,
                      "service" + path + std::to_string(variant) + "\r\nQualifyLaps = 9\r\n");
            return true;
        };
        InstallGameDatabase(journal, Games() / "F1/Data/game.gdb", Games() / "F1/Config.ini",
                            3 + variant, web);
        VehicleFiles vehicles(journal, m_prompts, web);
        vehicles.InstallPhysics(
            12, {Games() / "F1/Data/Vehicles", Games() / "F1/Data/Tracks/terrain.ini"},
            {{"TeamA", "CarA", "F2002_FER"}, {"TeamB", "CarB", "WEB"}},
            PhysicsArchive(m_dir / "scratch"));
        MnsetSettings mnset;
        mnset.track = 5 + variant;
        mnset.roomName = "Room";
        PatchMultiplayerSettings(journal, Games() / "RS3/Save/GM_2000/Pseudos/Net/MNSET.PDS",
                                 mnset);
        PrepareUbiLaunch(journal, Windows(), Games() / "RS3", "RS3",
                         {"10.0.0." + std::to_string(variant), 100u + variant, 200u}, m_prompts);
    }

    const RecordingPrompts& Prompts() const { return m_prompts; }

private:
    TempFolder m_dir;
    RecordingPrompts m_prompts;
};

// Runs the action on a fresh journal object over the installation's journal file and returns how
// often the hook was called. A result of n means that crashes can be placed at steps 0 to n - 1.
// The hook refers to the local counter, which is fine because the journal ends with this function.
int CountSteps(const std::function<void(RaceJournal&)>& action, Installation& inst) {
    RaceJournal journal(inst.JournalFile());
    int steps = 0;
    journal.SetStepHook([&] { ++steps; });
    action(journal);
    return steps;
}

// Steps count from zero: CrashAt(2) lets two calls pass and throws on the third. The counter is
// shared because std::function may be copied, and each copy has to go on with the same count. It
// moves on even when it throws, so one hook throws only once.
std::function<void()> CrashAt(int step) {
    auto count = std::make_shared<int>(0);
    return [count, step] {
        if ((*count)++ == step) {
            throw Crash{};
        }
    };
}

} // namespace

TEST(RaceJournal, LaunchChangesFilesAndRestoreGivesBackEveryByte) {
    Installation inst;
    const auto before = Take(inst.Games());
    RaceJournal journal(inst.JournalFile());
    inst.Launch(journal, 0);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(inst.Prompts().Messages().empty()) << inst.Prompts().Messages().front();
    // Every protected file really changed, so the restore below has work to do.
    const auto during = Take(inst.Games());
    int changed = 0;
    for (const auto& [path, bytes] : before) {
        // at() throws if the launch removed a file, which fails the test as well.
        changed += during.at(path) != bytes ? 1 : 0;
    }
    EXPECT_EQ(changed, static_cast<int>(before.size()));
    // One entry for each file that existed before. A file that several writers touch must not be
    // entered twice, and files the launch creates are not in this count.
    EXPECT_EQ(journal.Entries().size(), before.size());

    const auto report = journal.RestoreFromJournal();
    EXPECT_EQ(report.restored, static_cast<int>(before.size()));
    EXPECT_TRUE(report.failed.empty());
    ExpectOriginals(before, inst.Games(), "after the race");
    EXPECT_TRUE(journal.Entries().empty());
    EXPECT_FALSE(Exists(inst.JournalFile()));
    // The backups without a reason to stay are gone; the menu script and database keep theirs.
    EXPECT_FALSE(Exists(inst.Games() / "F1/Save/Bob/Bob.PLR.QORSA_BAK"));
    // Vehicle files use another backup ending than the profile, so both kinds are checked.
    EXPECT_FALSE(Exists(inst.Games() / "F1/Data/Vehicles/TeamA/CarA.VEH.BAK"));
    EXPECT_TRUE(Exists(inst.Games() / "F1/Data/Options/F12K2.OSCQORSA2"));
    EXPECT_TRUE(Exists(inst.Games() / "F1/Data/game.gdb.qorsa2"));
}

// The second launch finds files that the first one has already edited. The journal on disk must
// tell it that these are held, or it would copy edited bytes over the only originals.
TEST(RaceJournal, SecondLaunchBeforeARestoreKeepsTheOriginals) {
    Installation inst;
    const auto before = Take(inst.Games());
    {
        RaceJournal journal(inst.JournalFile());
        inst.Launch(journal, 0);
    }
    {
        // The program ends without a restore and is launched again.
        RaceJournal journal(inst.JournalFile());
        inst.Launch(journal, 1);
        EXPECT_EQ(ReadFile(inst.Games() / "F1/Save/Bob/Bob.PLR.QORSA_BAK"),
                  before.at("F1/Save/Bob/Bob.PLR"));
        EXPECT_EQ(ReadFile(inst.Games() / "F1/Data/Options/F12K2.OSCQORSA2"),
                  before.at("F1/Data/Options/F12K2.OSC"));
    }
    // A third journal object, which knows the two launches only from the file they left.
    RaceJournal startUp(inst.JournalFile());
    startUp.RestoreFromJournal();
    ExpectOriginals(before, inst.Games(), "after two launches");
}

// Each crash point gets a new installation, because a crash leaves files, backups and journal in a
// state that must not leak into the next round. After the crash a restore has to succeed
// completely, with no failed entry, all originals back and no temporary file or unneeded backup
// left.
TEST(RaceJournal, CrashAtAnyStepOfALaunchLosesNoOriginal) {
    int steps = 0;
    {
        Installation inst;
        steps = CountSteps([&](RaceJournal& j) { inst.Launch(j, 0); }, inst);
    }
    // Without this a hook that is no longer called would give zero steps, and the loop below would
    // pass without testing anything.
    ASSERT_GT(steps, 30);
    for (int crash = 0; crash < steps; ++crash) {
        // The next start's restore comes at once, or only after one more launch on top of the
        // crash (started again before the start-up restore).
        for (const bool launchAgain : {false, true}) {
            const std::string what =
                "crash at step " + std::to_string(crash) + (launchAgain ? ", launched again" : "");
            Installation inst;
            const auto before = Take(inst.Games());
            {
                RaceJournal journal(inst.JournalFile());
                journal.SetStepHook(CrashAt(crash));
                // The throw also proves that the step was reached, so the count from the trial run
                // fits this run.
                EXPECT_THROW(inst.Launch(journal, 0), Crash);
            }
            if (launchAgain) {
                RaceJournal journal(inst.JournalFile());
                // Variant 1 writes other values than the crashed launch, so a backup taken from
                // its half-finished output would be noticed. This journal has no hook and runs to
                // the end.
                inst.Launch(journal, 1);
            }
            RaceJournal startUp(inst.JournalFile());
            const auto report = startUp.RestoreFromJournal();
            EXPECT_TRUE(report.failed.empty());
            ExpectOriginals(before, inst.Games(), what);
            EXPECT_EQ(Leftovers(inst.Games()), std::vector<std::string>{}) << what;
        }
        // Stops after the first bad step, since the following ones would mostly repeat the same
        // failure. Both values of launchAgain are still tried for that step.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

// A restore must be repeatable: when it stops between two steps, the next one has to finish from
// the remaining journal and backups. Files already put back must stay correct, even where their
// backup is gone by then.
TEST(RaceJournal, CrashAtAnyStepOfARestoreLosesNoOriginal) {
    int steps = 0;
    {
        Installation inst;
        RaceJournal journal(inst.JournalFile());
        inst.Launch(journal, 0);
        // Counts on a second journal object, so the steps of the launch above are not included.
        steps = CountSteps([](RaceJournal& j) { j.RestoreFromJournal(); }, inst);
    }
    ASSERT_GT(steps, 10);
    for (int crash = 0; crash < steps; ++crash) {
        Installation inst;
        const auto before = Take(inst.Games());
        {
            RaceJournal journal(inst.JournalFile());
            inst.Launch(journal, 0);
            // Set only after the launch, so step 0 is the first step of the restore, as in the
            // count above.
            journal.SetStepHook(CrashAt(crash));
            EXPECT_THROW(journal.RestoreFromJournal(), Crash);
        }
        RaceJournal startUp(inst.JournalFile());
        startUp.RestoreFromJournal();
        ExpectOriginals(before, inst.Games(), "crash at restore step " + std::to_string(crash));
        EXPECT_EQ(Leftovers(inst.Games()), std::vector<std::string>{})
            << "crash at restore step " << crash;
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

TEST(RaceJournal, RestoreThatCannotWriteKeepsTheEntryForTheNextStart) {
    // A backup that stays is copied back, which a folder in the way of the new version stops.
    TempFolder dir;
    const auto file = dir / "game/F12K2.OSC";
    WriteFile(file, "original");
    RaceJournal journal(dir / "user/race-journal");
    ASSERT_TRUE(journal.Protect(file, MenuScriptBackupPath(file), AfterRestore::KeepBackup));
    WriteFile(file, "edited");
    fs::create_directories(dir / "game/F12K2.OSC.qorsa-new");
    auto report = journal.RestoreFromJournal();
    EXPECT_EQ(report.restored, 0);
    // The failed file is named in the report, and since a folder is in the way and not a lack of
    // space, diskFull stays false. Entry and backup must both survive, because the retry below
    // needs them.
    EXPECT_EQ(report.failed, std::vector<fs::path>{file});
    EXPECT_FALSE(report.diskFull);
    EXPECT_TRUE(journal.Holds(file));
    EXPECT_EQ(ReadFile(MenuScriptBackupPath(file)), "original");

    // Once the obstacle is gone, the same journal object can simply restore again.
    fs::remove(dir / "game/F12K2.OSC.qorsa-new");
    report = journal.RestoreFromJournal();
    EXPECT_EQ(report.restored, 1);
    EXPECT_EQ(ReadFile(file), "original");
    EXPECT_TRUE(journal.Empty());
}

// Whether a backup may be overwritten depends on the journal, not on the backup's existence. The
// first Protect finds no entry, so the old backup gives way to "current". The second finds the
// file held and must not copy "edited" over it.
TEST(RaceJournal, StaleBackupIsReplacedButAHeldOneNeverIs) {
    TempFolder dir;
    const auto file = dir / "game/F12K2.OSC";
    const auto backup = MenuScriptBackupPath(file);
    WriteFile(file, "current");
    WriteFile(backup, "left from an old race");
    RaceJournal journal(dir / "user/race-journal");
    ASSERT_TRUE(journal.Protect(file, backup, AfterRestore::KeepBackup));
    EXPECT_EQ(ReadFile(backup), "current");
    WriteFile(file, "edited");
    ASSERT_TRUE(journal.Protect(file, backup, AfterRestore::KeepBackup));
    EXPECT_EQ(ReadFile(backup), "current");
    // Another spelling of the same path is the same file.
    ASSERT_TRUE(journal.Protect(dir.Path() / "game/./F12K2.OSC", backup, AfterRestore::KeepBackup));
    EXPECT_EQ(journal.Entries().size(), 1u);
    // A file that does not exist has nothing to save: Protect reports success but adds no entry,
    // and so the count stays at one.
    EXPECT_TRUE(journal.Protect(dir / "game/absent.OSC", backup, AfterRestore::KeepBackup));
    EXPECT_EQ(journal.Entries().size(), 1u);
}

TEST(RaceJournal, DamagedJournalReadsAsFarAsItIsWhole) {
    TempFolder dir;
    for (const char* name : {"a", "b"}) {
        WriteFile(dir / name, name);
    }
    RaceJournal journal(dir / "user/race-journal");
    ASSERT_TRUE(journal.Protect(dir / "a", dir / "a.bak", AfterRestore::DeleteBackup));
    ASSERT_TRUE(journal.Protect(dir / "b", dir / "b.bak", AfterRestore::DeleteBackup));
    const auto text = ReadFile(journal.File());
    // Tries each shorter length, including zero, as a write that broke off could leave it.
    // Entries() has to cope with all of them and may not invent a third entry. The journal object
    // stays the same, so it must read the file anew on each call.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        WriteFile(journal.File(), text.substr(0, cut));
        EXPECT_LE(journal.Entries().size(), 2u) << cut;
    }
    // Three bytes less damage only the last record, so the entry for "a" must still be read and
    // only "b" is dropped.
    WriteFile(journal.File(), text.substr(0, text.size() - 3));
    ASSERT_EQ(journal.Entries().size(), 1u);
    EXPECT_EQ(journal.Entries()[0].original.filename(), "a");
    WriteFile(journal.File(), "garbage\n");
    EXPECT_TRUE(journal.Entries().empty());
}

// XDG_DATA_HOME wins when it is set; otherwise the folder is .local/share below the home folder.
// The environment is passed in, so the result does not depend on who runs the test.
TEST(RaceJournal, LivesInTheUsersDataFolder) {
    qorsa::platform::UserEnvironment env;
    env.home = "/home/ann";
    EXPECT_EQ(DefaultRaceJournalFile(env), fs::path("/home/ann/.local/share/qorsa/race-journal"));
    env.xdgDataHome = "/data";
    EXPECT_EQ(DefaultRaceJournalFile(env), fs::path("/data/qorsa/race-journal"));
}

TEST(RaceJournal, RestoreClearsHalfWrittenFilesACrashLeft) {
    TempFolder dir;
    const auto file = dir / "game/Car.VEH";
    WriteFile(file, "original");
    RaceJournal journal(dir / "user/race-journal");
    ASSERT_TRUE(journal.Protect(file, VehicleFiles::BackupPath(file), AfterRestore::DeleteBackup));
    // Lies beside a protected file, as if the program had stopped while writing a new version. The
    // restore must remove it although the journal entry names only the original and its backup.
    WriteFile(dir / "game/Car.VEH.qorsa-new", "half");
    journal.RestoreFromJournal();
    EXPECT_EQ(ReadFile(file), "original");
    EXPECT_FALSE(Exists(dir / "game/Car.VEH.qorsa-new"));
}

TEST(RaceJournal, AJournalOfTheFormerLayoutIsStillPutBack) {
    // Written by the program before an update: "<kind> <length> <length>", then the two paths.
    TempFolder dir;
    const std::string file = (dir / "game/Bob.PLR").string();
    const std::string backup = file + ".QORSA_BAK";
    WriteFile(file, "edited");
    WriteFile(backup, "original");
    // The two paths follow each other without a separator, so only the lengths tell where the
    // first one ends. With a file path of 20 bytes the backup path has 30, as ".QORSA_BAK" adds
    // 10, and the line reads "D 20 30". Restoring such an entry also deletes its backup, as
    // checked below.
    WriteFile(dir / "user/race-journal", "QORSA race journal 1\nD " + std::to_string(file.size()) +
                                             " " + std::to_string(backup.size()) + "\n" + file +
                                             backup + "\n");
    RaceJournal journal(dir / "user/race-journal");
    ASSERT_EQ(journal.Entries().size(), 1u);
    EXPECT_TRUE(journal.Holds(file));
    EXPECT_EQ(journal.RestoreFromJournal().restored, 1);
    EXPECT_EQ(ReadFile(file), "original");
    EXPECT_FALSE(Exists(backup));
    EXPECT_TRUE(journal.Empty());
}
