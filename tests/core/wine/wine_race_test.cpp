// Whole races with both drivers' games under real Wine: the real lobby server, two client cores,
// the Windows stand-in in a Wine prefix, the host probe over UDP into Wine, the race reports, the
// return to the lobby and every original game file given back - also when Wine is killed.
#include "wine_fixture.h"

#include "core/games/game_launcher.h"
#include "core/games/game_process_watch.h"
#include "core/games/race_journal.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/platform/path_resolver.h"
#include "core/platform/udp_socket.h"
#include "core/rooms/room_visit.h"
#include "support/lobby_recorders.h"
#include "support/lobbyd_process.h"
#include "support/posix_lobby_transport.h"
#include "support/sample_race.h"

#include <csignal>
#include <map>

namespace qorsa::wine_test {
namespace {

using namespace qorsa::lobby;
using namespace qorsa::lobby::testing;

using namespace ::qorsa::test::sample;
const std::string kRoom = "Wine Cup";

struct AddressFetcher : content::TextFetcher {
    std::string text;
    content::FetchResult FetchText(const std::string&) override { return {true, text}; }
};

class LobbyWindow final : public games::GameWindow {
public:
    bool IsMaximized() const override { return false; }
    void HideForGame() override { hidden = true; }
    void ShowAfterGame(bool) override { hidden = false; }
    void SetTickerRunning(bool) override {}
    void SetWatchTimer(bool) override {}
    bool hidden = false;
};

class RoomWindow final : public rooms::RoomVisitView {
public:
    explicit RoomWindow(CallLog& log) : m_log(log) {}
    bool IsShown() const override { return shown; }
    void SetActionButton(const rooms::ActionButtonLook&) override {}
    void SetActionEnabled(bool enabled) override { actionEnabled = enabled; }
    void SetStatusLine(const std::string& text) override { m_log.Add("room.Status(" + text + ")"); }
    void AppendServerLine(const std::string&) override {}
    void AppendChatLine(const ChatLineFields&) override {}
    void ClearChatDisplay() override {}
    void ClearChatInput() override {}
    void CloseActionPopup() override {}
    void Hide() override { shown = false; }
    void SetProbeTimer(bool) override {}
    void SetMonitorTimer(bool) override {}
    // The driver's loop ticks the probe, which reads what has arrived.
    void WatchProbeSocket(const platform::DatagramSocket*) override {}
    bool shown = false;
    bool actionEnabled = true;

private:
    CallLog& m_log;
};

// One driver's client: the lobby core on a real connection, the room window's logic, and the
// game launch through the client's process runner, which starts the Windows games with Wine.
struct Driver : RecordedLobby {
    Driver(const fs::path& driveC, const fs::path& home, int lobbyPort, std::uint16_t hostProbePort)
        : paths(driveC), journal(home / "race-journal"), watch(runner, &gameWindow),
          launcher(race, paths, journal, prompts, Download(), home / "physics-scratch", watch),
          visit(session, commands, windows, prompts, &roomWindow, race, launcher,
                rooms::ProbeSettings{0, hostProbePort}) {
        fetcher.text = "127.0.0.1:" + std::to_string(lobbyPort) + "\r\n";
        windows.room = &visit;
        rooms.onOpenRoomWindow = [this] { roomWindow.shown = true; };
        transport.SetConnection(&connection);
        connection.SetListener(&dispatcher);
        watch.SetReturnStep([this] { visit.ReturnFromGame(); });
    }

    static games::DownloadFile Download() {
        return [](const std::string& servicePath, const fs::path& target) {
            if (servicePath != "/game.gdb") {
                return false;
            }
            test::WriteFile(target,
                            "// game database of the service\r\nQualifyLaps = 12\r\nEnd\r\n");
            return true;
        };
    }

    // Every command written to the server that starts with `prefix`.
    std::vector<std::string> Sent(const std::string& prefix) const {
        std::vector<std::string> out;
        const std::string& all = transport.Written();
        std::size_t start = 0;
        while (start < all.size()) {
            auto end = all.find("\r\n", start);
            if (end == std::string::npos) {
                end = all.size();
            }
            const std::string line = all.substr(start, end - start);
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
            start = end + 2;
        }
        return out;
    }

    std::string RoomStatus() {
        const RoomEntry* room = session.Directory().FindRoom(kRoom);
        return room ? room->RoomStatus : "<no room>";
    }

