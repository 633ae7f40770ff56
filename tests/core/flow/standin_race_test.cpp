// Whole races against the real game stand-in: the files a launch writes, the probe, the race
// reports, the return to the lobby and the restore of every original, also after a crash.
#include "sample_driver.h"

#include <stdexcept>

using namespace qorsa;
using namespace qorsa::flow_test;
namespace fs = std::filesystem;

namespace {

class StandinRaceTest : public SampleInstallTest {};

const char* const kRacingIni =
    "ProbePort=0\nRaceDelayMs=300\nRaceLengthMs=600\nRaces=2\nRunTimeMs=0\n";

TEST_F(StandinRaceTest, LeavingDuringAWaitOfTheLaunchStartsNoGame) {
    // The host's launch waits for the game database, then for each car's physics file.
    const struct {
        // `atDownload` counts from 0: the game database comes first, then one physics file for
        // each of the two cars in the class.
        const char* leave;
        std::size_t atDownload;
    } cases[] = {
        {"close", 0},        {"close", 1},        {"close", 2},
        {"ROOM_CLOSING", 0}, {"ROOM_CLOSING", 1}, {"ROOM_CLOSING", 2},
    };
    // Every case leaves the installation as it was, so one serves them all.
    const fs::path hostC = Install("host", kRacingIni);
    const Snapshot before = Take(hostC);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.leave) + " during download " + std::to_string(c.atDownload));
        // A new client for each case, so the download list, the log and the session start empty
        // while the installation is shared.
        Driver ann(m_root / "host", "ann", m_processes);
        ann.AddRoom("ann", kF12002, "127.0.0.1");
        ann.Receive("JOINED_ROOM:ann,x,ann,R,y,12");
        // Runs inside the launch that RACE_STARTING sets off, so the leave reaches the visit while
        // its own call to the launcher is still open.
        ann.duringDownload = [&](const std::string&) {
            // The current download is already in the list: for atDownload 1 the leave happens when
            // the size is 2.
            if (ann.downloads.size() != c.atDownload + 1) {
                return;
            }
            if (std::string(c.leave) == "close") {
                ann.visit.PressClose();
            } else {
                ann.Receive("ROOM_CLOSING:R");
            }
        };
        ann.visit.PressAction();
        ann.Receive("RACE_STARTING:R");
        // Without this check a launch with fewer downloads would never reach the leave, and the
        // case would prove nothing.
        ASSERT_GT(ann.downloads.size(), c.atDownload) << "the launch has this wait";
        EXPECT_EQ(ann.downloads.size(), c.atDownload + 1) << "nothing fetched after the leave";
        EXPECT_FALSE(ann.watch.GameRunning());
        EXPECT_FALSE(ann.visit.InGame());
        EXPECT_FALSE(fs::exists(hostC / "Games" / "F1 2002" / "standin-run.txt"))
            << "no game process was started";
        EXPECT_EQ(ann.Sent("LEAVE_ROOM"), std::vector<std::string>{"LEAVE_ROOM:ann"});
        // Exactly one RESUME, although no game ran: the lobby must not go on regarding ann as
        // suspended.
        EXPECT_EQ(ann.Sent("RESUME"), std::vector<std::string>{"RESUME:ann"});
        EXPECT_TRUE(ann.journal.Entries().empty());
        EXPECT_EQ(Differences(hostC, before), std::vector<std::string>{});
    }
}

