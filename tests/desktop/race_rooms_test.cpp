// Two clients race against each other through their windows, with the real lobby server and the
// game stand-in as both drivers' game: the host makes a room, the other finds it in his rooms
// list and joins with the Join button, the host launches, the client connects, the lobby hears
// of the race's start and end, and both get the lobby and every game file back afterwards.
#include "race_client.h"

#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "support/cutting_relay.h"
#include <QLineEdit>
#include <QTest>

#include <map>

namespace qorsa::desktop::test {
namespace {

class RaceRoomsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_root = m_folder.Path();
        // Port 0 makes the server choose a port, which LobbyPort then tells. The database lies in
        // the test's own temporary folder, so no account from another run can be in the way.
        m_server = std::make_unique<::qorsa::test::LobbydProcess>(
            ::qorsa::test::LobbydBinary(),
            std::vector<std::string>{"--port", "0", "--db", (m_root / "lobby.sqlite").string()});
        ASSERT_TRUE(m_server->Running());

        test_support::RecordingPrompts prompts;
        m_catalogue = ::qorsa::test::SampleCatalogue(prompts);
        ASSERT_FALSE(m_catalogue.HasNoMods());

        m_probePort = FreeUdpPort();
        ASSERT_NE(m_probePort, 0);
        m_ann = std::make_unique<Client>("Ann", m_root / "ann", m_server->LobbyPort(), m_skin,
                                         m_catalogue, m_processes, rooms::ProbeSettings{0, 0});
        m_bob = std::make_unique<Client>("Bob", m_root / "bob", m_server->LobbyPort(), m_skin,
                                         m_catalogue, m_processes,
                                         rooms::ProbeSettings{0, m_probePort}, m_bobProbeTickMs);
        ASSERT_TRUE(m_ann->LogIn("pw-ann"));
        ASSERT_TRUE(m_bob->LogIn("pw-bob"));
    }

    void TearDown() override {
        // The clients go while the server still runs, and before the skin, catalogue and process
        // runner of the fixture, to which they hold references.
        m_bob.reset();
        m_ann.reset();
        m_server.reset();
    }

