// Chat: the main chat and chat rooms, room chat, private lines, and the chat rooms' lifecycle.
#include "core/common/text_fields.h"
#include "lobbyd/lobby.h"

#include <algorithm>

namespace qorsa::lobbyd {

using common::IsFlag;
using common::PassesSeparatorTest;
using common::RecordWriter;
using common::SplitField;
using namespace detail;

// The chat-room record carries the password as it was set: the client checks a typed password
// against it, and no command gives the server a password to check on joining.
std::string Lobby::ChatRoomRecord(const ChatRoom& room) {
    RecordWriter w;
    w.Text(room.creator)
        .Flag(room.firstFlag)
        .Text(room.name)
        .Text(room.password)
        .Text(room.description)
        .Text(room.startup)
        .Flag(room.visible);
    return w.Str();
}

void Lobby::SendChatRoomList(ClientId client) {
    Send(client, "CHAT_ROOMS", "");
    for (const auto& [name, room] : m_chatRooms) {
        Send(client, "CHAT_ROOM", ChatRoomRecord(room));
    }
    Send(client, "CHAT_ROOMS_END", "");
}

// One chat line from the client's allowance; an empty allowance refuses the line, and says so
// once until the allowance has refilled.
bool Lobby::TakeChatToken(ClientId client, Session& s) {
    const double elapsed = std::chrono::duration<double>(m_now - s.chatRefilled).count();
    s.chatRefilled = m_now;
    s.chatTokens = std::min<double>(
        m_settings.chatBurst, s.chatTokens + std::max(0.0, elapsed) * m_settings.chatPerSecond);
    if (s.chatTokens >= 1.0) {
        s.chatTokens -= 1.0;
        return true;
    }
    if (s.chatTokens >= 0.0) {
        Notice(client, "You are sending chat lines too fast");
        // Below zero: the next refusals stay silent until a whole line has refilled.
        s.chatTokens -= 1.0;
    }
    return false;
}

// A driver who becomes a member is greeted with the room's startup message, in the room's pane.
void Lobby::EnterChatRoom(ClientId client, Session& s, ChatRoom& room) {
    if (room.name == kMainChat || !room.members.insert(s.name).second) {
        return;
    }
    if (!room.startup.empty()) {
        Send(client, "SERVER_CHAT", room.name + ":" + room.startup);
    }
}

void Lobby::LeaveChatRoom(Session& s, const std::string& name) {
    if (name == kMainChat) {
        return;
    }
    const auto it = m_chatRooms.find(name);
    if (it == m_chatRooms.end()) {
        return;
    }
    it->second.members.erase(s.name);
    if (s.activeChat == name) {
        s.activeChat = std::string(kMainChat);
    }
    if (it->second.members.empty()) {
        m_chatRooms.erase(it);
        SendToOnline("CHAT_ROOM_CLOSED", name);
    }
}

// At logout: the driver leaves every chat room, and his own rooms that nobody entered close.
void Lobby::LeaveAllChatRooms(Session& s) {
    std::vector<std::string> chats;
    for (const auto& [name, room] : m_chatRooms) {
        if (room.members.count(s.name) ||
            (room.creator == s.name && room.members.empty() && name != kMainChat)) {
            chats.push_back(name);
        }
    }
    for (const auto& name : chats) {
        const auto it = m_chatRooms.find(name);
        if (it == m_chatRooms.end()) {
            continue;
        }
        if (it->second.members.count(s.name)) {
            LeaveChatRoom(s, name);
        } else {
            m_chatRooms.erase(it);
            SendToOnline("CHAT_ROOM_CLOSED", name);
        }
    }
}

void Lobby::OnRequestChatRooms(ClientId client, Session& s, const std::string& arg) {
    if (IsSelf(s, arg)) {
        SendChatRoomList(client);
    }
}

void Lobby::OnChat(ClientId client, Session& s, const std::string& arg) {
    const auto f = Fields(arg, kChatFields);
    if (!IsSelf(s, f[4])) {
        return;
    }
    const auto target = SplitField(f[9], ':');
    const auto it = m_chatRooms.find(target.field);
    if (it == m_chatRooms.end() ||
        (target.field != kMainChat && !it->second.members.count(s.name))) {
        return;
    }
    if (!TakeChatToken(client, s)) {
        return;
    }
    const auto line = Relayable(arg);
    if (target.field == kMainChat) {
        SendToOnline("CHAT", line);
        return;
    }
    for (const auto& member : it->second.members) {
        SendToName(member, "CHAT", line);
    }
}

void Lobby::OnRoomChat(ClientId client, Session& s, const std::string& arg) {
    const auto room = SplitField(arg, ',');
    const auto f = Fields(room.rest, kChatFields);
    if (!IsSelf(s, f[4]) || s.room.empty() || s.room != room.field) {
        return;
    }
    if (const Room* r = FindRoom(room.field); r && TakeChatToken(client, s)) {
        SendToRoom(*r, "ROOM_CHAT", Relayable(arg));
    }
}

void Lobby::OnDriverChat(ClientId client, Session& s, const std::string& arg) {
    const auto own = SplitField(arg, ',');
    const auto partner = SplitField(own.rest, ',');
    const auto f = Fields(partner.rest, kChatFields);
    if (!IsSelf(s, own.field) || !IsSelf(s, f[4])) {
        return;
    }
    const auto online = m_online.find(partner.field);
    if (online == m_online.end()) {
        Notice(client, partner.field + " is not online");
        return;
    }
    if (!TakeChatToken(client, s)) {
        return;
    }
    const auto payload = Relayable(partner.rest);
    Send(online->second, "DRIVER_CHAT", s.name + "," + payload);
    Send(client, "DRIVER_CHAT_BACK", partner.field + "," + payload);
}

void Lobby::OnCreateChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = Fields(arg, 7);
    if (!IsSelf(s, f[0])) {
        return;
    }
    if (m_chatRooms.count(f[2])) {
        Notice(client, "Chat room already exists");
        return;
    }
    if (!ValidName(f[2], 2) || !ValidDetail(f[3]) || !ValidDetail(f[4]) || f[5].size() > 1024 ||
        !PassesSeparatorTest(f[5]) || HasControl(f[5])) {
        Notice(client, "Chat room name or details are not valid");
        return;
    }
    const auto own = std::count_if(m_chatRooms.begin(), m_chatRooms.end(),
                                   [&](const auto& r) { return r.second.creator == s.name; });
    if (own >= m_settings.chatRoomsPerCreator) {
        Notice(client, "You have created " + std::to_string(own) +
                           " chat rooms; close one before creating another");
        return;
    }
    if (static_cast<long long>(m_chatRooms.size()) > m_settings.chatRoomsTotal) {
        Notice(client, "The lobby holds as many chat rooms as it can");
        return;
    }
    ChatRoom room;
    room.creator = s.name;
    room.firstFlag = IsFlag(f[1]);
    room.name = f[2];
    room.password = f[3];
    room.description = f[4];
    room.startup = f[5];
    room.visible = IsFlag(f[6]);
    const auto& stored = m_chatRooms.emplace(room.name, std::move(room)).first->second;
    SendToOnline("CHAT_ROOM_CREATED", ChatRoomRecord(stored));
}

