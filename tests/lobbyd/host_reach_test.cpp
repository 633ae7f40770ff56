// The lobby's probe of a host's game at his race start: whom it probes, how much it sends, and
// what the host hears when nothing answers.
#include "core/games/host_probe.h"
#include "lobbyd/host_reach.h"
#include "lobbyd/lobby.h"

#include <gtest/gtest.h>

#include <map>

using namespace qorsa::lobbyd;
using namespace std::chrono_literals;

namespace {

// The defaulted comparison covers address, port and bytes, so a test can compare the whole list of
// sent probes at once.
struct SentProbe {
    std::string address;
    std::uint16_t port;
    std::string bytes;
    bool operator==(const SentProbe&) const = default;
};

// The lobby's datagram socket, recording what it sends.
struct ProbeRecorder final : qorsa::platform::DatagramSocket {
    bool SendTo(const std::string& address, std::uint16_t port, std::string_view bytes) override {
        sent.push_back({address, port, std::string(bytes)});
        return true;
    }
    // Nothing arrives through the socket here; tests hand answers in through Received or
    // ProbeAnswer.
    std::optional<qorsa::platform::Datagram> TryReceive() override { return std::nullopt; }
    std::size_t Bytes() const {
        std::size_t n = 0;
        for (const auto& s : sent) {
            n += s.bytes.size();
        }
        return n;
    }
    std::vector<SentProbe> sent;
};

const std::string kRequest(qorsa::games::HostProbe::kRequest);

qorsa::lobby::RoomSettings F1Room(const std::string& name, int mod = 12) {
    qorsa::lobby::RoomSettings room("Ace");
    room.RoomName = name;
    room.RoomGame = mod;
    return room;
}

class HostReachSeries : public ::testing::Test {
protected:
    // Runs the clock from the start in 100 ms steps up to `until`, collecting the verdicts.
    std::vector<HostReach::Unanswered> RunUntil(std::chrono::milliseconds until) {
        std::vector<HostReach::Unanswered> all;
        // `until` counts from m_start, not from the current time, and m_now stays one step past
        // the last tick, so a second call goes on where the first ended.
        for (; m_now <= m_start + until; m_now += 100ms) {
            for (auto& u : m_reach.Tick(m_now)) {
                all.push_back(std::move(u));
            }
        }
        return all;
    }

    // Declared before m_reach, which holds its address, so it is destroyed after it.
    ProbeRecorder m_sender;
    HostReach m_reach{ReachSettings{}, &m_sender};
    ReachClock::time_point m_start{};
    ReachClock::time_point m_now{};
};

} // namespace

TEST_F(HostReachSeries, AFewRequestsToTheHostsAddressThenTheVerdict) {
    ASSERT_TRUE(m_reach.Start(7, F1Room("R"), "7.7.7.2", m_now));
    EXPECT_FALSE(m_reach.Start(7, F1Room("R"), "7.7.7.2", m_now)) << "one series at a time";
    const auto verdicts = RunUntil(10s);
    const SentProbe probe{"7.7.7.2", 17677, kRequest};
    // The refused second Start adds no request: the one series sends three in all.
    EXPECT_EQ(m_sender.sent, (std::vector<SentProbe>{probe, probe, probe}));
    EXPECT_EQ(m_sender.Bytes(), 3 * kRequest.size());
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].host, 7u);
    EXPECT_EQ(verdicts[0].room, "R");
    EXPECT_EQ(verdicts[0].address, "7.7.7.2");
    EXPECT_FALSE(m_reach.Probing(7));
    EXPECT_FALSE(m_reach.NextWake().has_value()) << "nothing more to do once told";
}

TEST_F(HostReachSeries, TheVerdictComesAtTheEndOfTheWindow) {
    ASSERT_TRUE(m_reach.Start(7, F1Room("R"), "7.7.7.2", m_now));
    EXPECT_TRUE(RunUntil(4900ms).empty());
    // The first call left m_now at 5000 ms, so this one makes a single tick, and the verdict must
    // come from exactly that tick.
    EXPECT_EQ(RunUntil(5000ms).size(), 1u);
}