    // The host creates the room (as the create-room window does) and is in it at once; the other
    // (Bob unless told) finds it in his list and joins with the Join button.
    void HostAndJoin(const std::string& name, int mod, int cls, int track, const std::string& rate,
                     Client* member = nullptr) {
        Client& joiner = member != nullptr ? *member : *m_bob;
        lobby::RoomSettings room(m_ann->session.UserName());
        room.RoomName = name;
        room.RoomGame = mod;
        room.Class = cls;
        room.TrackID = track;
        room.DriverLimit = 4;
        room.ManualDatarates = false;
        m_ann->commands.CreateRoom(room);
        ASSERT_TRUE(WaitUntil([&] { return m_ann->rooms->RoomWindow()->IsPanelOpen(); }))
            << "the host's client joins its own new room";
        EXPECT_EQ(m_ann->Visit().HostName(), "Ann");
        EXPECT_EQ(m_ann->sender.Sent("JOIN_ROOM:"),
                  std::vector<std::string>{"JOIN_ROOM:" + name + ",Ann,Ann," + rate})
            << "own network rate from the player profile or ubi.ini";

        ASSERT_TRUE(WaitUntil([&] { return joiner.rooms->RowOf(name).isValid(); }));
        joiner.rooms->List()->setCurrentIndex(joiner.rooms->RowOf(name));
        joiner.rooms->JoinButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return joiner.rooms->RoomWindow()->IsPanelOpen(); }))
            << testing::PrintToString(joiner.prompts.Messages());
        EXPECT_EQ(joiner.Visit().HostName(), "Ann");
        EXPECT_EQ(joiner.rooms->RoomWindow()->ActionButton()->text(), "Connect");
        EXPECT_FALSE(joiner.rooms->RoomWindow()->ActionButton()->isEnabled());
        EXPECT_EQ(m_ann->rooms->RoomWindow()->ActionButton()->text(), "Launch Game");
        // The host's member list has both drivers.
        ASSERT_TRUE(WaitUntil([&] {
            const auto* r = m_ann->session.CurrentRoom();
            return r != nullptr && r->Drivers.size() == 2;
        }));
    }

    // Until `done`, noting every status the room's row shows in each rooms list.
    bool WatchStatuses(const std::string& room, const std::function<bool()>& done) {
        // The statuses are noted before done is asked, so the status that ends the wait is
        // recorded too. The lists last for the whole test, and two calls in a row add to the same
        // record.
        return WaitUntil([&] {
            for (Client* c : {m_ann.get(), m_bob.get()}) {
                const QString s = c->Status(room);
                // Only a change is noted: OPEN, OPEN, RACING, OPEN gives OPEN, RACING, OPEN. The
                // isEmpty test on the list comes first because back() needs an entry.
                if (!s.isEmpty() && (m_seen[c].isEmpty() || m_seen[c].back() != s)) {
                    m_seen[c].push_back(s);
                }
            }
            return done();
        });
    }

    void ExpectLobbyBack(Client& c) {
        const std::string me = c.session.UserName();
        EXPECT_FALSE(c.main->isHidden()) << me;
        EXPECT_FALSE(c.Visit().InGame()) << me;
        EXPECT_TRUE(c.rooms->RoomWindow()->ActionButton()->isEnabled()) << me;
        // RESUME first, then the three lists, in this order.
        const auto resume = std::find(c.sender.sent.begin(), c.sender.sent.end(), "RESUME:" + me);
        ASSERT_NE(resume, c.sender.sent.end()) << me;
        std::vector<std::string> after;
        for (auto it = resume; it != c.sender.sent.end(); ++it) {
            if (it->rfind("RESUME:", 0) == 0 || it->rfind("REQUEST_", 0) == 0) {
                after.push_back(*it);
            }
        }
        EXPECT_EQ(after,
                  (std::vector<std::string>{"RESUME:" + me, "REQUEST_DRIVERS:" + me,
                                            "REQUEST_ROOMS:" + me, "REQUEST_CHAT_ROOMS:" + me}));
        EXPECT_TRUE(c.race.Journal()->Entries().empty()) << me;
    }

    ::qorsa::test::TempFolder m_folder;
    fs::path m_root;
    std::unique_ptr<::qorsa::test::LobbydProcess> m_server;
    SkinLibrary m_skin;
    // The skin, catalogue and process runner stand above the clients, so they are destroyed after
    // them.
    content::Catalogue m_catalogue;
    platform::PosixProcessRunner m_processes;
    std::uint16_t m_probePort = 0;
    // Read by SetUp when it builds Bob's client, so a derived fixture has to set it in its
    // constructor; later is too late.
    int m_bobProbeTickMs = 100;
    std::unique_ptr<Client> m_ann;
    std::unique_ptr<Client> m_bob;
    std::map<Client*, QStringList> m_seen;
};

