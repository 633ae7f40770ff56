/*
 * Turns lobby messages, button presses and timer calls into lobby commands, game launches and
 * calls on the room window, with a do-nothing view standing in while no window is attached. A
 * start step leads to Launch directly or, for clients of the games IsF12002Family accepts, through
 * a probe that waits for the host's answer. Launch suspends the lobby commands and ReturnFromGame
 * resumes them, so the shell has to call it once the game has ended. The probing, launching and
 * in-game flags keep a step from running twice, and the visit counter tells a waiting launch that
 * its driver has left.
 */
#include "core/rooms/room_visit.h"

#include "core/games/data_rate.h"
#include "core/games/mod_table.h"
#include "core/rooms/room_members.h"

#include <string_view>

namespace qorsa::rooms {

namespace {

// Both statuses mean that the host has not launched yet: a client's button is disabled at the
// join, and PressAction only tells him to wait. The match is exact, so "RACING" gives false.
bool IsOpenStatus(const std::string& status) {
    return status == "OPEN" || status == "PASSWORDED";
}

} // namespace

ActionButtonLook HostButtonLook() {
    return {"Launch Game", common::skin::kLaunchGame, true};
}

ActionButtonLook ClientButtonLook() {
    return {"Connect", common::skin::kConnect, false};
}

// Lets m_view be called without a null check. The reach line and the mapping timer fall back on
// the empty bodies in RoomVisitView.
class RoomVisit::DetachedView final : public RoomVisitView {
public:
    bool IsShown() const override { return false; }
    void SetActionButton(const ActionButtonLook&) override {}
    void SetActionEnabled(bool) override {}
    void SetStatusLine(const std::string&) override {}
    void AppendServerLine(const std::string&) override {}
    void AppendChatLine(const lobby::ChatLineFields&) override {}
    void ClearChatDisplay() override {}
    void ClearChatInput() override {}
    void CloseActionPopup() override {}
    void Hide() override {}
    void SetProbeTimer(bool) override {}
    void SetMonitorTimer(bool) override {}
    void WatchProbeSocket(const platform::DatagramSocket*) override {}
};

RoomVisit::RoomVisit(lobby::LobbySession& session, lobby::LobbyCommands& commands,
                     lobby::LobbyWindows& windows, platform::Prompts& prompts, RoomVisitView* view,
                     const games::ModLookup& mods, games::GameStarter& game, ProbeSettings probe,
                     ProbeSocketFactory openSocket, HostPortsDeps hostPorts)
    : m_session(session), m_commands(commands), m_windows(windows), m_prompts(prompts),
      m_detached(std::make_unique<DetachedView>()), m_view(m_detached.get()), m_mods(mods),
      m_game(game), m_probeSettings(probe), m_openSocket(std::move(openSocket)),
      m_hostPortsEnabled(std::move(hostPorts.enabled)) {
    // Without both a mapper and a clock m_hostPorts stays null and the port methods do nothing.
    // The callbacks look up m_view when they run, so they reach whichever window is attached by
    // then.
    if (hostPorts.mapper != nullptr && hostPorts.clock != nullptr) {
        m_hostPorts = std::make_unique<HostPortMapping>(
            *hostPorts.mapper, *hostPorts.clock,
            [this](const std::string& line) { m_view->SetReachLine(line); },
            [this](bool on) { m_view->SetPortMapTimer(on); });
    }
    AttachView(view);
    if (!m_openSocket) {
        m_openSocket = [](std::uint16_t port) { return platform::OpenUdpSocket(port); };
    }
    if (!m_probeSettings.isLocalAddress) {
        m_probeSettings.isLocalAddress = [](const std::string& address) {
            return platform::IsLocalAddress(platform::ResolveIpv4(address));
        };
    }
}

void RoomVisit::AttachView(RoomVisitView* view) {
    m_view = view != nullptr ? view : m_detached.get();
    // A window attached while its driver hosts shows his line and drives the mapping's timer.
    if (m_hostPorts && m_hostPorts->Active()) {
        m_view->SetReachLine(m_hostPorts->Line());
        m_view->SetPortMapTimer(true);
    }
}

void RoomVisit::RefreshMemberPanel() {
    if (m_windows.roomDrivers != nullptr && m_windows.roomDrivers->IsOpen()) {
        m_windows.roomDrivers->Refresh();
    }
}

// Another driver's arrival only adds him to the current room, while the user's own join begins the
// visit: it sets the host name first, because IAmHost reads it, then the current room, the button
// and the port mapping.
void RoomVisit::JoinedRoom(const lobby::JoinedRoomFields& fields) {
    if (fields.DriverName != Me()) {
        lobby::RoomSettings* room = m_session.CurrentRoom();
        if (room == nullptr) {
            return;
        }
        // emplace leaves an entry that is already there untouched, so a repeated message does not
        // reset his ready text to "0".
        room->Drivers.emplace(
            fields.DriverName,
            lobby::RoomDriverEntry{fields.DriverName, fields.SecondText, "0", fields.DataRate});
        RefreshMemberPanel();
        // The host sees who comes.
        if (IAmHost()) {
            m_view->AppendServerLine(MemberLine(fields.DriverName, true));
        }
        return;
    }

    m_hostName = fields.HostName;
    m_session.PendingRoomName() = fields.RoomName;
    m_session.SetCurrentRoom(fields.RoomName);
    lobby::RoomSettings* room = m_session.CurrentRoom();
    if (room != nullptr) {
        room->Drivers.clear();
    }
    m_view->ClearChatDisplay();
    if (!IAmHost()) {
        StopHostPorts();
        m_view->SetActionButton(ClientButtonLook());
        // A room the directory does not know counts as not launched, so the button is disabled.
        if (room == nullptr || IsOpenStatus(room->RoomStatus)) {
            m_view->SetActionEnabled(false);
        } else {
            m_view->AppendServerLine(kHostLaunchedText);
            m_view->SetActionEnabled(true);
        }
    } else {
        m_view->SetActionButton(HostButtonLook());
        // A button left disabled by an earlier visit as a client would keep the host from
        // starting his own race.
        m_view->SetActionEnabled(true);
        if (room != nullptr) {
            StartHostPorts(*room);
        }
    }
    m_commands.RoomDrivers();
}

void RoomVisit::StartHostPorts(const lobby::RoomSettings& room) {
    if (!m_hostPorts) {
        return;
    }
    if (m_hostPortsEnabled && !m_hostPortsEnabled()) {
        StopHostPorts();
        return;
    }
    m_hostPorts->Start(games::HostGamePorts(m_mods.ModNameOf(room.RoomGame)));
}

void RoomVisit::StopHostPorts() {
    if (m_hostPorts) {
        m_hostPorts->Stop();
    }
}

void RoomVisit::OnPortMapTimer() {
    if (m_hostPorts) {
        m_hostPorts->Tick();
    }
}

// Shows a message or sends a command; the game itself starts in RunStartStep. RACING and HOTLAP
// are turned away before the role is looked at, so they stop the host as well.
void RoomVisit::PressAction() {
    const lobby::RoomSettings* room = m_session.CurrentRoom();
    if (room == nullptr) {
        return;
    }
    if (room->RoomStatus == "RACING") {
        m_prompts.MessageBox(kRaceStartedText);
        return;
    }
    if (room->RoomStatus == "HOTLAP") {
        m_prompts.MessageBox(kHotLapText);
        return;
    }
    if (IAmHost()) {
        m_view->SetActionEnabled(false);
        m_commands.StartRace(room->RoomName);
        return;
    }
    if (IsOpenStatus(room->RoomStatus)) {
        m_prompts.MessageBox(kHostWillStartText);
        return;
    }
    m_view->SetActionEnabled(false);
    m_commands.Launch();
}

void RoomVisit::RunStartStep() {
    const lobby::RoomSettings* room = m_session.CurrentRoom();
    // A second start while the game runs, or while the launch waits for its downloads with the
    // event loop running, would write the files again and lose the first process.
    if (room == nullptr || m_inGame || m_launching) {
        return;
    }
    // The host and the drivers of other games launch at once; a client of this family first waits
    // for an answer from the address in RoomInfo.
    if (!IAmHost() && games::IsF12002Family(m_mods.ModNameOf(room->RoomGame))) {
        StartProbe(room->RoomInfo);
        return;
    }
    // Disabled before the launch so that a failed launch, whose return step enables the button
    // again, leaves the driver able to try once more.
    m_view->SetActionEnabled(false);
    Launch();
}

void RoomVisit::StartProbe(const std::string& hostAddress) {
    // A later start step begins a fresh probe; the old one launches nothing.
    if (m_probing) {
        StopProbe(false);
    }
    m_probing = true;
    m_probeHost = hostAddress;
    OpenProbe();
    m_view->SetProbeTimer(true);
}

// Does nothing when a probe is open, so the timer can call it each time; a factory that returns
// null leaves m_probe empty for the next try.
void RoomVisit::OpenProbe() {
    if (m_probe) {
        return;
    }
    const std::uint16_t port =
        m_probeSettings.isLocalAddress(m_probeHost) ? 0 : m_probeSettings.localPort;
    if (auto socket = m_openSocket(port)) {
        m_probe = std::make_unique<games::HostProbe>(std::move(socket), m_probeHost,
                                                     m_probeSettings.hostPort);
        m_view->WatchProbeSocket(m_probe->Socket());
    }
}

// Clears the status line and the timer even when no probe runs. The answer is read before the
// reset that destroys the probe, and m_probing is cleared before the launch.
void RoomVisit::StopProbe(bool mayLaunch) {
    m_view->SetStatusLine("");
    m_view->SetProbeTimer(false);
    if (!m_probing) {
        return;
    }
    const bool answered = m_probe && m_probe->HostAnswered();
    if (m_probe) {
        // The window watches a raw pointer to the probe's socket, so it has to let go before the
        // reset frees it.
        m_view->WatchProbeSocket(nullptr);
    }
    m_probe.reset();
    m_probing = false;
    if (mayLaunch && answered) {
        Launch();
    }
}

// StartProbe only opens the socket and starts the timer, so the probe's first Tick is made here,
// about three seconds later with a timer of kProbeTickMs (3000).
void RoomVisit::OnProbeTimer() {
    if (!m_probing) {
        return;
    }
    m_view->SetStatusLine(kConnectingText);
    if (m_probe && m_probe->HostAnswered()) {
        m_view->SetStatusLine(kLaunchingText);
        StopProbe(true);
        return;
    }
    // The port was busy at the start step; keep trying, as the probe keeps asking.
    OpenProbe();
    if (m_probe) {
        m_probe->Tick();
    }
}

void RoomVisit::OnProbeReadable() {
    if (!m_probing || !m_probe) {
        return;
    }
    m_probe->OnReadable();
    // The answer launches when it arrives, not at the next tick.
    if (m_probe->HostAnswered()) {
        m_view->SetStatusLine(kLaunchingText);
        StopProbe(true);
    }
}

games::LaunchRequest RoomVisit::MakeRequest(const lobby::RoomSettings& room) const {
    games::LaunchRequest request;
    request.room = room;
    request.userName = Me();
    request.isHost = IAmHost();
    // The host the room window was given at the join, as the member panel shows it.
    const games::DataRate rate =
        games::DataRateOf(room, m_hostName, DirectorySpeeds(m_session.Directory()));
    request.visibleCars = rate.VisibleCarsForGame();
    request.uploadRate = rate.UploadValue(Me());
    request.downloadRate = rate.DownloadValue(Me());
    return request;
}

void RoomVisit::Launch() {
    const lobby::RoomSettings* room = m_session.CurrentRoom();
    if (room == nullptr || m_inGame || m_launching) {
        return;
    }
    // Marked before the first file is touched: the launch's waits let other messages run.
    m_launching = true;
    // Matched by the Resume in ReturnFromGame, on the failed path as well as after the game.
    m_commands.Suspend();
    m_raceMod = room->RoomGame;
    m_raceClass = room->Class;
    // Copied, because messages handled during the launch may change the room or remove it from the
    // directory, and `room` would then dangle.
    const lobby::RoomSettings launched = *room;
    games::LaunchRequest request = MakeRequest(launched);
    // The visit and the name are captured by value as they are now. If m_visit is 4 here and the
    // driver leaves during a download, it becomes 5 and the check fails.
    request.stillWanted = [this, visit = m_visit, name = launched.RoomName] {
        return StillLaunching(visit, name);
    };
    const auto marker = m_game.Launch(request);
    m_launching = false;
    // No marker means that the launch failed. ReturnFromGame restores the files and enables the
    // button, and m_launching is already false, so he can try again.
    if (!marker) {
        ReturnFromGame();
        return;
    }
    m_inGame = true;
    m_launchedRoom = launched;
    m_monitor.Start(*marker, m_launchedRoom.HostName == Me(), m_launchedRoom.RoomName);
    m_view->SetMonitorTimer(true);
}

// The name alone would not do: a driver who leaves and joins the same room again matches it, but
// his visit number has grown.
bool RoomVisit::StillLaunching(std::uint64_t visit, const std::string& roomName) const {
    const lobby::RoomSettings* room = m_session.CurrentRoom();
    return m_launching && m_visit == visit && room != nullptr && room->RoomName == roomName;
}

void RoomVisit::OnMonitorTimer() {
    if (m_session.CurrentRoom() == nullptr || !m_monitor.Active()) {
        return;
    }
    const auto command = m_monitor.Tick();
    if (!command) {
        return;
    }
    if (std::string_view(*command).starts_with("RACE_STARTED:")) {
        m_commands.RaceStarted();
    } else {
        m_commands.RaceEnded();
    }
}

// Also runs after a failed launch, which did not start the monitor. The files go back before
// m_inGame is cleared, since from then on a new start step may write them again.
void RoomVisit::ReturnFromGame() {
    m_view->SetMonitorTimer(false);
    m_monitor.Stop();
    m_game.RestoreFiles();
    m_inGame = false;
    m_commands.Resume();
    m_view->SetActionEnabled(true);
    m_commands.RequestDrivers();
    m_commands.RequestRooms();
    m_commands.RequestChatRooms();
}

// An answer from the host that has come in but not been acted on still launches here; an
// unanswered probe just ends.
void RoomVisit::HostResumed() {
    StopProbe(true);
    m_view->SetActionEnabled(true);
}

// Shared by the close button and the lobby's own closings. The counter goes up first, so a launch
// that is waiting finds itself no longer wanted.
void RoomVisit::LeaveStep() {
    ++m_visit;
    StopHostPorts();
    m_commands.LeaveRoom();
    m_view->SetActionEnabled(true);
    StopProbe(false);
    if (m_session.CurrentRoom() != nullptr) {
        m_session.PendingRoomName().clear();
        m_session.ClearCurrentRoom();
    }
}

void RoomVisit::PressClose() {
    LeaveStep();
    m_view->Hide();
}

void RoomVisit::RoomClosing() {
    LeaveStep();
    m_view->Hide();
}

void RoomVisit::CloseWindow() {
    LeaveStep();
    m_view->Hide();
}

// The user's own name means that the lobby has already taken him out, so unlike LeaveStep this
// sends no LeaveRoom. For other drivers the erase count decides whether the host gets a line.
void RoomVisit::LeftRoom(const std::string& driverName) {
    if (driverName == Me()) {
        ++m_visit;
        if (lobby::RoomSettings* room = m_session.CurrentRoom()) {
            room->Drivers.clear();
        }
        m_session.ClearCurrentRoom();
        m_session.PendingRoomName().clear();
        // Out of the room, an answer from the host must not start the game any more.
        StopProbe(false);
        StopHostPorts();
        RefreshMemberPanel();
        m_view->ClearChatDisplay();
        m_view->ClearChatInput();
        m_view->Hide();
        return;
    }
    if (lobby::RoomSettings* room = m_session.CurrentRoom()) {
        const bool member = room->Drivers.erase(driverName) > 0;
        RefreshMemberPanel();
        if (member && IAmHost()) {
            m_view->AppendServerLine(MemberLine(driverName, false));
        }
    }
}

std::string MemberLine(const std::string& driverName, bool joined) {
    return driverName + (joined ? " joined the room" : " left the room");
}

std::string RoomWindowTitle(std::string_view roomName) {
    return roomName.empty() ? std::string("Room") : "Room - " + std::string(roomName);
}

} // namespace qorsa::rooms
