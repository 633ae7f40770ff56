// The room window's rules, driven through the real dispatcher and command senders with the
// window, the game and the probe socket recorded.
#include "flow_fixture.h"

#include "core/games/data_rate.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qorsa;
using namespace qorsa::flow_test;

namespace {

// Plays short scripts of messages, button presses, timer ticks and network replies against a room
// visit and compares the recorded effects. The sender, prompts, view, starter and probe socket
// write to one log, so the order between them is checked as well as the content. A room has to be
// in the session's directory before a join message arrives, and a client's game then starts either
// at once or after the host has answered a probe. Some tests build a visit of their own and must
// redirect the dispatcher to it. The last part checks the process watch that brings the main
// window back after a game.
std::string Joined(const Log& log) {
    std::ostringstream out;
    for (const auto& line : log) {
        out << "  " << line << "\n";
    }
    return out.str();
}

class RoomVisitTest : public ::testing::Test {
protected:
    // Sets up what a join relies on: the user's name and a directory entry for the room. RoomInfo
    // is the address a client probes. This also points the dispatcher at the fixture's m_visit, so
    // a test with its own visit has to set m_windows.room after calling it.
    void Enter(const std::string& me, const std::string& host, int mod, const std::string& status) {
        m_session.UserName() = me;
        lobby::RoomSettings room(host);
        room.RoomName = "R";
        room.HostName = host;
        room.RoomGame = mod;
        room.Class = 5;
        room.RoomStatus = status;
        room.RoomInfo = "10.0.0.5";
        m_session.Directory().InsertRoom(room);
        m_windows.rooms = &m_roomsView;
        m_windows.room = &m_visit;
    }

    // One step of a scripted visit.
    void Step(const std::string& step) {
        // Forgets everything logged so far, so a case's expected list covers only the steps after
        // the last marker.
        if (step == "---") {
            m_log.clear();
        } else if (step.rfind("recv ", 0) == 0) {
            m_dispatcher.Dispatch(step.substr(5) + ";");
        } else if (step == "press") {
            m_visit.PressAction();
        } else if (step == "close") {
            m_visit.PressClose();
        } else if (step == "hide") {
            // Only the flag changes. The visit is not told, so no "hide" line is logged and the
            // visit itself goes on.
            m_view.shown = false;
        } else if (step == "probe tick") {
            m_visit.OnProbeTimer();
        } else if (step == "host answers") {
            // The reply just waits in the network. The visit sees it at a later "readable" or
            // "probe tick" step.
            m_net.HostSends("<<HPWsock>> answer from host");
        } else if (step == "readable") {
            m_visit.OnProbeReadable();
        } else if (step == "own request looped back") {
            // Carries the same prefix and port as a real answer, so the sender's address is what
            // gives it away.
            m_net.replies.push_back({"<<HPWsock>> TCPReqF1 2002 1.000", "127.0.0.1", 17677});
        } else if (step == "another machine answers") {
            m_net.replies.push_back({"<<HPWsock>> answer", "10.0.0.6", 17677});
        } else if (step == "host answers from another port") {
            // Right address, but 17678 in place of 17677, so a check of the address alone would
            // accept it.
            m_net.HostSends("<<HPWsock>> answer", 17678);
        } else if (step == "20-byte reply") {
            m_net.HostSends(std::string(20, 'x'));
        } else if (step == "game ended") {
            m_visit.ReturnFromGame();
        } else if (step == "launch fails") {
            // Stays set for later launches until the table loop clears it.
            m_starter.fail = true;
        } else {
            // FAIL leaves only this function. The script goes on with its next step, but the test
            // is already marked as failed.
            FAIL() << "unknown step " << step;
        }
    }