TEST_F(RaceRoomsTest, F12002RoomFromJoinButtonToTheLobbyComingBack) {
    m_ann->StandinIni("ProbePort=" + std::to_string(m_probePort) +
                      "\nRaceDelayMs=400\nRaceLengthMs=4000\nRaces=1\nRunTimeMs=0\n");
    m_bob->StandinIni("ProbePort=0\nRaceDelayMs=100000\nRaces=0\nRunTimeMs=0\n");
    const Snapshot annBefore = TakeSnapshot(m_ann->driveC);
    const Snapshot bobBefore = TakeSnapshot(m_bob->driveC);

    HostAndJoin("Melbourne GP", kF12002, kF1Class, 101, "16");
    EXPECT_EQ(m_bob->sender.Sent("JOIN_ROOM:"),
              std::vector<std::string>{"JOIN_ROOM:Melbourne GP,Bob,Bob,16"});
    // The rooms list names the game and the track from the catalogue, and the echo time.
    const auto cell = [&](int column) {
        return CellText(m_bob->rooms->RowOf("Melbourne GP"), column);
    };
    EXPECT_EQ(cell(1), "F1 2002");
    EXPECT_EQ(cell(2), "Melbourne - Albert Park");
    EXPECT_TRUE(WaitUntil([&] { return cell(4) == "   7"; }));

    m_ann->rooms->RoomWindow()->ActionButton()->click();
    EXPECT_EQ(m_ann->sender.Sent("START_RACE:"),
              std::vector<std::string>{"START_RACE:Melbourne GP"});
    ASSERT_TRUE(WaitUntil([&] { return m_ann->Visit().InGame(); }));
    EXPECT_TRUE(m_ann->main->isHidden()) << "the lobby hides while the game runs";
    // The client probes the host's game and connects once it answers.
    ASSERT_TRUE(WaitUntil([&] { return m_bob->Visit().InGame(); }))
        << m_bob->rooms->RoomWindow()->StatusText().toStdString();
    EXPECT_TRUE(m_bob->main->isHidden());
    // The host's game itself answered the probe.
    EXPECT_NE(
        ReadFile(m_ann->driveC / "Games" / "F1 2002" / "standin-run.txt").find("probe_answers="),
        std::string::npos);
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(m_bob->driveC / "Games" / "F1 2002" / "standin-run.txt")
                   .find("mode=client") != std::string::npos;
    }));
    EXPECT_NE(ReadFile(m_bob->driveC / "Games" / "F1 2002" / "standin-run.txt")
                  .find("command_line= +connect 127.0.0.1:3397 config=Config.ini\n"),
              std::string::npos);

    // The host's race is reported; both rooms lists show it running, then no more.
    ASSERT_TRUE(WatchStatuses("Melbourne GP",
                              [&] { return m_ann->sender.Sent("RACE_ENDED:").size() == 1; }));
    ASSERT_TRUE(WatchStatuses("Melbourne GP", [&] {
        return m_ann->Status("Melbourne GP") != "RACING" &&
               m_bob->Status("Melbourne GP") != "RACING";
    }));
    EXPECT_EQ(m_ann->sender.Sent("RACE_"),
              (std::vector<std::string>{"RACE_STARTED:Melbourne GP", "RACE_ENDED:Melbourne GP"}));
    EXPECT_TRUE(m_bob->sender.Sent("RACE_").empty());
    for (Client* c : {m_ann.get(), m_bob.get()}) {
        EXPECT_TRUE(m_seen[c].contains("RACING"))
            << c->session.UserName() << " saw " << m_seen[c].join(",").toStdString();
    }

    // The games close; each lobby comes back and every game file is as it was.
    for (Client* c : {m_ann.get(), m_bob.get()}) {
        WriteFile(c->driveC / "Games" / "F1 2002" / "standin.quit", "");
    }
    ASSERT_TRUE(WaitUntil([&] {
        return !m_ann->race.GameWatch().GameRunning() && !m_bob->race.GameWatch().GameRunning();
    }));
    ExpectLobbyBack(*m_ann);
    ExpectLobbyBack(*m_bob);
    EXPECT_EQ(Differences(m_ann->driveC, annBefore), std::vector<std::string>{});
    EXPECT_EQ(Differences(m_bob->driveC, bobBefore), std::vector<std::string>{});
    EXPECT_TRUE(m_ann->prompts.Messages().empty()) << m_ann->prompts.LastMessage();
    EXPECT_TRUE(m_bob->prompts.Messages().empty()) << m_bob->prompts.LastMessage();
}

// The client's probe ticks as in the program; the test plays the host's game on the probe port.
class RaceRoomsProbeTest : public RaceRoomsTest {
protected:
    // GoogleTest runs the constructor before SetUp, so the value is in place when Bob's client is
    // built.
    RaceRoomsProbeTest() { m_bobProbeTickMs = rooms::RoomVisit::kProbeTickMs; }
};

