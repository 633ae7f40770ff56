#pragma once
// What the dispatcher asks of each lobby window. The shell's windows implement these; a null
// pointer in LobbyWindows means the window has not been created. IsOpen() is the window's popup
// button being in the open state.
#include "core/lobby/driver_career.h"
#include "core/lobby/lobby_directory.h"
#include "core/lobby/room_settings.h"
#include "core/lobby/wire_records.h"

#include <string>
#include <vector>

namespace qorsa::lobby {

class MainView {
public:
    virtual ~MainView() = default;
    // The version was accepted: show the login panel.
    virtual void OpenLoginPanel() = 0;
    // A balloon from the notification-area icon (only asked for while in the background).
    virtual void Notify(const std::string& text) = 0;
};

class LoginView {
public:
    virtual ~LoginView() = default;
    // The user name typed into the panel, recorded as the user's name on a successful login.
    virtual std::string UserNameField() const = 0;
    virtual void LoginSucceeded() = 0;
    virtual void LoginFailed(const std::string& message) = 0;
};

class RegisterView {
public:
    virtual ~RegisterView() = default;
    virtual void RegisterSucceeded() = 0;
    virtual void RegisterFailed(const std::string& reason) = 0;
};

class DriversView {
public:
    virtual ~DriversView() = default;
    virtual bool IsOpen() const = 0;
    // Adds the driver's row, or updates it when the list already shows him.
    virtual void AddOrUpdateDriver(const DriverEntry& driver) = 0;
    virtual void RemoveDriver(const std::string& name) = 0;
    // Rebuilds every row from the drivers map.
    virtual void RebuildList() = 0;
    // The current chat room changed: a list filtered on it shows its drivers.
    virtual void RefreshFilter() {}
};

class RoomsView {
public:
    virtual ~RoomsView() = default;
    virtual bool IsOpen() const = 0;
    virtual void RebuildList() = 0;
    virtual void AddRoom(const RoomEntry& room) = 0;
    virtual void UpdateRoom(const RoomEntry& room) = 0;
    virtual void RemoveRoom(const std::string& roomName) = 0;
    // Opens the room window through the list's room button; the room window registers itself.
    virtual void OpenRoomWindow() = 0;
    virtual void RoomFull() = 0;
    virtual void RoomProfileFound() = 0;
    // Joins the room again after a reconnect, as the member the user was (no password prompt).
    virtual void Rejoin(const std::string& /*roomName*/) {}
    // The server confirmed a join while the room window stayed open (a rejoin): the list's
    // joining status goes, as when the window opens.
    virtual void JoinedAgain() {}
};

class RoomView {
public:
    virtual ~RoomView() = default;
    virtual bool IsOpen() const = 0;
    virtual void JoinedRoom(const JoinedRoomFields& fields) = 0;
    virtual void ShowServerLine(const std::string& text) = 0;
    // The text has lost its chat-room prefix already.
    virtual void ShowChatLine(const ChatLineFields& line) = 0;
    // The race is on (RACE_STARTING, or LAUNCH for a late client).
    virtual void RunStartStep() = 0;
    virtual void HostResumed() = 0;
    virtual void SoloStopped(const std::string& text) = 0;
    virtual void SoloTerminated() = 0;
    virtual void LeftRoom(const std::string& text) = 0;
    virtual void RoomClosing() = 0;
    // Closes the window (and leaves the room), as before a logout.
    virtual void CloseWindow() = 0;
    // The lobby connection is gone and will not be made again.
    virtual void LobbyLostForGood() {}
};

class RoomDriversView {
public:
    virtual ~RoomDriversView() = default;
    virtual bool IsOpen() const = 0;
    // Rebuilds the member list from the current room.
    virtual void Refresh() = 0;
    virtual void DriverReady(const std::string& driverName, const std::string& readyState) = 0;
};

class ChatView {
public:
    virtual ~ChatView() = default;
    virtual bool IsOpen() const = 0;
    // A server line; its own prefix selects the pane.
    virtual void ShowServerLine(const std::string& text) = 0;
    // The text still carries its chat-room prefix, which selects the pane.
    virtual void ShowChatLine(const ChatLineFields& line) = 0;
    virtual void AddChatRoom(const ChatRoomEntry& room) = 0;
    virtual void RemoveChatRoom(const std::string& name) = 0;
    virtual void RebuildChatRooms() = 0;
    virtual void JoinChatRoom(const std::string& text) = 0;
    virtual void JoinedChatRoom(const std::string& text) = 0;
    // Shows a joined chat room as the one typed into; false when the window does not.
    virtual bool ShowChatRoom(const std::string&) { return false; }
};

class DriverProfileView {
public:
    virtual ~DriverProfileView() = default;
    virtual bool IsOpen() const = 0;
    virtual void ShowCareer(const CareerRecord& career) = 0;
};

class TeamsView {
public:
    virtual ~TeamsView() = default;
    virtual bool IsOpen() const = 0;
    virtual void Refresh() = 0;
};

// DRIVER_CHAT and DRIVER_CHAT_BACK, handed over whole: the private chat reads its own fields.
class PrivateChatHandler {
public:
    virtual ~PrivateChatHandler() = default;
    virtual void PrivateLine(const std::string& keyword, const std::string& argument) = 0;
};

// Sees chat lines and room events before any window does: it drops the lines of ignored drivers
// and draws the user's attention to what concerns him.
class LobbyWatch {
public:
    virtual ~LobbyWatch() = default;
    // A CHAT line (its text still carries the chat-room prefix) or a ROOM_CHAT line (prefix
    // removed). False drops it from every pane; the watch may set the line's look.
    virtual bool AdmitChatLine(ChatLineFields& line, bool roomChat) = 0;
    // ROOM_DRIVERS replaced the member list of the user's room; `before` held these names.
    virtual void RoomMembersChanged(const RoomEntry& room,
                                    const std::vector<std::string>& before) = 0;
    // RACE_STARTING arrived for the user's room.
    virtual void RaceStarting(const RoomEntry& room) = 0;
};

// The windows as registered by the shell; each pointer is non-owning and may be null.
struct LobbyWindows {
    MainView* main = nullptr;
    LoginView* login = nullptr;
    RegisterView* registration = nullptr;
    DriversView* drivers = nullptr;
    RoomsView* rooms = nullptr;
    RoomView* room = nullptr;
    RoomDriversView* roomDrivers = nullptr;
    ChatView* chat = nullptr;
    DriverProfileView* driverProfile = nullptr;
    TeamsView* teams = nullptr;
    PrivateChatHandler* privateChat = nullptr;
    LobbyWatch* watch = nullptr;
};

} // namespace qorsa::lobby
