// The host's router ports over a room visit, through the real dispatcher: asked for when the
// user hosts, never as a client or with the setting off, and removed on every way out.
#include "flow_fixture.h"

#include "core/lobby/reach_texts.h"

#include <gtest/gtest.h>

using namespace qorsa;
using namespace qorsa::flow_test;

namespace {

using platform::PortProtocol;
using platform::PortRequest;

// Drives a room visit with lobby messages and compares what it asks of the router with what its
// window says. Each message goes through the dispatcher, which reaches the visit by the room
// pointer in the shared windows record, so Make must set that pointer before a test sends
// anything. The mapper and the view's reach lines write to one log, which lets a single comparison
// check both content and order. The rooms live in the session, which outlasts a rebuilt visit, so
// tests insert a room before joining and erase it after each case.
struct FakeClock : platform::Clock {
    std::int64_t now = 0;
    std::int64_t NowMs() const override { return now; }
};

// Records what is asked of the router, answering every request as asked.
struct RecordingMapper final : platform::AsyncPortMapper {
    explicit RecordingMapper(Log& log) : log(log) {}
    // Answers before returning, so the reach line is already in the log when the dispatch that
    // caused the request ends. The request is logged ahead of the callback, which puts "map"
    // before the line it leads to. Requests for UDP 2302 and UDP 6073 give "map UDP 2302 UDP
    // 6073".
    void Map(std::vector<PortRequest> ports, std::uint32_t,
             std::function<void(platform::MapOutcome)> done) override {
        std::string line = "map";
        platform::MapOutcome outcome{"7.7.7.2", {}, "UPnP-IGD"};
        for (const PortRequest& p : ports) {
            line += " " + std::string(platform::ProtocolName(p.protocol)) + " " +
                    std::to_string(p.port);
            outcome.ports.push_back({p, p.port});
        }
        log.push_back(line);
        done(outcome);
    }
    void UnmapAll() override { log.push_back("unmap"); }
    Log& log;
};

class HostPortsVisitTest : public ::testing::Test {
protected:
    void SetUp() override { Make(); }
    void Make() {
        // The old visit goes before the new one is built, so two never share the session and
        // mapper. Its destructor may still log an "unmap", which is why tests clear the log after
        // calling Make.
        m_visit.reset();
        m_session.UserName() = "ann";
        m_windows.room = nullptr;
        m_windows.rooms = &m_rooms;
        m_view.reachLog = &m_log;
        // The setting is passed as a function that reads m_enabled when called, not as a value
        // fixed here.
        m_visit = std::make_unique<rooms::RoomVisit>(
            m_session, m_commands, m_windows, m_prompts, &m_view, m_mods, m_starter,
            rooms::ProbeSettings{}, rooms::ProbeSocketFactory{},
            rooms::HostPortsDeps{&m_mapper, &m_clock, [this] { return m_enabled; }});
        m_windows.room = m_visit.get();
    }
    void Room(const std::string& host, int mod) {
        lobby::RoomSettings room(host);
        room.RoomName = "R";
        room.RoomGame = mod;
        room.RoomStatus = "OPEN";
        m_session.Directory().InsertRoom(room);
    }
    void Recv(const std::string& message) { m_dispatcher.Dispatch(message + ";"); }

    // What is asked of the router and the reach lines the window shows, in order.
    Log m_log;
    // Other window output lands here, so it cannot disturb the exact comparisons on m_log.
    Log m_viewLog;
    Log m_commandLog;
    LogSender m_sender{m_commandLog};
    LogPrompts m_prompts{m_commandLog};
    LogRoomView m_view{m_viewLog};
    ShowingRoomsView m_rooms{m_view};
    lobby::LobbyWindows m_windows;
    lobby::LobbySession m_session;
    lobby::LobbyCommands m_commands{m_sender, m_prompts, m_session, m_windows};
    LogStarter m_starter{m_commandLog};
    SampleMods m_mods;
    RecordingMapper m_mapper{m_log};
    FakeClock m_clock;
    bool m_enabled = true;
    // Declared after the mapper, clock and flag it uses, so it is destroyed before them and can
    // still unmap while it goes.
    std::unique_ptr<rooms::RoomVisit> m_visit;
    NoProcesses m_processes;
    NoHost m_host;
    lobby::LobbyDispatcher m_dispatcher{m_session, m_windows,   m_commands,
                                        m_prompts, m_processes, m_host};
};

const std::string kReachable = "line Your game can be reached at 7.7.7.2";

} // namespace