TEST_F(RaceRoomsProbeTest, ClientLaunchesWhenTheHostAnswersNotOnTheNextTick) {
    using Clock = std::chrono::steady_clock;
    m_ann->StandinIni("ProbePort=0\nRaceDelayMs=100000\nRaces=0\nRunTimeMs=0\n");
    m_bob->StandinIni("ProbePort=0\nRaceDelayMs=100000\nRaces=0\nRunTimeMs=0\n");
    auto hostGame = platform::OpenUdpSocket(m_probePort);
    ASSERT_NE(hostGame, nullptr);
    auto stranger = platform::OpenUdpSocket(0);
    ASSERT_NE(stranger, nullptr);

    HostAndJoin("Monaco GP", kF12002, kF1Class, 101, "16");
    m_ann->rooms->RoomWindow()->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return m_bob->Visit().Probing(); }));
    CRoomDlg* bobRoom = m_bob->rooms->RoomWindow();
    EXPECT_TRUE(bobRoom->ProbeWatched());

    // A tick's request reaches the host's game.
    std::optional<platform::Datagram> request;
    ASSERT_TRUE(WaitUntil([&] {
        if (!request) {
            request = hostGame->TryReceive();
        }
        return request.has_value();
    }));
    EXPECT_EQ(request->bytes, games::HostProbe::kRequest);
    const auto tick = Clock::now();
    EXPECT_FALSE(m_bob->sender.FirstAt("SUSPEND:").has_value());
    const auto waitFor = [](std::chrono::milliseconds span) {
        const auto end = Clock::now() + span;
        return WaitUntil([&] { return Clock::now() >= end; });
    };

    // Another program's datagram is no answer.
    waitFor(std::chrono::milliseconds(100));
    ASSERT_TRUE(stranger->SendTo("127.0.0.1", request->fromPort, "not the host"));
    waitFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_bob->Visit().Probing());
    EXPECT_FALSE(m_bob->Visit().InGame());

    // The host's answer 200 ms after the tick launches at once.
    ASSERT_TRUE(hostGame->SendTo("127.0.0.1", request->fromPort, "F1 2002 host here"));
    const auto answered = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return !m_bob->Visit().Probing(); }));
    // The launch begins with SUSPEND; preparing the game's files takes what time it takes.
    const auto launched = m_bob->sender.FirstAt("SUSPEND:");
    ASSERT_TRUE(launched.has_value());
    EXPECT_LT(*launched - answered, std::chrono::milliseconds(500));
    EXPECT_LT(*launched - tick, std::chrono::milliseconds(rooms::RoomVisit::kProbeTickMs))
        << "launched on the next tick, not on the answer";
    EXPECT_FALSE(hostGame->TryReceive().has_value()) << "no further request went out";
    EXPECT_FALSE(bobRoom->ProbeWatched());
    EXPECT_FALSE(bobRoom->ProbeTimerActive());
    ASSERT_TRUE(WaitUntil([&] { return m_bob->Visit().InGame(); }))
        << bobRoom->StatusText().toStdString();

    for (Client* c : {m_ann.get(), m_bob.get()}) {
        // A quit file older than the game's run record is no request to that run.
        const fs::path game = c->driveC / "Games" / "F1 2002";
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadFile(game / "standin-run.txt").find("mode=") != std::string::npos; }));
        WriteFile(game / "standin.quit", "");
    }
    EXPECT_TRUE(WaitUntil([&] {
        return !m_ann->race.GameWatch().GameRunning() && !m_bob->race.GameWatch().GameRunning();
    }));
}

