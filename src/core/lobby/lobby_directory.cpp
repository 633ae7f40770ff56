/*
 * Converts driver and chat room records between text and structs, and keeps drivers, rooms, chat
 * rooms and teams in maps keyed by name. The readers take fields strictly in sequence, so the
 * order of the statements is the record's format. The Insert methods leave an existing entry
 * alone, while UpdateDriver overwrites it except for its speeds.
 */
#include "core/lobby/lobby_directory.h"

#include "core/common/text_fields.h"

#include <utility>

namespace qorsa::lobby {

DriverEntry DriverEntry::Parse(std::string_view text) {
    common::RecordReader in(text);
    DriverEntry d;
    d.Name = in.Text();
    d.ProfileNumber = in.Int();
    d.UserStatus = in.Text();
    d.ServerStatus = in.Text();
    d.Room = in.Text();
    d.UploadSpeed = in.Int();
    d.DownloadSpeed = in.Int();
    d.Password = in.Text();
    d.RealName = in.Text();
    d.Email = in.Text();
    d.Country = in.Int();
    d.Dimmed = in.Flag();
    d.ChatRoom = in.Text();
    // Thirteen fields were read above, so the flags start at field 14. The loop stops one short of
    // the end, leaving the last flag to be read from the rest.
    for (size_t i = 0; i + 1 < d.GameFlags.size(); ++i) {
        d.GameFlags[i] = in.Flag();
    }
    // Field 24 takes the rest of the line.
    d.GameFlags.back() = common::IsFlag(in.Rest());
    return d;
}

std::string ChatRoomEntry::Serialize() const {
    common::RecordWriter out;
    // Parse reads the fields in this same order, so a change here has to be made there too.
    out.Text(Creator)
        .Flag(FirstFlag)
        .Text(Name)
        .Text(Password)
        .Text(Description)
        .Text(StartupMessage)
        .Flag(Visible);
    return out.Str();
}

ChatRoomEntry ChatRoomEntry::Parse(std::string_view text) {
    common::RecordReader in(text);
    ChatRoomEntry c;
    c.Creator = in.Text();
    c.FirstFlag = in.Flag();
    c.Name = in.Text();
    c.Password = in.Text();
    c.Description = in.Text();
    c.StartupMessage = in.Text();
    // Takes all that is left, not just the text up to the next separator.
    c.Visible = common::IsFlag(in.Rest());
    return c;
}

const DriverEntry* LobbyDirectory::FindDriver(const std::string& name) const {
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
    // The key is a copy, so the stored entry keeps its own Name when the key is moved into the
    // map. For a name already present nothing is replaced, and the result is false.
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
    // Adds an empty entry when the name is new; inserted tells the two cases apart with a single
    // lookup.
    auto [it, inserted] = m_drivers.try_emplace(std::move(key));
    if (inserted) {
        it->second = std::move(entry);
    } else {
        // The stored speeds outlive the update: with 512 and 128 stored, an entry carrying 0 and 0
        // still ends with 512 and 128. They have to be copied before the assignment below
        // overwrites them.
        entry.UploadSpeed = it->second.UploadSpeed;
        entry.DownloadSpeed = it->second.DownloadSpeed;
        it->second = std::move(entry);
    }
    return it->second;
}

} // namespace qorsa::lobby
