// Arbitrary server bytes through the receive path and the dispatcher, with every window present
// and open, so that each handler sees hostile input.
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "support/idle_lobby_ports.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace qorsa::lobby;

// Windows that accept everything and touch what they are given.
struct Windows final : MainView,
                       LoginView,
                       RegisterView,
                       DriversView,
                       RoomsView,
                       RoomView,
                       RoomDriversView,
                       ChatView,
                       DriverProfileView,
                       TeamsView,
                       PrivateChatHandler {
    // Must be set before any handler can call Refresh or RebuildList, because Walk dereferences it
    // without a check.
    const LobbySession* session = nullptr;
    std::size_t seen = 0;
    bool open = true;

    // Adds only the length. Where an override passes Serialize() or a concatenation, it is the
    // building of that string that reads the record's fields.
    void Touch(const std::string& s) { seen += s.size(); }
    // Goes through both directory maps in the middle of a handler, so the rooms and teams have to
    // be fit to iterate whenever a refresh is requested.
    void Walk() {
        for (const auto& [name, room] : session->Directory().Rooms()) {
            seen += name.size() + room.Drivers.size();
        }
        for (const auto& [name, team] : session->Directory().Teams()) {
            seen += name.size() + team.Members.size();
        }
    }

    // One answer for the whole set of views, since a single object stands behind them: they are
    // open together or closed together.
    bool IsOpen() const override { return open; }
    void OpenLoginPanel() override {}
    void Notify(const std::string& t) override { Touch(t); }
    std::string UserNameField() const override { return "Fuzzer"; }
    void LoginSucceeded() override {}
    void LoginFailed(const std::string& m) override { Touch(m); }
    void RegisterSucceeded() override {}
    void RegisterFailed(const std::string& r) override { Touch(r); }
    void AddOrUpdateDriver(const DriverEntry& d) override { Touch(d.Name); }
    void RemoveDriver(const std::string& n) override { Touch(n); }
    void AddRoom(const RoomEntry& r) override { Touch(r.Serialize()); }
    void UpdateRoom(const RoomEntry& r) override { Touch(r.GameVersion); }
    void RemoveRoom(const std::string& n) override { Touch(n); }
    void OpenRoomWindow() override {}
    void RoomFull() override {}
    void RoomProfileFound() override {}
    void JoinedRoom(const JoinedRoomFields& f) override { Touch(f.DataRate); }
    void ShowChatLine(const ChatLineFields& l) override { Touch(l.Text + l.NameFont.Face); }
    void RunStartStep() override {}
    void HostResumed() override {}
    void SoloStopped(const std::string& t) override { Touch(t); }
    void SoloTerminated() override {}
    void LeftRoom(const std::string& t) override { Touch(t); }
    void RoomClosing() override {}
    void CloseWindow() override {}
    void Refresh() override { Walk(); }
    void DriverReady(const std::string& d, const std::string& s) override { Touch(d + s); }
    void ShowServerLine(const std::string& t) override { Touch(t); }
    void AddChatRoom(const ChatRoomEntry& r) override { Touch(r.Serialize()); }
    void RemoveChatRoom(const std::string& n) override { Touch(n); }
    void RebuildChatRooms() override {}
    void RebuildList() override { Walk(); }
    void JoinChatRoom(const std::string& t) override { Touch(t); }
    void JoinedChatRoom(const std::string& t) override { Touch(t); }
    void ShowCareer(const CareerRecord& c) override { Touch(c.Serialize()); }
    void PrivateLine(const std::string& k, const std::string& a) override { Touch(k + a); }
};

// Outgoing bytes are only counted and a connection attempt is refused. Incoming bytes do not pass
// through here; the fuzz entry hands them to the connection itself.
struct Transport final : LobbyTransport {
    std::size_t sent = 0;
    bool Connect(const ServerAddress&) override { return false; }
    void Send(std::string_view bytes) override { sent += bytes.size(); }
    void Close() override {}
};

} // namespace

// Each input gets a fresh session, windows and connection, so nothing carries over and a failing
// input can be replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte is read as settings and size - 1 is computed below, which would wrap around
    // for an empty input.
    if (size == 0) {
        return 0;
    }
    // The first byte picks the receive size and whether the windows are open.
    const std::size_t piece = 1 + (data[0] & 0x3F);
    Windows windows;
    // For example, a first byte of 0xC5 gives pieces of 1 + 5 = 6 bytes, open windows and a
    // session in the background. Pieces range from 1 to 64 bytes, so the loop below moves forward
    // on every turn.
    windows.open = (data[0] & 0x40) != 0;
    LobbySession session;
    windows.session = &session;
    // The session starts with a user name and a pending room although no login or join was
    // requested, so replies that depend on them can be tried from the first byte.
    session.UserName() = "Fuzzer";
    session.PendingRoomName() = "R";
    session.SetBackground((data[0] & 0x80) != 0);

    LobbyWindows registry;
    // All eleven pointers lead to the same object, each through its own base class. None stays
    // null, so a missing window is not tried here, only a closed one.
    registry.main = &windows;
    registry.login = &windows;
    registry.registration = &windows;
    registry.drivers = &windows;
    registry.rooms = &windows;
    registry.room = &windows;
    registry.roomDrivers = &windows;
    registry.chat = &windows;
    registry.driverProfile = &windows;
    registry.teams = &windows;
    registry.privateChat = &windows;

    qorsa::test::SilentPrompts prompts;
    Transport transport;
    qorsa::test::NoFetcher fetcher;
    qorsa::test::NoProcesses processes;
    // The program file lies in a folder that does not exist, so a refused version copies nothing.
    qorsa::test::IdleHost host;
    host.programFile = "/nonexistent-qorsa-fuzz/QORSA2";
    // The connection is also the sender the commands write to, so a reply provoked by the input
    // goes back through it to the counting transport.
    LobbyConnection connection(transport, fetcher);
    LobbyCommands commands(connection, prompts, session, registry);
    LobbyDispatcher dispatcher(session, registry, commands, prompts, processes, host);
    // Attached before any data arrives, so that what the connection reports from the first piece
    // on reaches the dispatcher.
    connection.SetListener(&dispatcher);
    connection.Connect("127.0.0.1:1");

    // With a single input byte this is empty: the loop is skipped, but the close and the final
    // dispatch still run.
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Commands may be cut at any point. Ten bytes in pieces of 4 arrive as 4, 4 and 2, since
    // substr shortens the last one.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        connection.OnData(bytes.substr(at, piece));
        // The current room, when set, is always an entry of the rooms map.
        if (session.CurrentRoom() != nullptr &&
            session.Directory().FindRoom(session.CurrentRoom()->RoomName) == nullptr) {
            // Tested after every piece, so a break is caught close to the bytes that caused it.
            // Reading RoomName also goes through the pointer, which lets a memory sanitizer notice
            // a room that was already freed.
            __builtin_trap();
        }
    }
    // The close meets whatever state the pieces left, possibly in the middle of a command or in a
    // room. The dispatch after it works on that same session, not a new one.
    connection.OnClosed();
    // The same bytes in one piece through the dispatcher entry.
    dispatcher.Dispatch(bytes);
    return 0;
}