    // First among the members because the recorders below hold references to it. Members are
    // destroyed in reverse order, so it outlives them all.
    Log m_log;
    LogSender m_sender{m_log};
    LogPrompts m_prompts{m_log};
    LogRoomView m_view{m_log};
    ShowingRoomsView m_roomsView{m_view};
    lobby::LobbyWindows m_windows;
    lobby::LobbySession m_session;
    lobby::LobbyCommands m_commands{m_sender, m_prompts, m_session, m_windows};
    LogStarter m_starter{m_log};
    FakeProbeNetwork m_net;
    SampleMods m_mods;
    // The empty settings leave the probe on its default port, which shows in the log as "probe
    // socket 17677".
    rooms::RoomVisit m_visit{m_session, m_commands, m_windows, m_prompts,           &m_view,
                             m_mods,    m_starter,  {},        m_net.Factory(m_log)};
    NoProcesses m_processes;
    NoHost m_host;
    lobby::LobbyDispatcher m_dispatcher{m_session, m_windows,   m_commands,
                                        m_prompts, m_processes, m_host};
};

struct VisitCase {
    const char* name;
    const char* me;
    const char* host;
    int mod;
    const char* status;
    // Run in order through Step, so each entry must match one of its texts exactly.
    std::vector<std::string> steps;
    // The whole log since the last "---", so an extra effect fails the case just as a lost one
    // does.
    Log expected;
};

// The first field is the driver who enters, the third the host and the fourth the room. The last
// becomes the driver's data rate, so this 12 has nothing to do with the mod number 12 used in the
// cases.
const char* const kJoinBob = "recv JOINED_ROOM:bob,x,ann,R,y,12";
const char* const kJoinAnn = "recv JOINED_ROOM:ann,x,ann,R,y,12";

TEST_F(RoomVisitTest, FollowsTheRoomRules) {
    // The probing cases rest on when an answer is read. Each tick logs one "Connecting" line. An
    // answer read by a tick launches only on the following tick, so tick, answer, tick, tick gives
    // three such lines and then "Launching...". A "readable" event launches straight away. The gap
    // between reading and launching is where the leaving cases step in: the host has answered, yet
    // closing the window must start no game, while HOST_RESUMED in the same gap launches at once.
    const VisitCase cases[] = {
        {"Ubi client joining a racing room can press Connect but is told the race is on",
         "bob",
         "ann",
         3,
         "RACING",
         {kJoinBob, "press"},
         {"clear display", "button Connect", "server THE HOST HAS LAUNCHED. PRESS CONNECT TO JOIN",
          "enabled", "send ROOM_DRIVERS:bob,R", "box The race has started in this room"}},
        {"client pressing in an OPEN room is told the host starts, nothing is sent",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "press"},
         {"clear display", "button Connect", "disabled", "send ROOM_DRIVERS:bob,R",
          "box The host will start the race"}},
        {"client in a HotLap room cannot enter",
         "bob",
         "ann",
         12,
         "HOTLAP",
         {kJoinBob, "---", "press"},
         {"box This game is in HotLap mode. You cannot enter"}},
        {"the host of an F1 2002 room starts and launches without probing",
         "ann",
         "ann",
         12,
         "OPEN",
         {kJoinAnn, "press", "recv RACE_STARTING:R"},
         {"clear display", "button Launch Game", "enabled", "send ROOM_DRIVERS:ann,R", "disabled",
          "send START_RACE:R", "disabled", "send SUSPEND:ann", "launch host R",
          "monitor timer on"}},
        {"a Ubi client launches at once on RACE_STARTING",
         "bob",
         "ann",
         7,
         "OPEN",
         {kJoinBob, "---", "recv RACE_STARTING:R"},
         {"disabled", "send SUSPEND:bob", "launch client R", "monitor timer on"}},
        {"an F1 2002 client probes and launches once the host has answered",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "---", "recv RACE_STARTING:R", "probe tick", "host answers", "probe tick",
          "probe tick"},
         {"probe socket 17677", "probe timer on", "status Connecting to host. Please wait...",
          "status Connecting to host. Please wait...", "status Connecting to host. Please wait...",
          "status Launching...", "status ", "probe timer off", "send SUSPEND:bob",
          "launch client R", "monitor timer on"}},
        {"the host's answer launches when it arrives, without waiting for the next tick",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "probe tick", "---", "host answers", "readable",
          "probe tick"},
         {"status Launching...", "status ", "probe timer off", "send SUSPEND:bob",
          "launch client R", "monitor timer on"}},
        {"only the host's address and port answer: a looped-back request, another machine and "
         "another port do not",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "---", "own request looped back", "readable",
          "another machine answers", "readable", "host answers from another port", "readable",
          "probe tick", "readable"},
         {"status Connecting to host. Please wait..."}},
        {"a 20-byte reply is no answer: the client keeps probing",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "---", "probe tick", "20-byte reply", "probe tick",
          "probe tick"},
         {"status Connecting to host. Please wait...", "status Connecting to host. Please wait...",
          "status Connecting to host. Please wait..."}},
        {"a late client presses Connect and LAUNCH starts the probe",
         "bob",
         "ann",
         12,
         "PRACTICE",
         {kJoinBob, "---", "press", "recv LAUNCH:bob,R"},
         {"disabled", "send LAUNCH:bob,R", "probe socket 17677", "probe timer on"}},
        {"LAUNCH while the room window is hidden starts nothing",
         "bob",
         "ann",
         7,
         "PRACTICE",
         {kJoinBob, "hide", "---", "recv LAUNCH:bob,R"},
         {}},
        {"leaving during a probe starts no game, even after the host answered",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "probe tick", "host answers", "probe tick", "---",
          "close", "probe tick"},
         {"send LEAVE_ROOM:bob", "enabled", "status ", "probe timer off", "hide"}},
        {"ROOM_CLOSING during a probe leaves without a game",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "probe tick", "host answers", "probe tick", "---",
          "recv ROOM_CLOSING:R", "probe tick"},
         {"send LEAVE_ROOM:bob", "enabled", "status ", "probe timer off", "hide"}},
        {"HOST_RESUMED after the host answered launches, then enables",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "probe tick", "host answers", "probe tick", "---",
          "recv HOST_RESUMED:ann"},
         {"status ", "probe timer off", "send SUSPEND:bob", "launch client R", "monitor timer on",
          "enabled"}},
        {"HOST_RESUMED without an answer stops the probe and enables",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "probe tick", "---", "recv HOST_RESUMED:ann",
          "probe tick"},
         {"status ", "probe timer off", "enabled"}},
        {"after the game, RESUME goes out before the three REQUESTs",
         "ann",
         "ann",
         12,
         "OPEN",
         {kJoinAnn, "press", "recv RACE_STARTING:R", "---", "game ended"},
         {"monitor timer off", "restore files", "send RESUME:ann", "enabled",
          "send REQUEST_DRIVERS:ann", "send REQUEST_ROOMS:ann", "send REQUEST_CHAT_ROOMS:ann"}},
        {"a failed launch returns at once and leaves the button enabled",
         "bob",
         "ann",
         3,
         "OPEN",
         {kJoinBob, "launch fails", "---", "recv RACE_STARTING:R"},
         {"disabled", "send SUSPEND:bob", "launch client R", "restore files", "send RESUME:bob",
          "enabled", "send REQUEST_DRIVERS:bob", "send REQUEST_ROOMS:bob",
          "send REQUEST_CHAT_ROOMS:bob"}},
        {"LEFT_ROOM for me during a probe ends the probe and the visit",
         "bob",
         "ann",
         12,
         "OPEN",
         {kJoinBob, "recv RACE_STARTING:R", "host answers", "probe tick", "---",
          "recv LEFT_ROOM:bob", "probe tick", "recv RACE_STARTING:R"},
         {"status ", "probe timer off", "clear display", "clear input", "hide"}},
        {"a start step while the game runs starts no second game",
         "ann",
         "ann",
         7,
         "OPEN",
         {kJoinAnn, "recv RACE_STARTING:R", "---", "recv RACE_STARTING:R", "recv LAUNCH:ann,R"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        // Drops replies, sent requests and the open state left by the previous case, so an old
        // answer cannot launch the next one.
        m_net = FakeProbeNetwork();
        m_starter.fail = false;
        m_view.shown = false;
        m_view.probeTimer = m_view.monitorTimer = false;
        // A new session forgets the room, the directory and the user's name. Enter fills them in
        // again below.
        m_session = lobby::LobbySession();
        m_visit.CloseWindow();
        // The visit is shared by all cases, and one that is still in a game ignores start steps.
        // Ending the game here keeps a case that launched from silencing the next.
        m_visit.ReturnFromGame();
        // Closing and returning may log lines of their own, which belong to no case.
        m_log.clear();
        Enter(c.me, c.host, c.mod, c.status);
        for (const auto& step : c.steps) {
            Step(step);
        }
        // Compared as text, one entry to a line, so a failure shows both sequences in full.
        EXPECT_EQ(Joined(m_log), Joined(c.expected));
    }
}

