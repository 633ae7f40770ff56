/*
 * Turns the calls the lobby core makes into text a test can compare. The view and prompt recorders
 * append one string per action to a CallLog they hold by reference, while queries such as IsOpen()
 * answer from public fields that a test can set beforehand. The recorders of one rig share a
 * single log, so the order of calls across different windows is kept. RecordedLobby owns the log,
 * the session and the recorders and fills in the window pointers; LobbyRig adds the room window
 * and puts the commands and the dispatcher on top. The sender, the process runner and the host
 * keep vectors of their own instead.
 */
#pragma once
// Recording stand-ins for the lobby windows, the prompts and the platform, shared by the lobby
// core tests and the wire tests against the real server.
#include "core/content/text_fetcher.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_views.h"
#include "core/platform/process.h"
#include "core/platform/prompts.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qorsa::lobby::testing {

// Every window call lands in one log, as "window.Call(args)".
class CallLog {
public:
    // Entries stay in call order and repeats are kept, so a test can compare Calls() with a whole
    // expected sequence.
    void Add(std::string entry) { m_calls.push_back(std::move(entry)); }
    const std::vector<std::string>& Calls() const { return m_calls; }
    // Lets a test drop what its setup logged. Commands in RecSender, started programs and exit
    // codes are kept elsewhere and stay.
    void Clear() { m_calls.clear(); }
    // Compares whole entries, arguments included: after "rooms.Remove(A)" and "rooms.Remove(B)",
    // Count("rooms.Remove(A)") is 1 and Count("rooms.Remove") is 0.
    int Count(const std::string& entry) const {
        int n = 0;
        for (const auto& c : m_calls) {
            n += c == entry ? 1 : 0;
        }
        return n;
    }

private:
    std::vector<std::string> m_calls;
};

// Flattens a chat line to name font, sender, text font and text, with each font as
// Effects/Height/Colour/Face. For example "0/200/255/Arial|Ann|0/180/0/Arial|hi". The text comes
// last, so a bar inside it does not shift the fields before it.
inline std::string Line(const ChatLineFields& l) {
    auto font = [](const ChatFontFields& f) {
        return std::to_string(f.Effects) + "/" + std::to_string(f.Height) + "/" +
               std::to_string(f.Colour) + "/" + f.Face;
    };
    return font(l.NameFont) + "|" + l.Sender + "|" + font(l.TextFont) + "|" + l.Text;
}

struct RecMain : MainView {
    // Bound for the recorder's whole life, so the log has to outlive it. The same holds for the
    // other recorders with a `log` reference.
    CallLog& log;
    explicit RecMain(CallLog& l) : log(l) {}
    void OpenLoginPanel() override { log.Add("main.OpenLoginPanel()"); }
    void Notify(const std::string& t) override { log.Add("main.Notify(" + t + ")"); }
};

struct RecLogin : LoginView {
    CallLog& log;
    // Stands for what the user typed; a test changes it before the core asks for the name. Reading
    // it leaves no log entry.
    std::string field = "Typed";
    explicit RecLogin(CallLog& l) : log(l) {}
    std::string UserNameField() const override { return field; }
    void LoginSucceeded() override { log.Add("login.Succeeded()"); }
    void LoginFailed(const std::string& m) override { log.Add("login.Failed(" + m + ")"); }
};

struct RecRegister : RegisterView {
    CallLog& log;
    explicit RecRegister(CallLog& l) : log(l) {}
    void RegisterSucceeded() override { log.Add("register.Succeeded()"); }
    void RegisterFailed(const std::string& r) override { log.Add("register.Failed(" + r + ")"); }
};

