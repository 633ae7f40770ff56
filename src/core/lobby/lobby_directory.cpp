#include "core/lobby/lobby_directory.h"

#include <utility>

namespace qorsa::lobby {

const DriverEntry* LobbyDirectory::FindDriver(const std::string& name) const {
    const auto it = m_drivers.find(name);
    return it == m_drivers.end() ? nullptr : &it->second;
}

RoomEntry* LobbyDirectory::FindRoom(const std::string& name) {
    const auto it = m_rooms.find(name);
    return it == m_rooms.end() ? nullptr : &it->second;
}

const RoomEntry* LobbyDirectory::FindRoom(const std::string& name) const {
    const auto it = m_rooms.find(name);
    return it == m_rooms.end() ? nullptr : &it->second;
}

const ChatRoomEntry* LobbyDirectory::FindChatRoom(const std::string& name) const {
    const auto it = m_chatRooms.find(name);
    return it == m_chatRooms.end() ? nullptr : &it->second;
}

const TeamEntry* LobbyDirectory::FindTeam(const std::string& name) const {
    const auto it = m_teams.find(name);
    return it == m_teams.end() ? nullptr : &it->second;
}

bool LobbyDirectory::InsertDriver(DriverEntry entry) {
    auto key = entry.Name;
    return m_drivers.try_emplace(std::move(key), std::move(entry)).second;
}

bool LobbyDirectory::InsertRoom(RoomEntry entry) {
    auto key = entry.RoomName;
    return m_rooms.try_emplace(std::move(key), std::move(entry)).second;
}

bool LobbyDirectory::InsertChatRoom(ChatRoomEntry entry) {
    auto key = entry.Name;
    return m_chatRooms.try_emplace(std::move(key), std::move(entry)).second;
}

bool LobbyDirectory::InsertTeam(TeamEntry entry) {
    auto key = entry.Name;
    return m_teams.try_emplace(std::move(key), std::move(entry)).second;
}

const DriverEntry& LobbyDirectory::UpdateDriver(DriverEntry entry) {
    auto key = entry.Name;
    auto [it, inserted] = m_drivers.try_emplace(std::move(key));
    if (inserted) {
        it->second = std::move(entry);
    } else {
        entry.UploadSpeed = it->second.UploadSpeed;
        entry.DownloadSpeed = it->second.DownloadSpeed;
        it->second = std::move(entry);
    }
    return it->second;
}

} // namespace qorsa::lobby
