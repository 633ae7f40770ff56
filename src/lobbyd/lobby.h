#pragma once
// The lobby's state machine: who is connected and logged in, the race rooms, the chat rooms,
// and the answer to every client command. It knows nothing of sockets: bytes come in through
// Receive, and everything it says goes out through a LobbyOutput, so tests and the fuzzer can
// drive it directly.
#include "lobbyd/account_store.h"
#include "lobbyd/command.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobbyd {

using ClientId = std::uint64_t;

class LobbyOutput {
public:
    virtual ~LobbyOutput() = default;
    // Bytes for one client; every message already ends with ";".
    virtual void Send(ClientId client, std::string_view bytes) = 0;
    // The lobby has forgotten the client; its connection is to be dropped.
    virtual void Close(ClientId client) = 0;
};

struct LobbySettings {
    // Clients announcing an older version are asked to update.
    std::string minVersion = "2.117";
    std::size_t lineLimit = CommandFramer::kDefaultLimit;
};

// True when `version` is at least `minimum`, comparing dot-separated numbers one by one.
bool VersionAtLeast(std::string_view version, std::string_view minimum);

// A team travels in TEAMS as "name:admin:members" between commas.
bool ValidTeam(const Team& team);

// The eleven mods whose announcement sets the game flags of a USER line, in flag order.
inline constexpr std::array<std::string_view, 11> kFlagMods = {
    "F1 2002", "GTR",   "Alfa 147", "BMW M3", "M3League", "F1 Turbo",
    "XRL",     "F1 95", "BPR",      "RS3",    "F1RC"};

class Lobby {
public:
    Lobby(AccountStore& store, LobbyOutput& output, LobbySettings settings);

    // `address` is the peer's network address as this server sees it; it becomes the RoomInfo of
    // the rooms that the client hosts.
    ClientId Connect(std::string address);
    void Receive(ClientId client, std::string_view bytes);
    void Disconnect(ClientId client);

    // One parsed command from a connected client.
    void Handle(ClientId client, const Command& command);

    std::size_t ClientCount() const { return m_sessions.size(); }

private:
    struct Session {
        std::string address;
        CommandFramer framer;
        bool versionAccepted = false;
        // Empty until logged in.
        std::string name;
        Account account;
        std::string room;
        bool suspended = false;
        bool background = false;
        std::string activeChat = "MAIN";
        std::array<bool, kFlagMods.size()> games{};
        std::string lastPublicUser;
        std::string lastOwnUser;
    };

    struct RoomMember {
        std::string name;
        std::string profile;
        std::string ready = "0";
        std::string rate;
    };

    struct Room {
        // The wire fields of the room record, in wire order.
        std::vector<std::string> fields;
        std::vector<RoomMember> members;
        bool launched = false;
        // Members when the race start was reported; they are credited when it ends.
        std::set<std::string> racers;
    };

    struct ChatRoom {
        std::string creator;
        bool firstFlag = true;
        std::string name;
        std::string password;
        std::string description;
        std::string startup;
        bool visible = true;
        std::set<std::string> members;
    };

    using Handler = void (Lobby::*)(ClientId, Session&, const std::string&);

    Session* Find(ClientId client);
    Session* Online(std::string_view name);
    bool IsSelf(const Session& s, std::string_view name) const;

    void Send(ClientId client, std::string_view keyword, std::string_view argument);
    void SendToOnline(std::string_view keyword, std::string_view argument, ClientId except = 0);
    void SendToRoom(const Room& room, std::string_view keyword, std::string_view argument);
    void Notice(ClientId client, std::string_view text);

    std::string UserLine(const Session& s, bool own) const;
    std::string ServerStatus(const Session& s) const;
    void RefreshUser(ClientId client);
    void SendDriverList(ClientId client);
    void SendRoomList(ClientId client);
    void SendChatRoomList(ClientId client);
    void SendTeams(ClientId client);

    static std::string RoomRecord(const Room& room);
    static std::string RoomStatusLine(const Room& room);
    static std::string ChatRoomRecord(const ChatRoom& room);
    std::string OpenStatus(const Room& room) const;
    std::string LaunchedStatus(const Room& room) const;
    void SetRoomStatus(Room& room, std::string_view status);
    Room* FindRoom(std::string_view name);
    Room* HostedRoom(std::string_view host);
    void RemoveMember(Room& room, std::string_view name);
    void CloseRoom(const std::string& name);
    void LeaveRoom(Session& s);
    void LeaveChatRoom(Session& s, const std::string& name);
    void EndSession(ClientId client, Session& s);

    // Command handlers; the argument is the text after the keyword.
    void OnVersion(ClientId, Session&, const std::string&);
    void OnRegister(ClientId, Session&, const std::string&);
    void OnLogin(ClientId, Session&, const std::string&);
    void OnLogout(ClientId, Session&, const std::string&);
    void OnSetStatus(ClientId, Session&, const std::string&);
    void OnUpdateProfile(ClientId, Session&, const std::string&);
    void OnBackground(ClientId, Session&, const std::string&);
    void OnGameReset(ClientId, Session&, const std::string&);
    void OnGame(ClientId, Session&, const std::string&);
    void OnRequestDrivers(ClientId, Session&, const std::string&);
    void OnRequestRooms(ClientId, Session&, const std::string&);
    void OnRequestChatRooms(ClientId, Session&, const std::string&);
    void OnRoomDrivers(ClientId, Session&, const std::string&);
    void OnRequestCareer(ClientId, Session&, const std::string&);
    void OnCreateRoom(ClientId, Session&, const std::string&);
    void OnJoinRoom(ClientId, Session&, const std::string&);
    void OnStartRace(ClientId, Session&, const std::string&);
    void OnLaunch(ClientId, Session&, const std::string&);
    void OnSuspend(ClientId, Session&, const std::string&);
    void OnResume(ClientId, Session&, const std::string&);
    void OnRaceStarted(ClientId, Session&, const std::string&);
    void OnRaceEnded(ClientId, Session&, const std::string&);
    void OnLeaveRoom(ClientId, Session&, const std::string&);
    void OnKickUser(ClientId, Session&, const std::string&);
    void OnChat(ClientId, Session&, const std::string&);
    void OnRoomChat(ClientId, Session&, const std::string&);
    void OnDriverChat(ClientId, Session&, const std::string&);
    void OnCreateChatRoom(ClientId, Session&, const std::string&);
    void OnJoinChatRoom(ClientId, Session&, const std::string&);
    void OnJoinedChatRoom(ClientId, Session&, const std::string&);
    void OnActiveChatRoom(ClientId, Session&, const std::string&);
    void OnLeaveChatRoom(ClientId, Session&, const std::string&);

    AccountStore& m_store;
    LobbyOutput& m_output;
    LobbySettings m_settings;
    ClientId m_nextClient = 1;
    int m_nextRoomNumber = 1;
    std::map<ClientId, Session> m_sessions;
    std::map<std::string, ClientId> m_online;
    std::map<std::string, Room> m_rooms;
    std::map<std::string, ChatRoom> m_chatRooms;
};

} // namespace qorsa::lobbyd
