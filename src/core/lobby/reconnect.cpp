#include "core/lobby/reconnect.h"

#include "core/lobby/room_password.h"

#include "core/platform/settings_store.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace qorsa::lobby {

namespace {

constexpr const char* kMainChat = "MAIN";

} // namespace

bool ReconnectEnabled(const platform::Settings& settings) {
    return settings.GetString(kReconnectKey, kReconnectValue).value_or("Y") != "N";
}

void StoreReconnectEnabled(platform::Settings& settings, bool enabled) {
    settings.SetString(kReconnectKey, kReconnectValue, enabled ? "Y" : "N");
}

std::int64_t BackoffDelayMs(const BackoffPolicy& policy, int attempt, double random01) {
    // A base of zero or less would never grow by doubling, so it counts as 1 ms, and a limit below
    // the base is raised to it.
    const std::int64_t base = std::max<std::int64_t>(policy.baseMs, 1);
    const std::int64_t limit = std::max(policy.limitMs, base);
    std::int64_t delay = base;
    // Doubling ends as soon as the limit is reached, so a high attempt count costs no extra
    // rounds.
    for (int i = 0; i < attempt && delay < limit; ++i) {
        delay *= 2;
    }
    delay = std::min(delay, limit);
    const double jitter = std::clamp(policy.jitter, 0.0, 1.0);
    const double factor = 1.0 - jitter + 2.0 * jitter * std::clamp(random01, 0.0, 1.0);
    return std::max<std::int64_t>(1, std::llround(static_cast<double>(delay) * factor));
}

std::string WaitingText(std::int64_t delayMs) {
    // Adding 999 before the division rounds up: 1001 ms shows as 2 s, and 0 stays 0.
    const std::int64_t seconds = (std::max<std::int64_t>(delayMs, 0) + 999) / 1000;
    return "Connection to QORSA Server lost. Reconnecting in " + std::to_string(seconds) + " s...";
}

std::int64_t NextCountdownStepMs(std::int64_t remainingMs) {
    const std::int64_t part = std::max<std::int64_t>(remainingMs, 0) % 1000;
    return part == 0 ? 1000 : part;
}

std::string AttemptText(int attempt) {
    return "Reconnecting to QORSA Server (attempt " + std::to_string(attempt) + ")...";
}

std::string RefusedText(const std::string& reason) {
    return "Reconnecting stopped: " + reason;
}

bool TemporaryRefusal(const std::string& reason) {
    // The lobby's own texts for a shortage that passes, each followed by "Please try again later".
    static constexpr const char* kPassing[] = {"Too many attempts", "The server is busy",
                                               "The account database is unavailable"};
    if (reason == kAlreadyLoggedInReason) {
        return true;
    }
    return std::any_of(std::begin(kPassing), std::end(kPassing),
                       [&](const char* text) { return reason.rfind(text, 0) == 0; });
}

bool SameRoom(const lobby::RoomSettings& a, const lobby::RoomSettings& b) {
    const auto settled = [](lobby::RoomSettings room) {
        room.RoomNumber = 0;
        room.StatusFlag = false;
        room.RoomInfo.clear();
        room.RoomStatus.clear();
        return room.Serialize();
    };
    return settled(a) == settled(b);
}

bool SameChatRoom(const ChatRoomEntry& a, const ChatRoomEntry& b) {
    return a.Name == b.Name && a.Creator == b.Creator && a.Password == b.Password;
}

