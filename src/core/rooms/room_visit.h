#pragma once
// One visit of a race room as the room window lives it: joining, the host's start and the
// clients' connect, the host probe, the launch of the game, the race monitor, the return to the
// lobby after the game has closed, and leaving. The window only renders: every rule and every
// command is decided here. Timers are method calls that the shell drives.
#include "core/common/skin_images.h"
#include "core/games/game_launcher.h"
#include "core/games/host_probe.h"
#include "core/games/race_monitor.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "core/platform/prompts.h"
#include "core/platform/udp_socket.h"
#include "core/rooms/host_port_mapping.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qorsa::rooms {

inline constexpr const char* kRaceStartedText = "The race has started in this room";
inline constexpr const char* kHotLapText = "This game is in HotLap mode. You cannot enter";
inline constexpr const char* kHostWillStartText = "The host will start the race";
inline constexpr const char* kHostLaunchedText = "THE HOST HAS LAUNCHED. PRESS CONNECT TO JOIN";
inline constexpr const char* kConnectingText = "Connecting to host. Please wait...";
inline constexpr const char* kLaunchingText = "Launching...";

// What the host's room pane says when a driver comes or goes: "Bob joined the room" and
// "Bob left the room".
std::string MemberLine(const std::string& driverName, bool joined);

// The room window's title: "Room", and the name of the room the user is in ("Room - Monza").
std::string RoomWindowTitle(std::string_view roomName);

// The action button's caption and its three skin images.
struct ActionButtonLook {
    std::string caption;
    common::SkinFaces faces;
    // The host's button is redrawn at once.
    bool redrawNow = false;

    bool operator==(const ActionButtonLook&) const = default;
};

ActionButtonLook HostButtonLook();
ActionButtonLook ClientButtonLook();

// What the room logic asks of the room window.
class RoomVisitView {
public:
    virtual ~RoomVisitView() = default;
    virtual bool IsShown() const = 0;
    virtual void SetActionButton(const ActionButtonLook& look) = 0;
    virtual void SetActionEnabled(bool enabled) = 0;
    // The window's own status line; empty text clears it.
    virtual void SetStatusLine(const std::string& text) = 0;
    virtual void AppendServerLine(const std::string& text) = 0;
    virtual void AppendChatLine(const lobby::ChatLineFields& line) = 0;
    virtual void ClearChatDisplay() = 0;
    virtual void ClearChatInput() = 0;
    // Closes the pop-up attached to the action button, if open.
    virtual void CloseActionPopup() = 0;
    virtual void Hide() = 0;
    // The host probe's timer (kProbeTickMs) and the race monitor's (kMonitorTickMs).
    virtual void SetProbeTimer(bool on) = 0;
    virtual void SetMonitorTimer(bool on) = 0;
    // Watches the probe's socket for readability (OnProbeReadable); null stops watching. The
    // socket lives until the next call.
    virtual void WatchProbeSocket(const platform::DatagramSocket* socket) = 0;
    // Whether the host's game can be reached from outside; empty text hides the line.
    virtual void SetReachLine(const std::string& text) {}
    // The port mapping's timer (HostPortMapping::kTickMs, OnPortMapTimer).
    virtual void SetPortMapTimer(bool on) {}
};

struct ProbeSettings {
    // The local port bound for the probe and the host's port it is sent to.
    std::uint16_t localPort = games::HostProbe::kPort;
    std::uint16_t hostPort = games::HostProbe::kPort;
    // Whether an address is one of this machine's own; null: the platform's test. A host on
    // this machine holds localPort itself, and the kernel would hand its answer to whichever
    // socket bound that port last, so the probe then takes a port of the system's choice.
    std::function<bool(const std::string& address)> isLocalAddress;
};

// The host's ports on his router while he hosts.
struct HostPortsDeps {
    // Null: nothing is mapped.
    platform::AsyncPortMapper* mapper = nullptr;
    const platform::Clock* clock = nullptr;
    // The user's setting, read each time he starts hosting; null: on.
    std::function<bool()> enabled;
};

// Opens the probe's socket on a local port; null when it cannot be opened.
using ProbeSocketFactory =
    std::function<std::unique_ptr<platform::DatagramSocket>(std::uint16_t localPort)>;

