#include "core/lobby/lobby_directory.h"

#include "core/common/text_fields.h"

#include <iterator>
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

const DriverEntry& LobbyDirectory::UpdateDriver(std::string_view userLine) {
    const std::string_view name = common::SplitFieldView(userLine, ',').field;
    // The lobby sends a full list in name order, so a new name usually goes at the end; one
    // search serves both the update and the insert otherwise.
    const bool last = m_drivers.empty() || std::prev(m_drivers.end())->first < name;
    const auto at = last ? m_drivers.end() : m_drivers.lower_bound(name);
    if (at != m_drivers.end() && at->first == name) {
        const int upload = at->second.UploadSpeed;
        const int download = at->second.DownloadSpeed;
        DriverEntry::ReadInto(userLine, at->second);
        at->second.UploadSpeed = upload;
        at->second.DownloadSpeed = download;
        return at->second;
    }
    // A node of the last full list, with its strings' storage, is filled in place.
    DriverMap::node_type node =
        m_spareDrivers.empty() ? m_spareDrivers.extract(m_spareDrivers.emplace().first)
                               : m_spareDrivers.extract(m_spareDrivers.begin());
    node.key().assign(name);
    DriverEntry::ReadInto(userLine, node.mapped());
    return m_drivers.insert(at, std::move(node))->second;
}

void LobbyDirectory::ClearDrivers() {
    m_spareDrivers.merge(m_drivers);
    m_drivers.clear();
}

void LobbyDirectory::EndDriversList() {
    m_spareDrivers.clear();
}

} // namespace qorsa::lobby
