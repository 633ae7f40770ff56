#include "lobbyd/lobby.h"

#include "core/common/text_fields.h"

#include <algorithm>
#include <unordered_map>

namespace qorsa::lobbyd {

using common::AtoI;
using common::FlagText;
using common::IsFlag;
using common::PassesSeparatorTest;
using common::RecordReader;
using common::RecordWriter;
using common::SplitField;

namespace {

// Field positions of the room record on the wire.
enum RoomField : std::size_t {
    kRoomNumber = 0,
    kHostName = 1,
    kStatusFlag = 2,
    kGameVersion = 3,
    kRoomInfo = 4,
    kRoomStatus = 5,
    kRoomName = 6,
    kPassword = 7,
    kAllowGateCrashers = 10,
    kDriverLimit = 12,
    kRoomFieldCount = 58,
};

constexpr std::string_view kMainChat = "MAIN";
constexpr std::size_t kMaxNameLength = 20;
constexpr std::size_t kMaxPasswordLength = 128;
constexpr std::size_t kMaxDetailLength = 50;
constexpr std::size_t kChatFields = 10;

// Splits `text` into `count` fields at `sep`, the last taking the rest.
std::vector<std::string> Fields(std::string_view text, std::size_t count, char sep = ',') {
    std::vector<std::string> fields;
    fields.reserve(count);
    RecordReader reader(text, sep);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        fields.push_back(reader.Text());
    }
    fields.push_back(reader.Rest());
    return fields;
}

// Relayed free text may not end the message early: a ";" would let one client write messages
// of its own choosing into other clients' streams. The client turns typed semicolons into
// commas; the server does the same for whatever reaches it.
std::string Relayable(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), ';', ',');
    return out;
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// A name that travels as one field of every list: no separators, no control bytes.
bool ValidName(std::string_view name, std::size_t minLength) {
    return name.size() >= minLength && name.size() <= kMaxNameLength && PassesSeparatorTest(name) &&
           !HasControl(name);
}

bool ValidDetail(std::string_view text) {
    return text.size() <= kMaxDetailLength && PassesSeparatorTest(text) && !HasControl(text);
}

int UpdateNumber(std::string_view minVersion) {
    std::string digits;
    for (const char c : minVersion) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    return AtoI(digits);
}

} // namespace

bool VersionAtLeast(std::string_view version, std::string_view minimum) {
    std::string v(version);
    std::string m(minimum);
    while (!v.empty() || !m.empty()) {
        auto vs = SplitField(v, '.');
        auto ms = SplitField(m, '.');
        const int a = AtoI(vs.field);
        const int b = AtoI(ms.field);
        if (a != b) {
            return a > b;
        }
        v = std::move(vs.rest);
        m = std::move(ms.rest);
    }
    return true;
}

bool ValidTeam(const Team& team) {
    const auto clean = [](std::string_view t) {
        return t.find_first_of(",;") == std::string_view::npos && !HasControl(t);
    };
    return !team.name.empty() && PassesSeparatorTest(team.name) &&
           PassesSeparatorTest(team.admin) && clean(team.name) && clean(team.admin) &&
           clean(team.members);
}

Lobby::Lobby(AccountStore& store, LobbyOutput& output, LobbySettings settings)
    : m_store(store), m_output(output), m_settings(std::move(settings)) {
    ChatRoom main;
    main.name = std::string(kMainChat);
    main.description = "Main chat";
    m_chatRooms.emplace(main.name, std::move(main));
}

ClientId Lobby::Connect(std::string address) {
    const ClientId id = m_nextClient++;
    Session s;
    s.address = std::move(address);
    s.framer = CommandFramer(m_settings.lineLimit);
    m_sessions.emplace(id, std::move(s));
    return id;
}

void Lobby::Receive(ClientId client, std::string_view bytes) {
    Session* s = Find(client);
    if (!s) {
        return;
    }
    auto result = s->framer.Feed(bytes);
    for (const auto& command : result.commands) {
        Handle(client, command);
    }
    if (result.overflow) {
        Disconnect(client);
        m_output.Close(client);
    }
}

void Lobby::Disconnect(ClientId client) {
    auto it = m_sessions.find(client);
    if (it == m_sessions.end()) {
        return;
    }
    EndSession(client, it->second);
    m_sessions.erase(it);
}