    // One turn of the client's event loop: the socket, and the timers (more often than the
    // real ones; each does nothing until its time has come).
    void Turn() {
        transport.Pump(5);
        if (visit.Probing()) {
            visit.OnProbeTimer();
        }
        visit.OnMonitorTimer();
        watch.Tick();
    }

    AddressFetcher fetcher;
    test::PosixLobbyTransport transport;
    LobbyConnection connection{transport, fetcher, content::ServiceUrls{"http://service.test", ""}};
    LobbyCommands commands{connection, prompts, session, windows};
    LobbyDispatcher dispatcher{session, windows, commands, prompts, processes, host};
    SampleRace race;
    platform::PathResolver paths;
    games::RaceJournal journal;
    platform::PosixProcessRunner runner;
    LobbyWindow gameWindow;
    games::GameProcessWatch watch;
    games::GameLauncher launcher;
    RoomWindow roomWindow{log};
    rooms::RoomVisit visit;
};

// A UDP port the system hands out now, for the host's game to answer the probe on.
std::uint16_t FreeUdpPort() {
    auto socket = platform::OpenUdpSocket(0);
    return socket ? platform::BoundPort(*socket) : 0;
}

class WineRaceTest : public WineTest {
protected:
    void SetUp() override {
        WineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_server = std::make_unique<test::LobbydProcess>(
            test::LobbydBinary(),
            std::vector<std::string>{"--port", "0", "--db", (m_root / "lobby.db").string(),
                                     "--fast-hash"});
        ASSERT_TRUE(m_server->Running());
    }

    std::unique_ptr<Driver> Online(const std::string& name, const fs::path& driveC,
                                   std::uint16_t hostProbePort = 17677) {
        auto d = std::make_unique<Driver>(driveC, m_root / ("home-" + name), m_server->LobbyPort(),
                                          hostProbePort);
        Driver* c = d.get();
        c->connection.ConnectToLobby();
        EXPECT_TRUE(Until({c}, [c] { return c->log.Count("main.OpenLoginPanel()") > 0; }));
        Registration form;
        form.userName = name;
        form.password = "pw-" + name;
        form.realName = "Real " + name;
        form.email = name + "@example.org";
        form.country = 97;
        form.uploadSpeed = "1024000";
        form.downloadSpeed = "8192000";
        EXPECT_TRUE(c->commands.Register(form));
        EXPECT_TRUE(Until({c}, [c] { return c->log.Count("register.Succeeded()") > 0; }));
        c->login.field = name;
        EXPECT_TRUE(c->commands.Login(name, "pw-" + name));
        EXPECT_TRUE(Until({c}, [c] { return c->log.Count("chat.Join(MAIN)") > 0; }));
        return d;
    }

    // Runs every driver's event loop until `done`.
    static bool Until(std::initializer_list<Driver*> drivers, const std::function<bool()>& done) {
        return TickUntil(done, [&] {
            for (Driver* d : drivers) {
                d->Turn();
            }
        });
    }

    static lobby::RoomSettings Room(const std::string& host) {
        lobby::RoomSettings s(host);
        s.RoomName = kRoom;
        s.HostName = host;
        s.RoomGame = kF12002;
        s.Class = kClass;
        s.TrackID = kTrack;
        s.ManualDatarates = false;
        s.AllowGateCrashers = true;
        return s;
    }

    // Ann creates the room and joins it, as the rooms list does for its creator.
    void Host(Driver& ann) {
        ann.commands.CreateRoom(Room(ann.session.UserName()));
        ASSERT_TRUE(Until({&ann}, [&] { return ann.session.Directory().FindRoom(kRoom); }));
        ann.commands.JoinRoom(kRoom, true, "AnnF1", "1024000-8192000");
        ASSERT_TRUE(
            Until({&ann}, [&] { return ann.roomWindow.shown && ann.visit.HostName() == "Ann"; }));
    }

