/*
 * Checks three parts of starting a game: the text of the command lines and of the marker path, the
 * messages that announce a race, and the probe that learns whether a host answers. The race tests
 * drive a monitor tick by tick, first with a given marker state and then with a real file. The
 * probe test talks over real loopback UDP sockets, so short waits stand between a send and the
 * read that should see it.
 */
#include "core/games/host_probe.h"
#include "core/games/launch_plan.h"
#include "core/games/race_monitor.h"
#include "core/platform/udp_socket.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace qorsa::games;
using qorsa::platform::BoundPort;
using qorsa::platform::OpenUdpSocket;

// The blank in front is part of the result, and the port 3397 is added by the function, since the
// caller passes the address alone.
TEST(LaunchPlan, CommandLinesKeepTheLeadingBlank) {
    EXPECT_EQ(ClientCommandLine("10.0.0.5", "Config.ini"),
              " +connect 10.0.0.5:3397 config=Config.ini");
    EXPECT_EQ(HostCommandLine("Config.ini"), " config=Config.ini");
    EXPECT_EQ(ReplayMarkerPath("c:\\F1 2002", "\\Replays"), "c:\\F1 2002\\Replays\\__vcr.tmp");
}

// The monitor reports changes of the marker and not its state: absent, present, present, absent
// gives nothing, a start, nothing, an end. With an empty marker path there is no file to watch, so
// a host reports its start on the first tick although the marker given is false.
TEST(RaceMonitor, ReportsEachRecordedRunOnceForTheHostOnly) {
    struct Case {
        const char* name;
        bool host;
        bool hasMarker;
        std::vector<bool> marker;
        std::vector<std::string> sent; // "" = nothing sent on that tick
    } cases[] = {
        {"host, two runs",
         true,
         true,
         {false, true, true, false, false, true, false},
         {"", "RACE_STARTED:R", "", "RACE_ENDED:R", "", "RACE_STARTED:R", "RACE_ENDED:R"}},
        {"host closes the game before any run", true, true, {false, false}, {"", ""}},
        {"client never reports", false, true, {true, false}, {"", ""}},
        {"Ubi host: started once at the first tick",
         true,
         false,
         {false, false, false},
         {"RACE_STARTED:R", "", ""}},
        {"Ubi client", false, false, {false, false}, {"", ""}},
    };
    for (const auto& c : cases) {
        RaceMonitor monitor;
        monitor.Start(c.hasMarker ? "/x/__vcr.tmp" : "", c.host, "R");
        // One index reads both lists, so a case needs a "sent" entry for each marker entry.
        for (size_t i = 0; i < c.marker.size(); ++i) {
            const auto sent = monitor.Tick(c.marker[i]);
            EXPECT_EQ(sent.value_or(""), c.sent[i]) << c.name << " tick " << i;
        }
    }
}

TEST(RaceMonitor, StoppedMonitorSendsNothingAndWatchesTheRealFile) {
    const ::qorsa::test::TempFolder folder;
    const auto dir = folder.Path();
    const auto marker = dir / "__vcr.tmp";
    // A marker that exists at Start counts as left over, so it has to be gone before the monitor
    // starts.
    std::filesystem::remove(marker);

    RaceMonitor monitor;
    monitor.Start(marker, true, "Room 1");
    EXPECT_FALSE(monitor.Tick());
    std::ofstream(marker) << "x";
    EXPECT_EQ(monitor.Tick().value_or(""), "RACE_STARTED:Room 1");
    // The run is still open here. Stop has to discard it, or the missing file would give
    // RACE_ENDED on the next tick.
    std::filesystem::remove(marker);
    monitor.Stop();
    EXPECT_FALSE(monitor.Tick());

    // A marker a crashed game left is no race; the game's next recorded run writes it anew.
    std::ofstream(marker) << "left";
    const auto leftAt = std::filesystem::last_write_time(marker);
    monitor.Start(marker, true, "Room 2");
    EXPECT_FALSE(monitor.Tick());
    EXPECT_FALSE(monitor.Tick());
    std::ofstream(marker, std::ios::trunc) << "run";
    // Two quick writes can share one timestamp, so the time is set a second past the old one to
    // make the rewritten file differ.
    std::filesystem::last_write_time(marker, leftAt + std::chrono::seconds(1));
    EXPECT_EQ(monitor.Tick().value_or(""), "RACE_STARTED:Room 2");
    std::filesystem::remove(marker);
    EXPECT_EQ(monitor.Tick().value_or(""), "RACE_ENDED:Room 2");
    std::filesystem::remove_all(dir);
}

namespace {

// Waits briefly for a datagram on a non-blocking socket.
std::optional<std::string> ReceiveSoon(qorsa::platform::DatagramSocket& socket) {
    // Up to 200 tries with 5 ms between them, about one second in all, ending at the first
    // datagram.
    for (int i = 0; i < 200; ++i) {
        if (auto got = socket.TryReceive()) {
            return got->bytes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

} // namespace

TEST(HostProbe, OnlyAnAnswerFromTheHostThatIsNotTwentyBytesCounts) {
    auto host = OpenUdpSocket(0);
    ASSERT_TRUE(host);
    auto probeSocket = OpenUdpSocket(0);
    ASSERT_TRUE(probeSocket);
    // The port must be read before the socket is moved into the probe.
    const auto probePort = BoundPort(*probeSocket);
    HostProbe probe(std::move(probeSocket), "127.0.0.1", BoundPort(*host));

    probe.Tick();
    const auto request = ReceiveSoon(*host);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, "<<HPWsock>> TCPReqF1 2002 1.000");
    EXPECT_EQ(request->size(), 31u);
    EXPECT_FALSE(probe.HostAnswered());

    host->SendTo("127.0.0.1", probePort, std::string(20, 'x'));
    // Gives the datagram time to arrive, as OnReadable would otherwise find nothing and the check
    // below would hold for the wrong reason.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.OnReadable();
    EXPECT_FALSE(probe.HostAnswered());

    // Another sender on the host's machine, and the probe's own request sent back to it.
    auto stranger = OpenUdpSocket(0);
    ASSERT_TRUE(stranger);
    stranger->SendTo("127.0.0.1", probePort, std::string(21, 'x'));
    stranger->SendTo("127.0.0.1", probePort, "<<HPWsock>> TCPReqF1 2002 1.000");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.OnReadable();
    EXPECT_FALSE(probe.HostAnswered());

    // The same 21 bytes as the stranger sent, now from the host's own port, so it is the sender
    // that decides.
    host->SendTo("127.0.0.1", probePort, std::string(21, 'x'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.OnReadable();
    EXPECT_TRUE(probe.HostAnswered());

    // Once answered it stops sending requests.
    probe.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(host->TryReceive());
}
