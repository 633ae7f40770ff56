#pragma once
// Keeping the driver's place when the lobby connection drops: waits that grow from a base to a
// limit with jitter, a new login with this session's credentials (held in memory only), and the
// chat rooms and race room to go back to. The shell drives it with its timer and socket; nothing
// here waits.
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_directory.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "core/lobby/room_settings.h"
#include "core/platform/clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::lobby {

inline constexpr const char* kReconnectKey = "QORSA\\Reconnect";
inline constexpr const char* kReconnectValue = "AutoReconnect";
// On unless the user turned it off ("N").
bool ReconnectEnabled(const platform::Settings& settings);
void StoreReconnectEnabled(platform::Settings& settings, bool enabled);

inline constexpr const char* kConnectionLostLine =
    "MAIN:THE CONNECTION WITH THE SERVER WAS LOST. RECONNECTING...";
inline constexpr const char* kReconnectedLine = "MAIN:RECONNECTED TO THE SERVER.";
inline constexpr const char* kWaitingForGameText =
    "Connection to QORSA Server lost. Reconnecting when the game has ended...";
inline constexpr const char* kReconnectCancelledText =
    "Reconnecting cancelled. Please logout and reconnect.";
inline constexpr const char* kReconnectOtherLobbyText =
    "The QORSA Server's address has changed: your password is not sent to the new one. Please "
    "logout and login again.";
inline constexpr const char* kReconnectNeedsUpdateText =
    "This version of QORSA is too old. Please logout and start it again to update.";

// Another login of this account took the seat over while this connection was open; the lobby
// closes it next.
inline constexpr const char* kLoggedInElsewhereText =
    "Your account has logged in from another place and this connection was closed. Please "
    "login again to continue here.";

// The refusals that are tried again after the next wait: the server has not yet seen the old
// connection end (a lobby that does not let a login take an open seat over), or it is short of
// something for a while.
inline constexpr const char* kAlreadyLoggedInReason = "User is already logged in";
bool TemporaryRefusal(const std::string& reason);

struct BackoffPolicy {
    std::int64_t baseMs = 1000;
    std::int64_t limitMs = 60000;
    // Each wait is scaled by a factor in [1 - jitter, 1 + jitter], so that clients dropped
    // together do not come back together.
    double jitter = 0.2;
    // An attempt that has not logged in by then is given up and the next one waits.
    std::int64_t attemptLimitMs = 20000;
    // How often a drop during a game looks whether the game has ended.
    std::int64_t gamePollMs = 1000;
    // How long after the login again a room that has gone is waited for, to be joined when it
    // is made again.
    std::int64_t awaitMs = 60000;
};

// The wait before attempt `attempt` (0 for the first): base doubled per attempt up to the limit,
// scaled by the jitter; `random01` in [0, 1).
std::int64_t BackoffDelayMs(const BackoffPolicy& policy, int attempt, double random01);

// "Connection to QORSA Server lost. Reconnecting in N s..." with N rounded up.
std::string WaitingText(std::int64_t delayMs);
// How long until the waiting text's whole seconds next change (1 to 1000 ms).
std::int64_t NextCountdownStepMs(std::int64_t remainingMs);
// "Reconnecting to QORSA Server (attempt N)..."
std::string AttemptText(int attempt);
// "Reconnecting stopped: " and the server's reason.
std::string RefusedText(const std::string& reason);

// Where the driver was when the connection dropped, and so where he goes back to: nothing is
// entered by its name alone, only the same room of the same host and settings, the same chat
// room of the same creator and password.
struct DriverPlace {
    // The chat room his lines go to.
    std::string activeChatRoom = "MAIN";
    // The chat rooms he had joined, MAIN not counted, as the list showed them; one he created
    // can be made again from its record when the server has lost it.
    std::vector<ChatRoomEntry> chatRooms;
    // The race room he sat in (or was joining), with its host and settings.
    std::optional<lobby::RoomSettings> raceRoom;
    bool host = false;
    // The join of that room waited for its track download.
    bool downloading = false;
};

