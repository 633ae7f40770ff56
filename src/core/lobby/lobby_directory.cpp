#include "core/lobby/lobby_directory.h"

#include "core/common/text_fields.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

namespace qorsa::lobby {

namespace {

// A driver known already takes every field of a new line except the two speeds.
template <typename Fill> void RefillKeepingSpeeds(DriverEntry& entry, Fill fill) {
    const int upload = entry.UploadSpeed;
    const int download = entry.DownloadSpeed;
    fill(entry);
    entry.UploadSpeed = upload;
    entry.DownloadSpeed = download;
}

} // namespace

const DriverEntry* LobbyDirectory::FindDriver(const std::string& name) const {
    SettleDrivers();
    const auto it = m_drivers.find(name);
    return it == m_drivers.end() ? nullptr : &it->second;
}

// The pointer leads to the stored entry, so a caller can change the room in place. Changing
// RoomName that way would not move the entry to a new key.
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
    SettleDrivers();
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
    // The lobby sends a full list in name order, so a new name usually goes at the end. A name
    // that does not waits: every waiting name sorts before the last one here, so one that goes
    // at the end now is new, and a waiting one cannot go before an earlier line of its name.
    const bool last = m_drivers.empty() || std::prev(m_drivers.end())->first < name;
    if (!last && m_inDriversList) {
        m_waitingDrivers.push_back(FilledNode(name, userLine));
        return m_waitingDrivers.back().mapped();
    }
    const auto at = last ? m_drivers.end() : m_drivers.lower_bound(name);
    if (at != m_drivers.end() && at->first == name) {
        RefillKeepingSpeeds(at->second,
                            [&](DriverEntry& entry) { DriverEntry::ReadInto(userLine, entry); });
        return at->second;
    }
    return m_drivers.insert(at, FilledNode(name, userLine))->second;
}

DriverMap::node_type LobbyDirectory::FilledNode(std::string_view name, std::string_view userLine) {
    // A node of the last full list, with its strings' storage, is filled in place.
    DriverMap::node_type node;
    if (m_spareDrivers.empty()) {
        DriverMap fresh;
        node = fresh.extract(fresh.emplace().first);
    } else {
        node = std::move(m_spareDrivers.back());
        m_spareDrivers.pop_back();
    }
    node.key().assign(name);
    DriverEntry::ReadInto(userLine, node.mapped());
    return node;
}

void LobbyDirectory::SettleDrivers() const {
    if (m_waitingDrivers.empty()) {
        return;
    }
    // Lines of one name keep the order they came in, after the one in the map, which came first.
    // The sort moves the names' views, not the nodes.
    std::vector<std::pair<std::string_view, std::size_t>> order;
    order.reserve(m_waitingDrivers.size());
    for (std::size_t i = 0; i < m_waitingDrivers.size(); ++i) {
        order.emplace_back(m_waitingDrivers[i].key(), i);
    }
    std::sort(order.begin(), order.end());
    auto at = m_drivers.begin();
    for (const auto& [name, index] : order) {
        DriverMap::node_type& node = m_waitingDrivers[index];
        while (at != m_drivers.end() && at->first < name) {
            ++at;
        }
        if (at == m_drivers.end() || at->first != name) {
            at = m_drivers.insert(at, std::move(node));
            continue;
        }
        RefillKeepingSpeeds(at->second,
                            [&](DriverEntry& entry) { std::swap(entry, node.mapped()); });
    }
    m_waitingDrivers.clear();
}

void LobbyDirectory::ClearDrivers() {
    SettleDrivers();
    while (!m_drivers.empty()) {
        m_spareDrivers.push_back(m_drivers.extract(m_drivers.begin()));
    }
    // The nodes are filled again in the order they lie in memory, the lowest first, so a list
    // in any order writes them one after the other.
    std::sort(m_spareDrivers.begin(), m_spareDrivers.end(), [](const auto& a, const auto& b) {
        return std::less<const void*>()(&b.mapped(), &a.mapped());
    });
    m_inDriversList = true;
}

void LobbyDirectory::EndDriversList() {
    SettleDrivers();
    m_spareDrivers.clear();
    m_inDriversList = false;
}

} // namespace qorsa::lobby
