#pragma once
// The client's copy of the lobby: drivers, race rooms, chat rooms and teams, each in a map keyed
// by name in byte order. An insert never replaces an entry that is already there.
#include "core/lobby/room_settings.h"
#include "core/lobby/wire_records.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobby {

// A race room is its settings record with its members.
using RoomEntry = lobby::RoomSettings;
using RoomDriverEntry = lobby::RoomDriverEntry;

// Keys compare byte by byte as unsigned characters, which std::string's ordering already does.
// Drivers are also found by a view of their name, without making a string of it.
using DriverMap = std::map<std::string, DriverEntry, std::less<>>;
using RoomMap = std::map<std::string, RoomEntry>;
using ChatRoomMap = std::map<std::string, ChatRoomEntry>;
using TeamMap = std::map<std::string, TeamEntry>;

class LobbyDirectory {
public:
    const DriverMap& Drivers() const {
        SettleDrivers();
        return m_drivers;
    }
    const RoomMap& Rooms() const { return m_rooms; }
    const ChatRoomMap& ChatRooms() const { return m_chatRooms; }
    const TeamMap& Teams() const { return m_teams; }

    const DriverEntry* FindDriver(const std::string& name) const;
    RoomEntry* FindRoom(const std::string& name);
    const RoomEntry* FindRoom(const std::string& name) const;
    const ChatRoomEntry* FindChatRoom(const std::string& name) const;
    const TeamEntry* FindTeam(const std::string& name) const;

    // Inserts keep an existing entry of the same key; they return true when the entry is new.
    bool InsertDriver(DriverEntry entry);
    bool InsertRoom(RoomEntry entry);
    bool InsertChatRoom(ChatRoomEntry entry);
    bool InsertTeam(TeamEntry entry);

    // The argument of a USER line: inserts a new driver, or updates a known one from every
    // field except the two speeds, which stay as the first line gave them. Returns the stored
    // entry, which stays where it is until the directory next changes.
    const DriverEntry& UpdateDriver(std::string_view userLine);

    bool EraseDriver(const std::string& name) {
        SettleDrivers();
        return m_drivers.erase(name) > 0;
    }
    bool EraseRoom(const std::string& name) { return m_rooms.erase(name) > 0; }
    bool EraseChatRoom(const std::string& name) { return m_chatRooms.erase(name) > 0; }

    // A full list begins (USERS): the entries go, and their nodes wait for the list's lines
    // until it ends (EndDriversList), so a list that comes again allocates next to nothing.
    // A list's line that is out of name order waits, filled, until the list ends or the drivers
    // are next read, and then all such lines go in sorted, in one pass over the map.
    void ClearDrivers();
    void EndDriversList();
    void ClearRooms() { m_rooms.clear(); }
    void ClearChatRooms() { m_chatRooms.clear(); }
    void ClearTeams() { m_teams.clear(); }

private:
    DriverMap::node_type FilledNode(std::string_view name, std::string_view userLine);
    void SettleDrivers() const;

    // The waiting lines are part of the drivers in every reading, so both may change there.
    mutable DriverMap m_drivers;
    mutable std::vector<DriverMap::node_type> m_waitingDrivers;
    std::vector<DriverMap::node_type> m_spareDrivers;
    bool m_inDriversList = false;
    RoomMap m_rooms;
    ChatRoomMap m_chatRooms;
    TeamMap m_teams;
};

} // namespace qorsa::lobby