// The same room: host, name, password and every setting alike; what the server fills in or
// changes as the room lives (number, address, status, members) does not count.
bool SameRoom(const lobby::RoomSettings& a, const lobby::RoomSettings& b);
bool SameChatRoom(const ChatRoomEntry& a, const ChatRoomEntry& b);

// What the keeper asks of the shell.
class ReconnectShell {
public:
    virtual ~ReconnectShell() = default;
    virtual bool ReconnectAllowed() const = 0;
    virtual bool InGame() const = 0;
    // A join waits for its track download.
    virtual bool TrackDownloadRunning() const = 0;
    // The status line and the cancel control: `status` empty hides both (the lobby is back);
    // `cancellable` shows the cancel control.
    virtual void ShowReconnectState(const std::string& status, bool cancellable) = 0;
    // Calls Tick after about this many milliseconds (replacing an earlier call).
    virtual void WakeIn(std::int64_t ms) = 0;
    // Reads the server's address and connects; the outcome comes back through the dispatcher.
    virtual void ConnectToLobby() = 0;
    // Joins the race room again as its member (the user's game profile and network rate).
    virtual void JoinRaceRoom(const std::string& roomName) = 0;
    // The room he sat in is not his to go back to: its window closes.
    virtual void CloseRoomWindow() = 0;
    // The chat window shows this chat room as the one typed into (and says so to the lobby);
    // false without a chat window.
    virtual bool ShowChatRoom(const std::string& chatRoom) = 0;
    // Logged in again: what follows a login besides the panels (the game profiles).
    virtual void LoggedInAgain() = 0;
    // A server line of the main chat.
    virtual void ShowServerLine(const std::string& text) = 0;
    // Reconnecting has stopped for good (refused, cancelled, too old).
    virtual void LostForGood() {}
    // LobbyIdentity of the lobby connected to now (or last).
    virtual std::string CurrentLobby() const = 0;
};

// The dispatcher's calls; each returns true when the keeper has handled the message itself.
class SessionKeeper {
public:
    virtual ~SessionKeeper() = default;
    // The connection closed: the main chat line to show instead of the reset line (empty for
    // none), or nullopt to behave as without reconnecting.
    virtual std::optional<std::string> ConnectionLost() = 0;
    virtual void ConnectFailed() = 0;
    // Reconnecting, or waiting for the game to end first.
    virtual bool Active() const = 0;
    virtual bool VersionReply(bool accepted) = 0;
    virtual bool LoginReply(bool accepted, const std::string& message) = 0;
    virtual void RoomsListed() = 0;
    virtual void ChatRoomsListed() = 0;
    virtual void RoomCreated(const std::string& roomName) = 0;
    virtual void ChatRoomCreated(const std::string& chatRoomName) = 0;
    // The server's JOIN_CHAT_ROOM; true when the keeper takes it (the chat window is not told).
    virtual bool JoinChatRoomAsked(const std::string& chatRoomName) = 0;
    // JOINED_CHAT_ROOM, after the chat window has had it.
    virtual void ChatRoomJoined(const std::string& chatRoomName) = 0;
    // JOINED_ROOM of the user, and a join the server refused (ROOM_FULL, ROOM_PROFILE_FOUND).
    virtual void RoomJoined(const std::string& roomName) = 0;
    virtual void RoomJoinRefused() = 0;
    // The lobby gave the seat to another login of this account (LOGGED_IN_ELSEWHERE).
    virtual void Replaced() = 0;
};

class Reconnector final : public SessionKeeper {
public:
    enum class State {
        Idle,
        Online,
        AwaitingGame,
        Waiting,
        Connecting,
        LoggingIn,
        Rejoining,
        // Another login took the seat: nothing is tried again, and once the lobby has closed
        // this connection a new one offers the login panel.
        Replaced,
        Stopped
    };