void Lobby::Handle(ClientId client, const Command& command) {
    static const std::unordered_map<std::string_view, Handler> kLoggedIn = {
        {"LOGOUT", &Lobby::OnLogout},
        {"SET_STATUS", &Lobby::OnSetStatus},
        {"UPDATE_PROFILE", &Lobby::OnUpdateProfile},
        {"BACKGROUND", &Lobby::OnBackground},
        {"GAME_RESET", &Lobby::OnGameReset},
        {"GAME", &Lobby::OnGame},
        {"REQUEST_DRIVERS", &Lobby::OnRequestDrivers},
        {"REQUEST_ROOMS", &Lobby::OnRequestRooms},
        {"REQUEST_CHAT_ROOMS", &Lobby::OnRequestChatRooms},
        {"ROOM_DRIVERS", &Lobby::OnRoomDrivers},
        {"REQUEST_CAREER", &Lobby::OnRequestCareer},
        {"CREATE_ROOM", &Lobby::OnCreateRoom},
        {"JOIN_ROOM", &Lobby::OnJoinRoom},
        {"START_RACE", &Lobby::OnStartRace},
        {"LAUNCH", &Lobby::OnLaunch},
        {"SUSPEND", &Lobby::OnSuspend},
        {"RESUME", &Lobby::OnResume},
        {"RACE_STARTED", &Lobby::OnRaceStarted},
        {"RACE_ENDED", &Lobby::OnRaceEnded},
        {"LEAVE_ROOM", &Lobby::OnLeaveRoom},
        {"KICK_USER", &Lobby::OnKickUser},
        {"CHAT", &Lobby::OnChat},
        {"ROOM_CHAT", &Lobby::OnRoomChat},
        {"DRIVER_CHAT", &Lobby::OnDriverChat},
        {"CREATE_CHAT_ROOM", &Lobby::OnCreateChatRoom},
        {"JOIN_CHAT_ROOM", &Lobby::OnJoinChatRoom},
        {"JOINED_CHAT_ROOM", &Lobby::OnJoinedChatRoom},
        {"ACTIVE_CHAT_ROOM", &Lobby::OnActiveChatRoom},
        {"LEAVE_CHAT_ROOM", &Lobby::OnLeaveChatRoom},
    };
    Session* s = Find(client);
    if (!s) {
        return;
    }
    if (command.keyword == "VERSION") {
        OnVersion(client, *s, command.argument);
        return;
    }
    if (command.keyword == "REGISTER") {
        OnRegister(client, *s, command.argument);
        return;
    }
    if (command.keyword == "LOGIN") {
        OnLogin(client, *s, command.argument);
        return;
    }
    if (s->name.empty()) {
        return;
    }
    const auto it = kLoggedIn.find(command.keyword);
    if (it != kLoggedIn.end()) {
        (this->*(it->second))(client, *s, command.argument);
    }
}

// ---- helpers ----

Lobby::Session* Lobby::Find(ClientId client) {
    const auto it = m_sessions.find(client);
    return it == m_sessions.end() ? nullptr : &it->second;
}

Lobby::Session* Lobby::Online(std::string_view name) {
    const auto it = m_online.find(std::string(name));
    return it == m_online.end() ? nullptr : Find(it->second);
}

bool Lobby::IsSelf(const Session& s, std::string_view name) const {
    return !s.name.empty() && name == s.name;
}

void Lobby::Send(ClientId client, std::string_view keyword, std::string_view argument) {
    std::string message;
    message.reserve(keyword.size() + argument.size() + 2);
    message.append(keyword).append(":").append(argument).append(";");
    m_output.Send(client, message);
}

void Lobby::SendToOnline(std::string_view keyword, std::string_view argument, ClientId except) {
    for (const auto& [name, id] : m_online) {
        if (id != except) {
            Send(id, keyword, argument);
        }
    }
}

void Lobby::SendToRoom(const Room& room, std::string_view keyword, std::string_view argument) {
    for (const auto& member : room.members) {
        const auto it = m_online.find(member.name);
        if (it != m_online.end()) {
            Send(it->second, keyword, argument);
        }
    }
}

void Lobby::Notice(ClientId client, std::string_view text) {
    Send(client, "SERVER_CHAT", std::string(kMainChat) + ":" + Relayable(text));
}