// A launch waits for downloads with the event loop running; a second start arriving then must
// not launch again over the files being written, for the host and for a probing client.
TEST_F(RoomVisitTest, AStartArrivingDuringTheLaunchLaunchesNothing) {
    struct Case {
        const char* me;
        int mod;
        // Brings the visit up to its launch. For the F1 2002 client that takes an answer and two
        // ticks, the first to read it and the second to launch.
        std::vector<std::string> first;
        // Played from inside the launch call, before it has returned.
        std::vector<std::string> during;
    } cases[] = {
        {"ann",
         12,
         {kJoinAnn, "press", "recv RACE_STARTING:R"},
         {"recv RACE_STARTING:R", "recv LAUNCH:R", "press"}},
        {"bob", 7, {kJoinBob, "recv RACE_STARTING:R"}, {"recv RACE_STARTING:R", "recv LAUNCH:R"}},
        {"bob",
         12,
         {kJoinBob, "recv RACE_STARTING:R", "host answers", "probe tick", "probe tick"},
         {"recv LAUNCH:R", "probe tick", "host answers", "recv HOST_RESUMED:R", "probe tick"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.me) + " in mod " + std::to_string(c.mod));
        m_session = lobby::LobbySession();
        m_log.clear();
        m_starter.requests.clear();
        m_view.shown = false;
        Enter(c.me, "ann", c.mod, "OPEN");
        // Runs while the starter is still busy. InGame is still false at that moment, so a guard
        // that looked only at the running game would let the second start through.
        m_starter.duringLaunch = [&] {
            EXPECT_FALSE(m_visit.InGame());
            for (const auto& step : c.during) {
                Step(step);
            }
        };
        for (const auto& step : c.first) {
            Step(step);
        }
        // The count includes launches made from inside the first one. Two would mean a nested
        // start got through, zero that the script never reached the launch.
        EXPECT_EQ(m_starter.requests.size(), 1u) << Joined(m_log);
        EXPECT_TRUE(m_visit.InGame());
        // Takes the shared visit out of its game so that the next case can launch.
        m_visit.ReturnFromGame();
        EXPECT_FALSE(m_visit.InGame());
    }
}