Reconnector::Reconnector(LobbySession& session, LobbyCommands& commands, ReconnectShell& shell,
                         const platform::Clock& clock, BackoffPolicy policy,
                         std::function<double()> random01)
    : m_session(session), m_commands(commands), m_shell(shell), m_clock(clock), m_policy(policy),
      m_random(std::move(random01)) {
    // Without a supplied source the object seeds its own engine, which lives inside the lambda and
    // so advances from call to call.
    if (!m_random) {
        m_random = [engine = std::mt19937_64(std::random_device{}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
    }
}

// LoggedOut touches only this object's own members, so destruction makes no call into the session
// or the shell.
Reconnector::~Reconnector() {
    LoggedOut();
}

// The volatile pointer keeps the compiler from dropping writes to a buffer that is about to be
// cleared.
void Reconnector::Wipe(std::string& secret) {
    // Overwritten before it is let go, so the freed memory does not keep it.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) {
        p[i] = '\0';
    }
    secret.clear();
}

bool Reconnector::Active() const {
    switch (m_state) {
    case State::AwaitingGame:
    case State::Waiting:
    case State::Connecting:
    case State::LoggingIn:
    case State::Rejoining:
        return true;
    default:
        return false;
    }
}

void Reconnector::LoginSent(const std::string& userName, const std::string& password) {
    Wipe(m_pendingPassword);
    m_pendingUser = userName;
    m_pendingPassword = password;
    m_pendingLobby = m_shell.CurrentLobby();
}

void Reconnector::LoggedOut() {
    Wipe(m_password);
    Wipe(m_pendingPassword);
    m_user.clear();
    m_pendingUser.clear();
    Disarm();
    m_offerLogin = false;
    m_state = State::Idle;
}

void Reconnector::PasswordChanged(const std::string& password) {
    if (m_user.empty() || password.empty()) {
        return;
    }
    Wipe(m_password);
    m_password = password;
}

void Reconnector::Disarm() {
    m_awaitedRoom.reset();
    m_awaitedChatRooms.clear();
    m_awaitUntilMs = 0;
    m_restoreActive.clear();
    m_rejoinSent.clear();
    m_raceAfterGame = false;
    m_mainJoinTaken = false;
}

DriverPlace Reconnector::Snapshot() const {
    DriverPlace place;
    for (const std::string& name : m_session.JoinedChatRooms()) {
        if (const ChatRoomEntry* known = m_session.Directory().FindChatRoom(name)) {
            place.chatRooms.push_back(*known);
        }
    }
    const std::string& active = m_session.CurrentChatRoom();
    const bool joined = std::any_of(place.chatRooms.begin(), place.chatRooms.end(),
                                    [&](const ChatRoomEntry& room) { return room.Name == active; });
    place.activeChatRoom = joined ? active : std::string(kMainChat);
    if (const RoomEntry* room = m_session.CurrentRoom()) {
        place.raceRoom = *room;
        place.raceRoom->Drivers.clear();
        place.host = room->HostName == m_session.UserName();
        place.downloading = m_shell.TrackDownloadRunning();
        // A lobby that keeps passwords shows a mark; the host's room is made again with his own.
        if (place.host && room->Password == kKeptPassword) {
            place.raceRoom->Password = m_session.CreatedRoomPassword();
        }
    }
    return place;
}

std::optional<std::string> Reconnector::ConnectionLost() {
    switch (m_state) {
    case State::Online:
        if (!m_shell.ReconnectAllowed()) {
            return std::nullopt;
        }
        m_place = Snapshot();
        Disarm();
        m_attempt = 0;
        m_session.SetOffline(true);
        if (m_shell.InGame()) {
            AwaitGame();
        } else {
            ScheduleNext();
        }
        return std::string(kConnectionLostLine);
    case State::Connecting:
    case State::LoggingIn:
    case State::Rejoining:
        // The attempt (or the login that followed it) failed; the place still holds.
        m_session.SetOffline(true);
        Disarm();
        ScheduleNext();
        return std::string();
    case State::Replaced:
        // The seat is another login's now: a room window here would wait for nothing.
        if (!m_shell.InGame()) {
            m_shell.CloseRoomWindow();
        }
        m_state = State::Stopped;
        m_offerLogin = true;
        m_shell.WakeIn(0);
        return std::string();
    case State::AwaitingGame:
    case State::Waiting:
    // The server closes after refusing; the user has been told why already.
    case State::Stopped:
        return std::string();
    case State::Idle:
        break;
    }
    return std::nullopt;
}

void Reconnector::ScheduleNext() {
    const std::int64_t delay = BackoffDelayMs(m_policy, m_attempt, m_random());
    m_dueMs = m_clock.NowMs() + delay;
    m_state = State::Waiting;
    m_shell.ShowReconnectState(WaitingText(delay), true);
    m_shell.WakeIn(NextCountdownStepMs(delay));
}

// No login over a running race: the game's start and its end belong to one session.
void Reconnector::AwaitGame() {
    m_state = State::AwaitingGame;
    m_loginSent = false;
    m_shell.ShowReconnectState(kWaitingForGameText, true);
    m_shell.WakeIn(m_policy.gamePollMs);
}

void Reconnector::Attempt() {
    ++m_attempt;
    m_state = State::Connecting;
    m_dueMs = m_clock.NowMs() + m_policy.attemptLimitMs;
    m_loginSent = false;
    m_roomsSeen = false;
    m_chatRoomsSeen = false;
    m_shell.ShowReconnectState(AttemptText(m_attempt), true);
    m_shell.WakeIn(m_policy.attemptLimitMs);
    m_shell.ConnectToLobby();
}

void Reconnector::Tick() {
    const std::int64_t now = m_clock.NowMs();
    switch (m_state) {
    case State::AwaitingGame:
        if (m_shell.InGame()) {
            m_shell.WakeIn(m_policy.gamePollMs);
        } else {
            ScheduleNext();
        }
        return;
    case State::Waiting:
        if (now < m_dueMs) {
            // The seconds count down on the status line.
            m_shell.ShowReconnectState(WaitingText(m_dueMs - now), true);
            m_shell.WakeIn(NextCountdownStepMs(m_dueMs - now));
        } else if (m_shell.InGame()) {
            AwaitGame();
        } else {
            Attempt();
        }
        return;
    case State::Connecting:
    case State::LoggingIn:
        if (now >= m_dueMs) {
            ScheduleNext();
        } else {
            m_shell.WakeIn(m_dueMs - now);
        }
        return;
    case State::Rejoining:
        if (m_raceAfterGame && m_shell.InGame()) {
            m_shell.WakeIn(m_policy.gamePollMs);
        } else if (m_raceAfterGame) {
            m_raceAfterGame = false;
            RejoinRace();
            FinishRejoin();
        }
        return;
    case State::Online:
        if (m_awaitUntilMs != 0 && now >= m_awaitUntilMs) {
            Disarm();
        }
        return;
    case State::Stopped:
        if (std::exchange(m_offerLogin, false)) {
            // Not a login: the accepted version opens the login panel, as at the start.
            m_shell.ConnectToLobby();
        }
        return;
    default:
        return;
    }
}

void Reconnector::ConnectFailed() {
    // A failure reported after the attempt was given up must not draw a new delay.
    if (m_state == State::Connecting) {
        ScheduleNext();
    }
}

bool Reconnector::VersionReply(bool accepted) {
    if (m_state != State::Connecting) {
        // A late reply of a given-up attempt's socket: no login panel in the middle of one.
        return Active();
    }
    if (!accepted) {
        // Updating means replacing the running program; the user chooses when.
        Stop(kReconnectNeedsUpdateText, std::string(kMainChat) + ":" + kReconnectNeedsUpdateText);
        return true;
    }
    if (m_shell.CurrentLobby() != m_lobby) {
        // The address file now names another server (or the same name without TLS): the
        // password stays with the lobby it was given to.
        Stop(kReconnectOtherLobbyText, std::string(kMainChat) + ":" + kReconnectOtherLobbyText);
        return true;
    }
    if (m_shell.InGame()) {
        AwaitGame();
        return true;
    }
    m_state = State::LoggingIn;
    m_loginSent = true;
    m_commands.Login(m_user, m_password);
    return true;
}

bool Reconnector::LoginReply(bool accepted, const std::string& message) {
    // An answer later than its attempt's limit still answers the LOGIN on the open connection.
    if (m_state == State::LoggingIn || (m_state == State::Waiting && m_loginSent)) {
        m_loginSent = false;
        if (!accepted && TemporaryRefusal(message)) {
            ScheduleNext();
        } else if (!accepted) {
            const std::string text = RefusedText(message);
            Stop(text, std::string(kMainChat) + ":" + text);
        } else {
            LoggedInAgain();
        }
        return true;
    }
    if (Active()) {
        return true;
    }
    if (accepted && !m_pendingUser.empty()) {
        Wipe(m_password);
        m_user = std::exchange(m_pendingUser, {});
        m_password = std::exchange(m_pendingPassword, {});
        m_lobby = std::exchange(m_pendingLobby, {});
        m_state = State::Online;
        m_session.SetOffline(false);
        m_session.ForgetJoinedChatRooms();
        Disarm();
    } else if (!accepted) {
        Wipe(m_pendingPassword);
        m_pendingUser.clear();
    }
    return false;
}

void Reconnector::LoggedInAgain() {
    m_state = State::Rejoining;
    m_mainJoinTaken = m_place.activeChatRoom != kMainChat;
    m_session.SetOffline(false);
    // A new session: its chat rooms are the ones the lobby confirms from now on, so that a room
    // not entered again is not taken for one he is in at the next drop.
    m_session.ForgetJoinedChatRooms();
    m_shell.LoggedInAgain();
    if (m_shell.InGame()) {
        // The game started between the LOGIN and its answer: the lobby learns it, and the room
        // waits for the game's end.
        m_commands.Suspend();
        m_raceAfterGame = true;
        m_shell.WakeIn(m_policy.gamePollMs);
    }
}

void Reconnector::RoomsListed() {
    if (m_state != State::Rejoining || m_roomsSeen) {
        return;
    }
    m_roomsSeen = true;
    if (!m_raceAfterGame) {
        RejoinRace();
    }
    if (m_chatRoomsSeen && !m_raceAfterGame) {
        FinishRejoin();
    }
}

void Reconnector::RejoinRace() {
    if (!m_place.raceRoom) {
        return;
    }
    const lobby::RoomSettings& was = *m_place.raceRoom;
    const RoomEntry* listed = m_session.Directory().FindRoom(was.RoomName);
    if (listed == nullptr) {
        // Gone with the server (or closed when its host dropped): the host makes it again and
        // joins it as a new host does; a member joins when it is back.
        m_awaitedRoom = was;
        if (m_place.host) {
            m_commands.CreateRoom(was);
        }
    } else if (!SameRoom(*listed, was)) {
        // Another room of that name: entered only through the joining rules.
        m_session.ClearCurrentRoom();
        m_session.PendingRoomName().clear();
        m_shell.CloseRoomWindow();
    } else if (!(m_place.downloading && m_shell.TrackDownloadRunning())) {
        // A join that waits for its download goes on by itself once the track is in.
        m_rejoinSent = was.RoomName;
        m_shell.JoinRaceRoom(was.RoomName);
    }
}

void Reconnector::ChatRoomsListed() {
    if (m_state != State::Rejoining || m_chatRoomsSeen) {
        return;
    }
    m_chatRoomsSeen = true;
    RejoinChatRooms();
    if (m_roomsSeen && !m_raceAfterGame) {
        FinishRejoin();
    }
}

// A lobby that keeps passwords shows a mark: a room made again takes the password its creator set.
ChatRoomEntry Reconnector::WithOwnPassword(ChatRoomEntry room) const {
    const auto& known = m_session.ChatRoomPasswords();
    const auto typed = known.find(room.Name);
    if (room.Password == kKeptPassword && typed != known.end()) {
        room.Password = typed->second;
    }
    return room;
}

// The active chat room is joined last, so its confirmation is the last to make a room current.
void Reconnector::RejoinChatRooms() {
    std::vector<ChatRoomEntry> rooms = m_place.chatRooms;
    std::stable_partition(rooms.begin(), rooms.end(), [&](const ChatRoomEntry& room) {
        return room.Name != m_place.activeChatRoom;
    });
    bool activeComes = m_place.activeChatRoom == kMainChat;
    for (const ChatRoomEntry& room : rooms) {
        const ChatRoomEntry* listed = m_session.Directory().FindChatRoom(room.Name);
        const bool back = listed != nullptr && SameChatRoom(*listed, room);
        if (listed == nullptr) {
            // Its creator makes it again (and joins it when it is announced); another's room is
            // joined if it comes back as it was.
            if (room.Creator == m_user) {
                m_commands.CreateChatRoom(WithOwnPassword(room));
            } else {
                m_awaitedChatRooms.push_back(room);
            }
        } else if (back) {
            m_commands.JoinChatRoom(room.Name);
        }
        if ((listed == nullptr || back) && room.Name == m_place.activeChatRoom) {
            activeComes = true;
            m_restoreActive = room.Name;
        }
    }
    if (!activeComes) {
        // His lines would go to a room he is no longer in.
        m_mainJoinTaken = false;
        ActivateChatRoom(kMainChat);
    }
}

void Reconnector::RoomCreated(const std::string& roomName) {
    if (!m_awaitedRoom || roomName != m_awaitedRoom->RoomName) {
        return;
    }
    const lobby::RoomSettings awaited = std::move(*m_awaitedRoom);
    m_awaitedRoom.reset();
    const RoomEntry* listed = m_session.Directory().FindRoom(roomName);
    const RoomEntry* current = m_session.CurrentRoom();
    const std::string& pending = m_session.PendingRoomName();
    // Not the same room, or the driver has gone elsewhere meanwhile.
    if (listed == nullptr || !SameRoom(*listed, awaited) ||
        (current != nullptr && current->RoomName != roomName) ||
        (!pending.empty() && pending != roomName)) {
        return;
    }
    // The rooms list may have joined the host's own new room already.
    if (current != nullptr) {
        return;
    }
    m_rejoinSent = roomName;
    m_shell.JoinRaceRoom(roomName);
}

void Reconnector::ChatRoomCreated(const std::string& chatRoomName) {
    const auto it =
        std::find_if(m_awaitedChatRooms.begin(), m_awaitedChatRooms.end(),
                     [&](const ChatRoomEntry& room) { return room.Name == chatRoomName; });
    if (it == m_awaitedChatRooms.end()) {
        return;
    }
    const ChatRoomEntry awaited = *it;
    m_awaitedChatRooms.erase(it);
    const ChatRoomEntry* listed = m_session.Directory().FindChatRoom(chatRoomName);
    if (listed != nullptr && SameChatRoom(*listed, awaited)) {
        m_commands.JoinChatRoom(chatRoomName);
    } else if (m_restoreActive == chatRoomName) {
        m_restoreActive.clear();
        ActivateChatRoom(kMainChat);
    }
}

bool Reconnector::JoinChatRoomAsked(const std::string& chatRoomName) {
    if (!m_mainJoinTaken || chatRoomName != kMainChat) {
        return false;
    }
    // Its pane is there from the first login; joined again, MAIN would become the active room.
    m_mainJoinTaken = false;
    return true;
}

void Reconnector::ChatRoomJoined(const std::string& chatRoomName) {
    if (!m_restoreActive.empty() && chatRoomName == m_restoreActive) {
        m_restoreActive.clear();
        ActivateChatRoom(chatRoomName);
    }
}

void Reconnector::ActivateChatRoom(const std::string& chatRoom) {
    if (!m_shell.ShowChatRoom(chatRoom)) {
        m_commands.ActiveChatRoom(chatRoom);
    }
}

void Reconnector::RoomJoined(const std::string& roomName) {
    if (roomName == m_rejoinSent) {
        m_rejoinSent.clear();
    }
}

void Reconnector::RoomJoinRefused() {
    if (m_rejoinSent.empty()) {
        return;
    }
    // No room window stays open for a room he is not in.
    m_rejoinSent.clear();
    m_shell.CloseRoomWindow();
}

void Reconnector::FinishRejoin() {
    m_state = State::Online;
    m_shell.ShowReconnectState({}, false);
    m_shell.ShowServerLine(kReconnectedLine);
    if (m_awaitedRoom || !m_awaitedChatRooms.empty()) {
        m_awaitUntilMs = m_clock.NowMs() + m_policy.awaitMs;
        m_shell.WakeIn(m_policy.awaitMs);
    }
}

void Reconnector::ReconnectNow() {
    if (m_state != State::Waiting) {
        return;
    }
    if (m_shell.InGame()) {
        AwaitGame();
    } else {
        Attempt();
    }
}

void Reconnector::Cancel() {
    if (!Active()) {
        return;
    }
    Stop(kReconnectCancelledText, {});
}

// Stopped for good like a refusal, whatever the state: logging in again by itself would take
// the seat back and have the other copy do the same.
void Reconnector::Replaced() {
    Wipe(m_pendingPassword);
    m_pendingUser.clear();
    m_loginSent = false;
    m_session.SetOffline(true);
    Stop(kLoggedInElsewhereText, std::string(kMainChat) + ":" + kLoggedInElsewhereText);
    m_state = State::Replaced;
}

void Reconnector::Stop(const std::string& status, const std::string& line) {
    m_state = State::Stopped;
    Disarm();
    Wipe(m_password);
    m_user.clear();
    m_shell.ShowReconnectState(status, false);
    if (!line.empty()) {
        m_shell.ShowServerLine(line);
    }
    m_shell.LostForGood();
}

} // namespace qorsa::lobby
