#pragma once
// The lobby's state machine: who is connected and logged in, the race rooms, the chat rooms,
// and the answer to every client command. It knows nothing of sockets: bytes come in through
// Receive, everything it says goes out through a LobbyOutput, and the time comes from Tick, so
// tests and the fuzzer can drive it directly. Its handlers live in one file per concern:
// lobby_presence.cpp (drivers and their USER lines), lobby_accounts.cpp (version, registration,
// login, profile, careers), lobby_rooms.cpp (race rooms) and lobby_chat.cpp (chat, chat rooms).
#include "core/common/text_fields.h"
#include "core/lobby/room_settings.h"
#include "core/lobby/wire_records.h"
#include "lobbyd/account_store.h"
#include "lobbyd/command.h"
#include "lobbyd/credential_work.h"
#include "lobbyd/host_reach.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qorsa::lobbyd {

using ClientId = std::uint64_t;
using Clock = std::chrono::steady_clock;

class LobbyOutput {
public:
    virtual ~LobbyOutput() = default;
    // Bytes for one client; every message already ends with ";".
    virtual void Send(ClientId client, std::string_view bytes) = 0;
    // The lobby has forgotten the client; its connection is to be dropped.
    virtual void Close(ClientId client) = 0;
    // The client has logged in, or out again: a connection that has not logged in is held to
    // smaller buffers.
    virtual void Admitted(ClientId client, bool loggedIn) {}
};

struct LobbySettings {
    // Clients announcing an older version are asked to update.
    std::string minVersion = "2.117";
    // Longest command line; a longer one drops the connection.
    std::size_t lineLimit = 16 * 1024;
    // The same before login, when only VERSION, REGISTER and LOGIN count.
    std::size_t preLoginLineLimit = 1024;
    // Longest CHAT, ROOM_CHAT or DRIVER_CHAT line; a longer one is refused.
    std::size_t chatLineLimit = 4 * 1024;
    // Chat lines a client may send: a burst, refilled at this many a second.
    int chatPerSecond = 5;
    int chatBurst = 10;
    // Lines a driver's changes may make the lobby send to others (his USER line, his ready
    // mark, his room's status, a new room or chat room, a join): a burst, refilled at this many
    // a second. Past it his changes still hold, and the others hear the latest of them later.
    int broadcastsPerSecond = 2;
    int broadcastBurst = 20;
    // Chat rooms one driver may have created at a time, and in all.
    int chatRoomsPerCreator = 3;
    int chatRoomsTotal = 1000;
    // Failed logins or registrations before the connection is closed.
    int failuresPerConnection = 5;
    // Failed logins from one address within the window before it is refused for a while.
    int failuresPerAddress = 20;
    std::chrono::seconds failureWindow{600};
    // A failed login or registration is answered after this pause.
    std::chrono::milliseconds failureDelay{1000};
    // Accounts one address may register within the failure window.
    int registrationsPerAddress = 10;
    // Commands a client may send while its previous one waits for a password check.
    std::size_t queuedCommands = 1024;
    // The probe of a host's game at his race start.
    ReachSettings reach;
    // A logged-in driver whose connection ends keeps his race room and chat rooms this long, for
    // his next login to take over; 0 lets him leave at once.
    std::chrono::seconds seatGrace{60};
    // A race reported as ended sooner after its start than this is not credited.
    std::chrono::seconds minRaceLength{60};
    // A driver kicked from a room may join it again after this.
    std::chrono::seconds kickedFor{300};
};