TEST_F(RoomVisitTest, ProbeGoesToTheRoomsHostAddressOnTheConfiguredPorts) {
    // The first number is the port the probe socket is bound to, the second the port on the host
    // that requests go to. They differ here so that swapping them would show.
    rooms::RoomVisit visit(m_session, m_commands, m_windows, m_prompts, &m_view, m_mods, m_starter,
                           {40001, 40002}, m_net.Factory(m_log));
    Enter("bob", "ann", 12, "OPEN");
    // Has to follow Enter, which has just pointed the dispatcher at the fixture's own visit.
    m_windows.room = &visit;
    Step(kJoinBob);
    Step("recv RACE_STARTING:R");
    visit.OnProbeTimer();
    visit.OnProbeTimer();
    // Two ticks send two requests over one socket. Opening a new one each time would change what
    // is waiting for the host's reply.
    EXPECT_EQ(m_net.opened, 1);
    ASSERT_EQ(m_net.sent.size(), 2u);
    // The address is the RoomInfo that Enter stored, joined with the second configured port.
    EXPECT_EQ(m_net.sent[0], "10.0.0.5:40002 <<HPWsock>> TCPReqF1 2002 1.000");
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "probe socket 40001"), m_log.end());
}

TEST_F(RoomVisitTest, AHostOnThisMachineIsProbedFromAPortOfTheSystemsChoice) {
    // Host and client on one machine cannot share the probe port: the kernel would hand the
    // host's answer to whichever socket bound it last.
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "host on this machine" : "host elsewhere");
        m_log.clear();
        m_net = FakeProbeNetwork();
        m_session = lobby::LobbySession();
        rooms::ProbeSettings settings;
        // Takes the place of the platform's check, so the outcome does not depend on the machine
        // running the test. It also verifies that the address asked about is the room's.
        settings.isLocalAddress = [local](const std::string& address) {
            EXPECT_EQ(address, "10.0.0.5");
            return local;
        };
        rooms::RoomVisit visit(m_session, m_commands, m_windows, m_prompts, &m_view, m_mods,
                               m_starter, settings, m_net.Factory(m_log));
        Enter("bob", "ann", 12, "OPEN");
        m_windows.room = &visit;
        Step(kJoinBob);
        Step("recv RACE_STARTING:R");
        // Binding to port 0 makes the system pick a free port, so the client does not compete with
        // a host on the same machine for 17677. A host elsewhere is still probed from the usual
        // port.
        EXPECT_NE(
            std::find(m_log.begin(), m_log.end(), local ? "probe socket 0" : "probe socket 17677"),
            m_log.end());
        EXPECT_NE(m_view.watchedSocket, nullptr) << "the socket is watched while probing";
        // Closing must make the view let go of the socket, because this visit is destroyed at the
        // end of the round.
        visit.PressClose();
        EXPECT_EQ(m_view.watchedSocket, nullptr);
        // The local visit ends with this round, so the dispatcher goes back to the one that lives
        // as long as the fixture.
        m_windows.room = &m_visit;
    }
    // The platform's test: the loopback address is this machine's, a documentation one not.
    EXPECT_TRUE(platform::IsLocalAddress("127.0.0.1"));
    EXPECT_FALSE(platform::IsLocalAddress("192.0.2.1"));
    // Text that is no address counts as not local, so the usual probe port is kept.
    EXPECT_FALSE(platform::IsLocalAddress("not an address"));
}