std::string Lobby::ServerStatus(const Session& s) const {
    if (!s.room.empty()) {
        const auto it = m_rooms.find(s.room);
        if (it != m_rooms.end() && it->second.fields[kRoomStatus] == "RACING") {
            return "RACING";
        }
        if (it != m_rooms.end() && it->second.launched) {
            return "PRACTICE";
        }
    }
    if (s.suspended) {
        return "SUSPENDED";
    }
    return s.room.empty() ? std::string() : std::string("RACEROOM");
}

// The 24 fields of a driver's USER line. The password is never known to the server and always
// travels empty; real name and e-mail address go only to the driver himself.
std::string Lobby::UserLine(const Session& s, bool own) const {
    RecordWriter w;
    w.Text(s.name)
        .Int(s.account.id)
        .Text(s.account.userStatus)
        .Text(ServerStatus(s))
        .Text(s.room)
        .Int(s.account.uploadSpeed)
        .Int(s.account.downloadSpeed)
        .Text("")
        .Text(own ? s.account.realName : "")
        .Text(own ? s.account.email : "")
        .Int(s.account.country)
        .Flag(s.background)
        .Text(s.activeChat);
    for (const bool flag : s.games) {
        w.Flag(flag);
    }
    return w.Str();
}

void Lobby::RefreshUser(ClientId client) {
    Session* s = Find(client);
    if (!s || s->name.empty()) {
        return;
    }
    auto publicLine = UserLine(*s, false);
    auto ownLine = UserLine(*s, true);
    if (publicLine != s->lastPublicUser) {
        SendToOnline("USER", publicLine, client);
        s->lastPublicUser = std::move(publicLine);
    }
    if (ownLine != s->lastOwnUser) {
        Send(client, "USER", ownLine);
        s->lastOwnUser = std::move(ownLine);
    }
}

void Lobby::SendDriverList(ClientId client) {
    Send(client, "USERS", "");
    for (const auto& [name, id] : m_online) {
        if (const Session* s = Find(id)) {
            Send(client, "USER", UserLine(*s, id == client));
        }
    }
    Send(client, "USERS_END", "");
}

void Lobby::SendRoomList(ClientId client) {
    Send(client, "ROOMS", "");
    for (const auto& [name, room] : m_rooms) {
        Send(client, "ROOM", RoomRecord(room));
    }
    Send(client, "ROOMS_END", "");
}

void Lobby::SendChatRoomList(ClientId client) {
    Send(client, "CHAT_ROOMS", "");
    for (const auto& [name, room] : m_chatRooms) {
        Send(client, "CHAT_ROOM", ChatRoomRecord(room));
    }
    Send(client, "CHAT_ROOMS_END", "");
}

void Lobby::SendTeams(ClientId client) {
    std::string list;
    for (const auto& team : m_store.Teams()) {
        if (!list.empty()) {
            list += ',';
        }
        list += team.name + ":" + team.admin + ":" + team.members;
    }
    Send(client, "TEAMS", list);
}

std::string Lobby::RoomRecord(const Room& room) {
    RecordWriter w;
    for (const auto& field : room.fields) {
        w.Text(field);
    }
    return w.Str();
}

std::string Lobby::RoomStatusLine(const Room& room) {
    RecordWriter w;
    w.Text(room.fields[kRoomName])
        .Text(room.fields[kHostName])
        .Text(room.fields[kRoomInfo])
        .Text(room.fields[kPassword])
        .Text(room.fields[kRoomStatus])
        .Flag(IsFlag(room.fields[kAllowGateCrashers]))
        .Text(room.fields[kGameVersion]);
    return w.Str();
}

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

std::string Lobby::OpenStatus(const Room& room) const {
    return room.fields[kPassword].empty() ? "OPEN" : "PASSWORDED";
}

// The host's game runs but no race is on: a driver may still join and connect late, unless the
// room turns gate-crashers away, which the "CLOSED" in the word tells the rooms list.
std::string Lobby::LaunchedStatus(const Room& room) const {
    return IsFlag(room.fields[kAllowGateCrashers]) ? "PRACTICE" : "PRACTICE CLOSED";
}

void Lobby::SetRoomStatus(Room& room, std::string_view status) {
    if (room.fields[kRoomStatus] == status) {
        return;
    }
    room.fields[kRoomStatus] = std::string(status);
    SendToOnline("ROOM_STATUS", RoomStatusLine(room));
    for (const auto& member : room.members) {
        const auto it = m_online.find(member.name);
        if (it != m_online.end()) {
            RefreshUser(it->second);
        }
    }
}

