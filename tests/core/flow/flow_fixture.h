/*
 * Provides fakes for what the room logic talks to: the command sender, prompts, room window, rooms
 * list, probe socket, game starter and mod lookup. The test owns the Log and must keep it alive
 * longer than the recorders; giving them all the same one is what preserves the order between
 * them. Some state is kept in public fields that tests read or set directly. A few fakes are tied
 * together: the rooms list sets the room window's shown flag, probe sockets share the queues of
 * their network, and a hook in the starter lets events arrive in mid-launch.
 */
#pragma once
// Recorders for the room logic: every command sent, every change of the room window and every
// launch go into one ordered log, so a test can compare whole sequences.
#include "core/games/game_launcher.h"
#include "core/games/game_process_watch.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "core/platform/prompts.h"
#include "core/platform/udp_socket.h"
#include "core/rooms/room_visit.h"
#include "support/idle_lobby_ports.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::flow_test {

using Log = std::vector<std::string>;

class LogSender final : public lobby::CommandSender {
public:
    explicit LogSender(Log& log) : m_log(log) {}
    void SendCommand(std::string_view command) override {
        // Copied into the log, because a string_view does not own its characters.
        m_log.push_back("send " + std::string(command));
    }

private:
    Log& m_log;
};

class LogPrompts final : public platform::Prompts {
public:
    explicit LogPrompts(Log& log) : m_log(log) {}
    void MessageBox(const std::string& text) override { m_log.push_back("box " + text); }
    // The answer is always No, so logic tested with these prompts follows its refusal path.
    bool AskYesNo(const std::string& text) override {
        m_log.push_back("ask " + text);
        return false;
    }
    void SetStatusText(const std::string& text) override { m_log.push_back("main status " + text); }

private:
    Log& m_log;
};

// Not everything reaches the main log: timers are logged only when they change, the watched socket
// is not logged, and reach lines go to a log of their own.
class LogRoomView final : public rooms::RoomVisitView {
public:
    explicit LogRoomView(Log& log) : m_log(log) {}
    bool IsShown() const override { return shown; }
    void SetActionButton(const rooms::ActionButtonLook& look) override {
        m_log.push_back("button " + look.caption);
        // Only the caption is logged; the whole look is kept for tests that check more than that.
        lastLook = look;
    }
    void SetActionEnabled(bool enabled) override {
        m_log.push_back(enabled ? "enabled" : "disabled");
        actionEnabled = enabled;
    }
    void SetStatusLine(const std::string& text) override { m_log.push_back("status " + text); }
    void AppendServerLine(const std::string& text) override { m_log.push_back("server " + text); }
    void AppendChatLine(const lobby::ChatLineFields& line) override {
        m_log.push_back("chat " + line.Text);
    }
    void ClearChatDisplay() override { m_log.push_back("clear display"); }
    void ClearChatInput() override { m_log.push_back("clear input"); }
    void CloseActionPopup() override { m_log.push_back("close popup"); }
    void Hide() override {
        m_log.push_back("hide");
        shown = false;
    }
    void SetProbeTimer(bool on) override {
        // Repeated calls leave no entry: on, on, off gives "probe timer on" and "probe timer off".
        // The flag starts false, so a first call with false logs nothing.
        if (on != probeTimer) {
            m_log.push_back(on ? "probe timer on" : "probe timer off");
        }
        probeTimer = on;
    }
    void SetMonitorTimer(bool on) override {
        if (on != monitorTimer) {
            m_log.push_back(on ? "monitor timer on" : "monitor timer off");
        }
        monitorTimer = on;
    }
    void WatchProbeSocket(const platform::DatagramSocket* socket) override {
        // Only the pointer is kept. It does not own the socket and is not cleared when the socket
        // is destroyed, so a test should not dereference it after that.
        watchedSocket = socket;
    }
    void SetReachLine(const std::string& text) override {
        // With no reach log set the line is dropped, so sequences compared in the main log are not
        // affected by it.
        if (reachLog != nullptr) {
            reachLog->push_back("line " + text);
        }
    }

    // Where the reach lines go, when a test follows them.
    Log* reachLog = nullptr;

    bool shown = false;
    const platform::DatagramSocket* watchedSocket = nullptr;
    bool actionEnabled = true;
    bool probeTimer = false;
    bool monitorTimer = false;
    rooms::ActionButtonLook lastLook;

private:
    Log& m_log;
};

// The rooms list opens the room window when JOINED_ROOM arrives.
class ShowingRoomsView final : public lobby::RoomsView {
public:
    explicit ShowingRoomsView(LogRoomView& room) : m_room(room) {}
    bool IsOpen() const override { return true; }
    void RebuildList() override {}
    void AddRoom(const lobby::RoomEntry&) override {}
    void UpdateRoom(const lobby::RoomEntry&) override {}
    void RemoveRoom(const std::string&) override {}
    // Sets the flag without a log entry, so a sequence shows the window being hidden but not being
    // opened.
    void OpenRoomWindow() override { m_room.shown = true; }
    void RoomFull() override {}
    void RoomProfileFound() override {}

private:
    LogRoomView& m_room;
};