TEST_F(RoomVisitTest, LeavingWhileTheLaunchWaitsStartsNoGame) {
    const std::vector<std::string> leaves[] = {
        {"close"}, {"recv ROOM_CLOSING:R"}, {"recv LEFT_ROOM:bob"}};
    for (const auto& leave : leaves) {
        SCOPED_TRACE(leave.front());
        m_session = lobby::LobbySession();
        m_log.clear();
        m_starter.requests.clear();
        m_view.shown = false;
        // A client in a mod 7 room launches on RACE_STARTING without probing, so the launch
        // happens inside the second Step below.
        Enter("bob", "ann", 7, "OPEN");
        // The user leaves while the starter is still working, so the visit must notice on return
        // from the launch that the room is gone.
        m_starter.duringLaunch = [&] {
            for (const auto& step : leave) {
                Step(step);
            }
        };
        Step(kJoinBob);
        Step("recv RACE_STARTING:R");
        EXPECT_NE(std::find(m_log.begin(), m_log.end(), "launch stopped"), m_log.end())
            << Joined(m_log);
        EXPECT_FALSE(m_visit.InGame());
        EXPECT_FALSE(m_view.monitorTimer);
        // Files are restored although no game ran, since a launch that is stopped midway may
        // already have changed some.
        EXPECT_NE(std::find(m_log.begin(), m_log.end(), "restore files"), m_log.end());
    }
}

