// Race rooms: creating, joining, the race's start and end, leaving, kicking and closing. A room
// is the core's RoomSettings record; its members are the record's Drivers.
#include "core/common/text_fields.h"
#include "core/lobby/room_password.h"
#include "core/lobby/status_words.h"
#include "core/lobby/wire_records.h"
#include "lobbyd/lobby.h"

#include <algorithm>

namespace qorsa::lobbyd {

using common::AtoI;
using common::PassesSeparatorTest;
using namespace detail;

void Lobby::SendRoomList(ClientId client) {
    Send(client, "ROOMS", "");
    for (const auto& [name, room] : m_rooms) {
        Send(client, "ROOM", Announced(room).Serialize());
    }
    Send(client, "ROOMS_END", "");
}

std::string Lobby::RoomStatusLine(const Room& room) {
    return lobby::RoomStatusFields::Of(Announced(room)).Serialize();
}

// The fifth field travels empty.
std::string Lobby::JoinedLine(const Room& room, const lobby::RoomDriverEntry& member) {
    const auto& r = room.settings;
    const lobby::JoinedRoomFields joined{member.Name, member.SecondText, r.HostName, r.RoomName,
                                         "",          member.DataRate};
    return joined.Serialize();
}

lobby::RoomSettings Lobby::Announced(const Room& room) {
    lobby::RoomSettings shown = room.settings;
    if (!shown.Password.empty()) {
        shown.Password = std::string(lobby::kKeptPassword);
    }
    return shown;
}

// Looks at the password alone and ignores whether the host's game runs, so callers use it only
// when the room is not launched.
std::string Lobby::OpenStatus(const Room& room) {
    return std::string(room.settings.Password.empty() ? lobby::status::kOpen
                                                      : lobby::status::kPassworded);
}

// The host's game runs but no race is on: a driver may still join and connect late, unless the
// room turns gate-crashers away, which the "CLOSED" in the word tells the rooms list.
std::string Lobby::LaunchedStatus(const Room& room) {
    return std::string(room.settings.AllowGateCrashers ? lobby::status::kPractice
                                                       : lobby::status::kPracticeClosed);
}

void Lobby::SetRoomStatus(Room& room, std::string_view status) {
    if (room.settings.RoomStatus == status) {
        return;
    }
    room.settings.RoomStatus = std::string(status);
    if (!room.statusHeld) {
        AnnounceRoomStatus(room);
    }
}

void Lobby::SetReady(Room& room, const std::string& name, const char* ready) {
    const auto it = room.settings.Drivers.find(name);
    if (it == room.settings.Drivers.end()) {
        return;
    }
    it->second.ReadyState = ready;
    const auto online = m_online.find(name);
    Session* s = online == m_online.end() ? nullptr : Find(online->second);
    if (s && !s->readyHeld) {
        AnnounceReady(online->second, *s);
    }
}

// Returns null when there is no such room. OnCreateRoom refuses empty names, so a driver's empty
// s.room can be passed in and simply finds nothing.
Lobby::Room* Lobby::FindRoom(std::string_view name) {
    const auto it = m_rooms.find(std::string(name));
    return it == m_rooms.end() ? nullptr : &it->second;
}

// Searches by host, not by s.room: creating a room does not make its host a member, so between
// creating and joining his s.room is still empty and this scan is what finds his room.
Lobby::Room* Lobby::HostedRoom(std::string_view host) {
    for (auto& [name, room] : m_rooms) {
        if (room.settings.HostName == host) {
            return &room;
        }
    }
    return nullptr;
}

// Tells every member (the leaver included) and forgets the member.
void Lobby::RemoveMember(Room& room, std::string_view name) {
    // Sent while the leaver is still among the Drivers; after the erase below he would no longer
    // be reached.
    SendToRoom(room, "LEFT_ROOM", name);
    room.settings.Drivers.erase(std::string(name));
    // name is read again here and below, so it must not be a view of the Drivers key that was just
    // erased.
    room.racers.erase(std::string(name));
    // A member without a session needs no more than the erasing above. For the others the room is
    // cleared first, so that the refreshed USER line shows them outside it.
    if (Session* s = Online(name)) {
        s->room.clear();
        RefreshUser(m_online[std::string(name)]);
    }
}

// Takes the name by value because the sessions' room strings are cleared on the way; a reference
// to one of them would turn empty halfway through.
void Lobby::CloseRoom(std::string name) {
    const auto it = m_rooms.find(name);
    if (it == m_rooms.end()) {
        return;
    }
    // The room leaves the map before anybody is told, so lookups no longer find it, while the
    // local copy keeps the member list for the loops below.
    Room room = std::move(it->second);
    m_rooms.erase(it);
    for (const auto& [member, entry] : room.settings.Drivers) {
        // The host gets no ROOM_CLOSING; he learns of it through the ROOM_CLOSED that goes to
        // everybody online.
        if (member != room.settings.HostName) {
            SendToName(member, "ROOM_CLOSING", name);
        }
    }
    SendToOnline("ROOM_CLOSED", name);
    for (const auto& [member, entry] : room.settings.Drivers) {
        const auto online = m_online.find(member);
        if (online == m_online.end()) {
            continue;
        }
        // Only a session that still points at this room is cleared; one that is already elsewhere
        // keeps its room.
        if (Session* s = Find(online->second); s && s->room == name) {
            s->room.clear();
            RefreshUser(online->second);
        }
    }
}

// What leaving means depends on who leaves: the host takes the whole room down with him, while any
// other member is just removed from it.
void Lobby::LeaveRoom(Session& s) {
    if (s.room.empty()) {
        return;
    }
    // A copy, because both RemoveMember and CloseRoom clear s.room.
    const std::string roomName = s.room;
    Room* room = FindRoom(roomName);
    if (!room) {
        s.room.clear();
        return;
    }
    if (room->settings.HostName == s.name) {
        // The members hear that the host left before they hear that the room closes.
        SendToRoom(*room, "LEFT_ROOM", s.name);
        CloseRoom(roomName);
        return;
    }
    RemoveMember(*room, s.name);
}

void Lobby::OnRequestRooms(ClientId client, Session& s, const std::string& arg) {
    if (IsSelf(s, arg)) {
        SendRoomList(client);
    }
}

void Lobby::OnRoomDrivers(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName) || s.room != f.Text) {
        return;
    }
    const Room* room = FindRoom(f.Text);
    if (!room) {
        return;
    }
    lobby::RoomDriversList list{f.Text, {}};
    for (const auto& [name, member] : room->settings.Drivers) {
        list.Drivers.push_back(member);
    }
    Send(client, "ROOM_DRIVERS", list.Serialize());
}