TEST_F(HostReachSeries, OnlyTheHostsGameAnswers) {
    struct Case {
        const char* what;
        std::string from;
        std::uint16_t port;
        std::size_t length;
        bool answered;
    };
    const Case cases[] = {
        {"the host's game", "7.7.7.2", 17677, 45, true},
        {"another machine", "7.7.7.9", 17677, 45, false},
        {"another port of the host", "7.7.7.2", 3397, 45, false},
        {"a 20-byte echo", "7.7.7.2", 17677, 20, false},
        {"an empty datagram of the game", "7.7.7.2", 17677, 0, true},
    };
    // Each case has its own sender and series, so an answer in one cannot affect the counts of the
    // next.
    for (const Case& c : cases) {
        ProbeRecorder sender;
        HostReach reach(ReachSettings{}, &sender);
        const ReachClock::time_point t0{};
        ASSERT_TRUE(reach.Start(7, F1Room("R"), "7.7.7.2", t0));
        // This comes before the first Tick, so the one request expected of an answered case is the
        // one Start itself sends. Both address and port must match the host's game.
        reach.Received(c.from, c.port, c.length);
        std::vector<HostReach::Unanswered> verdicts;
        for (auto t = t0; t <= t0 + 6s; t += 100ms) {
            for (auto& u : reach.Tick(t)) {
                verdicts.push_back(u);
            }
        }
        EXPECT_EQ(verdicts.empty(), c.answered) << c.what;
        // An answer ends the series: no request follows it.
        EXPECT_EQ(sender.sent.size(), c.answered ? 1u : 3u) << c.what;
    }
}

TEST_F(HostReachSeries, RoomsOfOtherGamesAndUnknownAddressesAreNotProbed) {
    EXPECT_FALSE(m_reach.Start(7, F1Room("Ubi", 3), "7.7.7.2", m_now)) << "RS3";
    EXPECT_FALSE(m_reach.Start(8, F1Room("R"), "", m_now));
    HostReach silent(ReachSettings{}, nullptr);
    EXPECT_FALSE(silent.Start(7, F1Room("R"), "7.7.7.2", m_now)) << "no socket";
    // The refusals must also leave nothing scheduled: ticking on gives no verdict and sends
    // nothing.
    EXPECT_TRUE(RunUntil(10s).empty());
    EXPECT_TRUE(m_sender.sent.empty());
}

namespace {

class Recorder : public LobbyOutput {
public:
    // Output is joined per client, so a test sees one string however many calls it came in.
    void Send(ClientId client, std::string_view bytes) override { sent[client].append(bytes); }
    void Close(ClientId) override {}
    // Empties what it returns, so the next Take shows only newer output; a client who was sent
    // nothing gives an empty string.
    std::string Take(ClientId client) { return std::exchange(sent[client], {}); }
    std::map<ClientId, std::string> sent;
};

std::string RoomLine(const std::string& host, const std::string& name, int mod) {
    return "0," + host + ",N,1.000,,," + name + ",," + std::to_string(mod) +
           ",3,Y,Y,4,N,N,N,Y,Y,Y,0,0,,Y,Y,Y,Y,Y,Y,Y,Y,,0,1,1,10,3,,0,,0,11,8,Y,Y,Y,Y,Y,Y,Y,Y,"
           "Y,Y,Y,Y,100,,Y,0";
}

// Tests compare a client's entire output with this, so one extra line to the host would fail them.
const std::string kUnreachable =
    "SERVER_ROOM_CHAT:No driver can reach your game at 7.7.7.2: forward UDP 3397 and 17677 to "
    "this computer, or turn on UPnP or NAT-PMP on the router;";

// The lobby with Ace hosting room R (F1 2002) from 7.7.7.2 and Bob in it.
class LobbyReach : public ::testing::Test {
protected:
    void SetUp() override {
        // emplace replaces an earlier lobby, which lets a test call SetUp again for a fresh room.
        // The store, the sent probes and m_now are not reset and carry over.
        m_lobby.emplace(m_store, m_work, PasswordHasher(HashStrength::Minimal), m_out,
                        LobbySettings{});
        m_lobby->AttachProbe(&m_sender);
        m_ace = LogIn("Ace", "7.7.7.2");
        m_bob = LogIn("Bob", "7.7.7.1");
        Do(m_ace, "CREATE_ROOM:" + RoomLine("Ace", "R", 12));
        Do(m_ace, "JOIN_ROOM:R,Ace,A,1");
        Do(m_bob, "JOIN_ROOM:R,Bob,B,1");
        // Drops the login and room lines, so tests see only what they cause themselves.
        m_out.sent.clear();
    }