Lobby::Room* Lobby::FindRoom(std::string_view name) {
    const auto it = m_rooms.find(std::string(name));
    return it == m_rooms.end() ? nullptr : &it->second;
}

Lobby::Room* Lobby::HostedRoom(std::string_view host) {
    for (auto& [name, room] : m_rooms) {
        if (room.fields[kHostName] == host) {
            return &room;
        }
    }
    return nullptr;
}

// Tells every member (the leaver included) and forgets the member.
void Lobby::RemoveMember(Room& room, std::string_view name) {
    SendToRoom(room, "LEFT_ROOM", name);
    room.members.erase(std::remove_if(room.members.begin(), room.members.end(),
                                      [&](const RoomMember& m) { return m.name == name; }),
                       room.members.end());
    room.racers.erase(std::string(name));
    if (Session* s = Online(name)) {
        s->room.clear();
        RefreshUser(m_online[std::string(name)]);
    }
}

void Lobby::CloseRoom(const std::string& name) {
    const auto it = m_rooms.find(name);
    if (it == m_rooms.end()) {
        return;
    }
    Room room = std::move(it->second);
    m_rooms.erase(it);
    const auto& host = room.fields[kHostName];
    for (const auto& member : room.members) {
        const auto online = m_online.find(member.name);
        if (online != m_online.end() && member.name != host) {
            Send(online->second, "ROOM_CLOSING", name);
        }
    }
    SendToOnline("ROOM_CLOSED", name);
    for (const auto& member : room.members) {
        const auto online = m_online.find(member.name);
        if (online == m_online.end()) {
            continue;
        }
        if (Session* s = Find(online->second); s && s->room == name) {
            s->room.clear();
            RefreshUser(online->second);
        }
    }
}

void Lobby::LeaveRoom(Session& s) {
    if (s.room.empty()) {
        return;
    }
    const std::string roomName = s.room;
    Room* room = FindRoom(roomName);
    if (!room) {
        s.room.clear();
        return;
    }
    if (room->fields[kHostName] == s.name) {
        SendToRoom(*room, "LEFT_ROOM", s.name);
        CloseRoom(roomName);
        return;
    }
    RemoveMember(*room, s.name);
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

void Lobby::EndSession(ClientId client, Session& s) {
    if (s.name.empty()) {
        return;
    }
    LeaveRoom(s);
    if (Room* hosted = HostedRoom(s.name)) {
        CloseRoom(hosted->fields[kRoomName]);
    }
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
    const std::string name = s.name;
    m_online.erase(name);
    SendToOnline("LOGOUT", name);
    // The connection stays: it keeps its address, accepted version and unread bytes.
    Session fresh;
    fresh.address = std::move(s.address);
    fresh.versionAccepted = s.versionAccepted;
    fresh.framer = std::move(s.framer);
    s = std::move(fresh);
}

// ---- connection and account ----

void Lobby::OnVersion(ClientId client, Session& s, const std::string& arg) {
    s.versionAccepted = VersionAtLeast(arg, m_settings.minVersion);
    if (s.versionAccepted) {
        Send(client, "VERSION", "OK");
    } else {
        Send(client, "VERSION", "UPDATE," + std::to_string(UpdateNumber(m_settings.minVersion)));
    }
}

void Lobby::OnRegister(ClientId client, Session& s, const std::string& arg) {
    if (!s.versionAccepted) {
        return;
    }
    const auto f = Fields(arg, 6);
    const auto& name = f[0];
    std::string reason;
    if (name.size() < 2) {
        reason = "Username must be at least 2 characters";
    } else if (!ValidName(name, 2)) {
        reason = "Username contains invalid characters or is too long";
    } else if (f[1].empty()) {
        reason = "Password must not be empty";
    } else if (f[1].size() > kMaxPasswordLength || !PassesSeparatorTest(f[1])) {
        reason = "Password contains invalid characters";
    } else if (!ValidDetail(f[2])) {
        reason = "Real Name contains invalid characters";
    } else if (!ValidDetail(f[3])) {
        reason = "E-Mail Address contains invalid characters";
    }
    if (!reason.empty()) {
        Send(client, "REGISTER", reason);
        return;
    }
    const auto speeds = SplitField(f[5], '-');
    NewAccount account{name, f[1], f[2], f[3], AtoI(f[4]), AtoI(speeds.field), AtoI(speeds.rest)};
    switch (m_store.Register(account)) {
    case AccountStore::Status::Ok:
        Send(client, "REGISTER", "OK");
        break;
    case AccountStore::Status::NameTaken:
        Send(client, "REGISTER", "Username already exists");
        break;
    case AccountStore::Status::Failed:
        Send(client, "REGISTER", "Registration failed. Please try again later");
        break;
    }
}

void Lobby::OnLogin(ClientId client, Session& s, const std::string& arg) {
    if (!s.versionAccepted || !s.name.empty()) {
        return;
    }
    const auto f = SplitField(arg, ',');
    if (m_online.count(f.field)) {
        Send(client, "LOGIN", "FAILED,User is already logged in");
        return;
    }
    auto account = m_store.Verify(f.field, f.rest);
    if (!account) {
        Send(client, "LOGIN", "FAILED,Invalid username or password");
        return;
    }
    s.name = account->name;
    s.account = std::move(*account);
    m_online[s.name] = client;
    Send(client, "LOGIN", "OK");
    SendDriverList(client);
    SendRoomList(client);
    SendChatRoomList(client);
    SendTeams(client);
    // The client joins a chat room only when told to; MAIN is where every driver starts.
    Send(client, "JOIN_CHAT_ROOM", kMainChat);
    s.lastPublicUser = UserLine(s, false);
    s.lastOwnUser = UserLine(s, true);
    SendToOnline("USER", s.lastPublicUser, client);
    SendToOnline("SERVER_CHAT", std::string(kMainChat) + ":" + s.name + " IS ONLINE", client);
}

void Lobby::OnLogout(ClientId client, Session& s, const std::string& arg) {
    if (IsSelf(s, arg)) {
        EndSession(client, s);
    }
}

void Lobby::OnSetStatus(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field) || !ValidDetail(f.rest)) {
        return;
    }
    if (m_store.SetUserStatus(s.name, f.rest)) {
        s.account.userStatus = f.rest;
        RefreshUser(client);
    }
}