struct RecDrivers : DriversView {
    CallLog& log;
    // A test sets this to false to play a closed window. IsOpen() logs nothing, so how often the
    // core asks does not affect an expected sequence.
    bool open = true;
    explicit RecDrivers(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    // Adding and updating give the same entry, and only the name is in it: a change to another
    // field of the driver does not show in the log.
    void AddOrUpdateDriver(const DriverEntry& d) override {
        log.Add("drivers.AddOrUpdate(" + d.Name + ")");
    }
    void RemoveDriver(const std::string& n) override { log.Add("drivers.Remove(" + n + ")"); }
    void RebuildList() override { log.Add("drivers.Rebuild()"); }
    void RefreshFilter() override { log.Add("drivers.RefreshFilter()"); }
};

struct RecRooms : RoomsView {
    CallLog& log;
    bool open = true;
    // What opening the room window through the room button registers.
    std::function<void()> onOpenRoomWindow;
    explicit RecRooms(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    void RebuildList() override { log.Add("rooms.Rebuild()"); }
    // The host is logged here but not in UpdateRoom(), where the room name alone identifies the
    // entry.
    void AddRoom(const RoomEntry& r) override {
        log.Add("rooms.Add(" + r.RoomName + "," + r.HostName + ")");
    }
    void UpdateRoom(const RoomEntry& r) override { log.Add("rooms.Update(" + r.RoomName + ")"); }
    void RemoveRoom(const std::string& n) override { log.Add("rooms.Remove(" + n + ")"); }
    void OpenRoomWindow() override {
        log.Add("rooms.OpenRoomWindow()");
        // Calling an empty std::function throws, and the hook is empty unless a test sets it. The
        // call is logged first, so whatever the hook logs comes after "rooms.OpenRoomWindow()".
        if (onOpenRoomWindow) {
            onOpenRoomWindow();
        }
    }
    void RoomFull() override { log.Add("rooms.RoomFull()"); }
    void RoomProfileFound() override { log.Add("rooms.RoomProfileFound()"); }
    void JoinedAgain() override { log.Add("rooms.JoinedAgain()"); }
};

struct RecRoom : RoomView {
    CallLog& log;
    bool open = true;
    explicit RecRoom(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    // All six fields are written in a fixed order, empty ones too: an empty SecondText shows as
    // two bars in a row, so each value can still be told by its position.
    void JoinedRoom(const JoinedRoomFields& f) override {
        log.Add("room.Joined(" + f.DriverName + "|" + f.SecondText + "|" + f.HostName + "|" +
                f.RoomName + "|" + f.FifthText + "|" + f.DataRate + ")");
    }
    void ShowServerLine(const std::string& t) override { log.Add("room.Server(" + t + ")"); }
    void ShowChatLine(const ChatLineFields& l) override { log.Add("room.Chat(" + Line(l) + ")"); }
    void RunStartStep() override { log.Add("room.Start()"); }
    void HostResumed() override { log.Add("room.HostResumed()"); }
    void SoloStopped(const std::string& t) override { log.Add("room.SoloStopped(" + t + ")"); }
    void SoloTerminated() override { log.Add("room.SoloTerminated()"); }
    void LeftRoom(const std::string& t) override { log.Add("room.Left(" + t + ")"); }
    void RoomClosing() override { log.Add("room.Closing()"); }
    // Closing also changes what IsOpen() answers, so later core code sees the room window as gone.
    // A test that goes on with the same recorder sets `open` back to true itself.
    void CloseWindow() override {
        log.Add("room.Close()");
        open = false;
    }
};

struct RecRoomDrivers : RoomDriversView {
    CallLog& log;
    bool open = true;
    explicit RecRoomDrivers(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    void Refresh() override { log.Add("roomDrivers.Refresh()"); }
    void DriverReady(const std::string& d, const std::string& s) override {
        log.Add("roomDrivers.Ready(" + d + "|" + s + ")");
    }
};

struct RecChat : ChatView {
    CallLog& log;
    bool open = true;
    explicit RecChat(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    void ShowServerLine(const std::string& t) override { log.Add("chat.Server(" + t + ")"); }
    void ShowChatLine(const ChatLineFields& l) override { log.Add("chat.Chat(" + Line(l) + ")"); }
    void AddChatRoom(const ChatRoomEntry& r) override { log.Add("chat.AddRoom(" + r.Name + ")"); }
    void RemoveChatRoom(const std::string& n) override { log.Add("chat.RemoveRoom(" + n + ")"); }
    void RebuildChatRooms() override { log.Add("chat.RebuildRooms()"); }
    void JoinChatRoom(const std::string& t) override { log.Add("chat.Join(" + t + ")"); }
    void JoinedChatRoom(const std::string& t) override { log.Add("chat.Joined(" + t + ")"); }
};

struct RecProfile : DriverProfileView {
    CallLog& log;
    bool open = true;
    explicit RecProfile(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    // The name, then the rest of the record as its codec writes it.
    void ShowCareer(const CareerRecord& c) override {
        // Skips the name and the one character after it: for the name "Ann" the rest starts at
        // index 4. The std::min matters because substr throws when the start lies past the end; a
        // wire text of just "Ann" gives min(3, 4) = 3 and an empty rest.
        const std::string wire = c.Serialize();
        log.Add("profile.Career(" + c.name + "|" +
                wire.substr(std::min(wire.size(), c.name.size() + 1)) + ")");
    }
};

struct RecTeams : TeamsView {
    CallLog& log;
    bool open = true;
    explicit RecTeams(CallLog& l) : log(l) {}
    bool IsOpen() const override { return open; }
    void Refresh() override { log.Add("teams.Refresh()"); }
};

struct RecPrivate : PrivateChatHandler {
    CallLog& log;
    explicit RecPrivate(CallLog& l) : log(l) {}
    void PrivateLine(const std::string& k, const std::string& a) override {
        log.Add("private.Line(" + k + "|" + a + ")");
    }
};

struct RecPrompts : platform::Prompts {
    CallLog& log;
    explicit RecPrompts(CallLog& l) : log(l) {}
    void MessageBox(const std::string& t) override { log.Add("prompt.Box(" + t + ")"); }
    // The question is logged and the answer is always no, so paths that need a yes are not reached
    // through this recorder.
    bool AskYesNo(const std::string& t) override {
        log.Add("prompt.Ask(" + t + ")");
        return false;
    }
    void SetStatusText(const std::string& t) override { log.Add("prompt.Status(" + t + ")"); }
};

struct RecSender : CommandSender {
    // Each command is copied into a string of its own, because a string_view need not stay valid
    // after the call. Commands are not in the shared log, so their order relative to window calls
    // cannot be read from it.
    std::vector<std::string> sent;
    void SendCommand(std::string_view c) override { sent.emplace_back(c); }
};

struct RecProcesses : platform::ProcessRunner {
    std::vector<platform::ProcessSpec> started;
    // Set to false to make Start() report a failure; the request is recorded in `started` either
    // way.
    bool startSucceeds = true;
    std::optional<platform::ProcessId> Start(const platform::ProcessSpec& request) override {
        started.push_back(request);
        // Every successful start gets the same id, so tests tell programs apart by their entries
        // in `started`, not by id.
        return startSucceeds ? std::optional<platform::ProcessId>(42) : std::nullopt;
    }
    // Together with ExitCode() returning 0, this makes a program look finished, with success, as
    // soon as it has been started.
    bool IsRunning(platform::ProcessId) override { return false; }
    std::optional<int> ExitCode(platform::ProcessId) override { return 0; }
    void Terminate(platform::ProcessId) override {}
    std::vector<platform::ProcessId>
    FindByExecutableName(const std::vector<std::string>&) override {
        return {};
    }
};

struct RecHost : LobbyHost {
    std::filesystem::path programFile = "/nonexistent/QORSA2";
    // EndProcess() only notes the code and returns, so the code that called it runs on. More than
    // one entry means the end was asked for more than once.
    std::vector<int> endedWith;
    // Independent of the text below: a test that plays a failed update sets the flag and the
    // message separately.
    bool lastUpdateFailed = false;
    std::string lastUpdateFailure;
    std::filesystem::path ProgramFile() const override { return programFile; }
    bool LastUpdateFailed() const override { return lastUpdateFailed; }
    std::string LastUpdateFailure() const override { return lastUpdateFailure; }
    void EndProcess(int code) override { endedWith.push_back(code); }
};

// A session with recorders for every window but the room window (whose stand-in differs between
// rigs), all set in `windows` and writing to one log, and recording platform ports.
struct RecordedLobby {
    // Must stay above the recorders. Members are built in the order of declaration and destroyed
    // in reverse, so the log exists before any recorder binds to it and outlasts them all.
    CallLog log;
    LobbySession session;
    LobbyWindows windows;
    RecMain main{log};
    RecLogin login{log};
    RecRegister registration{log};
    RecDrivers drivers{log};
    RecRooms rooms{log};
    RecRoomDrivers roomDrivers{log};
    RecChat chat{log};
    RecProfile profile{log};
    RecTeams teams{log};
    RecPrivate privateChat{log};
    RecPrompts prompts{log};
    RecProcesses processes;
    RecHost host;