    ClientId LogIn(const std::string& name, const std::string& address) {
        const auto id = m_lobby->Connect(address);
        Do(id, "VERSION:2.117");
        Do(id, "REGISTER:" + name + ",pw,R,e,1,1-1");
        Do(id, "LOGIN:" + name + ",pw");
        return id;
    }
    void Do(ClientId client, const std::string& line) { m_lobby->Receive(client, line + "\r\n"); }
    void RunFor(std::chrono::milliseconds span) {
        // The span counts from the current time, and the clock moves before each tick, so
        // RunFor(6s) makes 60 ticks and passes the five-second window.
        for (const auto end = m_now + span; m_now < end;) {
            m_now += 100ms;
            m_lobby->Tick(m_now);
        }
    }

    Recorder m_out;
    ProbeRecorder m_sender;
    MemoryAccountStore m_store;
    InlineCredentialWork m_work;
    // Declared after the store, work, output and sender it is given, so it is destroyed before
    // them.
    std::optional<Lobby> m_lobby;
    Clock::time_point m_now{};
    ClientId m_ace = 0;
    ClientId m_bob = 0;
};

} // namespace

TEST_F(LobbyReach, AnUnansweredHostHearsItInHisRoomAndNobodyElse) {
    m_lobby->Tick(m_now);
    Do(m_ace, "START_RACE:R");
    // The host's second start while his game runs begins no second series.
    Do(m_ace, "START_RACE:R");
    // Clears only the text sent to clients; m_sender still holds each probe since the start, so
    // the count below covers both START_RACE lines.
    m_out.sent.clear();
    RunFor(6s);
    ASSERT_EQ(m_sender.sent.size(), 3u);
    for (const SentProbe& p : m_sender.sent) {
        EXPECT_EQ(p, (SentProbe{"7.7.7.2", 17677, kRequest})) << "the host's own address only";
    }
    EXPECT_EQ(m_out.Take(m_ace), kUnreachable);
    EXPECT_EQ(m_out.Take(m_bob), "");
    RunFor(10s);
    EXPECT_EQ(m_sender.sent.size(), 3u);
    EXPECT_EQ(m_out.Take(m_ace), "") << "once per launch";
}

TEST_F(LobbyReach, AnAnswerOrAnEndedLaunchKeepsTheLobbyQuiet) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"the game answers", [this] { m_lobby->ProbeAnswer("7.7.7.2", 17677, 45); }},
        {"the host's game closes", [this] { Do(m_ace, "RESUME:Ace"); }},
        {"the host leaves", [this] { Do(m_ace, "LEAVE_ROOM:Ace"); }},
    };
    for (const Case& c : cases) {
        // Each case needs a lobby with no launch behind it, so the fixture is built anew.
        SetUp();
        Do(m_ace, "START_RACE:R");
        RunFor(1s);
        // Runs one second into the launch, before the verdict is due; the six seconds that follow
        // reach past the point where it would have come.
        c.meanwhile();
        m_out.sent.clear();
        RunFor(6s);
        // Searches instead of comparing the whole output, since other lines to the host do not
        // matter here.
        EXPECT_EQ(m_out.Take(m_ace).find("SERVER_ROOM_CHAT"), std::string::npos) << c.what;
    }
}

TEST_F(LobbyReach, ANewLaunchAfterTheGameClosedIsProbedAgain) {
    Do(m_ace, "START_RACE:R");
    RunFor(6s);
    Do(m_ace, "RESUME:Ace");
    Do(m_ace, "START_RACE:R");
    m_out.sent.clear();
    RunFor(6s);
    // The probes are not cleared between launches: two series of three make six. The first verdict
    // went with the cleared text, so one message is expected below.
    EXPECT_EQ(m_sender.sent.size(), 6u);
    EXPECT_EQ(m_out.Take(m_ace), kUnreachable);
}

TEST_F(LobbyReach, AUbiRoomIsNotProbed) {
    const auto cid = LogIn("Cid", "7.7.7.3");
    Do(cid, "CREATE_ROOM:" + RoomLine("Cid", "U", 3));
    Do(cid, "JOIN_ROOM:U,Cid,C,1");
    Do(cid, "START_RACE:U");
    RunFor(6s);
    // Ace's room exists too but is not started, so a probe here could only come from Cid's launch.
    EXPECT_TRUE(m_sender.sent.empty());
}