void Lobby::OnUpdateProfile(ClientId client, Session& s, const std::string& arg) {
    const auto f = Fields(arg, 7);
    if (!IsSelf(s, f[0]) || f[1].size() > kMaxPasswordLength || !PassesSeparatorTest(f[1]) ||
        !ValidDetail(f[2]) || !ValidDetail(f[3])) {
        return;
    }
    // -1 is what the profile editor sends for a list with nothing chosen: keep the old value.
    const auto keep = [](int value, int old) { return value == -1 ? old : value; };
    const int country = keep(AtoI(f[4]), s.account.country);
    const int up = keep(AtoI(f[5]), s.account.uploadSpeed);
    const int down = keep(AtoI(f[6]), s.account.downloadSpeed);
    if (!m_store.UpdateProfile(s.name, f[1], f[2], f[3], country, up, down)) {
        return;
    }
    s.account.realName = f[2];
    s.account.email = f[3];
    s.account.country = country;
    s.account.uploadSpeed = up;
    s.account.downloadSpeed = down;
    RefreshUser(client);
}

void Lobby::OnBackground(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field)) {
        return;
    }
    s.background = IsFlag(f.rest);
    RefreshUser(client);
}

void Lobby::OnGameReset(ClientId client, Session& s, const std::string& arg) {
    if (!IsSelf(s, arg)) {
        return;
    }
    s.games.fill(false);
    RefreshUser(client);
}

void Lobby::OnGame(ClientId client, Session& s, const std::string& arg) {
    const auto user = SplitField(arg, ':');
    if (!IsSelf(s, user.field)) {
        return;
    }
    const auto mod = SplitField(user.rest, ',');
    const auto it = std::find(kFlagMods.begin(), kFlagMods.end(), mod.field);
    if (it == kFlagMods.end()) {
        return;
    }
    s.games[static_cast<std::size_t>(it - kFlagMods.begin())] = true;
    RefreshUser(client);
}

void Lobby::OnRequestDrivers(ClientId client, Session& s, const std::string& arg) {
    if (IsSelf(s, arg)) {
        SendDriverList(client);
    }
}

void Lobby::OnRequestRooms(ClientId client, Session& s, const std::string& arg) {
    if (IsSelf(s, arg)) {
        SendRoomList(client);
    }
}