    Reconnector(LobbySession& session, LobbyCommands& commands, ReconnectShell& shell,
                const platform::Clock& clock, BackoffPolicy policy = {},
                std::function<double()> random01 = {});
    ~Reconnector() override;

    // The login panel sent LOGIN with these; they count once the server accepts them.
    void LoginSent(const std::string& userName, const std::string& password);
    // The user logged out or closed the program: nothing more is tried, the password goes.
    void LoggedOut();
    // The profile editor sent a new password; the next login uses it.
    void PasswordChanged(const std::string& password);
    // The user's cancel.
    void Cancel();
    // The user's "Reconnect now" while waiting: the attempt starts at once.
    void ReconnectNow();
    // Waiting for the next attempt (the time when "Reconnect now" applies).
    bool Waiting() const { return m_state == State::Waiting; }
    void Tick();

    // SessionKeeper.
    std::optional<std::string> ConnectionLost() override;
    void ConnectFailed() override;
    bool VersionReply(bool accepted) override;
    bool LoginReply(bool accepted, const std::string& message) override;
    void RoomsListed() override;
    void ChatRoomsListed() override;
    void RoomCreated(const std::string& roomName) override;
    void ChatRoomCreated(const std::string& chatRoomName) override;
    bool JoinChatRoomAsked(const std::string& chatRoomName) override;
    void ChatRoomJoined(const std::string& chatRoomName) override;
    void RoomJoined(const std::string& roomName) override;
    void RoomJoinRefused() override;
    void Replaced() override;

    State CurrentState() const { return m_state; }
    bool Active() const override;
    const DriverPlace& Place() const { return m_place; }
    int Attempts() const { return m_attempt; }
    bool HasCredentials() const { return !m_user.empty(); }

private:
    DriverPlace Snapshot() const;
    void ScheduleNext();
    void AwaitGame();
    void Attempt();
    void LoggedInAgain();
    void RejoinRace();
    void RejoinChatRooms();
    ChatRoomEntry WithOwnPassword(ChatRoomEntry room) const;
    void ActivateChatRoom(const std::string& chatRoom);
    void Stop(const std::string& status, const std::string& line);
    void FinishRejoin();
    void Disarm();
    static void Wipe(std::string& secret);

    LobbySession& m_session;
    LobbyCommands& m_commands;
    ReconnectShell& m_shell;
    const platform::Clock& m_clock;
    BackoffPolicy m_policy;
    std::function<double()> m_random;
    State m_state = State::Idle;
    std::string m_user;
    std::string m_password;
    std::string m_pendingUser;
    std::string m_pendingPassword;
    // The lobby the password was given to, and the one a login on its way goes to.
    std::string m_lobby;
    std::string m_pendingLobby;
    DriverPlace m_place;
    int m_attempt = 0;
    std::int64_t m_dueMs = 0;
    // The replaced session's connection has closed: the next Tick connects for the login panel.
    bool m_offerLogin = false;
    // LOGIN went out on the connection of the last attempt; its answer may still come after the
    // attempt was given up.
    bool m_loginSent = false;
    bool m_roomsSeen = false;
    bool m_chatRoomsSeen = false;
    // The game started before the race room could be joined again: it is joined when it ends.
    bool m_raceAfterGame = false;
    // The login's own JOIN_CHAT_ROOM of MAIN is not to make MAIN the active chat room.
    bool m_mainJoinTaken = false;
    // The chat room made active again once the server confirms it.
    std::string m_restoreActive;
    // The race room whose JOIN_ROOM went out again.
    std::string m_rejoinSent;
    // Rooms that had gone, joined when made again (same host and settings, same creator and
    // password) until `m_awaitUntilMs`.
    std::optional<lobby::RoomSettings> m_awaitedRoom;
    std::vector<ChatRoomEntry> m_awaitedChatRooms;
    std::int64_t m_awaitUntilMs = 0;
};

} // namespace qorsa::lobby