class RoomVisit final : public lobby::RoomView {
public:
    static constexpr int kProbeTickMs = 3000;
    static constexpr int kMonitorTickMs = 5000;

    RoomVisit(lobby::LobbySession& session, lobby::LobbyCommands& commands,
              lobby::LobbyWindows& windows, platform::Prompts& prompts, RoomVisitView* view,
              const games::ModLookup& mods, games::GameStarter& game, ProbeSettings probe = {},
              ProbeSocketFactory openSocket = {}, HostPortsDeps hostPorts = {});

    // The room window that renders the visit; null detaches it (the visit then counts as not
    // shown, and what it would render goes nowhere).
    void AttachView(RoomVisitView* view);

    // Reactions to the lobby server (called by the dispatcher).
    bool IsOpen() const override { return m_view->IsShown(); }
    void JoinedRoom(const lobby::JoinedRoomFields& fields) override;
    void ShowServerLine(const std::string& text) override { m_view->AppendServerLine(text); }
    void ShowChatLine(const lobby::ChatLineFields& line) override { m_view->AppendChatLine(line); }
    void RunStartStep() override;
    void HostResumed() override;
    void SoloStopped(const std::string&) override {}
    void SoloTerminated() override { m_view->CloseActionPopup(); }
    void LeftRoom(const std::string& driverName) override;
    void RoomClosing() override;
    void CloseWindow() override;
    void LobbyLostForGood() override { StopHostPorts(); }

    // The driver's actions.
    void PressAction();
    // The window's close button: leave, then hide.
    void PressClose();

    // Timers and the probe socket.
    void OnProbeTimer();
    void OnProbeReadable();
    void OnMonitorTimer();
    void OnPortMapTimer();

    // Called once the game process has ended (and by a failed launch).
    void ReturnFromGame();

    bool InGame() const { return m_inGame; }
    // From the start of a launch until it has returned.
    bool Launching() const { return m_launching; }
    bool Probing() const { return m_probing; }
    bool Racing() const { return m_monitor.Racing(); }
    const lobby::RoomSettings& LaunchedRoom() const { return m_launchedRoom; }
    const std::string& HostName() const { return m_hostName; }
    // Null without a port mapper.
    const HostPortMapping* HostPorts() const { return m_hostPorts.get(); }

private:
    const std::string& Me() const { return m_session.UserName(); }
    bool IAmHost() const { return !m_hostName.empty() && m_hostName == Me(); }
    void StartProbe(const std::string& hostAddress);
    // Opens the probe's socket, when it is not open yet.
    void OpenProbe();
    // Whether the launch of `visit` into `roomName` is still wanted after a wait.
    bool StillLaunching(std::uint64_t visit, const std::string& roomName) const;
    // Stops the probe; when `mayLaunch` and the host had answered, launches.
    void StopProbe(bool mayLaunch);
    void Launch();
    void LeaveStep();
    games::LaunchRequest MakeRequest(const lobby::RoomSettings& room) const;
    void RefreshMemberPanel();
    void StartHostPorts(const lobby::RoomSettings& room);
    void StopHostPorts();

    lobby::LobbySession& m_session;
    lobby::LobbyCommands& m_commands;
    lobby::LobbyWindows& m_windows;
    platform::Prompts& m_prompts;
    class DetachedView;
    std::unique_ptr<RoomVisitView> m_detached;
    RoomVisitView* m_view;
    const games::ModLookup& m_mods;
    games::GameStarter& m_game;
    ProbeSettings m_probeSettings;
    ProbeSocketFactory m_openSocket;

    std::string m_hostName;
    int m_raceMod = 0;
    int m_raceClass = 0;
    bool m_probing = false;
    std::string m_probeHost;
    std::unique_ptr<games::HostProbe> m_probe;
    games::RaceMonitor m_monitor;
    bool m_inGame = false;
    bool m_launching = false;
    // Counts the leaves, so that a launch can tell whether its driver left while it waited.
    std::uint64_t m_visit = 0;
    lobby::RoomSettings m_launchedRoom;
    std::function<bool()> m_hostPortsEnabled;
    std::unique_ptr<HostPortMapping> m_hostPorts;
};

} // namespace qorsa::rooms