TEST_F(StandinRaceTest, F12002HostAndClientRaceAndGetEveryFileBack) {
    // The host's races are long enough to be seen between two monitor ticks even when the
    // client's launch holds the loop for seconds.
    const fs::path hostC =
        Install("host", "ProbePort=0\nRaceDelayMs=4000\nRaceLengthMs=4000\nRaces=2\nRunTimeMs=0\n");
    const fs::path clientC = Install("client", kRacingIni);
    const Snapshot hostBefore = Take(hostC);
    const Snapshot clientBefore = Take(clientC);
    const fs::path hostGame = hostC / "Games" / "F1 2002";
    const fs::path clientGame = clientC / "Games" / "F1 2002";

    Driver ann(m_root / "host", "ann", m_processes);
    ann.AddRoom("ann", kF12002, "127.0.0.1");
    ann.Receive("JOINED_ROOM:ann,x,ann,R,y,12");
    ann.visit.PressAction();
    ASSERT_EQ(ann.Sent("START_RACE"), std::vector<std::string>{"START_RACE:R"});
    // A host does not probe, so the whole launch happens within this call and its results can be
    // checked right after it.
    ann.Receive("RACE_STARTING:R");
    ASSERT_TRUE(ann.visit.InGame());
    ASSERT_TRUE(ann.watch.GameRunning());
    EXPECT_TRUE(ann.window.hidden);

    // The host's game tells where it answers the probe.
    std::string record;
    ASSERT_TRUE(TickUntil(
        [&] {
            record = Read(hostGame / "standin-run.txt");
            return record.find("probe_port=") != std::string::npos;
        },
        [] {}));
    EXPECT_NE(record.find("mode=host\n"), std::string::npos) << record;
    EXPECT_NE(record.find("command_line= config=Config.ini\n"), std::string::npos) << record;
    // 11 is the length of "probe_port=", so the number starts there; atoi stops at the end of the
    // line.
    const auto portAt = record.find("probe_port=") + 11;
    const int hostPort = std::atoi(record.c_str() + portAt);
    ASSERT_GT(hostPort, 0);

    // While the game runs, its files carry the race.
    EXPECT_NE(Read(hostGame / "Save" / "Player" / "Player.PLR").find("\nRecord Replays=\"1\""),
              std::string::npos);
    EXPECT_NE(Read(hostGame / "Save" / "Player" / "Player.PLR").find("\nSettings Type=\"5\""),
              std::string::npos);
    EXPECT_NE(Read(hostGame / "GameData" / "Vehicles" / "RENAULT" / "REN_1.VEH")
                  .find("HDVehicle=QORSA_A.hdv"),
              std::string::npos);
    EXPECT_NE(Read(hostGame / "UIData" / "F12K2.OSC").find("DoPage=MPRULESSETTINGS"),
              std::string::npos);
    // While the game runs the journal must list what was changed, since a restore after a crash
    // has nothing else to go by.
    EXPECT_FALSE(ann.journal.Entries().empty());

    // Bob's own port is left to the system, and his requests go to the port the host's game has
    // just reported.
    Driver bob(m_root / "client", "bob", m_processes, {0, static_cast<std::uint16_t>(hostPort)});
    bob.AddRoom("ann", kF12002, "127.0.0.1");
    bob.Receive("JOINED_ROOM:bob,x,ann,R,y,12");
    bob.Receive("RACE_STARTING:R");
    // Unlike the host, the client does not launch on RACE_STARTING but waits for an answer.
    EXPECT_TRUE(bob.visit.Probing());
    EXPECT_FALSE(bob.visit.InGame());
    // The host's race runs meanwhile; its monitor keeps ticking as its timer would.
    ASSERT_TRUE(TickUntil([&] { return bob.visit.InGame(); },
                          [&] {
                              bob.visit.OnProbeTimer();
                              // The monitor sees a race only at its ticks; without these, a race
                              // that came and went while bob was connecting would be missing from
                              // the reports checked below.
                              ann.visit.OnMonitorTimer();
                          }));
    EXPECT_NE(std::find(bob.log.begin(), bob.log.end(), "status Launching..."), bob.log.end());
    // The host's game itself answered the probe.
    EXPECT_NE(Read(hostGame / "standin-run.txt").find("probe_answers="), std::string::npos);
    EXPECT_EQ(Read(clientGame / "Save" / "Player" / "Player.PLR").find("\nSettings Type=\"5\""),
              std::string::npos)
        << "a client's profile never gets the host's rules";
    EXPECT_NE(Read(clientGame / "GameData" / "Vehicles" / "SAUBER" / "SAU_1.VEH")
                  .find("HDVehicle=QORSA_B.hdv"),
              std::string::npos);
    // The snapshot is keyed by the path below drive_c and gives the original content to compare
    // with.
    EXPECT_EQ(Read(clientGame / "GameData" / "Vehicles" / "RENAULT" / "REN_1.VEH"),
              clientBefore.at("Games/F1 2002/GameData/Vehicles/RENAULT/REN_1.VEH"))
        << "a client prepares only his own car";
    // InGame says that the process was launched, not that it has got as far as writing its record,
    // so the test waits for the record before reading the command line.
    ASSERT_TRUE(TickUntil(
        [&] {
            return Read(clientGame / "standin-run.txt").find("mode=client") != std::string::npos;
        },
        [&] { ann.visit.OnMonitorTimer(); }));
    EXPECT_NE(Read(clientGame / "standin-run.txt")
                  .find("command_line= +connect 127.0.0.1:3397 config=Config.ini\n"),
              std::string::npos);

    // Both recorded runs of the host are reported, each once.
    ASSERT_TRUE(TickUntil([&] { return ann.Sent("RACE_ENDED").size() >= 2; },
                          [&] {
                              ann.visit.OnMonitorTimer();
                              // The client's monitor is ticked as well, so that the check for no
                              // race reports from bob means something.
                              bob.visit.OnMonitorTimer();
                          }));
    Write(hostGame / "standin.quit", "");
    Write(clientGame / "standin.quit", "");
    // The watches notice that the processes are gone only when ticked, and that tick also runs the
    // restore and the return to the lobby.
    ASSERT_TRUE(TickUntil([&] { return !ann.watch.GameRunning() && !bob.watch.GameRunning(); },
                          [&] {
                              ann.visit.OnMonitorTimer();
                              ann.watch.Tick();
                              bob.watch.Tick();
                          }));
    // Both races in full and in order: a start or an end reported twice, or a race missed between
    // ticks, would break the sequence.
    EXPECT_EQ(ann.Sent("RACE_"), (std::vector<std::string>{"RACE_STARTED:R", "RACE_ENDED:R",
                                                           "RACE_STARTED:R", "RACE_ENDED:R"}));
    EXPECT_TRUE(bob.Sent("RACE_").empty());
    for (Driver* d : {&ann, &bob}) {
        const std::string& me = d->session.UserName();
        EXPECT_EQ(d->Sent("RESUME"), std::vector<std::string>{"RESUME:" + me});
        EXPECT_EQ(d->Sent("REQUEST_"),
                  (std::vector<std::string>{"REQUEST_DRIVERS:" + me, "REQUEST_ROOMS:" + me,
                                            "REQUEST_CHAT_ROOMS:" + me}));
        EXPECT_FALSE(d->visit.InGame());
        EXPECT_FALSE(d->window.hidden);
        EXPECT_TRUE(d->view.actionEnabled);
        EXPECT_TRUE(d->journal.Entries().empty());
        // An emptied journal leaves no file behind, so the next start-up does not even find one.
        EXPECT_FALSE(fs::exists(d->journal.File()));
    }
    EXPECT_EQ(Differences(hostC, hostBefore), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(m_root / "host" / "physics-scratch" / "physics.zip"));
    EXPECT_FALSE(fs::exists(m_root / "host" / "physics-scratch" / "physics"));
    EXPECT_EQ(Differences(clientC, clientBefore), std::vector<std::string>{});
}

