// Drivers online: their USER lines, the drivers list, status, background and game flags.
#include "core/common/text_fields.h"
#include "core/lobby/status_words.h"
#include "core/lobby/wire_records.h"
#include "lobbyd/lobby.h"

#include <algorithm>

namespace qorsa::lobbyd {

using common::IsFlag;
using namespace detail;

// The drivers list picks its status icon by field 3 and shows field 4 in its Status column when
// that is not empty, else field 3. So field 3 carries the activity word and field 4 the driver's
// own status line: a driver without one shows what he is doing.
std::string Lobby::Activity(const Session& s) const {
    if (!s.room.empty()) {
        const auto it = m_rooms.find(s.room);
        if (it != m_rooms.end() && it->second.settings.RoomStatus == lobby::status::kRacing) {
            return std::string(lobby::status::kRacing);
        }
        if (it != m_rooms.end() && it->second.launched) {
            return std::string(lobby::status::kPractice);
        }
    }
    if (s.suspended) {
        return std::string(lobby::status::kSuspended);
    }
    return std::string(s.room.empty() ? lobby::status::kChat : lobby::status::kRaceRoom);
}

// The 24 fields of a driver's USER line. The password is never known to the server and always
// travels empty; real name and e-mail address go only to the driver himself.
std::string Lobby::UserLine(const Session& s, bool own) const {
    lobby::DriverEntry d;
    d.Name = s.name;
    d.ProfileNumber = s.account.id;
    d.UserStatus = Activity(s);
    d.ServerStatus = s.account.userStatus;
    d.Room = s.room;
    d.UploadSpeed = s.account.uploadSpeed;
    d.DownloadSpeed = s.account.downloadSpeed;
    if (own) {
        d.RealName = s.account.realName;
        d.Email = s.account.email;
    }
    d.Country = s.account.country;
    d.Dimmed = s.background;
    d.ChatRoom = s.activeChat;
    d.GameFlags = s.games;
    return d.Serialize();
}

void Lobby::RefreshUser(ClientId client) {
    Session* s = Find(client);
    if (!s || s->name.empty()) {
        return;
    }
    auto publicLine = UserLine(*s, false);
    auto ownLine = UserLine(*s, true);
    // Held, the driver's own copy waits with the others' so that it cannot run ahead of them.
    if (s->userHeld) {
        return;
    }
    if (publicLine != s->lastPublicUser && !TakeBroadcast(*s)) {
        s->userHeld = true;
        Hold(client);
        return;
    }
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
            Send(client, "USER", id == client ? s->lastOwnUser : s->lastPublicUser);
        }
    }
    Send(client, "USERS_END", "");
}

// One message: teams as "name:admin:members" joined by ",", in the order they were registered,
// which the teams list may show as their rank.
void Lobby::SendTeams(ClientId client) {
    lobby::TeamsList list;
    for (const auto& team : m_store.Teams()) {
        if (ValidTeam(team)) {
            list.Teams.push_back({team.name, team.admin, team.members});
        }
    }
    Send(client, "TEAMS", list.Serialize());
}

void Lobby::OnSetStatus(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName) || !ValidDetail(f.Text)) {
        return;
    }
    if (m_store.SetUserStatus(s.name, f.Text)) {
        s.account.userStatus = f.Text;
        RefreshUser(client);
    }
}

void Lobby::OnBackground(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName)) {
        return;
    }
    s.background = IsFlag(f.Text);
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
    const auto game = lobby::GameFields::Parse(arg);
    if (!IsSelf(s, game.UserName)) {
        return;
    }
    const auto it = std::find(kFlagMods.begin(), kFlagMods.end(), game.ModName);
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

} // namespace qorsa::lobbyd
