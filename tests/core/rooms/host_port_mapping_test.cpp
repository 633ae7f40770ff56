// The host's ports on his router: what he is told for each answer of the router, the lease and
// its renewal, the bound on a router that never answers, and the removal when hosting ends.
#include "core/lobby/reach_texts.h"
#include "core/rooms/host_port_mapping.h"

#include <gtest/gtest.h>

#include <optional>

namespace qorsa::rooms {
namespace {

using platform::MapOutcome;
using platform::MappedPort;
using platform::PortProtocol;
using platform::PortRequest;

// Tests HostPortMapping without a router and without waiting. PendingMapper keeps each request
// with its callback until a test answers it, FakeClock stands still until RunTo moves it and ticks
// the rules, and the fixture collects the lines shown to the host and the timer's last state. A
// test starts a hosting, answers or lets time pass, then compares lines, requests and the log of
// map and unmap calls. Hosting has to start before Answer, which looks up a recorded request.
constexpr PortRequest kGameUdp{PortProtocol::Udp, 3397};
constexpr PortRequest kGameTcp{PortProtocol::Tcp, 3397};
constexpr PortRequest kProbeUdp{PortProtocol::Udp, 17677};

// The address is the one AllAsAsked reports, so the two have to change together.
const std::string kReachable = "Your game can be reached at 7.7.7.2";
// Begins with the colon because each failure line puts the port that did not open in front of it.
// The advice stays the same when that port is the TCP one.
const std::string kAdvice =
    ": forward UDP 3397 and 17677 to this computer, or turn on UPnP or NAT-PMP on the router";

struct FakeClock : platform::Clock {
    std::int64_t now = 500000;
    std::int64_t NowMs() const override { return now; }
};

// The worker as the rules see it: requests wait here until the test answers them.
struct PendingMapper final : platform::AsyncPortMapper {
    // One request, with its callback kept so that it can be answered late, even after the rules
    // that made it are gone.
    struct Call {
        std::vector<PortRequest> ports;
        std::uint32_t lease;
        std::function<void(MapOutcome)> done;
    };
    void Map(std::vector<PortRequest> ports, std::uint32_t lease,
             std::function<void(MapOutcome)> done) override {
        // The callback is stored and not called, so Map returns with the answer still open and a
        // test can look at the state in between.
        calls.push_back({std::move(ports), lease, std::move(done)});
        log.push_back("map");
    }
    // Stored callbacks stay in place, so an answer can still arrive after the removal.
    void UnmapAll() override { log.push_back("unmap"); }
    // An index without a recorded request throws from at() instead of reading past the vector.
    void Answer(std::size_t call, const MapOutcome& outcome) { calls.at(call).done(outcome); }

    std::vector<Call> calls;
    // Shows the order of map and unmap calls, which the list of requests alone cannot.
    std::vector<std::string> log;
};

// The full success that the failure cases start from. They change it by position: 0 is the game's
// UDP port, 1 its TCP port and the last one the probe port, so the order matters.
MapOutcome AllAsAsked() {
    return {"7.7.7.2", {{kGameUdp, 3397}, {kGameTcp, 3397}, {kProbeUdp, 17677}}, "NAT-PMP"};
}

class HostPortMappingTest : public ::testing::Test {
protected:
    HostPortMappingTest() { Make(); }
    void Make() {
        m_rules.reset();
        m_rules.emplace(
            m_mapper, m_clock, [this](const std::string& line) { m_lines.push_back(line); },
            [this](bool on) { m_timer = on; });
    }
    // A new program: the last one's removal is not this one's.
    void Fresh() {
        // Destroyed first, so that its unmap lands in the old log, which the next line throws away
        // together with the unanswered callbacks.
        m_rules.reset();
        m_mapper = {};
        m_lines.clear();
        Make();
    }
    void Host() { m_rules->Start(lobby::F12002HostPorts()); }
    // Takes an absolute time, not a step, and ticks once however far the clock jumps.
    void RunTo(std::int64_t ms) {
        m_clock.now = ms;
        m_rules->Tick();
    }