    std::unique_ptr<test::LobbydProcess> m_server;
};

TEST_F(WineRaceTest, HostAndClientRaceUnderWineAndGetEveryFileBack) {
    // A race as long as the client's race monitor's period, so that it cannot slip between two
    // looks even on a busy machine.
    const char* const ini = "RaceDelayMs=2000\nRaceLengthMs=5000\nRaces=1\nRunTimeMs=0\n";
    const std::uint16_t probePort = FreeUdpPort();
    ASSERT_NE(probePort, 0);
    const fs::path hostC =
        Install("host", std::string(ini) + "ProbePort=" + std::to_string(probePort) + "\n");
    const fs::path clientC = Install("client", std::string(ini) + "ProbePort=0\n");
    const auto hostBefore = test::TakeSnapshot(hostC);
    const auto clientBefore = test::TakeSnapshot(clientC);
    const fs::path hostGame = hostC / "Games" / "F1 2002";
    const fs::path clientGame = clientC / "Games" / "F1 2002";

    auto ann = Online("Ann", hostC);
    auto bob = Online("Bob", clientC, probePort);
    Host(*ann);
    // Each driver races under his own game profile name; the lobby refuses a taken one.
    bob->commands.JoinRoom(kRoom, true, "BobF1", "1024000-8192000");
    ASSERT_TRUE(Until({bob.get(), ann.get()},
                      [&] { return bob->roomWindow.shown && bob->visit.HostName() == "Ann"; }));

    // The host launches; the client probes the host's game inside Wine and launches once it
    // answers.
    ann->visit.PressAction();
    ASSERT_TRUE(Until({ann.get(), bob.get()}, [&] { return ann->visit.InGame(); }));
    EXPECT_TRUE(ann->watch.GameRunning());
    EXPECT_TRUE(ann->gameWindow.hidden);
    ASSERT_TRUE(
        Until({ann.get(), bob.get()}, [&] { return bob->visit.Probing() || bob->visit.InGame(); }));
    ASSERT_TRUE(Until({ann.get(), bob.get()}, [&] { return bob->visit.InGame(); }));
    EXPECT_GT(bob->log.Count("room.Status(Launching...)"), 0);

    // Both games are Windows programs, started in their game folders with their command lines.
    ASSERT_TRUE(Until({ann.get(), bob.get()}, [&] {
        return !RecordValues(test::ReadFile(clientGame / "standin-run.txt"), "mode").empty();
    }));
    const std::string hostRecord = test::ReadFile(hostGame / "standin-run.txt");
    const std::string clientRecord = test::ReadFile(clientGame / "standin-run.txt");
    EXPECT_EQ(RecordValues(hostRecord, "mode"), std::vector<std::string>{"host"}) << hostRecord;
    EXPECT_EQ(RecordValues(hostRecord, "command_line"),
              std::vector<std::string>{" config=Config.ini"});
    EXPECT_EQ(RecordValues(clientRecord, "command_line"),
              std::vector<std::string>{" +connect 127.0.0.1:3397 config=Config.ini"});
    for (const auto& record : {hostRecord, clientRecord}) {
        const auto folder = RecordValues(record, "working_folder");
        ASSERT_EQ(folder.size(), 1u) << record;
        EXPECT_TRUE(folder[0].starts_with("C:\\") && folder[0].ends_with("\\Games\\F1 2002"))
            << folder[0];
    }
    EXPECT_EQ(RecordValues(hostRecord, "records_replays"), std::vector<std::string>{"yes"});

    // The host's recorded run is reported; the whole lobby sees the room racing, then not.
    bool sawRacing = false;
    ASSERT_TRUE(Until({ann.get(), bob.get()}, [&] {
        sawRacing = sawRacing || bob->RoomStatus() == "RACING";
        return ann->Sent("RACE_ENDED").size() == 1;
    }));
    EXPECT_TRUE(sawRacing);
    EXPECT_EQ(ann->Sent("RACE_"),
              (std::vector<std::string>{"RACE_STARTED:" + kRoom, "RACE_ENDED:" + kRoom}));
    EXPECT_TRUE(bob->Sent("RACE_").empty());

    // Both games close; both lobbies come back and every file is the original again.
    test::WriteFile(hostGame / "standin.quit", "");
    test::WriteFile(clientGame / "standin.quit", "");
    ASSERT_TRUE(Until({ann.get(), bob.get()},
                      [&] { return !ann->watch.GameRunning() && !bob->watch.GameRunning(); }));
    ASSERT_TRUE(Until({ann.get(), bob.get()}, [&] { return bob->RoomStatus() == "OPEN"; }));
    for (Driver* d : {ann.get(), bob.get()}) {
        const std::string& me = d->session.UserName();
        SCOPED_TRACE(me);
        EXPECT_EQ(d->Sent("RESUME"), std::vector<std::string>{"RESUME:" + me});
        EXPECT_EQ(d->Sent("REQUEST_ROOMS"), std::vector<std::string>{"REQUEST_ROOMS:" + me});
        EXPECT_FALSE(d->visit.InGame());
        EXPECT_FALSE(d->gameWindow.hidden);
        EXPECT_TRUE(d->journal.Entries().empty());
        for (const auto& call : d->log.Calls()) {
            EXPECT_FALSE(call.starts_with("prompt.Box(")) << call;
        }
    }
    EXPECT_EQ(test::Differences(hostC, hostBefore), std::vector<std::string>{});
    EXPECT_EQ(test::Differences(clientC, clientBefore), std::vector<std::string>{});
}

// Wine killed with everything it runs in the middle of a race, as a crash of the game would end
// it: the client notices, the lobby comes back and the journal gives back every file.
TEST_F(WineRaceTest, KilledWineMidRaceBringsTheLobbyBackWithEveryFile) {
    const fs::path hostC = Install(
        "host", "ProbePort=0\nRaceDelayMs=200\nRaceLengthMs=600000\nRaces=1\nRunTimeMs=0\n");
    const auto before = test::TakeSnapshot(hostC);
    const fs::path game = hostC / "Games" / "F1 2002";

    auto ann = Online("Ann", hostC);
    auto cid = Online("Cid", m_root / "unused");
    Host(*ann);
    ann->visit.PressAction();
    ASSERT_TRUE(
        Until({ann.get(), cid.get()}, [&] { return ann->Sent("RACE_STARTED").size() == 1; }));
    ASSERT_TRUE(Until({ann.get(), cid.get()}, [&] { return cid->RoomStatus() == "RACING"; }));
    EXPECT_NE(test::Differences(hostC, before), std::vector<std::string>{});
    ASSERT_FALSE(ann->journal.Entries().empty());

    // Every process running the game, and its process group, killed at once.
    const auto pid = ann->watch.Process();
    ASSERT_TRUE(pid);
    const fs::path exe = game / "F1_2002.exe";
    ::kill(-static_cast<pid_t>(*pid), SIGKILL);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string cmdline = test::ReadFile(entry.path() / "cmdline");
        if (platform::NamesProgram(cmdline.substr(0, cmdline.find('\0')), exe)) {
            ::kill(static_cast<pid_t>(std::atoll(entry.path().filename().c_str())), SIGKILL);
        }
    }

