// Hosting from home, through a real NAT: the host's program in a home network behind a router
// (namespaces, nftables and Debian's miniupnpd), the lobby server and the other driver's
// program outside it. The host's program asks the router for its game's ports (NAT-PMP, or
// UPnP-IGD when the router speaks only that), the other driver's game reaches the host's game
// through the mapping and the race runs, and the mapping is gone once the host leaves. Without
// miniupnpd the host hears from his program and from the lobby that no driver can reach him.
#include "race_client.h"

#include "core/lobby/reach_texts.h"
#include "core/platform/port_map_worker.h"
#include "core/platform/router/router_port_mapper.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "support/nat_lab.h"

namespace qorsa::desktop::test {
namespace {

using ::qorsa::test::NatLab;
using ::qorsa::test::NetnsScope;

const std::string kAdvice =
    "forward UDP 3397 and 17677 to this computer, or turn on UPnP or NAT-PMP on the router";

class NatHostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = NatLab::WhyNot(); !why.empty()) {
            GTEST_SKIP() << "no NAT lab here: " << why;
        }
        App();
        m_lab = std::make_unique<NatLab>(m_folder.Path());
        ASSERT_TRUE(m_lab->Ready()) << m_lab->Error();
        {
            NetnsScope wan(m_lab->Wan());
            ASSERT_TRUE(wan.Entered());
            m_server = std::make_unique<::qorsa::test::LobbydProcess>(
                ::qorsa::test::LobbydBinary(),
                std::vector<std::string>{"--port", "0", "--bind", NatLab::kWanAddress, "--db",
                                         (m_folder.Path() / "lobby.sqlite").string()});
            ASSERT_TRUE(m_server->Running());
        }
        // From here on this thread, and every thread and process it starts, is at home.
        m_home = std::make_unique<NetnsScope>(m_lab->Home());
        ASSERT_TRUE(m_home->Entered());
        test_support::RecordingPrompts prompts;
        m_catalogue = ::qorsa::test::SampleCatalogue(prompts);
        m_worker =
            std::make_unique<platform::PortMapWorker>(m_router, [](std::function<void()> call) {
                QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
            });
    }

    void TearDown() override {
        m_bob.reset();
        m_ann.reset();
        m_worker.reset();
        m_server.reset();
        m_home.reset();
        m_lab.reset();
    }

    // Ann at home, hosting; Bob outside, his lobby connection and probe socket in the wan.
    void LogInBoth() {
        const std::string lobby =
            std::string(NatLab::kWanAddress) + ":" + std::to_string(m_server->LobbyPort());
        m_ann = std::make_unique<Client>(
            "Ann", m_folder.Path() / "ann", m_server->LobbyPort(), m_skin, m_catalogue, m_processes,
            rooms::ProbeSettings{0, 0}, 100,
            [this](app::RacePorts& race) { race.portMapper = m_worker.get(); });
        const std::string wan = m_lab->Wan();
        rooms::ProbeSettings outside{games::HostProbe::kPort, games::HostProbe::kPort,
                                     [](const std::string&) { return false; }};
        m_bob = std::make_unique<Client>(
            "Bob", m_folder.Path() / "bob", m_server->LobbyPort(), m_skin, m_catalogue, m_processes,
            outside, 100, [wan](app::RacePorts& race) {
                race.openProbeSocket = [wan](std::uint16_t port) {
                    NetnsScope scope(wan);
                    return scope.Entered() ? platform::OpenUdpSocket(port) : nullptr;
                };
            });
        for (Client* c : {m_ann.get(), m_bob.get()}) {
            c->fetcher.pages["http://svc/server_ip.txt"] = lobby;
        }
        // The race outlasts the lobby's probe, so its silence is seen while the game runs.
        m_ann->StandinIni("ProbePort=17677\nRaceDelayMs=400\nRaceLengthMs=7000\nRaces=1\n"
                          "RunTimeMs=0\n");
        m_bob->StandinIni("ProbePort=0\nRaceDelayMs=100000\nRaces=0\nRunTimeMs=0\n");
        ASSERT_TRUE(m_ann->LogIn("pw-ann"));
        NetnsScope scope(wan);
        ASSERT_TRUE(scope.Entered());
        ASSERT_TRUE(m_bob->LogIn("pw-bob"));
    }

    // Ann hosts an F1 2002 room and Bob joins it from his rooms list.
    void HostAndJoin(const std::string& name) {
        lobby::RoomSettings room(m_ann->session.UserName());
        room.RoomName = name;
        room.RoomGame = kF12002;
        room.Class = kF1Class;
        room.TrackID = 101;
        room.DriverLimit = 4;
        m_ann->commands.CreateRoom(room);
        ASSERT_TRUE(WaitUntil([&] { return m_ann->rooms->RoomWindow()->IsPanelOpen(); }));
        ASSERT_TRUE(WaitUntil([&] { return m_bob->rooms->RowOf(name).isValid(); }));
        EXPECT_EQ(m_bob->rooms->RowOf(name).isValid()
                      ? m_bob->session.Directory().FindRoom(name)->RoomInfo
                      : std::string(),
                  NatLab::kPublicAddress)
            << "the lobby sees the host at his router's public address";
        m_bob->rooms->List()->setCurrentIndex(m_bob->rooms->RowOf(name));
        m_bob->rooms->JoinButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return m_bob->rooms->RoomWindow()->IsPanelOpen(); }))
            << testing::PrintToString(m_bob->prompts.Messages());
    }

    // With QORSA_SCREENSHOTS set, Ann's room window as she sees it, for a look by eye.
    void Shot(const QString& name) const {
        const QString shots = qEnvironmentVariable("QORSA_SCREENSHOTS");
        if (!shots.isEmpty()) {
            QCoreApplication::processEvents();
            m_ann->rooms->RoomWindow()->grab().save(shots + QStringLiteral("/") + name +
                                                    QStringLiteral(".png"));
        }
    }

    QString AnnReachLine() const { return m_ann->rooms->RoomWindow()->ReachLine()->text(); }
    QString AnnRoomChat() const { return m_ann->rooms->RoomWindow()->ChatDisplay()->toPlainText(); }

    // A whole race through the mapping, then the host leaves and the router forgets it.
    void RaceThroughTheRouter() {
        LogInBoth();
        HostAndJoin("Home GP");
        ASSERT_TRUE(WaitUntil([&] { return !AnnReachLine().isEmpty(); }));
        EXPECT_EQ(AnnReachLine().toStdString(), "Your game can be reached at 7.7.7.2")
            << m_lab->MiniupnpdLog();
        Shot(QStringLiteral("room-reachable"));
        // nftables shows the protocol by number: 0x11 UDP, 0x6 TCP.
        const std::string mapped = m_lab->RouterTable();
        for (const char* rule : {"0x11 th dport 3397 dnat ip to 10.88.0.2:3397",
                                 "0x6 th dport 3397 dnat ip to 10.88.0.2:3397",
                                 "0x11 th dport 17677 dnat ip to 10.88.0.2:17677"}) {
            EXPECT_NE(mapped.find(rule), std::string::npos) << rule << " in\n" << mapped;
        }

        m_ann->rooms->RoomWindow()->ActionButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return m_ann->Visit().InGame(); }));
        // Bob's probe crosses the router to Ann's game, whose answer comes back from the
        // router's public address and the probe port: only then does his game start.
        ASSERT_TRUE(WaitUntil([&] { return m_bob->Visit().InGame(); }, 20000))
            << m_bob->rooms->RoomWindow()->StatusText().toStdString();
        const fs::path bobGame = m_bob->driveC / "Games" / "F1 2002";
        ASSERT_TRUE(WaitUntil([&] {
            return ReadFile(bobGame / "standin-run.txt").find("mode=client") != std::string::npos;
        }));
        EXPECT_NE(ReadFile(bobGame / "standin-run.txt")
                      .find("command_line= +connect 7.7.7.2:3397 config=Config.ini\n"),
                  std::string::npos);
        ASSERT_TRUE(
            WaitUntil([&] { return m_ann->sender.Sent("RACE_ENDED:").size() == 1; }, 30000));
        EXPECT_EQ(AnnRoomChat().indexOf(QStringLiteral("No driver can reach")), -1)
            << "the lobby reached the host's game too";

        for (Client* c : {m_ann.get(), m_bob.get()}) {
            WriteFile(c->driveC / "Games" / "F1 2002" / "standin.quit", "");
        }
        ASSERT_TRUE(WaitUntil([&] {
            return !m_ann->race.GameWatch().GameRunning() && !m_bob->race.GameWatch().GameRunning();
        }));
        m_ann->rooms->RoomWindow()->CloseButton()->click();
        ASSERT_TRUE(WaitUntil([&] {
            return m_lab->RouterTable().find("dport") == std::string::npos;
        })) << m_lab->RouterTable();
        EXPECT_TRUE(AnnReachLine().isEmpty());
    }

    ::qorsa::test::TempFolder m_folder;
    std::unique_ptr<NatLab> m_lab;
    std::unique_ptr<::qorsa::test::LobbydProcess> m_server;
    std::unique_ptr<NetnsScope> m_home;
    SkinLibrary m_skin;
    content::Catalogue m_catalogue;
    platform::PosixProcessRunner m_processes;
    platform::RouterPortMapper m_router;
    std::unique_ptr<platform::PortMapWorker> m_worker;
    std::unique_ptr<Client> m_ann;
    std::unique_ptr<Client> m_bob;
};