TEST_F(RoomVisitTest, ABusyProbePortIsTriedAgainAtEachTick) {
    Enter("bob", "ann", 12, "OPEN");
    Step(kJoinBob);
    // Set after the join and before the start, so the very first attempt to open the socket is
    // refused.
    m_net.refuse = true;
    Step("recv RACE_STARTING:R");
    Step("probe tick");
    EXPECT_TRUE(m_net.sent.empty());
    m_net.refuse = false;
    Step("probe tick");
    // Counts attempts, not successes: one at RACE_STARTING and one at the first tick, both
    // refused, then one at the second tick that works. Only that last tick can send, hence the
    // single request.
    EXPECT_EQ(m_net.opened, 3);
    EXPECT_EQ(m_net.sent.size(), 1u);
    Step("host answers");
    Step("probe tick");
    Step("probe tick");
    ASSERT_EQ(m_starter.requests.size(), 1u);
    EXPECT_FALSE(m_starter.requests[0].isHost);
    // The launch has closed the probe socket.
    EXPECT_FALSE(m_net.open);
}

TEST_F(RoomVisitTest, MembersComeAndGoWithoutTouchingTheVisit) {
    Enter("bob", "ann", 12, "OPEN");
    Step(kJoinBob);
    // A join naming someone else only adds a member. The second and last fields are distinct here
    // so that the checks below can tell where each one ends up.
    Step("recv JOINED_ROOM:carl,second,ann,R,fifth,24");
    // Read again after carl has left, so his leaving has to alter this room in place and not
    // replace it.
    const auto* room = m_session.CurrentRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->Drivers.count("carl"), 1u);
    // Not part of the message: a new member starts out as "0".
    EXPECT_EQ(room->Drivers.at("carl").ReadyState, "0");
    EXPECT_EQ(room->Drivers.at("carl").DataRate, "24");
    EXPECT_EQ(room->Drivers.at("carl").SecondText, "second");
    Step("recv LEFT_ROOM:carl");
    EXPECT_EQ(room->Drivers.count("carl"), 0u);
    EXPECT_EQ(m_session.PendingRoomName(), "R");
    EXPECT_TRUE(m_view.shown);

    // The same message with the user's own name ends the visit. From here the room pointer taken
    // above is no longer used.
    Step("recv LEFT_ROOM:bob");
    EXPECT_EQ(m_session.CurrentRoom(), nullptr);
    EXPECT_EQ(m_session.PendingRoomName(), "");
    EXPECT_FALSE(m_view.shown);
    // Without a room the button does nothing and start steps are ignored.
    m_log.clear();
    Step("press");
    Step("recv RACE_STARTING:R");
    EXPECT_EQ(Joined(m_log), "");
}

TEST_F(RoomVisitTest, TheHostsPaneSaysWhoComesAndGoes) {
    struct Case {
        const char* me;
        const char* join;
        Log lines;
    };
    const Case cases[] = {
        {"ann", kJoinAnn, {"server carl joined the room", "server carl left the room"}},
        // A member, not the host: nothing about the others.
        {"bob", kJoinBob, {}},
    };
    for (const Case& c : cases) {
        Enter(c.me, "ann", 12, "OPEN");
        Step(c.join);
        m_log.clear();
        Step("recv JOINED_ROOM:carl,second,ann,R,fifth,24");
        Step("recv LEFT_ROOM:carl");
        // Someone who was never in the room.
        Step("recv LEFT_ROOM:dan");
        Log lines;
        // Joining and leaving may log other effects too. Only the lines for the host's pane count
        // here.
        for (const std::string& entry : m_log) {
            if (entry.rfind("server ", 0) == 0) {
                lines.push_back(entry);
            }
        }
        EXPECT_EQ(lines, c.lines) << c.me;
        // Leaves the room so that the next case starts with a fresh join.
        Step(std::string("recv LEFT_ROOM:") + c.me);
    }
}

