/*
 * Looks the current room up by its stored name on each call, so no pointer goes stale when the
 * rooms map is rebuilt.
 */
#include "core/lobby/lobby_session.h"

namespace qorsa::lobby {

RoomEntry* LobbySession::CurrentRoom() {
    return m_currentRoom ? m_directory.FindRoom(*m_currentRoom) : nullptr;
}

const RoomEntry* LobbySession::CurrentRoom() const {
    return m_currentRoom ? m_directory.FindRoom(*m_currentRoom) : nullptr;
}

bool LobbySession::SetCurrentRoom(const std::string& roomName) {
    if (m_directory.FindRoom(roomName) == nullptr) {
        // The previous room is dropped too, so false means there is no current room.
        m_currentRoom.reset();
        return false;
    }
    m_currentRoom = roomName;
    return true;
}

void LobbySession::ForgetCurrentRoomIfGone() {
    if (m_currentRoom && m_directory.FindRoom(*m_currentRoom) == nullptr) {
        m_currentRoom.reset();
    }
}

} // namespace qorsa::lobby