void Lobby::OnCreateRoom(ClientId client, Session& s, const std::string& arg) {
    Room room;
    room.settings = lobby::RoomSettings::Parse(arg);
    auto& r = room.settings;
    if (!IsSelf(s, r.HostName) || arg.find(';') != std::string::npos || HasControl(arg)) {
        return;
    }
    if (!s.room.empty() || HostedRoom(s.name)) {
        Notice(client, "You are already in a room");
        return;
    }
    if (r.RoomName.empty() || !ValidDetail(r.RoomName) || !PassesSeparatorTest(r.Password)) {
        Notice(client, "Room name or password is not valid");
        return;
    }
    if (m_rooms.count(r.RoomName)) {
        Notice(client, "A room of that name already exists");
        return;
    }
    if (r.DriverLimit < 1) {
        Notice(client, "The driver limit must be at least 1");
        return;
    }
    if (RefuseTooFast(client, s)) {
        return;
    }
    r.RoomNumber = m_nextRoomNumber++;
    r.StatusFlag = false;
    r.RoomInfo = s.address;
    r.RoomStatus = OpenStatus(room);
    room.announcedStatus = r.RoomStatus;
    r.Drivers.clear();
    const std::string name = r.RoomName;
    const auto& stored = m_rooms.emplace(name, std::move(room)).first->second;
    SendToOnline("ROOM_CREATED", Announced(stored).Serialize());
}