TEST_F(NatHostingTest, ARouterSpeakingNatPmpOpensTheHostsGameToTheOtherDriver) {
    ASSERT_TRUE(m_lab->StartMiniupnpd(true, false)) << m_lab->MiniupnpdLog();
    RaceThroughTheRouter();
}

TEST_F(NatHostingTest, ARouterSpeakingUpnpIgdOpensTheHostsGameToTheOtherDriver) {
    ASSERT_TRUE(m_lab->StartMiniupnpd(false, true)) << m_lab->MiniupnpdLog();
    RaceThroughTheRouter();
}

TEST_F(NatHostingTest, WithoutPortMappingTheHostIsToldByHisProgramAndByTheLobby) {
    LogInBoth();
    HostAndJoin("Closed GP");
    m_ann->rooms->RoomWindow()->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return m_ann->Visit().InGame(); }));
    // Both within 10 s of the launch.
    EXPECT_TRUE(WaitUntil([&] {
        return AnnReachLine().toStdString() == "Your router did not open UDP port 3397: " + kAdvice;
    })) << AnnReachLine().toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        return AnnRoomChat().contains(
            QString::fromStdString("No driver can reach your game at 7.7.7.2: " + kAdvice));
    })) << AnnRoomChat().toStdString();
    Shot(QStringLiteral("room-unreachable"));
    EXPECT_FALSE(m_bob->Visit().InGame()) << "nothing answers Bob's probe either";
    EXPECT_TRUE(m_bob->Visit().Probing());
    EXPECT_EQ(m_bob->rooms->RoomWindow()->ChatDisplay()->toPlainText().indexOf(
                  QStringLiteral("No driver can reach")),
              -1)
        << "only the host hears it";
    WriteFile(m_ann->driveC / "Games" / "F1 2002" / "standin.quit", "");
    EXPECT_TRUE(WaitUntil([&] { return !m_ann->race.GameWatch().GameRunning(); }));
}

} // namespace
} // namespace qorsa::desktop::test