void Lobby::OnJoinChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.rest)) {
        return;
    }
    const auto it = m_chatRooms.find(f.field);
    if (it == m_chatRooms.end()) {
        Notice(client, "The chat room " + f.field + " does not exist");
        return;
    }
    // The client makes the room's pane on JOINED_CHAT_ROOM, so the greeting follows it.
    Send(client, "JOINED_CHAT_ROOM", f.field);
    EnterChatRoom(client, s, it->second);
}

// The client says so when it has made a pane; it also reports private-chat panes this way, and
// only chat rooms count. A room entered from the list (after the password prompt) arrives here
// without a JOIN_CHAT_ROOM.
void Lobby::OnJoinedChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field)) {
        return;
    }
    const auto it = m_chatRooms.find(f.rest);
    if (it != m_chatRooms.end()) {
        EnterChatRoom(client, s, it->second);
    }
}

void Lobby::OnActiveChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field)) {
        return;
    }
    const auto it = m_chatRooms.find(f.rest);
    if (it == m_chatRooms.end()) {
        return;
    }
    EnterChatRoom(client, s, it->second);
    s.activeChat = f.rest;
    RefreshUser(client);
}

void Lobby::OnLeaveChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field) || f.rest == kMainChat) {
        return;
    }
    const auto it = m_chatRooms.find(f.rest);
    if (it == m_chatRooms.end() || !it->second.members.count(s.name)) {
        return;
    }
    LeaveChatRoom(s, f.rest);
    RefreshUser(client);
}

} // namespace qorsa::lobbyd