// Cid, whose lobby stream goes through a relay, is probing Ann's game when his stream ends after
// her race's start. His reconnect logs in, and the relay holds the lobby's answer; meanwhile
// Ann's game answers his probe and his game starts. Once the answer comes the lobby hears that
// he is in the game, and he joins his room again only after the game has ended; Ann never sees
// him leave it.
TEST_F(RaceRoomsProbeTest, AGameStartedWhileTheLoginIsAnsweredIsToldAndWaitedFor) {
    m_ann->StandinIni("ProbePort=0\nRaceDelayMs=100000\nRaces=0\nRunTimeMs=0\n");
    auto hostGame = platform::OpenUdpSocket(m_probePort);
    ASSERT_NE(hostGame, nullptr);
    ::qorsa::test::CuttingRelay relay(m_server->LobbyPort());
    Client cid("Cid", m_root / "cid", relay.Port(), m_skin, m_catalogue, m_processes,
               rooms::ProbeSettings{0, m_probePort});
    cid.StandinIni("ProbePort=0\nRaceDelayMs=100000\nRaces=0\nRunTimeMs=0\n");
    ASSERT_TRUE(cid.LogIn("pw-cid", true));
    lobby::Reconnector& keeper = cid.race.Reconnect();
    ASSERT_EQ(keeper.CurrentState(), lobby::Reconnector::State::Online);
    HostAndJoin("Monaco GP", kF12002, kF1Class, 101, "16", &cid);
    bool cidLeft = false;
    const auto cidStays = [&] {
        const lobby::RoomEntry* room = m_ann->session.CurrentRoom();
        cidLeft = cidLeft || room == nullptr || room->Drivers.count("Cid") == 0;
        return true;
    };

    relay.CutAfterNextMessage("RACE_STARTING:");
    m_ann->rooms->RoomWindow()->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return cidStays() && keeper.Active() && cid.Visit().Probing(); }));
    const int logins = relay.LinesSent("LOGIN:");
    relay.HoldNextMessage("LOGIN:", std::chrono::minutes(1));
    ASSERT_TRUE(WaitUntil([&] { return cidStays() && relay.Holding(); }))
        << "the reconnect's login is answered and held";
    ASSERT_EQ(relay.LinesSent("LOGIN:"), logins + 1);

    // Ann's game answers the latest of his probe's requests.
    const int suspends = relay.LinesSent("SUSPEND:");
    std::optional<platform::Datagram> request;
    ASSERT_TRUE(WaitUntil([&] {
        for (auto next = hostGame->TryReceive(); next; next = hostGame->TryReceive()) {
            request = next;
        }
        return request.has_value();
    }));
    ASSERT_TRUE(hostGame->SendTo("127.0.0.1", request->fromPort, "F1 2002 host here"));
    // The launch's own SUSPEND goes out before the answer to the login has come.
    ASSERT_TRUE(WaitUntil([&] {
        return cidStays() && cid.Visit().InGame() && relay.LinesSent("SUSPEND:") == suspends + 1;
    })) << cid.rooms->RoomWindow()->StatusText().toStdString();
    ASSERT_TRUE(relay.Holding());
    const int joins = relay.LinesSent("JOIN_ROOM:");

    relay.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] {
        return cidStays() && relay.LinesSent("SUSPEND:") == suspends + 2;
    })) << "the session the answer begins hears of the game that started meanwhile";
    // Longer than the lists take to come: no join while the game runs.
    QTest::qWait(1500);
    cidStays();
    EXPECT_TRUE(cid.Visit().InGame());
    EXPECT_EQ(relay.LinesSent("JOIN_ROOM:"), joins) << "no join over the running race";
    EXPECT_EQ(keeper.CurrentState(), lobby::Reconnector::State::Rejoining);

    const fs::path game = cid.driveC / "Games" / "F1 2002";
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(game / "standin-run.txt").find("mode=") != std::string::npos; }));
    WriteFile(game / "standin.quit", "");
    ASSERT_TRUE(WaitUntil([&] {
        const lobby::RoomEntry* room = cid.session.CurrentRoom();
        return cidStays() && !cid.Visit().InGame() &&
               keeper.CurrentState() == lobby::Reconnector::State::Online && room != nullptr &&
               room->RoomName == "Monaco GP" && room->Drivers.count("Cid") > 0 &&
               relay.LinesSent("JOIN_ROOM:") == joins + 1;
    })) << cid.rooms->RoomWindow()->StatusText().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return cidStays() && cid.rooms->RoomWindow()->IsPanelOpen(); }));
    EXPECT_EQ(relay.LinesSent("LOGIN:"), logins + 1);
    EXPECT_FALSE(cidLeft) << "Ann saw Cid leave her room";
    EXPECT_TRUE(cid.prompts.Messages().empty()) << cid.prompts.LastMessage();
}

