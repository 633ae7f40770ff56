/*
 * Keeps the session of each connection and takes its commands from received bytes to their
 * handlers. Receive frames the bytes and calls Handle, which runs VERSION, REGISTER and LOGIN for
 * anyone and looks up the rest in LoggedInHandlers once the session has a name. While `waiting` is
 * set, commands collect in `queued`; Answer or Tick sends the outstanding reply, and Resume then
 * works off the queue. A session ends through Drop or Forget, or stays as a held seat until
 * ExpireSeats removes it. Time is whatever the last Tick stored in m_now, so Tick has to be called
 * when NextWake says.
 */
#include "lobbyd/lobby.h"

#include "core/common/text_fields.h"

#include <algorithm>
#include <unordered_map>

namespace qorsa::lobbyd {

using common::AtoI;
using common::PassesSeparatorTest;
using namespace detail;

namespace detail {

// The length stays the same: "a;LOGOUT:b" goes out as "a,LOGOUT:b", one message instead of two.
std::string Relayable(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), ';', ',');
    return out;
}

std::string MainChatText(std::string text) {
    return lobby::RoutedChatText{std::string(kMainChat), std::move(text)}.Serialize();
}

std::string RelayableChat(std::string_view text) {
    std::string out = Relayable(text);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](char c) {
                                 // Where char is signed, a byte from 0x80 up would be negative and
                                 // count as below 0x20; the cast keeps such bytes in the text.
                                 const auto u = static_cast<unsigned char>(c);
                                 return u < 0x20 || u == 0x7f;
                             }),
              out.end());
    return out;
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool ValidName(std::string_view name, std::size_t minLength) {
    return name.size() >= minLength && name.size() <= kMaxNameLength && PassesSeparatorTest(name) &&
           !HasControl(name);
}

std::optional<lobby::PasswordOfferFields> PasswordOffer(std::string_view text) {
    auto offer = lobby::PasswordOfferFields::Parse(text);
    if (offer.Password.size() > kMaxPasswordLength) {
        return std::nullopt;
    }
    return offer;
}

bool ValidDetail(std::string_view text) {
    return text.size() <= kMaxDetailLength && PassesSeparatorTest(text) && !HasControl(text);
}

} // namespace detail

namespace {

// One dotted number at a time, without copying the rest: a version text of a megabyte costs
// one pass.
int NextNumber(std::string_view& text) {
    // Without a further dot, substr takes the whole rest and the view is emptied, which is what
    // lets the caller's loop end.
    const auto dot = text.find('.');
    const int value = AtoI(text.substr(0, dot));
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return value;
}

bool IsChatCommand(std::string_view keyword) {
    return keyword == "CHAT" || keyword == "ROOM_CHAT" || keyword == "DRIVER_CHAT";
}

} // namespace

// Compares numbers, not text: for "2.9" against "2.117" the first pair is equal, then 9 against
// 117 gives false. When one text ends first, its numbers are read from empty text until the other
// has ended too.
bool VersionAtLeast(std::string_view version, std::string_view minimum) {
    while (!version.empty() || !minimum.empty()) {
        const int a = NextNumber(version);
        const int b = NextNumber(minimum);
        if (a != b) {
            return a > b;
        }
    }
    return true;
}

// The member list alone skips PassesSeparatorTest. A comma or semicolon, which would split the
// TEAMS message, is refused in all three fields, and so are control bytes.
bool ValidTeam(const Team& team) {
    const auto clean = [](std::string_view t) {
        return t.find_first_of(",;") == std::string_view::npos && !HasControl(t);
    };
    return !team.name.empty() && PassesSeparatorTest(team.name) &&
           PassesSeparatorTest(team.admin) && clean(team.name) && clean(team.admin) &&
           clean(team.members);
}

Lobby::Lobby(AccountStore& store, CredentialWork& work, PasswordHasher hasher, LobbyOutput& output,
             LobbySettings settings)
    : m_store(store), m_work(work), m_hasher(hasher), m_output(output),
      m_settings(std::move(settings)) {
    // Creates the main chat, so that it exists before the first client connects.
    Reset();
}

// m_nextClient is left alone, so an id handed out before a reset does not come to mean another
// client if a late password answer still carries it.
void Lobby::Reset() {
    m_sessions.clear();
    m_online.clear();
    m_rooms.clear();
    m_chatRooms.clear();
    m_addresses.clear();
    m_delayed.clear();
    m_reach.Reset();
    m_heldSeats.clear();
    m_held.clear();
    m_nextRoomNumber = 1;
    ChatRoom main;
    main.record.Name = std::string(kMainChat);
    main.record.Description = "Main chat";
    main.record.Visible = true;
    m_chatRooms.emplace(main.record.Name, std::move(main));
}