TEST_F(RoomVisitTest, LaunchCarriesTheRoomAndTheDataRateFigures) {
    // Mod 7 launches without a probe, which keeps network steps out of this test.
    Enter("bob", "ann", 7, "OPEN");
    lobby::DriverEntry ann;
    ann.Name = "ann";
    ann.UploadSpeed = 256000;
    ann.DownloadSpeed = 1024000;
    lobby::DriverEntry bob;
    bob.Name = "bob";
    bob.UploadSpeed = 128000;
    bob.DownloadSpeed = 512000;
    m_session.Directory().InsertDriver(ann);
    m_session.Directory().InsertDriver(bob);
    Step(kJoinBob);
    // Fills the member list in groups of four fields, each starting with a name. The speeds are
    // not in it: they come from the directory entries inserted above.
    Step("recv ROOM_DRIVERS:R:ann:a:1:32:bob:b:1:32");
    Step("recv RACE_STARTING:R");
    ASSERT_EQ(m_starter.requests.size(), 1u);
    const auto& request = m_starter.requests[0];

    // The expected figures come from the same DataRate class, fed directly with the speeds. What
    // is tested is that the visit passes on the right host, members and user, not the arithmetic
    // itself.
    std::vector<games::RateMember> members;
    for (const auto& [name, entry] : m_session.CurrentRoom()->Drivers) {
        members.push_back({name, games::DriverSpeeds{name == "ann" ? 256000u : 128000u,
                                                     name == "ann" ? 1024000u : 512000u}});
    }
    ASSERT_EQ(members.size(), 2u) << "ROOM_DRIVERS should have filled the member list";
    // Built around ann's speeds because she is the host, while the values below are looked up for
    // bob, the one who launches.
    const games::DataRate rate("ann", games::DriverSpeeds{256000, 1024000}, members);
    EXPECT_EQ(request.userName, "bob");
    EXPECT_EQ(request.room.RoomName, "R");
    EXPECT_EQ(request.room.RoomInfo, "10.0.0.5");
    EXPECT_EQ(request.uploadRate, rate.UploadValue("bob"));
    EXPECT_EQ(request.downloadRate, rate.DownloadValue("bob"));
    EXPECT_EQ(request.visibleCars, rate.VisibleCarsForGame());
    EXPECT_TRUE(m_visit.InGame());
    EXPECT_EQ(m_visit.LaunchedRoom().RoomName, "R");
}

// The race monitor through the room: the host reports each recorded run once, a client never.
TEST_F(RoomVisitTest, MonitorReportsRunsOfTheHostsRaceOnly) {
    const ::qorsa::test::TempFolder folder;
    const auto dir = folder.Path();
    // The file whose presence stands for a recorded run. The test creates and deletes it in place
    // of the game.
    m_starter.marker = dir / "__vcr.tmp";
    std::filesystem::remove(m_starter.marker);
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        m_session = lobby::LobbySession();
        Enter(host ? "ann" : "bob", "ann", 12, "OPEN");
        Step(host ? kJoinAnn : kJoinBob);
        Step("recv RACE_STARTING:R");
        // An F1 2002 client has to get through the probe first: one tick reads the answer, the
        // next launches.
        if (!host) {
            Step("host answers");
            Step("probe tick");
            Step("probe tick");
        }
        ASSERT_TRUE(m_visit.InGame());
        m_log.clear();
        m_visit.OnMonitorTimer();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the next tick.
        std::ofstream(m_starter.marker) << "x";
        m_visit.OnMonitorTimer();
        // The file is still there, so this tick must not report the start a second time.
        m_visit.OnMonitorTimer();
        std::filesystem::remove(m_starter.marker);
        m_visit.OnMonitorTimer();
        // Four ticks give two messages for the host: nothing without the file, a start when it
        // appears, nothing while it stays and an end once it is gone. The client sees the same
        // changes and sends nothing.
        EXPECT_EQ(Joined(m_log), host ? Joined({"send RACE_STARTED:R", "send RACE_ENDED:R"}) : "");
        Step("game ended");
        // A tick that arrives after the game has ended must not bring the visit back into it.
        m_visit.OnMonitorTimer();
        EXPECT_FALSE(m_visit.InGame());
        m_visit.CloseWindow();
    }
}