    ASSERT_TRUE(Until({ann.get(), cid.get()}, [&] { return !ann->watch.GameRunning(); }));
    EXPECT_FALSE(ann->gameWindow.hidden);
    EXPECT_FALSE(ann->visit.InGame());
    EXPECT_EQ(ann->Sent("RESUME"), std::vector<std::string>{"RESUME:Ann"});
    ASSERT_TRUE(Until({ann.get(), cid.get()}, [&] { return cid->RoomStatus() == "OPEN"; }));
    EXPECT_TRUE(ann->journal.Entries().empty());
    EXPECT_EQ(test::Differences(hostC, before), std::vector<std::string>{});
}

// A prefix that is no Wine prefix: the host is told why his game did not start, the lobby comes
// back and the files prepared for the race are given back.
TEST_F(WineRaceTest, BrokenPrefixIsToldAndTheLobbyComesBack) {
    const fs::path hostC = Install("host", "ProbePort=0\nRunTimeMs=0\n");
    const auto before = test::TakeSnapshot(hostC);
    const fs::path notAPrefix = m_root / "not-a-prefix";
    test::WriteFile(notAPrefix / "notes.txt", "mine");
    ::setenv("WINEPREFIX", notAPrefix.c_str(), 1);

    auto ann = Online("Ann", hostC);
    Host(*ann);
    ann->visit.PressAction();
    ASSERT_TRUE(Until({ann.get()}, [&] { return ann->Sent("RESUME").size() == 1; }));
    ::setenv("WINEPREFIX", m_prefix.c_str(), 1);
    EXPECT_EQ(ann->log.Count("prompt.Box(The Wine prefix \"" + notAPrefix.string() +
                             "\" is broken: it holds files but no Wine registry (system.reg).\n"
                             "Repair it with \"wineboot -u\" or set WINEPREFIX to a working "
                             "prefix, then try again.)"),
              1);
    EXPECT_FALSE(ann->watch.GameRunning());
    EXPECT_FALSE(ann->gameWindow.hidden);
    EXPECT_FALSE(ann->visit.InGame());
    EXPECT_TRUE(ann->journal.Entries().empty());
    EXPECT_EQ(test::Differences(hostC, before), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(hostC / "Games" / "F1 2002" / "standin-run.txt"));
}

} // namespace
} // namespace qorsa::wine_test