// The first id is 1, which leaves 0 free to mean "nobody" as SendToOnline's exception. Both
// allowances start full, and until login the smaller of the two line limits applies, 1024 bytes by
// default.
ClientId Lobby::Connect(std::string address) {
    const ClientId id = m_nextClient++;
    Session s;
    s.address = std::move(address);
    s.framer = CommandFramer(std::min(m_settings.lineLimit, m_settings.preLoginLineLimit));
    s.chatTokens = m_settings.chatBurst;
    s.chatRefilled = m_now;
    s.broadcastTokens = m_settings.broadcastBurst;
    s.broadcastRefilled = m_now;
    m_sessions.emplace(id, std::move(s));
    return id;
}

void Lobby::Receive(ClientId client, std::string_view bytes) {
    Session* s = Find(client);
    if (!s) {
        return;
    }
    auto result = s->framer.Feed(bytes);
    for (auto& command : result.commands) {
        // Looked up again for each command, because the one before may have dropped the client or
        // left it waiting.
        s = Find(client);
        if (!s) {
            return;
        }
        if (s->waiting) {
            // By default 1024 commands may wait; one more ends the connection, which bounds the
            // memory a waiting client can take.
            if (s->queued.size() >= m_settings.queuedCommands) {
                Drop(client);
                return;
            }
            s->queued.push_back(std::move(command));
        } else {
            Handle(client, command);
        }
    }
    // Complete commands that came before the overlong line have been handled or queued by now.
    if (result.overflow) {
        Drop(client);
    }
}

std::string LostConnectionLine(std::string_view name) {
    return MainChatText(std::string(name) + " HAS LOST THE CONNECTION");
}

// The lobby ends the connection itself: no seat is held for it.
void Lobby::Drop(ClientId client) {
    Forget(client);
    // Comes after the session is gone, so an output that calls back with this id finds nothing to
    // end a second time.
    m_output.Close(client);
}

void Lobby::Forget(ClientId client) {
    auto it = m_sessions.find(client);
    if (it == m_sessions.end()) {
        return;
    }
    // Works on the map's entry in place and must not erase it, since the iterator is used once
    // more below.
    EndSession(client, it->second);
    m_sessions.erase(it);
}

// A session that is not logged in, or whose seat is held already, is forgotten at once. Close is
// not called, as the connection has ended by itself.
void Lobby::Disconnect(ClientId client) {
    Session* s = Find(client);
    if (s && !s->name.empty() && !s->heldUntil && m_settings.seatGrace.count() > 0) {
        HoldSeat(client, *s);
        return;
    }
    Forget(client);
}

// His rooms stay as they are; only what the connection itself carried goes.
void Lobby::HoldSeat(ClientId client, Session& s) {
    const auto until = m_now + m_settings.seatGrace;
    s.heldUntil = until;
    s.waiting = false;
    s.queued.clear();
    m_heldSeats.emplace(until, client);
    // The name stays in m_online, so no LOGOUT goes out and Online still finds him; only his own
    // ended connection is left out here.
    SendToOnline("SERVER_CHAT", LostConnectionLine(s.name), client);
}

void Lobby::ExpireSeats() {
    while (!m_heldSeats.empty() && m_heldSeats.begin()->first <= m_now) {
        // Copied rather than referenced, because the entry is erased before its values are used.
        const auto [until, client] = *m_heldSeats.begin();
        m_heldSeats.erase(m_heldSeats.begin());
        const Session* s = Find(client);
        // The end time must match, or a stale entry could end a seat that was held again later.
        // With the default 60 s, a seat held from second 100 goes at the first Tick from second
        // 160 on.
        if (s && s->heldUntil == until) {
            Forget(client);
        }
    }
}

bool Lobby::LoggedIn(ClientId client) const {
    const auto it = m_sessions.find(client);
    return it != m_sessions.end() && !it->second.name.empty();
}

bool Lobby::Waiting(ClientId client) const {
    const auto it = m_sessions.find(client);
    return it != m_sessions.end() && it->second.waiting;
}