TEST_F(StandinRaceTest, UbiHostReportsTheStartOnceAndGetsUbiIniBack) {
    // Installed through the script, which the other tests skip for speed. The game closes by
    // itself after 400 ms, so no quit file is needed.
    const fs::path driveC = Install("ubi", "RunTimeMs=400\n", true);
    const Snapshot before = Take(driveC);
    const fs::path ubiIni = driveC / "windows" / "UbiSoft" / "ubi.ini";

    Driver ann(m_root / "ubi", "ann", m_processes);
    ann.AddRoom("ann", kRs3, "192.168.7.7");
    ann.Receive("JOINED_ROOM:ann,x,ann,R,y,12");
    ann.visit.PressAction();
    ann.Receive("RACE_STARTING:R");
    ASSERT_TRUE(ann.visit.InGame());
    // The host address of the room ends up in the ini file, with the line ending of Windows kept.
    EXPECT_NE(Read(ubiIni).find("IP_Address=192.168.7.7\r\n"), std::string::npos);
    const std::string mnset =
        Read(driveC / "Games" / "RS3" / "Save" / "GM_2000" / "Pseudos" / "Net" / "MNSET.PDS");
    // Guards the fixed offsets read below: the room name "R" sits at byte 94 and a zero byte at 95
    // ends it.
    ASSERT_GT(mnset.size(), 97u);
    EXPECT_EQ(mnset[94], 'R');
    EXPECT_EQ(mnset[95], '\0');

    ASSERT_TRUE(TickUntil([&] { return !ann.watch.GameRunning(); },
                          [&] {
                              ann.visit.OnMonitorTimer();
                              ann.watch.Tick();
                          }));
    // For this kind of game just the start is reported; no RACE_ENDED follows even though the
    // process has ended.
    EXPECT_EQ(ann.Sent("RACE_"), std::vector<std::string>{"RACE_STARTED:R"});
    EXPECT_NE(Read(driveC / "Games" / "RS3" / "standin-run.txt").find("mode=ubi"),
              std::string::npos);
    EXPECT_EQ(ann.Sent("RESUME"), std::vector<std::string>{"RESUME:ann"});
    EXPECT_EQ(Differences(driveC, before), std::vector<std::string>{});
}