// The client keeps a pending join until JOINED_ROOM, ROOM_FULL or ROOM_PROFILE_FOUND; a room
// that cannot be joined for another reason says why on the main chat and ends the pending join
// with ROOM_FULL, the refusal the client knows.
void Lobby::RefuseJoin(ClientId client, std::string_view room, std::string_view reason) {
    Notice(client, "Cannot join " + std::string(room) + ": " + std::string(reason));
    Send(client, "ROOM_FULL", Relayable(room));
}

void Lobby::OnJoinRoom(ClientId client, Session& s, const std::string& arg) {
    const auto join = lobby::JoinRoomFields::Parse(arg);
    const std::string& roomName = join.RoomName;
    // A line naming another driver is not a join of this client's: it changes nothing.
    if (!IsSelf(s, join.DriverName)) {
        return;
    }
    if (!s.room.empty()) {
        const Room* room = s.room == roomName ? FindRoom(roomName) : nullptr;
        if (room && room->settings.Drivers.count(s.name)) {
            // Asked twice: the same answer again, to the asker only.
            Send(client, "JOINED_ROOM", JoinedLine(*room, room->settings.Drivers.at(s.name)));
            return;
        }
        Notice(client, "You are already in the room " + s.room);
        return;
    }
    if (!ValidDetail(join.ProfileName) || !ValidDetail(join.DataRate)) {
        RefuseJoin(client, roomName, "the profile name or data rate is not valid");
        return;
    }
    Room* room = FindRoom(roomName);
    if (!room) {
        RefuseJoin(client, roomName, "the room has closed");
        return;
    }
    // A driver who hosts a room waits in that one.
    if (const Room* hosted = HostedRoom(s.name); hosted && hosted != room) {
        RefuseJoin(client, roomName, "you are hosting the room " + hosted->settings.RoomName);
        return;
    }
    if (const auto refusal = JoinRefusal(s, *room)) {
        RefuseJoin(client, roomName, *refusal);
        return;
    }
    auto& drivers = room->settings.Drivers;
    if (static_cast<long long>(drivers.size()) >= room->settings.DriverLimit) {
        Send(client, "ROOM_FULL", roomName);
        return;
    }
    const bool profileTaken = std::any_of(drivers.begin(), drivers.end(), [&](const auto& m) {
        return m.second.SecondText == join.ProfileName;
    });
    if (profileTaken) {
        Send(client, "ROOM_PROFILE_FOUND", roomName);
        return;
    }
    if (RefuseTooFast(client, s)) {
        Send(client, "ROOM_FULL", roomName);
        return;
    }
    const auto& member =
        drivers
            .emplace(s.name, lobby::RoomDriverEntry{s.name, join.ProfileName, "0", join.DataRate})
            .first->second;
    s.room = roomName;
    SendToRoom(*room, "JOINED_ROOM", JoinedLine(*room, member));
    RefreshUser(client);
}

// The room's rules, kept by the lobby itself for a client that does not check them first. The
// host always comes back into his own room.
std::optional<std::string> Lobby::JoinRefusal(Session& s, Room& room) {
    const auto& r = room.settings;
    const std::string password = s.offeredRoom == r.RoomName ? s.offeredPassword : std::string();
    s.offeredRoom.clear();
    s.offeredPassword.clear();
    if (r.HostName == s.name) {
        return std::nullopt;
    }
    if (const auto kicked = room.kicked.find(s.name); kicked != room.kicked.end()) {
        if (m_now - kicked->second < m_settings.kickedFor) {
            return "the host has sent you away";
        }
        room.kicked.erase(kicked);
    }
    if (r.RoomStatus == lobby::status::kRacing) {
        return "the race has already started";
    }
    if (r.RoomStatus == "HOTLAP") {
        return "the room is in hot-lap mode";
    }
    if (r.RoomStatus.find("CLOSED") != std::string::npos) {
        return "the room takes no late drivers";
    }
    if (!r.Password.empty() && password != r.Password) {
        return "the password is not right";
    }
    return std::nullopt;
}