void Lobby::Tick(Clock::time_point now) {
    // Set before anything else, since new delays and seats are reckoned from m_now.
    m_now = now;
    ReleaseHeld(now);
    while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
        // Taken out of the map before it is acted on, because Resume can run a queued command that
        // adds a delayed answer of its own. Such an answer is due later than `now`, so the loop
        // still ends.
        auto d = std::move(m_delayed.begin()->second);
        m_delayed.erase(m_delayed.begin());
        if (!Find(d.client)) {
            continue;
        }
        Send(d.client, d.keyword, d.argument);
        if (d.close) {
            Drop(d.client);
        } else {
            Resume(d.client);
        }
    }
    TickReach(now);
    ExpireSeats();
}

// The two multimaps are sorted by time, so their first entry is the earliest; m_held is sorted by
// id and has to be scanned. The result is empty when nothing is pending.
std::optional<Clock::time_point> Lobby::NextWake() const {
    std::optional<Clock::time_point> wake = m_reach.NextWake();
    if (!m_delayed.empty() && (!wake || m_delayed.begin()->first < *wake)) {
        wake = m_delayed.begin()->first;
    }
    if (!m_heldSeats.empty() && (!wake || m_heldSeats.begin()->first < *wake)) {
        wake = m_heldSeats.begin()->first;
    }
    for (const ClientId client : m_held) {
        const auto it = m_sessions.find(client);
        if (it != m_sessions.end()) {
            const auto due = BroadcastDue(it->second);
            wake = wake ? std::min(*wake, due) : due;
        }
    }
    return wake;
}

// The session's outstanding answer has gone out: it goes on with what it sent meanwhile.
void Lobby::Resume(ClientId client) {
    for (Session* s = Find(client); s; s = Find(client)) {
        s->waiting = false;
        if (s->queued.empty()) {
            return;
        }
        // Moved out and popped before Handle runs, because Handle may end the session and its
        // queue with it.
        const Command next = std::move(s->queued.front());
        s->queued.pop_front();
        Handle(client, next);
        s = Find(client);
        // If the command has put the client on wait again, the rest of the queue stays for the
        // next Resume.
        if (!s || s->waiting) {
            return;
        }
    }
}

// The answer to a password job. A failure is counted and held back for the failure delay; too
// many failures end the connection after their answer.
void Lobby::Answer(ClientId client, std::string keyword, std::string argument, bool failed) {
    Session* s = Find(client);
    if (!s) {
        return;
    }
    bool close = false;
    if (failed) {
        CountFailure(*s);
        close = s->failures >= m_settings.failuresPerConnection;
    }
    // Successes, and failures when the delay is 0, are answered at once; Resume then clears
    // `waiting`.
    if (!failed || m_settings.failureDelay.count() <= 0) {
        Send(client, keyword, argument);
        if (close) {
            Drop(client);
        } else {
            Resume(client);
        }
        return;
    }
    // Keeps later commands in the queue until Tick delivers this answer, so a client cannot
    // shorten the pause by sending its next attempt early. `close` travels with the answer, so the
    // client reads it before the connection ends.
    s->waiting = true;
    m_delayed.emplace(m_now + m_settings.failureDelay,
                      Delayed{client, std::move(keyword), std::move(argument), close});
}

const std::unordered_map<std::string_view, Lobby::Handler>& Lobby::LoggedInHandlers() {
    // Built once, on the first call. The string_view keys point at literals, which last as long as
    // the program.
    static const std::unordered_map<std::string_view, Handler> handlers = {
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
        {"ROOM_PASSWORD", &Lobby::OnRoomPassword},
        {"CHAT_ROOM_PASSWORD", &Lobby::OnChatRoomPassword},
        {"CHAT", &Lobby::OnChat},
        {"ROOM_CHAT", &Lobby::OnRoomChat},
        {"DRIVER_CHAT", &Lobby::OnDriverChat},
        {"CREATE_CHAT_ROOM", &Lobby::OnCreateChatRoom},
        {"JOIN_CHAT_ROOM", &Lobby::OnJoinChatRoom},
        {"JOINED_CHAT_ROOM", &Lobby::OnJoinedChatRoom},
        {"ACTIVE_CHAT_ROOM", &Lobby::OnActiveChatRoom},
        {"LEAVE_CHAT_ROOM", &Lobby::OnLeaveChatRoom},
    };
    return handlers;
}

void Lobby::Handle(ClientId client, const Command& command) {
    const auto& loggedIn = LoggedInHandlers();
    Session* s = Find(client);
    if (!s) {
        return;
    }
    // This keyword and the next two reach their handlers whether or not the session is logged in,
    // so those handlers see both states.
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
    // Before login any other keyword is ignored without a reply, as an unknown one is after it.
    if (s->name.empty()) {
        return;
    }
    const auto it = loggedIn.find(command.keyword);
    if (it == loggedIn.end()) {
        return;
    }
    // Counts the bytes of the whole argument: by default 4096 pass and 4097 are refused. The
    // connection stays open, unlike after a line past the framer's limit.
    if (IsChatCommand(command.keyword) && command.argument.size() > m_settings.chatLineLimit) {
        Notice(client, "Chat line too long: at most " + std::to_string(m_settings.chatLineLimit) +
                           " characters");
        return;
    }
    (this->*(it->second))(client, *s, command.argument);
}