// The main window's process watch: the lobby comes back after the game, as it was.
class RecordingGameWindow final : public games::GameWindow {
public:
    explicit RecordingGameWindow(Log& log) : m_log(log) {}
    bool IsMaximized() const override { return maximized; }
    void HideForGame() override { m_log.push_back("main hidden"); }
    // The flag goes into the log text, so a window shown in the wrong state fails the comparison.
    void ShowAfterGame(bool max) override {
        m_log.push_back(max ? "main shown maximised" : "main shown");
    }
    void SetTickerRunning(bool running) override {
        m_log.push_back(running ? "ticker on" : "ticker off");
    }
    void SetWatchTimer(bool on) override { m_log.push_back(on ? "watch on" : "watch off"); }
    bool maximized = false;

private:
    Log& m_log;
};

class OneProcess final : public platform::ProcessRunner {
public:
    // Hands out one fixed id and marks it as running, or returns no id when startable is off. The
    // test ends the game by clearing the running flag directly.
    std::optional<platform::ProcessId> Start(const platform::ProcessSpec&) override {
        if (!startable) {
            return std::nullopt;
        }
        running = true;
        return 42;
    }
    bool IsRunning(platform::ProcessId id) override { return id == 42 && running; }
    std::optional<int> ExitCode(platform::ProcessId) override {
        return running ? std::nullopt : std::optional(0);
    }
    void Terminate(platform::ProcessId) override { running = false; }
    std::vector<platform::ProcessId>
    FindByExecutableName(const std::vector<std::string>&) override {
        return {};
    }
    bool startable = true;
    bool running = false;
};

TEST(GameProcessWatch, ReturnsOnceTheGameHasEnded) {
    for (const bool startable : {true, false}) {
        SCOPED_TRACE(startable ? "process started" : "process could not be started");
        Log log;
        OneProcess processes;
        processes.startable = startable;
        RecordingGameWindow window(log);
        // Tied to startable only so that the two rounds cover both ways of showing the window
        // again.
        window.maximized = startable;
        games::GameProcessWatch watch(processes, &window);
        watch.SetReturnStep([&] { log.push_back("return step"); });
        watch.Start({"/games/F1_2002.exe", " config=Config.ini", "/games"});
        // True even when the process could not be started. The failure is handled by the later
        // ticks, along the same path as a game that has ended.
        EXPECT_TRUE(watch.GameRunning());
        watch.Tick();
        // With a live process the tick above must change nothing. Only after the process ends may
        // the next tick run the return.
        if (startable) {
            EXPECT_TRUE(watch.GameRunning());
            processes.running = false;
            watch.Tick();
        }
        // For the started game the return has already happened, so this extra tick must add
        // nothing to the log.
        watch.Tick();
        EXPECT_FALSE(watch.GameRunning());
        // The order matters: the watch timer stops before the return step, so that step cannot be
        // entered again by a tick, and the main window stays hidden until the step is done. Both
        // rounds differ only in how the window is shown.
        EXPECT_EQ(Joined(log),
                  Joined({"ticker off", "watch on", "main hidden", "watch off", "return step",
                          startable ? "main shown maximised" : "main shown", "ticker on"}));
    }
}

} // namespace