// A probe socket whose host answers when told to.
class FakeProbeNetwork {
public:
    class Socket final : public platform::DatagramSocket {
    public:
        explicit Socket(FakeProbeNetwork& net) : m_net(net) {}
        // Lets a test see through the open flag that the room logic has let go of its socket. The
        // network must outlive its sockets, because this writes to it.
        ~Socket() override { m_net.open = false; }
        bool SendTo(const std::string& host, std::uint16_t port, std::string_view bytes) override {
            m_net.sent.push_back(host + ":" + std::to_string(port) + " " + std::string(bytes));
            return true;
        }
        std::optional<platform::Datagram> TryReceive() override {
            // Gives one datagram per call, oldest first, and nothing once the queue is empty. The
            // queue belongs to the network, so replies queued before a socket is opened are still
            // received.
            if (m_net.replies.empty()) {
                return std::nullopt;
            }
            auto reply = m_net.replies.front();
            m_net.replies.pop_front();
            return reply;
        }

    private:
        FakeProbeNetwork& m_net;
    };

    // The returned function holds references to this network and the log, so both must outlive it.
    rooms::ProbeSocketFactory Factory(Log& log) {
        return [this, &log](std::uint16_t port) -> std::unique_ptr<platform::DatagramSocket> {
            log.push_back("probe socket " + std::to_string(port));
            ++opened;
            // Checked after logging and counting, so a refused attempt still raises opened while
            // open stays as it was.
            if (refuse) {
                return nullptr;
            }
            open = true;
            return std::make_unique<Socket>(*this);
        };
    }

    // A datagram from the host's address and port (the rooms' host is 10.0.0.5).
    void HostSends(std::string bytes, std::uint16_t port = 17677) {
        replies.push_back({std::move(bytes), "10.0.0.5", port});
    }

    std::vector<std::string> sent;
    std::deque<platform::Datagram> replies;
    int opened = 0;
    bool open = false;
    bool refuse = false;
};

// Stands in for the launcher: records launches and restores.
class LogStarter final : public games::GameStarter {
public:
    explicit LogStarter(Log& log) : m_log(log) {}
    std::optional<std::filesystem::path> Launch(const games::LaunchRequest& request) override {
        m_log.push_back(std::string("launch ") + (request.isHost ? "host" : "client") + " " +
                        request.room.RoomName);
        // A copy is kept, so tests can inspect the request after the caller's own is gone.
        requests.push_back(request);
        // The launch's waits run the event loop: whatever arrives meanwhile runs here.
        if (duringLaunch) {
            // The hook is taken out and cleared before it runs, so it fires once. A launch started
            // from inside it does not run it again, and it may set a new hook for a later launch.
            auto hook = std::move(duringLaunch);
            duringLaunch = nullptr;
            hook();
        }
        // As the launcher does after each of its waits.
        if (request.stillWanted && !request.stillWanted()) {
            m_log.push_back("launch stopped");
            return std::nullopt;
        }
        // A plain failure returns nothing and adds no log entry, unlike a stopped launch.
        if (fail) {
            return std::nullopt;
        }
        // Even an empty marker path counts as a successful launch, because the optional holds a
        // value.
        return marker;
    }
    void RestoreFiles() override { m_log.push_back("restore files"); }

    bool fail = false;
    std::function<void()> duringLaunch;
    std::filesystem::path marker;
    std::vector<games::LaunchRequest> requests;

private:
    Log& m_log;
};

using test::NoProcesses;

// No program file, so an update copy can never be made.
using NoHost = test::IdleHost;

// Mods by catalogue identifier: 12 "F1 2002", 1 "GTR", 3 "RS3", 7 "F1RC".
class SampleMods : public games::ModLookup {
public:
    std::string ModNameOf(int mod) const override {
        static const std::map<int, std::string> names = {
            {12, "F1 2002"}, {1, "GTR"}, {3, "RS3"}, {7, "F1RC"}};
        const auto it = names.find(mod);
        // An unknown mod gives an empty name, not an error.
        return it == names.end() ? std::string() : it->second;
    }
    int GameOf(int mod) const override {
        // Mods 12 and 1 give game 1, mod 3 gives 2, mod 7 gives 3 and others give -1. These
        // numbers differ from the create-room catalogue, where mod 3 belongs to game 4, so the two
        // sets should not be mixed.
        return mod == 12 || mod == 1 ? 1 : (mod == 3 ? 2 : (mod == 7 ? 3 : -1));
    }
    // No mod has a track folder, game folder or profile name here, so logic that needs one takes
    // its path for a missing value.
    std::optional<std::string> TrackFolder(int, int) const override { return std::nullopt; }
    std::string GameFolder(int) const override { return {}; }
    std::string InGameProfileName(int) const override { return {}; }
};

} // namespace qorsa::flow_test