void Lobby::OnRequestChatRooms(ClientId client, Session& s, const std::string& arg) {
    if (IsSelf(s, arg)) {
        SendChatRoomList(client);
    }
}

void Lobby::OnRoomDrivers(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field) || s.room != f.rest) {
        return;
    }
    const Room* room = FindRoom(f.rest);
    if (!room) {
        return;
    }
    std::string list = f.rest;
    for (const auto& m : room->members) {
        list += ":" + m.name + ":" + m.profile + ":" + m.ready + ":" + m.rate;
    }
    Send(client, "ROOM_DRIVERS", list);
}

void Lobby::OnRequestCareer(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field) || !ValidName(f.rest, 1)) {
        return;
    }
    const auto account = m_store.Find(f.rest);
    if (!account) {
        // Nothing after the name: a driver without career data.
        Send(client, "DRIVER_CAREER", f.rest);
        return;
    }
    RecordWriter w;
    w.Text(account->name)
        .Text(Relayable(account->profileText))
        .Int(account->totalLaps)
        .Int(account->totalRaces)
        .Int(account->offlineRaces)
        .Int(account->totalWins);
    Send(client, "DRIVER_CAREER", w.Str());
}

// ---- race rooms ----

void Lobby::OnCreateRoom(ClientId client, Session& s, const std::string& arg) {
    Room room;
    room.fields = Fields(arg, kRoomFieldCount);
    auto& f = room.fields;
    if (!IsSelf(s, f[kHostName]) || arg.find(';') != std::string::npos || HasControl(arg)) {
        return;
    }
    if (!s.room.empty() || HostedRoom(s.name)) {
        Notice(client, "You are already in a room");
        return;
    }
    if (f[kRoomName].empty() || !PassesSeparatorTest(f[kRoomName]) ||
        !PassesSeparatorTest(f[kPassword])) {
        Notice(client, "Room name or password is not valid");
        return;
    }
    if (m_rooms.count(f[kRoomName])) {
        Notice(client, "A room of that name already exists");
        return;
    }
    if (AtoI(f[kDriverLimit]) < 1) {
        Notice(client, "The driver limit must be at least 1");
        return;
    }
    f[kRoomNumber] = std::to_string(m_nextRoomNumber++);
    f[kStatusFlag] = FlagText(false);
    f[kRoomInfo] = s.address;
    f[kRoomStatus] = OpenStatus(room);
    const std::string name = f[kRoomName];
    const auto& stored = m_rooms.emplace(name, std::move(room)).first->second;
    SendToOnline("ROOM_CREATED", RoomRecord(stored));
}

void Lobby::OnJoinRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = Fields(arg, 4);
    if (!IsSelf(s, f[1]) || !s.room.empty() || !ValidDetail(f[2]) || !ValidDetail(f[3])) {
        return;
    }
    Room* room = FindRoom(f[0]);
    if (!room) {
        return;
    }
    // A driver who hosts a room waits in that one.
    if (const Room* hosted = HostedRoom(s.name); hosted && hosted != room) {
        return;
    }
    if (static_cast<long long>(room->members.size()) >= AtoI(room->fields[kDriverLimit])) {
        Send(client, "ROOM_FULL", f[0]);
        return;
    }
    const bool profileTaken = std::any_of(room->members.begin(), room->members.end(),
                                          [&](const RoomMember& m) { return m.profile == f[2]; });
    if (profileTaken) {
        Send(client, "ROOM_PROFILE_FOUND", f[0]);
        return;
    }
    room->members.push_back({s.name, f[2], "0", f[3]});
    s.room = f[0];
    RecordWriter w;
    w.Text(s.name).Text(f[2]).Text(room->fields[kHostName]).Text(f[0]).Text("").Text(f[3]);
    SendToRoom(*room, "JOINED_ROOM", w.Str());
    RefreshUser(client);
}

void Lobby::OnStartRace(ClientId client, Session& s, const std::string& arg) {
    Room* room = FindRoom(arg);
    if (!room || room->fields[kHostName] != s.name || s.room != arg || room->launched) {
        return;
    }
    room->launched = true;
    SendToRoom(*room, "RACE_STARTING", arg);
    SetRoomStatus(*room, LaunchedStatus(*room));
}

void Lobby::OnLaunch(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field) || s.room.empty() || s.room != f.rest) {
        return;
    }
    Send(client, "LAUNCH", f.rest);
}