// The pointer stays valid while other sessions come and go, as std::map does not move its entries,
// but not beyond the erasure of this one. Callers look again after anything that may drop the
// client.
Lobby::Session* Lobby::Find(ClientId client) {
    const auto it = m_sessions.find(client);
    return it == m_sessions.end() ? nullptr : &it->second;
}

Lobby::Session* Lobby::Online(std::string_view name) {
    const auto it = m_online.find(std::string(name));
    // A held seat counts as online here, because its name is still in the map.
    return it == m_online.end() ? nullptr : Find(it->second);
}

bool Lobby::IsSelf(const Session& s, std::string_view name) const {
    // Without the first test an empty name would match a session that has not logged in.
    return !s.name.empty() && name == s.name;
}

// The two extra bytes are the ":" and the ";": LOGOUT with "A" becomes "LOGOUT:A;", 6 + 1 + 2 = 9
// bytes. Nothing is escaped here, so free text has to go through Relayable first.
void Lobby::Send(ClientId client, std::string_view keyword, std::string_view argument) {
    std::string message;
    message.reserve(keyword.size() + argument.size() + 2);
    message.append(keyword).append(":").append(argument).append(";");
    m_output.Send(client, message);
}

void Lobby::SendToOnline(std::string_view keyword, std::string_view argument, ClientId except) {
    std::string message;
    message.reserve(keyword.size() + argument.size() + 2);
    message.append(keyword).append(":").append(argument).append(";");
    // The finished message is shared by all receivers, so a broadcast formats it once however many
    // are online.
    for (const auto& [name, id] : m_online) {
        if (id != except) {
            m_output.Send(id, message);
        }
    }
}

void Lobby::SendToName(std::string_view name, std::string_view keyword, std::string_view argument) {
    const auto it = m_online.find(std::string(name));
    if (it != m_online.end()) {
        Send(it->second, keyword, argument);
    }
}

void Lobby::SendToRoom(const Room& room, std::string_view keyword, std::string_view argument) {
    for (const auto& [name, member] : room.settings.Drivers) {
        // Members are addressed by name, so one who is not online is passed over by SendToName.
        SendToName(name, keyword, argument);
    }
}

void Lobby::Notice(ClientId client, std::string_view text) {
    Send(client, "SERVER_CHAT", MainChatText(Relayable(text)));
}

void Lobby::EndSession(ClientId client, Session& s) {
    if (s.name.empty()) {
        return;
    }
    // Rooms and chats are left while the name is still set and online, since HostedRoom searches
    // by it and the session is blanked at the end.
    LeaveRoom(s);
    if (Room* hosted = HostedRoom(s.name)) {
        CloseRoom(hosted->settings.RoomName);
    }
    LeaveAllChatRooms(s);
    const std::string name = s.name;
    // Removed before the broadcast, so that he is not sent his own LOGOUT.
    m_online.erase(name);
    SendToOnline("LOGOUT", name);
    // The connection stays: it keeps its address, accepted version, unread bytes, failure count
    // and what it sent while waiting.
    Session fresh;
    fresh.address = std::move(s.address);
    fresh.versionAccepted = s.versionAccepted;
    fresh.framer = std::move(s.framer);
    // Back to the limit of a connection that has not logged in; part of a line already held is not
    // cut.
    fresh.framer.SetLimit(std::min(m_settings.lineLimit, m_settings.preLoginLineLimit));
    m_output.Admitted(client, false);
    fresh.waiting = s.waiting;
    fresh.queued = std::move(s.queued);
    fresh.failures = s.failures;
    // Carrying over both allowances with their refill times keeps a quick logout and login from
    // filling the bursts again.
    fresh.chatTokens = s.chatTokens;
    fresh.chatRefilled = s.chatRefilled;
    fresh.broadcastTokens = s.broadcastTokens;
    fresh.broadcastRefilled = s.broadcastRefilled;
    // Assigned in place, so a caller's reference to this session stays valid. Whatever was not
    // copied above, such as the account, the room, the held seat and the offered passwords, is
    // back at its default.
    s = std::move(fresh);
}

} // namespace qorsa::lobbyd