// The typed password for the join that follows, kept only until then.
void Lobby::OnRoomPassword(ClientId client, Session& s, const std::string& arg) {
    if (auto offer = PasswordOffer(arg)) {
        s.offeredRoom = std::move(offer->RoomName);
        s.offeredPassword = std::move(offer->Password);
    }
}

void Lobby::OnStartRace(ClientId client, Session& s, const std::string& arg) {
    Room* room = FindRoom(arg);
    if (!room || room->settings.HostName != s.name || s.room != arg || room->launched) {
        return;
    }
    room->launched = true;
    room->credited = false;
    SendToRoom(*room, "RACE_STARTING", arg);
    SetRoomStatus(*room, LaunchedStatus(*room));
    ProbeHost(client, s, *room);
}

void Lobby::OnLaunch(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName) || s.room.empty() || s.room != f.Text) {
        return;
    }
    Send(client, "LAUNCH", f.Text);
}

void Lobby::OnSuspend(ClientId client, Session& s, const std::string& arg) {
    if (!IsSelf(s, arg)) {
        return;
    }
    s.suspended = true;
    if (Room* room = FindRoom(s.room)) {
        SetReady(*room, s.name, "1");
    }
    RefreshUser(client);
}

void Lobby::OnResume(ClientId client, Session& s, const std::string& arg) {
    if (!IsSelf(s, arg)) {
        return;
    }
    s.suspended = false;
    if (Room* room = FindRoom(s.room)) {
        SetReady(*room, s.name, "0");
        if (room->settings.HostName == s.name && room->launched) {
            // The host's game has closed: the room waits for the next start.
            room->launched = false;
            // A race cut short by the host's game closing credits nobody: a later OnRaceEnded
            // finds no racers.
            room->racers.clear();
            for (const auto& [name, m] : room->settings.Drivers) {
                if (name != s.name) {
                    SendToName(name, "HOST_RESUMED", room->settings.RoomName);
                }
            }
            SetRoomStatus(*room, OpenStatus(*room));
        }
    }
    RefreshUser(client);
}

// A race runs only in the host's launched game.
void Lobby::OnRaceStarted(ClientId client, Session& s, const std::string& arg) {
    Room* room = FindRoom(arg);
    if (!room || room->settings.HostName != s.name || s.room != arg || !room->launched) {
        return;
    }
    room->racers.clear();
    for (const auto& [name, m] : room->settings.Drivers) {
        room->racers.insert(name);
    }
    room->raceStarted = m_now;
    SetRoomStatus(*room, lobby::status::kRacing);
}

void Lobby::OnRaceEnded(ClientId client, Session& s, const std::string& arg) {
    Room* room = FindRoom(arg);
    if (!room || room->settings.HostName != s.name || s.room != arg || !room->launched) {
        return;
    }
    // Only drivers who were in the room when the race started, and still are, are credited: once
    // per launch, and only for a race that lasted as long as a race can.
    const bool counts = !room->credited && !room->racers.empty() &&
                        m_now - room->raceStarted >= m_settings.minRaceLength;
    if (counts) {
        room->credited = true;
        for (const auto& [name, m] : room->settings.Drivers) {
            if (room->racers.count(name)) {
                m_store.AddOnlineRace(name);
            }
        }
    }
    room->racers.clear();
    // The host's game still runs after a race; the room opens again when it closes (RESUME).
    SetRoomStatus(*room, room->launched ? LaunchedStatus(*room) : OpenStatus(*room));
}

void Lobby::OnLeaveRoom(ClientId client, Session& s, const std::string& arg) {
    if (IsSelf(s, arg)) {
        LeaveRoom(s);
    }
}

void Lobby::OnKickUser(ClientId client, Session& s, const std::string& arg) {
    Room* room = FindRoom(s.room);
    if (!room || room->settings.HostName != s.name || arg == s.name) {
        return;
    }
    if (room->settings.Drivers.count(arg)) {
        room->kicked[arg] = m_now;
        RemoveMember(*room, arg);
    }
}

} // namespace qorsa::lobbyd
