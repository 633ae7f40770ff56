// Each driver's share of what the lobby tells everybody. A driver who changes faster than his
// allowance still changes: what he is (his USER line, his ready mark, his room's status) is
// held and goes out, only its latest state, when the allowance has refilled. What would add
// something new (a room, a chat room, a join) is refused instead.
#include "lobbyd/lobby.h"

#include <algorithm>

namespace qorsa::lobbyd {

using namespace detail;

// Takes one line from the allowance when it has one.
bool Lobby::TakeBroadcast(Session& s) {
    const double elapsed = std::chrono::duration<double>(m_now - s.broadcastRefilled).count();
    s.broadcastRefilled = m_now;
    s.broadcastTokens = std::min<double>(m_settings.broadcastBurst,
                                         s.broadcastTokens + std::max(0.0, elapsed) *
                                                                 m_settings.broadcastsPerSecond);
    if (s.broadcastTokens < 1.0) {
        return false;
    }
    s.broadcastTokens -= 1.0;
    return true;
}

void Lobby::Hold(ClientId client) {
    m_held.insert(client);
}

Clock::time_point Lobby::BroadcastDue(const Session& s) const {
    const double missing = std::max(0.0, 1.0 - s.broadcastTokens);
    return s.broadcastRefilled +
           std::chrono::duration_cast<Clock::duration>(
               std::chrono::duration<double>(missing / m_settings.broadcastsPerSecond));
}

// What each held driver may send now goes out: his room's status first, since his USER line
// reads it, then his ready mark, then the line itself.
void Lobby::ReleaseHeld(Clock::time_point now) {
    const std::vector<ClientId> held(m_held.begin(), m_held.end());
    for (const ClientId client : held) {
        Session* s = Find(client);
        if (!s || s->name.empty()) {
            m_held.erase(client);
            continue;
        }
        if (BroadcastDue(*s) > now) {
            continue;
        }
        m_held.erase(client);
        if (Room* hosted = HostedRoom(s->name); hosted && hosted->statusHeld) {
            AnnounceRoomStatus(*hosted);
        }
        if (s->readyHeld) {
            AnnounceReady(client, *s);
        }
        if (s->userHeld) {
            s->userHeld = false;
            RefreshUser(client);
        }
    }
}

// A room's status goes out on its host's allowance; without a host online it goes out at once.
void Lobby::AnnounceRoomStatus(Room& room) {
    room.statusHeld = false;
    if (room.settings.RoomStatus == room.announcedStatus) {
        return;
    }
    const auto host = m_online.find(room.settings.HostName);
    Session* s = host == m_online.end() ? nullptr : Find(host->second);
    if (s && !TakeBroadcast(*s)) {
        room.statusHeld = true;
        Hold(host->second);
        return;
    }
    room.announcedStatus = room.settings.RoomStatus;
    SendToOnline("ROOM_STATUS", RoomStatusLine(room));
    for (const auto& [name, member] : room.settings.Drivers) {
        const auto it = m_online.find(name);
        if (it != m_online.end()) {
            RefreshUser(it->second);
        }
    }
}

void Lobby::AnnounceReady(ClientId client, Session& s) {
    s.readyHeld = false;
    Room* room = FindRoom(s.room);
    if (!room) {
        return;
    }
    const auto it = room->settings.Drivers.find(s.name);
    if (it == room->settings.Drivers.end()) {
        return;
    }
    if (!TakeBroadcast(s)) {
        s.readyHeld = true;
        Hold(client);
        return;
    }
    SendToRoom(*room, "ROOM_DRIVER_READY",
               lobby::DriverReadyFields{s.name, it->second.ReadyState}.Serialize());
}

// For a command that would announce something new: refused, and said so, while the allowance
// is empty.
bool Lobby::RefuseTooFast(ClientId client, Session& s) {
    if (TakeBroadcast(s)) {
        return false;
    }
    Notice(client, "You are changing things too fast; wait a moment");
    return true;
}

} // namespace qorsa::lobbyd
