#pragma once
// The lobby-wide state that every window reaches: who the user is, the directory, and where the
// user is in it. The shell's application object owns one.
#include "core/lobby/lobby_directory.h"
#include "core/lobby/room_settings.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace qorsa::lobby {

class LobbySession {
public:
    // Empty before login; the first field of most commands.
    std::string& UserName() { return m_userName; }
    const std::string& UserName() const { return m_userName; }

    LobbyDirectory& Directory() { return m_directory; }
    const LobbyDirectory& Directory() const { return m_directory; }

    // Set while a full drivers list (USERS .. USERS_END) is arriving.
    bool UsersReceiving() const { return m_usersReceiving; }
    void SetUsersReceiving(bool receiving) { m_usersReceiving = receiving; }

    // The room the user is in: always an entry of the rooms map, or none. It is held by name
    // because the rooms map is rebuilt while the user sits in a room.
    RoomEntry* CurrentRoom();
    const RoomEntry* CurrentRoom() const;
    // Makes the room of that name current; false (and no current room) when the map lacks it.
    bool SetCurrentRoom(const std::string& roomName);
    void ClearCurrentRoom() { m_currentRoom.reset(); }

    // Call after the rooms map lost entries (ROOMS, ROOM_CLOSED) so the current room never
    // names a room that is gone.
    void ForgetCurrentRoomIfGone();

    // The room being joined or hosted; found again by name when the rooms list is rebuilt.
    std::string& PendingRoomName() { return m_pendingRoomName; }
    const std::string& PendingRoomName() const { return m_pendingRoomName; }

    // Empty until the chat window sets it; "MAIN" for the main chat.
    std::string& CurrentChatRoom() { return m_currentChatRoom; }
    const std::string& CurrentChatRoom() const { return m_currentChatRoom; }

    // The chat rooms the user is in, MAIN not counted: marked when the server confirms a join or
    // the user enters one from the list, unmarked when he leaves it or it closes. Kept apart from
    // the chat window, whose list is rebuilt unmarked after a race.
    const std::set<std::string>& JoinedChatRooms() const { return m_joinedChatRooms; }
    void MarkChatRoomJoined(const std::string& chatRoom, bool joined) {
        if (!joined) {
            m_joinedChatRooms.erase(chatRoom);
        } else if (chatRoom != "MAIN" && m_directory.FindChatRoom(chatRoom) != nullptr) {
            m_joinedChatRooms.insert(chatRoom);
        }
    }
    void ForgetJoinedChatRooms() { m_joinedChatRooms.clear(); }

    // The driver whose profile was last opened: target of REQUEST_CAREER and private chat.
    std::string& SelectedDriver() { return m_selectedDriver; }
    const std::string& SelectedDriver() const { return m_selectedDriver; }

    // Settings of the room being created or joined.
    lobby::RoomSettings& CurrentRoomSettings() { return m_currentRoomSettings; }
    const lobby::RoomSettings& CurrentRoomSettings() const { return m_currentRoomSettings; }

    // Set once this run has sent CREATE_ROOM: only then is one's own new room joined at once.
    bool CreatedRoom() const { return m_createdRoom; }
    // `password` as the host typed it: a lobby that keeps passwords announces only a mark, and
    // the room made again after a reconnect needs the password itself.
    void SetCreatedRoom(std::string password = {}) {
        m_createdRoom = true;
        m_createdRoomPassword = std::move(password);
    }
    const std::string& CreatedRoomPassword() const { return m_createdRoomPassword; }
    // Passwords of chat rooms the user created or entered, by room: a lobby that keeps them
    // wants them again when he comes back after a reconnect.
    std::map<std::string, std::string>& ChatRoomPasswords() { return m_chatRoomPasswords; }
    const std::map<std::string, std::string>& ChatRoomPasswords() const {
        return m_chatRoomPasswords;
    }

    // The user has sent the lobby to the background (notification area).
    bool Background() const { return m_background; }
    void SetBackground(bool background) { m_background = background; }

    // The connection dropped and is being made again: what is typed waits for it.
    bool Offline() const { return m_offline; }
    void SetOffline(bool offline) { m_offline = offline; }

private:
    std::string m_userName;
    LobbyDirectory m_directory;
    bool m_usersReceiving = false;
    std::optional<std::string> m_currentRoom;
    std::string m_pendingRoomName;
    std::string m_currentChatRoom;
    std::set<std::string> m_joinedChatRooms;
    std::string m_selectedDriver;
    lobby::RoomSettings m_currentRoomSettings;
    bool m_background = false;
    bool m_createdRoom = false;
    std::string m_createdRoomPassword;
    std::map<std::string, std::string> m_chatRoomPasswords;
    bool m_offline = false;
};

} // namespace qorsa::lobby