TEST_F(RaceRoomsTest, Rs3RoomClientLaunchesAtOnceAndEveryoneComesBack) {
    m_ann->StandinIni("RunTimeMs=0\n");
    m_bob->StandinIni("RunTimeMs=0\n");
    const Snapshot annBefore = TakeSnapshot(m_ann->driveC);
    const Snapshot bobBefore = TakeSnapshot(m_bob->driveC);

    HostAndJoin("Monza RS3", kRs3, kRs3Class, 401, "12320-400000");
    EXPECT_EQ(m_bob->sender.Sent("JOIN_ROOM:"),
              std::vector<std::string>{"JOIN_ROOM:Monza RS3,Bob,Bob,12320-400000"});
    EXPECT_EQ(CellText(m_bob->rooms->RowOf("Monza RS3"), 1), "RS3");
    EXPECT_EQ(CellText(m_bob->rooms->RowOf("Monza RS3"), 2), "Monza (RS3)");

    // Member panel of the Ubi room: upload and download by the rate rule.
    CRoomDlg* annRoom = m_ann->rooms->RoomWindow();
    annRoom->DriversButton()->click();
    QTreeWidget* members = annRoom->DriversPanel()->List();
    ASSERT_EQ(members->topLevelItemCount(), 2);
    EXPECT_EQ(members->headerItem()->text(2), "Upload");
    EXPECT_EQ(members->topLevelItem(0)->text(0), "Ann");
    EXPECT_EQ(members->topLevelItem(0)->text(2), "128000");
    EXPECT_EQ(members->topLevelItem(1)->text(3), "128000");

    annRoom->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return m_ann->Visit().InGame() && m_bob->Visit().InGame(); }));
    EXPECT_FALSE(m_bob->Visit().Probing()) << "a Ubi client launches without probing";
    EXPECT_NE(
        ReadFile(m_bob->driveC / "windows" / "UbiSoft" / "ubi.ini").find("IP_Address=127.0.0.1"),
        std::string::npos);
    // The host reports the start once; the lists show the race.
    ASSERT_TRUE(WatchStatuses("Monza RS3", [&] {
        return m_ann->Status("Monza RS3") == "RACING" && m_bob->Status("Monza RS3") == "RACING";
    }));
    EXPECT_EQ(m_ann->sender.Sent("RACE_"), std::vector<std::string>{"RACE_STARTED:Monza RS3"});

    for (Client* c : {m_ann.get(), m_bob.get()}) {
        // A quit file older than the game's run record is no request to that run.
        const fs::path game = c->driveC / "Games" / "RS3";
        ASSERT_TRUE(WaitUntil([&] {
            return ReadFile(game / "standin-run.txt").find("mode=ubi") != std::string::npos;
        }));
        WriteFile(game / "standin.quit", "");
    }
    ASSERT_TRUE(WaitUntil([&] {
        return !m_ann->race.GameWatch().GameRunning() && !m_bob->race.GameWatch().GameRunning();
    }));
    // The host's return opens the room again in both lists.
    EXPECT_TRUE(WaitUntil([&] {
        return m_ann->Status("Monza RS3") == "OPEN" && m_bob->Status("Monza RS3") == "OPEN";
    })) << m_ann->Status("Monza RS3").toStdString();
    EXPECT_EQ(m_ann->sender.Sent("RACE_"), std::vector<std::string>{"RACE_STARTED:Monza RS3"});
    ExpectLobbyBack(*m_ann);
    ExpectLobbyBack(*m_bob);
    EXPECT_EQ(Differences(m_ann->driveC, annBefore), std::vector<std::string>{});
    EXPECT_EQ(Differences(m_bob->driveC, bobBefore), std::vector<std::string>{});
}

} // namespace
} // namespace qorsa::desktop::test