// What the others read when a driver's connection ends while his seat is held.
std::string LostConnectionLine(std::string_view name);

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
    Lobby(AccountStore& store, CredentialWork& work, PasswordHasher hasher, LobbyOutput& output,
          LobbySettings settings);

    // `address` is the peer's network address as this server sees it; it becomes the RoomInfo of
    // the rooms that the client hosts.
    ClientId Connect(std::string address);
    void Receive(ClientId client, std::string_view bytes);
    // The connection ended. A logged-in driver's seat is held for the grace period.
    void Disconnect(ClientId client);
    // The current time; delayed answers that are due go out.
    void Tick(Clock::time_point now);
    // When Tick next has something to do, if ever.
    std::optional<Clock::time_point> NextWake() const;

    // One parsed command from a connected client.
    void Handle(ClientId client, const Command& command);

    std::size_t ClientCount() const { return m_sessions.size(); }
    bool LoggedIn(ClientId client) const;
    // True while the client waits for a password check or a delayed answer; its further input
    // is best left unread meanwhile.
    bool Waiting(ClientId client) const;
    // Forgets every client, room, chat room and counter, as if new (the fuzzer reuses one lobby).
    void Reset();

    // The socket that probes hosts' games (lobby_reach.cpp); without one nothing is probed.
    void AttachProbe(platform::DatagramSocket* socket);
    // A datagram from `address`:`port` of `length` bytes arrived on that socket.
    void ProbeAnswer(const std::string& address, std::uint16_t port, std::size_t length);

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
        // A password check or a delayed answer is outstanding; later commands wait in `queued`.
        bool waiting = false;
        std::deque<Command> queued;
        int failures = 0;
        // Chat allowance, refilled with time.
        double chatTokens = 0;
        Clock::time_point chatRefilled{};
        // Set while the connection is gone and the seat waits for the driver's next login.
        std::optional<Clock::time_point> heldUntil;
        // Broadcast allowance, and what waits for it.
        double broadcastTokens = 0;
        Clock::time_point broadcastRefilled{};
        bool userHeld = false;
        bool readyHeld = false;
        // The password offered for the next join of this room.
        std::string offeredRoom;
        std::string offeredPassword;
        // The same for a chat room.
        std::string offeredChatRoom;
        std::string offeredChatPassword;
    };

    struct Room {
        lobby::RoomSettings settings;
        bool launched = false;
        // One race is credited per launch of the host's game.
        bool credited = false;
        // Members when the race start was reported; they are credited when it ends.
        std::set<std::string> racers;
        Clock::time_point raceStarted{};
        // The status the others were last told, and whether a newer one waits for the host's
        // broadcast allowance.
        std::string announcedStatus;
        bool statusHeld = false;
        // Kicked drivers and when; they may not come back for a while.
        std::map<std::string, Clock::time_point> kicked;
    };

    // The record carries the password as it was set: the client checks a typed password
    // against it, and no command gives the server a password to check on joining.
    struct ChatRoom {
        lobby::ChatRoomEntry record;
        std::set<std::string> members;
    };

    // Failed attempts and registrations of one address within the window.
    struct AddressRecord {
        std::deque<Clock::time_point> failures;
        std::deque<Clock::time_point> registrations;
    };

    // An answer held back until `due`, then the session goes on with its queued commands.
    struct Delayed {
        ClientId client;
        std::string keyword;
        std::string argument;
        bool close;
    };

    using Handler = void (Lobby::*)(ClientId, Session&, const std::string&);
    // The commands a logged-in driver may send, each with its handler.
    static const std::unordered_map<std::string_view, Handler>& LoggedInHandlers();

    // ---- lobby.cpp: sessions, sending ----
    Session* Find(ClientId client);
    Session* Online(std::string_view name);
    bool IsSelf(const Session& s, std::string_view name) const;
    void Send(ClientId client, std::string_view keyword, std::string_view argument);
    void SendToOnline(std::string_view keyword, std::string_view argument, ClientId except = 0);
    void SendToRoom(const Room& room, std::string_view keyword, std::string_view argument);
    void SendToName(std::string_view name, std::string_view keyword, std::string_view argument);
    void Notice(ClientId client, std::string_view text);
    void Drop(ClientId client);
    void Forget(ClientId client);
    void HoldSeat(ClientId client, Session& s);
    void ExpireSeats();
    void Resume(ClientId client);
    void Answer(ClientId client, std::string keyword, std::string argument, bool failed);
    void EndSession(ClientId client, Session& s);

    // ---- lobby_broadcasts.cpp ----
    bool TakeBroadcast(Session& s);
    void Hold(ClientId client);
    Clock::time_point BroadcastDue(const Session& s) const;
    void ReleaseHeld(Clock::time_point now);
    void AnnounceRoomStatus(Room& room);
    void AnnounceReady(ClientId client, Session& s);
    bool RefuseTooFast(ClientId client, Session& s);

    // ---- lobby_presence.cpp ----
    std::string UserLine(const Session& s, bool own) const;
    std::string Activity(const Session& s) const;
    void RefreshUser(ClientId client);
    void SendDriverList(ClientId client);
    void SendTeams(ClientId client);
    void OnSetStatus(ClientId, Session&, const std::string&);
    void OnBackground(ClientId, Session&, const std::string&);
    void OnGameReset(ClientId, Session&, const std::string&);
    void OnGame(ClientId, Session&, const std::string&);
    void OnRequestDrivers(ClientId, Session&, const std::string&);

    // ---- lobby_accounts.cpp ----
    bool AddressBlocked(const std::string& address, bool registration);
    void CountFailure(Session& s);
    void CompleteLogin(ClientId client, Session& s, Account account);
    void TakeSeat(ClientId client, Session& s, ClientId held);
    void OnVersion(ClientId, Session&, const std::string&);
    void OnRegister(ClientId, Session&, const std::string&);
    void StoreRegistration(ClientId client, NewAccount account, std::string hash);
    void OnLogin(ClientId, Session&, const std::string&);
    void OnLogout(ClientId, Session&, const std::string&);
    void OnUpdateProfile(ClientId, Session&, const std::string&);
    void OnRequestCareer(ClientId, Session&, const std::string&);

    // ---- lobby_rooms.cpp ----
    void SendRoomList(ClientId client);
    static std::string RoomStatusLine(const Room& room);
    static std::string JoinedLine(const Room& room, const lobby::RoomDriverEntry& member);
    static std::string OpenStatus(const Room& room);
    static std::string LaunchedStatus(const Room& room);
    void SetRoomStatus(Room& room, std::string_view status);
    void SetReady(Room& room, const std::string& name, const char* ready);
    Room* FindRoom(std::string_view name);
    Room* HostedRoom(std::string_view host);
    void RemoveMember(Room& room, std::string_view name);
    void CloseRoom(std::string name);
    void LeaveRoom(Session& s);
    void RefuseJoin(ClientId client, std::string_view room, std::string_view reason);
    void OnRequestRooms(ClientId, Session&, const std::string&);
    void OnRoomDrivers(ClientId, Session&, const std::string&);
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
    void OnRoomPassword(ClientId, Session&, const std::string&);
    // Why the driver may not join the room, or nothing.
    std::optional<std::string> JoinRefusal(Session& s, Room& room);
    // The record as the others see it: a set password shows as kept.
    static lobby::RoomSettings Announced(const Room& room);

    // ---- lobby_reach.cpp ----
    void ProbeHost(ClientId host, const Session& s, const Room& room);
    void TickReach(Clock::time_point now);

    // ---- lobby_chat.cpp ----
    void SendChatRoomList(ClientId client);
    bool TakeChatToken(ClientId client, Session& s);
    // False, and said so, when the room's password keeps the driver out.
    bool EnterChatRoom(ClientId client, Session& s, ChatRoom& room);
    static bool MayEnter(const Session& s, const ChatRoom& room);
    static std::string AnnouncedRecord(const ChatRoom& room);
    void OnChatRoomPassword(ClientId, Session&, const std::string&);
    void LeaveChatRoom(Session& s, const std::string& name);
    void LeaveAllChatRooms(Session& s);
    void OnRequestChatRooms(ClientId, Session&, const std::string&);
    void OnChat(ClientId, Session&, const std::string&);
    void OnRoomChat(ClientId, Session&, const std::string&);
    void OnDriverChat(ClientId, Session&, const std::string&);
    void OnCreateChatRoom(ClientId, Session&, const std::string&);
    void OnJoinChatRoom(ClientId, Session&, const std::string&);
    void OnJoinedChatRoom(ClientId, Session&, const std::string&);
    void OnActiveChatRoom(ClientId, Session&, const std::string&);
    void OnLeaveChatRoom(ClientId, Session&, const std::string&);

    AccountStore& m_store;
    CredentialWork& m_work;
    PasswordHasher m_hasher;
    LobbyOutput& m_output;
    LobbySettings m_settings;
    Clock::time_point m_now{};
    ClientId m_nextClient = 1;
    int m_nextRoomNumber = 1;
    std::map<ClientId, Session> m_sessions;
    std::map<std::string, ClientId> m_online;
    std::map<std::string, Room> m_rooms;
    std::map<std::string, ChatRoom> m_chatRooms;
    std::map<std::string, AddressRecord> m_addresses;
    std::multimap<Clock::time_point, Delayed> m_delayed;
    HostReach m_reach{m_settings.reach, nullptr};
    // Held seats by when they end; an entry whose session was taken over meanwhile is stale.
    std::multimap<Clock::time_point, ClientId> m_heldSeats;
    // Drivers whose changes wait for their broadcast allowance.
    std::set<ClientId> m_held;
};

// Helpers the handler files share.
namespace detail {
inline constexpr std::string_view kMainChat = "MAIN";
inline constexpr std::size_t kMaxNameLength = 20;
inline constexpr std::size_t kMaxPasswordLength = 128;
inline constexpr std::size_t kMaxDetailLength = 50;

// Relayed free text may not end the message early: a ";" would let one client write messages
// of its own choosing into other clients' streams.
std::string Relayable(std::string_view text);
// A SERVER_CHAT text for the main chat's pane.
std::string MainChatText(std::string text);
// A chat line as it is relayed: also without control bytes, so a carriage return cannot start
// what looks like another driver's line.
std::string RelayableChat(std::string_view text);
bool HasControl(std::string_view text);
// A name that travels as one field of every list: no separators, no control bytes.
bool ValidName(std::string_view name, std::size_t minLength);
bool ValidDetail(std::string_view text);
// A room name and the password offered for it, unless the password is longer than any password.
std::optional<lobby::PasswordOfferFields> PasswordOffer(std::string_view text);
} // namespace detail

} // namespace qorsa::lobbyd