void Lobby::OnSuspend(ClientId client, Session& s, const std::string& arg) {
    if (!IsSelf(s, arg)) {
        return;
    }
    s.suspended = true;
    if (Room* room = FindRoom(s.room)) {
        for (auto& m : room->members) {
            if (m.name == s.name) {
                m.ready = "1";
            }
        }
        SendToRoom(*room, "ROOM_DRIVER_READY", s.name + ",1");
    }
    RefreshUser(client);
}

void Lobby::OnResume(ClientId client, Session& s, const std::string& arg) {
    if (!IsSelf(s, arg)) {
        return;
    }
    s.suspended = false;
    if (Room* room = FindRoom(s.room)) {
        for (auto& m : room->members) {
            if (m.name == s.name) {
                m.ready = "0";
            }
        }
        SendToRoom(*room, "ROOM_DRIVER_READY", s.name + ",0");
        if (room->fields[kHostName] == s.name && room->launched) {
            // The host's game has closed: the room waits for the next start.
            room->launched = false;
            room->racers.clear();
            for (const auto& m : room->members) {
                const auto it = m_online.find(m.name);
                if (m.name != s.name && it != m_online.end()) {
                    Send(it->second, "HOST_RESUMED", room->fields[kRoomName]);
                }
            }
            SetRoomStatus(*room, OpenStatus(*room));
        }
    }
    RefreshUser(client);
}

void Lobby::OnRaceStarted(ClientId client, Session& s, const std::string& arg) {
    Room* room = FindRoom(arg);
    if (!room || room->fields[kHostName] != s.name || s.room != arg) {
        return;
    }
    room->racers.clear();
    for (const auto& m : room->members) {
        room->racers.insert(m.name);
    }
    SetRoomStatus(*room, "RACING");
}

void Lobby::OnRaceEnded(ClientId client, Session& s, const std::string& arg) {
    Room* room = FindRoom(arg);
    if (!room || room->fields[kHostName] != s.name || s.room != arg) {
        return;
    }
    // Only drivers who were in the room when the race started, and still are, are credited.
    for (const auto& m : room->members) {
        if (room->racers.count(m.name)) {
            m_store.AddOnlineRace(m.name);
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
    if (!room || room->fields[kHostName] != s.name || arg == s.name) {
        return;
    }
    const bool member = std::any_of(room->members.begin(), room->members.end(),
                                    [&](const RoomMember& m) { return m.name == arg; });
    if (member) {
        RemoveMember(*room, arg);
    }
}

// ---- chat ----

void Lobby::OnChat(ClientId client, Session& s, const std::string& arg) {
    const auto f = Fields(arg, kChatFields);
    if (!IsSelf(s, f[4])) {
        return;
    }
    const auto target = SplitField(f[9], ':');
    const auto line = Relayable(arg);
    if (target.field == kMainChat) {
        SendToOnline("CHAT", line);
        return;
    }
    const auto it = m_chatRooms.find(target.field);
    if (it == m_chatRooms.end() || !it->second.members.count(s.name)) {
        return;
    }
    for (const auto& member : it->second.members) {
        const auto online = m_online.find(member);
        if (online != m_online.end()) {
            Send(online->second, "CHAT", line);
        }
    }
}

void Lobby::OnRoomChat(ClientId client, Session& s, const std::string& arg) {
    const auto room = SplitField(arg, ',');
    const auto f = Fields(room.rest, kChatFields);
    if (!IsSelf(s, f[4]) || s.room.empty() || s.room != room.field) {
        return;
    }
    if (const Room* r = FindRoom(room.field)) {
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
        return;
    }
    if (f.field != kMainChat) {
        it->second.members.insert(s.name);
    }
    Send(client, "JOINED_CHAT_ROOM", f.field);
    if (!it->second.startup.empty()) {
        Send(client, "SERVER_CHAT", f.field + ":" + it->second.startup);
    }
}

void Lobby::OnJoinedChatRoom(ClientId client, Session& s, const std::string& arg) {
    const auto f = SplitField(arg, ',');
    if (!IsSelf(s, f.field) || f.rest == kMainChat) {
        return;
    }
    // The client also reports private-chat panes this way; only chat rooms count.
    const auto it = m_chatRooms.find(f.rest);
    if (it != m_chatRooms.end()) {
        it->second.members.insert(s.name);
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
    if (f.rest != kMainChat) {
        it->second.members.insert(s.name);
    }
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
