// Chat: the main chat and chat rooms, room chat, private lines, and the chat rooms' lifecycle.
#include "core/common/text_fields.h"
#include "core/lobby/room_password.h"
#include "lobbyd/lobby.h"

#include <algorithm>

namespace qorsa::lobbyd {

using common::PassesSeparatorTest;
using common::SplitField;
using namespace detail;

void Lobby::SendChatRoomList(ClientId client) {
    Send(client, "CHAT_ROOMS", "");
    for (const auto& [name, room] : m_chatRooms) {
        Send(client, "CHAT_ROOM", AnnouncedRecord(room));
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

// The record as the others see it: a set password shows as kept.
std::string Lobby::AnnouncedRecord(const ChatRoom& room) {
    lobby::ChatRoomEntry shown = room.record;
    if (!shown.Password.empty()) {
        shown.Password = std::string(lobby::kKeptPassword);
    }
    return shown.Serialize();
}

// A passworded room takes its creator, its members, and others with the password offered for it.
bool Lobby::MayEnter(const Session& s, const ChatRoom& room) {
    const lobby::ChatRoomEntry& record = room.record;
    return record.Password.empty() || record.Creator == s.name || room.members.count(s.name) ||
           (s.offeredChatRoom == record.Name && s.offeredChatPassword == record.Password);
}

// A driver who becomes a member is greeted with the room's startup message, in the room's pane.
bool Lobby::EnterChatRoom(ClientId client, Session& s, ChatRoom& room) {
    const lobby::ChatRoomEntry& record = room.record;
    if (record.Name == kMainChat || room.members.count(s.name)) {
        return true;
    }
    if (!MayEnter(s, room)) {
        Notice(client, "Cannot enter " + record.Name + ": the password is not right");
        return false;
    }
    room.members.insert(s.name);
    if (!record.StartupMessage.empty()) {
        Send(client, "SERVER_CHAT",
             lobby::RoutedChatText{record.Name, record.StartupMessage}.Serialize());
    }
    return true;
}

// The typed password for the chat room entered next.
void Lobby::OnChatRoomPassword(ClientId client, Session& s, const std::string& arg) {
    if (auto offer = PasswordOffer(arg)) {
        s.offeredChatRoom = std::move(offer->RoomName);
        s.offeredChatPassword = std::move(offer->Password);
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
            (room.record.Creator == s.name && room.members.empty() && name != kMainChat)) {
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
    const auto line = lobby::ChatLineFields::Parse(arg);
    if (!IsSelf(s, line.Sender)) {
        return;
    }
    const auto target = SplitField(line.Text, ':');
    const auto it = m_chatRooms.find(target.field);
    if (it == m_chatRooms.end() ||
        (target.field != kMainChat && !it->second.members.count(s.name))) {
        return;
    }
    if (!TakeChatToken(client, s)) {
        return;
    }
    const auto relayed = RelayableChat(arg);
    if (target.field == kMainChat) {
        SendToOnline("CHAT", relayed);
        return;
    }
    for (const auto& member : it->second.members) {
        SendToName(member, "CHAT", relayed);
    }
}

void Lobby::OnRoomChat(ClientId client, Session& s, const std::string& arg) {
    const auto line = lobby::RoomChatLine::Parse(arg);
    if (!IsSelf(s, line.Line.Sender) || s.room.empty() || s.room != line.RoomName) {
        return;
    }
    if (const Room* r = FindRoom(line.RoomName); r && TakeChatToken(client, s)) {
        SendToRoom(*r, "ROOM_CHAT", RelayableChat(arg));
    }
}

void Lobby::OnDriverChat(ClientId client, Session& s, const std::string& arg) {
    // The sender's own name, then the line as the partner will get it.
    const auto own = lobby::DriverCommandFields::Parse(arg);
    const auto line = lobby::PrivateChatLine::Parse(own.Text);
    if (!IsSelf(s, own.DriverName) || !IsSelf(s, line.Line.Sender)) {
        return;
    }
    const auto online = m_online.find(line.Partner);
    if (online == m_online.end()) {
        Notice(client, line.Partner + " is not online");
        return;
    }
    if (!TakeChatToken(client, s)) {
        return;
    }
    const auto payload = RelayableChat(lobby::PrivateChatLine::LineTextOf(own.Text));
    Send(online->second, "DRIVER_CHAT", lobby::PrivateChatLine::Relayed(s.name, payload));
    Send(client, "DRIVER_CHAT_BACK", lobby::PrivateChatLine::Relayed(line.Partner, payload));
}

void Lobby::OnCreateChatRoom(ClientId client, Session& s, const std::string& arg) {
    ChatRoom room;
    room.record = lobby::ChatRoomEntry::Parse(arg);
    const lobby::ChatRoomEntry& r = room.record;
    if (!IsSelf(s, r.Creator)) {
        return;
    }
    if (m_chatRooms.count(r.Name)) {
        Notice(client, "Chat room already exists");
        return;
    }
    if (!ValidName(r.Name, 2) || !ValidDetail(r.Password) || !ValidDetail(r.Description) ||
        r.StartupMessage.size() > 1024 || !PassesSeparatorTest(r.StartupMessage) ||
        HasControl(r.StartupMessage)) {
        Notice(client, "Chat room name or details are not valid");
        return;
    }
    const auto own = std::count_if(m_chatRooms.begin(), m_chatRooms.end(), [&](const auto& c) {
        return c.second.record.Creator == s.name;
    });
    if (own >= m_settings.chatRoomsPerCreator) {
        Notice(client, "You have created " + std::to_string(own) +
                           " chat rooms; close one before creating another");
        return;
    }
    if (static_cast<long long>(m_chatRooms.size()) > m_settings.chatRoomsTotal) {
        Notice(client, "The lobby holds as many chat rooms as it can");
        return;
    }
    if (RefuseTooFast(client, s)) {
        return;
    }
    const std::string name = r.Name;
    const auto& stored = m_chatRooms.emplace(name, std::move(room)).first->second;
    SendToOnline("CHAT_ROOM_CREATED", AnnouncedRecord(stored));
}

void Lobby::OnJoinChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::JoinChatRoomFields::Parse(arg);
    if (!IsSelf(s, f.DriverName)) {
        return;
    }
    const auto it = m_chatRooms.find(f.ChatRoom);
    if (it == m_chatRooms.end()) {
        Notice(client, "The chat room " + f.ChatRoom + " does not exist");
        return;
    }
    // The client makes the room's pane on JOINED_CHAT_ROOM, so the greeting follows it; a room
    // the driver may not enter gets no pane.
    if (MayEnter(s, it->second)) {
        Send(client, "JOINED_CHAT_ROOM", f.ChatRoom);
    }
    EnterChatRoom(client, s, it->second);
}

// The client says so when it has made a pane; it also reports private-chat panes this way, and
// only chat rooms count. A room entered from the list (after the password prompt) arrives here
// without a JOIN_CHAT_ROOM.
void Lobby::OnJoinedChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName)) {
        return;
    }
    const auto it = m_chatRooms.find(f.Text);
    if (it != m_chatRooms.end()) {
        EnterChatRoom(client, s, it->second);
    }
}

void Lobby::OnActiveChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName)) {
        return;
    }
    const auto it = m_chatRooms.find(f.Text);
    if (it == m_chatRooms.end()) {
        return;
    }
    if (!EnterChatRoom(client, s, it->second)) {
        return;
    }
    s.activeChat = f.Text;
    RefreshUser(client);
}

void Lobby::OnLeaveChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName) || f.Text == kMainChat) {
        return;
    }
    const auto it = m_chatRooms.find(f.Text);
    if (it == m_chatRooms.end() || !it->second.members.count(s.name)) {
        return;
    }
    LeaveChatRoom(s, f.Text);
    RefreshUser(client);
}

} // namespace qorsa::lobbyd