    // The pointers lead to members of this same object, so `windows` is of use only while the rig
    // lives. windows.room is left for the derived rig to set.
    RecordedLobby() {
        windows.main = &main;
        windows.login = &login;
        windows.registration = &registration;
        windows.drivers = &drivers;
        windows.rooms = &rooms;
        windows.roomDrivers = &roomDrivers;
        windows.chat = &chat;
        windows.driverProfile = &profile;
        windows.teams = &teams;
        windows.privateChat = &privateChat;
    }
    // In a copy, the window pointers and the log references would still lead to the original's
    // members. Declaring these also keeps the compiler from adding a move.
    RecordedLobby(const RecordedLobby&) = delete;
    RecordedLobby& operator=(const RecordedLobby&) = delete;
};

// The lobby core wired to recorders, every window created and open.
struct LobbyRig : RecordedLobby {
    // The base part is complete by now, so log, session and windows can be passed on. The order
    // below counts too: the commands need the sender, and the dispatcher needs the commands.
    RecRoom room{log};
    RecSender sender;
    LobbyCommands commands{sender, prompts, session, windows};
    LobbyDispatcher dispatcher{session, windows, commands, prompts, processes, host};

    // Runs after the commands and the dispatcher have been built, so windows.room is filled in
    // only once both have been handed `windows`.
    LobbyRig() { windows.room = &room; }
};

} // namespace qorsa::lobby::testing