TEST_F(HostPortsVisitTest, TheHostsGamePortsAreMappedWhileHeHosts) {
    struct Case {
        const char* what;
        std::string host;
        int mod;
        bool enabled;
        Log expected;
    };
    const Case cases[] = {
        {"F1 2002 host", "ann", 12, true, {"map UDP 3397 TCP 3397 UDP 17677", kReachable}},
        {"GTR host", "ann", 1, true, {"map UDP 3397 TCP 3397 UDP 17677", kReachable}},
        {"RS3 host", "ann", 3, true, {"map UDP 2302 UDP 6073", kReachable}},
        {"a client", "bob", 12, true, {}},
        {"a host who forwards by hand", "ann", 12, false, {}},
    };
    for (const Case& c : cases) {
        m_enabled = c.enabled;
        Make();
        // Drops what the previous case's leaving put in the log.
        m_log.clear();
        Room(c.host, c.mod);
        Recv("JOINED_ROOM:ann,x," + c.host + ",R,y,12");
        EXPECT_EQ(m_log, c.expected) << c.what;
        Recv("LEFT_ROOM:ann");
        m_session.Directory().EraseRoom("R");
    }
}

TEST_F(HostPortsVisitTest, EveryWayOutRemovesTheMapping) {
    struct Case {
        const char* what;
        std::function<void()> out;
    };
    const Case cases[] = {
        {"the close button", [this] { m_visit->PressClose(); }},
        {"the room closes", [this] { Recv("ROOM_CLOSING:R"); }},
        {"the host is out of the room", [this] { Recv("LEFT_ROOM:ann"); }},
        {"the window closes before a logout", [this] { m_visit->CloseWindow(); }},
        {"the lobby is lost for good", [this] { m_dispatcher.ConnectionClosed(); }},
        {"the program ends", [this] { m_visit.reset(); }},
    };
    for (const Case& c : cases) {
        Make();
        Room("ann", 12);
        Recv("JOINED_ROOM:ann,x,ann,R,y,12");
        m_log.clear();
        c.out();
        // A living visit unmaps and then blanks its reach line, two entries. A destroyed one
        // leaves only the "unmap". m_visit is read after the way out has run, so the last case
        // expects one.
        EXPECT_EQ(m_log.size(), m_visit ? 2u : 1u)
            << c.what << ": " << testing::PrintToString(m_log);
        ASSERT_FALSE(m_log.empty()) << c.what;
        EXPECT_EQ(m_log[0], "unmap") << c.what;
        if (m_visit) {
            EXPECT_EQ(m_log[1], "line ") << c.what << ": the line goes";
            EXPECT_FALSE(m_visit->HostPorts()->Active()) << c.what;
        }
        m_session.Directory().EraseRoom("R");
    }
}

TEST_F(HostPortsVisitTest, JoiningAgainAfterAReconnectionKeepsTheMapping) {
    Room("ann", 12);
    Recv("JOINED_ROOM:ann,x,ann,R,y,12");
    m_log.clear();
    Recv("JOINED_ROOM:ann,x,ann,R,y,12");
    // An empty log rules out an unmap followed by a new map, which would also end with the ports
    // mapped.
    EXPECT_EQ(m_log, Log{});
    EXPECT_TRUE(m_visit->HostPorts()->Mapped());
}
