#include "core/lobby/reconnect.h"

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
    const std::int64_t base = std::max<std::int64_t>(policy.baseMs, 1);
    const std::int64_t limit = std::max(policy.limitMs, base);
    std::int64_t delay = base;
    for (int i = 0; i < attempt && delay < limit; ++i) {
        delay *= 2;
    }
    delay = std::min(delay, limit);
    const double jitter = std::clamp(policy.jitter, 0.0, 1.0);
    const double factor = 1.0 - jitter + 2.0 * jitter * std::clamp(random01, 0.0, 1.0);
    return std::max<std::int64_t>(1, std::llround(static_cast<double>(delay) * factor));
}

std::string WaitingText(std::int64_t delayMs) {
    const std::int64_t seconds = (std::max<std::int64_t>(delayMs, 0) + 999) / 1000;
    return "Connection to QORSA Server lost. Reconnecting in " + std::to_string(seconds) + " s...";
}

std::string AttemptText(int attempt) {
    return "Reconnecting to QORSA Server (attempt " + std::to_string(attempt) + ")...";
}

std::string RefusedText(const std::string& reason) {
    return "Reconnecting stopped: " + reason;
}

Reconnector::Reconnector(LobbySession& session, LobbyCommands& commands, ReconnectShell& shell,
                         const platform::Clock& clock, BackoffPolicy policy,
                         std::function<double()> random01)
    : m_session(session), m_commands(commands), m_shell(shell), m_clock(clock), m_policy(policy),
      m_random(std::move(random01)) {
    if (!m_random) {
        m_random = [engine = std::mt19937_64(std::random_device{}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
    }
}

Reconnector::~Reconnector() {
    LoggedOut();
}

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
    m_awaitedRoom.clear();
    m_awaitedChatRooms.clear();
    m_state = State::Idle;
}

RejoinPlan Reconnector::Snapshot() const {
    RejoinPlan plan;
    for (const std::string& name : m_shell.JoinedChatRooms()) {
        if (name == kMainChat) {
            continue;
        }
        ChatRoomEntry entry;
        if (const ChatRoomEntry* known = m_session.Directory().FindChatRoom(name)) {
            entry = *known;
        }
        entry.Name = name;
        plan.chatRooms.push_back(std::move(entry));
    }
    if (const RoomEntry* room = m_session.CurrentRoom()) {
        plan.raceRoom = room->RoomName;
        plan.host = room->HostName == m_session.UserName();
        if (plan.host) {
            plan.hostedRoom = *room;
        }
    }
    return plan;
}

std::optional<std::string> Reconnector::ConnectionLost() {
    switch (m_state) {
    case State::Online:
        if (!m_shell.ReconnectAllowed()) {
            return std::nullopt;
        }
        m_plan = Snapshot();
        m_awaitedRoom.clear();
        m_awaitedChatRooms.clear();
        m_attempt = 0;
        m_session.SetOffline(true);
        if (m_shell.InGame()) {
            m_state = State::AwaitingGame;
            m_shell.ShowReconnectState(kWaitingForGameText, true);
            m_shell.WakeIn(m_policy.gamePollMs);
        } else {
            ScheduleNext();
        }
        return std::string(kConnectionLostLine);
    case State::Connecting:
    case State::LoggingIn:
    case State::Rejoining:
        // The attempt (or the login that followed it) failed; the plan still holds.
        ScheduleNext();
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
    m_shell.WakeIn(delay);
}

void Reconnector::Attempt() {
    ++m_attempt;
    m_state = State::Connecting;
    m_dueMs = m_clock.NowMs() + m_policy.attemptLimitMs;
    m_roomsSeen = false;
    m_chatRoomsSeen = false;
    m_shell.ShowReconnectState(AttemptText(m_attempt), true);
    m_shell.WakeIn(m_policy.attemptLimitMs);
    m_shell.ConnectToLobby();
}

void Reconnector::Tick() {
    switch (m_state) {
    case State::AwaitingGame:
        if (m_shell.InGame()) {
            m_shell.WakeIn(m_policy.gamePollMs);
        } else {
            ScheduleNext();
        }
        return;
    case State::Waiting:
        if (m_clock.NowMs() >= m_dueMs) {
            Attempt();
        } else {
            m_shell.WakeIn(m_dueMs - m_clock.NowMs());
        }
        return;
    case State::Connecting:
    case State::LoggingIn:
        if (m_clock.NowMs() >= m_dueMs) {
            ScheduleNext();
        } else {
            m_shell.WakeIn(m_dueMs - m_clock.NowMs());
        }
        return;
    default:
        return;
    }
}

void Reconnector::ConnectFailed() {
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
    m_state = State::LoggingIn;
    m_commands.Login(m_user, m_password);
    return true;
}

bool Reconnector::LoginReply(bool accepted, const std::string& message) {
    if (m_state == State::LoggingIn) {
        if (!accepted && message == kAlreadyLoggedInReason) {
            ScheduleNext();
            return true;
        }
        if (!accepted) {
            const std::string text = RefusedText(message);
            Stop(text, std::string(kMainChat) + ":" + text);
            return true;
        }
        m_state = State::Rejoining;
        m_session.SetOffline(false);
        m_shell.LoggedInAgain();
        return true;
    }
    if (m_state == State::Idle || m_state == State::Stopped || m_state == State::Online) {
        if (accepted && !m_pendingUser.empty()) {
            Wipe(m_password);
            m_user = std::exchange(m_pendingUser, {});
            m_password = std::exchange(m_pendingPassword, {});
            m_lobby = std::exchange(m_pendingLobby, {});
            m_state = State::Online;
            m_session.SetOffline(false);
        } else if (!accepted) {
            Wipe(m_pendingPassword);
            m_pendingUser.clear();
        }
    }
    return false;
}

void Reconnector::RoomsListed() {
    if (m_state != State::Rejoining || m_roomsSeen) {
        return;
    }
    m_roomsSeen = true;
    if (!m_plan.raceRoom.empty()) {
        if (m_session.Directory().FindRoom(m_plan.raceRoom) != nullptr) {
            m_shell.JoinRaceRoom(m_plan.raceRoom);
        } else {
            // Gone with the server (or closed when its host dropped): the host makes it again
            // and joins it as a new host does; a member joins when it is back.
            m_awaitedRoom = m_plan.raceRoom;
            if (m_plan.host) {
                m_commands.CreateRoom(m_plan.hostedRoom);
            }
        }
    }
    if (m_chatRoomsSeen) {
        FinishRejoin();
    }
}

void Reconnector::ChatRoomsListed() {
    if (m_state != State::Rejoining || m_chatRoomsSeen) {
        return;
    }
    m_chatRoomsSeen = true;
    for (const ChatRoomEntry& room : m_plan.chatRooms) {
        if (m_session.Directory().FindChatRoom(room.Name) != nullptr) {
            m_commands.JoinChatRoom(room.Name);
        } else if (room.Creator == m_user) {
            // Its creator joins it once the server announces it.
            m_commands.CreateChatRoom(room);
        } else {
            m_awaitedChatRooms.push_back(room.Name);
        }
    }
    if (m_roomsSeen) {
        FinishRejoin();
    }
}

void Reconnector::RoomCreated(const std::string& roomName) {
    if (m_awaitedRoom.empty() || roomName != m_awaitedRoom) {
        return;
    }
    m_awaitedRoom.clear();
    // The rooms list may have joined the host's own new room already.
    const RoomEntry* current = m_session.CurrentRoom();
    if (current != nullptr && current->RoomName == roomName) {
        return;
    }
    m_shell.JoinRaceRoom(roomName);
}

void Reconnector::ChatRoomCreated(const std::string& chatRoomName) {
    const auto it = std::find(m_awaitedChatRooms.begin(), m_awaitedChatRooms.end(), chatRoomName);
    if (it == m_awaitedChatRooms.end()) {
        return;
    }
    m_awaitedChatRooms.erase(it);
    m_commands.JoinChatRoom(chatRoomName);
}

void Reconnector::FinishRejoin() {
    m_state = State::Online;
    m_shell.ShowReconnectState({}, false);
    m_shell.ShowServerLine(kReconnectedLine);
}

void Reconnector::Cancel() {
    if (!Active()) {
        return;
    }
    Stop(kReconnectCancelledText, {});
}

void Reconnector::Stop(const std::string& status, const std::string& line) {
    m_state = State::Stopped;
    m_awaitedRoom.clear();
    m_awaitedChatRooms.clear();
    Wipe(m_password);
    m_user.clear();
    m_shell.ShowReconnectState(status, false);
    if (!line.empty()) {
        m_shell.ShowServerLine(line);
    }
    m_shell.LostForGood();
}

} // namespace qorsa::lobby