// A hostile lobby announces a room whose address carries line ends with more lines after them:
// the client's launch writes only the address's own line into ubi.ini, no key or section more.
TEST_F(StandinRaceTest, ALobbysRoomAddressAddsNoLinesToUbiIni) {
    const fs::path driveC = Install("ubi", "RunTimeMs=100\n");
    const fs::path ubiIni = driveC / "windows" / "UbiSoft" / "ubi.ini";
    const std::string before = Read(ubiIni);

    Driver bob(m_root / "ubi", "bob", m_processes);
    lobby::RoomSettings room("ann");
    room.RoomName = "R";
    room.RoomGame = kRs3;
    room.Class = kClass;
    room.TrackID = kTrack;
    room.RoomStatus = "OPEN";
    room.ManualDatarates = true;
    room.RoomInfo = "6.6.6.5\r\nIP_Address=6.6.6.6\r\n[Other Game]\nDirectory=C:\\x";
    bob.Receive("ROOM_CREATED:" + room.Serialize());
    bob.Receive("JOINED_ROOM:bob,x,ann,R,y,12");
    bob.Receive("RACE_STARTING:R");
    ASSERT_TRUE(bob.visit.InGame());

    std::string expected = before;
    const std::string old = "IP_Address=127.0.0.1";
    expected.replace(expected.find(old), old.size(), "IP_Address=6.6.6.5");
    EXPECT_EQ(Read(ubiIni), expected);
    ASSERT_TRUE(TickUntil([&] { return !bob.watch.GameRunning(); }, [&] { bob.watch.Tick(); }));
}

// A run that ends in the middle of a race - the client killed while the game runs, or halfway
// through writing the files - leaves the journal; the next start-up puts every original back.
TEST_F(StandinRaceTest, NextStartUpRestoresWhatACrashLeft) {
    // A host's launch of the sample installation protects its 9 files in steps 1 to 12 (12:
    // all held), then edits them up to step 30; a client's protects 6 files in steps 1 to 9.
    struct Case {
        const char* name;
        int crashAtStep; // journal step at which the client dies; 0: after the game started
        bool host;
        bool filesEdited; // the crash came after the journal held the originals
    } cases[] = {
        {"host killed while the game runs", 0, true, true},
        {"client killed while the game runs", 0, false, true},
        {"host dies while the backups are made", 6, true, false},
        {"host dies once the files are protected", 12, true, true},
        {"host dies halfway through the files", 21, true, true},
        {"client dies halfway through the files", 15, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "crash" + std::to_string(n++);
        const fs::path driveC = Install(name, kRacingIni);
        const Snapshot before = Take(driveC);
        {
            struct Crash : std::runtime_error {
                Crash() : std::runtime_error("crash") {}
            };
            Driver d(m_root / name, c.host ? "ann" : "bob", m_processes);
            d.AddRoom("ann", kF12002, "127.0.0.1");
            int steps = 0;
            if (c.crashAtStep > 0) {
                d.journal.SetStepHook([&] {
                    if (++steps == c.crashAtStep) {
                        throw Crash();
                    }
                });
            }
            bool crashed = false;
            try {
                if (c.host) {
                    d.Receive("JOINED_ROOM:ann,x,ann,R,y,12");
                    d.Receive("RACE_STARTING:R");
                } else {
                    // The client's launch as it runs once the host has answered the probe.
                    games::LaunchRequest request;
                    request.room = *d.session.Directory().FindRoom("R");
                    request.userName = "bob";
                    d.launcher.Launch(request);
                }
            } catch (const Crash&) {
                crashed = true;
            }
            EXPECT_EQ(crashed, c.crashAtStep > 0);
            EXPECT_FALSE(d.journal.Entries().empty()) << "the launch changed nothing";
            EXPECT_NE(Differences(driveC, before), std::vector<std::string>{});
            if (d.watch.Process()) {
                m_processes.Terminate(*d.watch.Process());
            }
            // The client's process ends here without its return step.
        }
        Log log;
        LogPrompts prompts(log);
        games::RaceJournal journal(m_root / name / "race-journal");
        const auto report = games::RestoreLeftoverRaceFiles(journal, prompts);
        EXPECT_EQ(report.restored > 0, c.filesEdited);
        EXPECT_TRUE(report.failed.empty());
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(Differences(driveC, before), std::vector<std::string>{});
        EXPECT_TRUE(journal.Entries().empty());
        // A second start-up finds nothing to do.
        EXPECT_EQ(games::RestoreLeftoverRaceFiles(journal, prompts).restored, 0);
    }
}

} // namespace