    FakeClock m_clock;
    PendingMapper m_mapper;
    std::vector<std::string> m_lines;
    bool m_timer = false;
    // Declared last and so destroyed first: ending the rules still calls UnmapAll on m_mapper, and
    // their callbacks write to m_lines and m_timer.
    std::optional<HostPortMapping> m_rules;
};

TEST_F(HostPortMappingTest, TheHostIsToldWhatTheRouterDid) {
    struct Case {
        const char* what;
        MapOutcome outcome;
        std::string line;
        bool mapped;
    };
    MapOutcome moved = AllAsAsked();
    // The router did open a port, but under 13397 instead of 3397, which counts as not opened.
    moved.ports[0].externalPort = 13397;
    MapOutcome tcpRefused = AllAsAsked();
    // An external port of 0 stands for a refusal.
    tcpRefused.ports[1].externalPort = 0;
    MapOutcome probeMissing = AllAsAsked();
    // An entry missing from the answer has to count like a refused one.
    probeMissing.ports.pop_back();
    MapOutcome noAddress = AllAsAsked();
    // All three ports are open, yet without an address to give out the result is the same line as
    // with no router.
    noAddress.externalAddress.clear();
    const Case cases[] = {
        {"every port as asked", AllAsAsked(), kReachable, true},
        {"a different public port", moved, "Your router did not open UDP port 3397" + kAdvice,
         false},
        {"a refused TCP port", tcpRefused, "Your router did not open TCP port 3397" + kAdvice,
         false},
        {"the probe port left out", probeMissing,
         "Your router did not open UDP port 17677" + kAdvice, false},
        {"no router at all", MapOutcome{}, "Your router did not open UDP port 3397" + kAdvice,
         false},
        {"no public address", noAddress, "Your router did not open UDP port 3397" + kAdvice, false},
    };
    for (const Case& c : cases) {
        Fresh();
        Host();
        // Stops the test here if nothing was asked, since the next lines read calls[0].
        ASSERT_EQ(m_mapper.calls.size(), 1u) << c.what;
        EXPECT_EQ(m_mapper.calls[0].ports, lobby::F12002HostPorts()) << c.what;
        EXPECT_EQ(m_mapper.calls[0].lease, 3600u) << c.what;
        m_mapper.Answer(0, c.outcome);
        // One answer gives exactly one line, also when several ports failed.
        EXPECT_EQ(m_lines, std::vector<std::string>{c.line}) << c.what;
        EXPECT_EQ(m_rules->Mapped(), c.mapped) << c.what;
        // What is of no use to the other drivers is not left forwarded.
        const std::vector<std::string> expected =
            c.mapped ? std::vector<std::string>{"map"} : std::vector<std::string>{"map", "unmap"};
        EXPECT_EQ(m_mapper.log, expected) << c.what;
    }
}

TEST_F(HostPortMappingTest, ARouterThatNeverAnswersIsAFailureOnceTheAnswerIsDue) {
    Host();
    EXPECT_TRUE(m_timer);
    // One millisecond before the bound, with the clock still at the moment of the request.
    RunTo(m_clock.now + HostPortMapping::kAnswerMs - 1);
    EXPECT_TRUE(m_lines.empty());
    // The clock already stands at the bound minus 1, so this lands exactly on kAnswerMs, where the
    // failure has to show.
    RunTo(m_clock.now + 1);
    EXPECT_EQ(m_lines,
              std::vector<std::string>{"Your router did not open UDP port 3397" + kAdvice});
    // A router that answers after all is believed.
    m_mapper.Answer(0, AllAsAsked());
    EXPECT_EQ(m_lines.back(), kReachable);
    EXPECT_TRUE(m_rules->Mapped());
}

TEST_F(HostPortMappingTest, TheLeaseIsRenewedWhileTheRoomLives) {
    Host();
    m_mapper.Answer(0, AllAsAsked());
    // The clock has not moved since Host, so asking and answering share this moment.
    const std::int64_t mappedAt = m_clock.now;
    for (int renewal = 1; renewal <= 3; ++renewal) {
        RunTo(mappedAt + renewal * HostPortMapping::kRenewMs - 1000);
        // One second early nothing new is asked: before renewal 2, for example, there are two
        // requests, the first one and renewal 1.
        EXPECT_EQ(m_mapper.calls.size(), static_cast<std::size_t>(renewal));
        RunTo(mappedAt + renewal * HostPortMapping::kRenewMs);
        ASSERT_EQ(m_mapper.calls.size(), static_cast<std::size_t>(renewal + 1));
        EXPECT_EQ(m_mapper.calls.back().ports, lobby::F12002HostPorts());
        EXPECT_EQ(m_mapper.calls.back().lease, 3600u);
        // Answered at the same moment it was asked, which keeps the next renewal due at a whole
        // multiple of kRenewMs.
        m_mapper.Answer(m_mapper.calls.size() - 1, AllAsAsked());
    }
    // Renewed well inside the hour.
    EXPECT_LT(HostPortMapping::kRenewMs, 3600 * 1000);
    // Three renewals with the same result add no lines; the host reads the first one only once.
    EXPECT_EQ(m_lines, std::vector<std::string>{kReachable});
    // A renewal the router refuses tells the host at once.
    RunTo(mappedAt + 4 * HostPortMapping::kRenewMs);
    m_mapper.Answer(m_mapper.calls.size() - 1, MapOutcome{});
    EXPECT_EQ(m_lines.back(), "Your router did not open UDP port 3397" + kAdvice);
}

TEST_F(HostPortMappingTest, EndingTheHostingRemovesWhatWasAskedFor) {
    struct Case {
        const char* what;
        bool answered;
        bool byDestruction;
    };
    const Case cases[] = {
        {"stopped once mapped", true, false},
        {"stopped while the router is still asked", false, false},
        {"the program ends once mapped", true, true},
        {"the program ends while the router is still asked", false, true},
    };
    for (const Case& c : cases) {
        Fresh();
        Host();
        if (c.answered) {
            m_mapper.Answer(0, AllAsAsked());
        }
        // Destroying the rules has to remove the ports just as Stop does, but leaves no object
        // whose timer or line could be checked.
        if (c.byDestruction) {
            m_rules.reset();
        } else {
            m_rules->Stop();
            EXPECT_FALSE(m_timer) << c.what;
            EXPECT_EQ(m_rules->Line(), "") << c.what << ": the line goes with the room";
        }
        // The removal is also sent while the request is unanswered, as the router may still grant
        // it.
        EXPECT_EQ(m_mapper.log, (std::vector<std::string>{"map", "unmap"})) << c.what;
        if (!c.answered) {
            // The late answer belongs to a hosting that is over.
            const std::size_t shown = m_lines.size();
            // After destruction this callback runs with the rules gone, so it must not reach into
            // them.
            m_mapper.Answer(0, AllAsAsked());
            EXPECT_EQ(m_lines.size(), shown) << c.what;
            if (m_rules) {
                EXPECT_FALSE(m_rules->Mapped()) << c.what;
            }
        }
    }
}

TEST_F(HostPortMappingTest, NothingIsAskedOrRemovedWithoutPorts) {
    // An empty port list never gets as far as Map, so neither Stop nor the destructor has anything
    // to remove.
    m_rules->Start({});
    m_rules->Stop();
    m_rules.reset();
    EXPECT_TRUE(m_mapper.log.empty());
    EXPECT_TRUE(m_lines.empty());
}

TEST(ReachTexts, TheAdviceNamesTheGamesUdpPorts) {
    // The cases cover a TCP port, which is left out of the advice, a single port, the commas with
    // "and" before the last port, and a repeated port, which is named once.
    const std::pair<std::vector<PortRequest>, std::string> cases[] = {
        {lobby::F12002HostPorts(), "forward UDP 3397 and 17677"},
        {{{PortProtocol::Udp, 2302}}, "forward UDP 2302"},
        {{{PortProtocol::Udp, 1}, {PortProtocol::Udp, 2}, {PortProtocol::Udp, 3}},
         "forward UDP 1, 2 and 3"},
        {{{PortProtocol::Udp, 5}, {PortProtocol::Udp, 5}}, "forward UDP 5"},
    };
    for (const auto& [ports, start] : cases) {
        EXPECT_EQ(lobby::ForwardAdvice(ports),
                  start + " to this computer, or turn on UPnP or NAT-PMP on the router");
    }
}

} // namespace
} // namespace qorsa::rooms
