// Version check, registration, login and logout, the own profile and careers. Password hashing
// runs as CredentialWork; the session waits for its answer while the others are served.
#include "core/common/driver_names.h"
#include "core/common/text_fields.h"
#include "core/lobby/driver_career.h"
#include "lobbyd/address_group.h"
#include "lobbyd/lobby.h"

namespace qorsa::lobbyd {

using common::AtoI;
using common::PassesSeparatorTest;
using namespace detail;

namespace {

// Keeps the digits and drops everything else, so "2.117" becomes 2117, the number that OnVersion
// puts after "UPDATE,".
int UpdateNumber(std::string_view minVersion) {
    std::string digits;
    for (const char c : minVersion) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    return AtoI(digits);
}

// Relies on the times being in ascending order, which holds because each is appended as the m_now
// of its moment. The loop can therefore stop at the first entry still inside the window; one
// exactly `window` old is already dropped.
void Expire(std::deque<Clock::time_point>& times, Clock::time_point now,
            std::chrono::seconds window) {
    while (!times.empty() && now - times.front() >= window) {
        times.pop_front();
    }
}

// These texts follow "FAILED," in a LOGIN answer but stand alone in a REGISTER answer.
constexpr std::string_view kTooManyAttempts = "Too many attempts. Please try again later";
constexpr std::string_view kBusy = "The server is busy. Please try again later";
constexpr std::string_view kNoDatabase =
    "The account database is unavailable. Please try again later";

// A LOGIN answer that refuses, saying why.
std::string Refused(std::string_view why) {
    return lobby::LoginReplyFields{false, std::string(why)}.Serialize();
}

// What is wrong with a registration's fields, checked before anything is counted; empty when
// nothing is.
std::string_view RegisterRefusal(const lobby::RegisterFields& f) {
    const auto& name = f.UserName;
    if (name.size() < 2) {
        return "Username must be at least 2 characters";
    }
    if (!ValidName(name, 2)) {
        return "Username contains invalid characters or is too long";
    }
    if (!common::IsPlainName(name)) {
        return "Username may not hold invisible characters nor begin or end with a blank";
    }
    if (f.Password.empty()) {
        return "Password must not be empty";
    }
    if (f.Password.size() > kMaxPasswordLength || !PassesSeparatorTest(f.Password)) {
        return "Password contains invalid characters";
    }
    if (!ValidDetail(f.RealName)) {
        return "Real Name contains invalid characters";
    }
    if (!ValidDetail(f.Email)) {
        return "E-Mail Address contains invalid characters";
    }
    return {};
}

} // namespace

// True when the address has used up its failed logins (or registrations) for the window.
bool Lobby::AddressBlocked(const std::string& address, bool registration) {
    const auto it = m_addresses.find(AddressGroup(address));
    if (it == m_addresses.end()) {
        return false;
    }
    auto& record = it->second;
    Expire(record.failures, m_now, m_settings.failureWindow);
    Expire(record.registrations, m_now, m_settings.failureWindow);
    if (record.failures.empty() && record.registrations.empty()) {
        m_addresses.erase(it);
        return false;
    }
    if (registration) {
        return static_cast<int>(record.registrations.size()) >= m_settings.registrationsPerAddress;
    }
    return static_cast<int>(record.failures.size()) >= m_settings.failuresPerAddress;
}

void Lobby::CountFailure(Session& s) {
    ++s.failures;
    m_addresses[AddressGroup(s.address)].failures.push_back(m_now);
}

void Lobby::OnVersion(ClientId client, Session& s, const std::string& arg) {
    s.versionAccepted = VersionAtLeast(arg, m_settings.minVersion);
    lobby::VersionFields reply{.Accepted = s.versionAccepted};
    if (!reply.Accepted) {
        reply.UpdateNumber = UpdateNumber(m_settings.minVersion);
    }
    Send(client, "VERSION", reply.Serialize());
}

void Lobby::OnRegister(ClientId client, Session& s, const std::string& arg) {
    if (!s.versionAccepted) {
        return;
    }
    const auto f = lobby::RegisterFields::Parse(arg);
    const auto& name = f.UserName;
    const std::string_view reason = RegisterRefusal(f);
    if (!reason.empty()) {
        Send(client, "REGISTER", std::string(reason));
        return;
    }
    // Only what costs a hash or tells whether a name exists is counted and delayed.
    if (AddressBlocked(s.address, true) || AddressBlocked(s.address, false)) {
        Answer(client, "REGISTER", std::string(kTooManyAttempts), true);
        return;
    }
    if (m_store.NameTaken(name)) {
        Answer(client, "REGISTER", "Username already exists", true);
        return;
    }
    // Without the database no name can be promised; nothing is counted against the address.
    if (!m_store.Available()) {
        Send(client, "REGISTER", kNoDatabase);
        return;
    }
    NewAccount account{
        name, {}, f.RealName, f.Email, f.Country, AtoI(f.UploadSpeed), AtoI(f.DownloadSpeed)};
    m_addresses[AddressGroup(s.address)].registrations.push_back(m_now);
    s.waiting = true;
    const bool posted = m_work.Post(
        [hasher = m_hasher, password = f.Password] { return hasher.Hash(password).value_or(""); },
        [this, client, account = std::move(account)](std::string hash) mutable {
            StoreRegistration(client, std::move(account), std::move(hash));
        });
    if (!posted) {
        s.waiting = false;
        Send(client, "REGISTER", kBusy);
    }
}

// The new account with its hash, once the hashing thread has made it.
void Lobby::StoreRegistration(ClientId client, NewAccount account, std::string hash) {
    if (hash.empty()) {
        Answer(client, "REGISTER", "Registration failed. Please try again later", false);
        return;
    }
    account.passwordHash = std::move(hash);
    switch (m_store.Register(account)) {
    case AccountStore::Status::Ok:
        Answer(client, "REGISTER", "OK", false);
        break;
    case AccountStore::Status::NameTaken:
        Answer(client, "REGISTER", "Username already exists", true);
        break;
    case AccountStore::Status::Failed:
        Answer(client, "REGISTER",
               m_store.Available() ? "Registration failed. Please try again later"
                                   : std::string(kNoDatabase),
               false);
        break;
    }
}

void Lobby::OnLogin(ClientId client, Session& s, const std::string& arg) {
    if (!s.versionAccepted || !s.name.empty()) {
        return;
    }
    const auto login = lobby::LoginFields::Parse(arg);
    if (AddressBlocked(s.address, false)) {
        Answer(client, "LOGIN", Refused(kTooManyAttempts), true);
        return;
    }
    std::optional<Credentials> found;
    if (ValidName(login.UserName, 1)) {
        found = m_store.FindCredentials(login.UserName);
        if (!found && !m_store.Available()) {
            Send(client, "LOGIN", Refused(kNoDatabase));
            return;
        }
    }
    std::optional<std::string> hash;
    if (found) {
        hash = found->passwordHash;
    }
    s.waiting = true;
    const bool posted = m_work.Post(
        [hasher = m_hasher, hash = std::move(hash), password = login.Password] {
            return std::string(hasher.Verify(hash, password) ? "Y" : "N");
        },
        [this, client, name = login.UserName](std::string verified) {
            Session* s = Find(client);
            if (!s) {
                return;
            }
            if (verified != "Y") {
                Answer(client, "LOGIN", Refused("Invalid username or password"), true);
                return;
            }
            // His seat is looked up only now: he may have logged in elsewhere meanwhile.
            auto account = m_store.Find(name);
            if (!account && !m_store.Available()) {
                Answer(client, "LOGIN", Refused(kNoDatabase), false);
                return;
            }
            const auto held = m_online.find(name);
            const Session* holder = held == m_online.end() ? nullptr : Find(held->second);
            if ((held != m_online.end() && !holder) || !account) {
                Answer(client, "LOGIN", Refused("User is already logged in"), false);
                return;
            }
            if (holder) {
                // The driver's seat, held or still open (a connection that has not been seen to
                // die, or his copy on another machine): the latest login with his password wins.
                TakeSeat(client, *s, held->second);
            }
            CompleteLogin(client, *s, std::move(*account));
            Resume(client);
        });
    if (!posted) {
        s.waiting = false;
        Send(client, "LOGIN", Refused(kBusy));
    }
}

// The old session's place, held or still open, moves to the new connection: rooms and chat rooms
// know their drivers by name, so they carry over as they are.
void Lobby::TakeSeat(ClientId client, Session& s, ClientId held) {
    Session& old = m_sessions.at(held);
    if (!old.heldUntil) {
        // Told why before it goes, so that it does not log in again to take the seat back.
        Send(held, "LOGGED_IN_ELSEWHERE", "");
        m_output.Close(held);
    }
    s.room = std::move(old.room);
    s.suspended = old.suspended;
    s.background = old.background;
    s.activeChat = std::move(old.activeChat);
    s.games = old.games;
    s.lastPublicUser = std::move(old.lastPublicUser);
    const std::string name = old.name;
    m_sessions.erase(held);
    m_online.erase(name);
    if (Room* hosted = HostedRoom(name)) {
        // The new connection may come from another address; drivers connect to this one.
        hosted->settings.RoomInfo = s.address;
    }
}

void Lobby::CompleteLogin(ClientId client, Session& s, Account account) {
    const bool back = !s.lastPublicUser.empty();
    s.name = account.name;
    s.account = std::move(account);
    s.failures = 0;
    s.framer.SetLimit(m_settings.lineLimit);
    m_output.Admitted(client, true);
    m_online[s.name] = client;
    const std::string before = std::move(s.lastPublicUser);
    s.lastPublicUser = UserLine(s, false);
    s.lastOwnUser = UserLine(s, true);
    Send(client, "LOGIN", lobby::LoginReplyFields{true, {}}.Serialize());
    SendDriverList(client);
    SendRoomList(client);
    SendChatRoomList(client);
    SendTeams(client);
    // The client joins a chat room only when told to; MAIN is where every driver starts.
    Send(client, "JOIN_CHAT_ROOM", kMainChat);
    if (s.lastPublicUser != before) {
        SendToOnline("USER", s.lastPublicUser, client);
    }
    SendToOnline("SERVER_CHAT", MainChatText(s.name + (back ? " IS BACK" : " IS ONLINE")), client);
}

void Lobby::OnLogout(ClientId client, Session& s, const std::string& arg) {
    // A logout that names another driver is ignored.
    if (IsSelf(s, arg)) {
        EndSession(client, s);
    }
}

void Lobby::OnUpdateProfile(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::UpdateProfileFields::Parse(arg);
    if (!IsSelf(s, f.UserName) || f.Password.size() > kMaxPasswordLength ||
        !PassesSeparatorTest(f.Password) || !ValidDetail(f.RealName) || !ValidDetail(f.Email)) {
        return;
    }
    // -1 is what the profile editor sends for a list with nothing chosen: keep the old value.
    const auto keep = [](int value, int old) { return value == -1 ? old : value; };
    const int country = keep(f.Country, s.account.country);
    const int up = keep(f.UploadSpeed, s.account.uploadSpeed);
    const int down = keep(f.DownloadSpeed, s.account.downloadSpeed);
    if (!m_store.UpdateProfile(s.name, f.RealName, f.Email, country, up, down)) {
        return;
    }
    s.account.realName = f.RealName;
    s.account.email = f.Email;
    s.account.country = country;
    s.account.uploadSpeed = up;
    s.account.downloadSpeed = down;
    RefreshUser(client);
    // An empty password keeps the current one; a new one is hashed on a worker.
    if (f.Password.empty()) {
        return;
    }
    s.waiting = true;
    const bool posted = m_work.Post(
        [hasher = m_hasher, password = f.Password] { return hasher.Hash(password).value_or(""); },
        [this, client, name = s.name](std::string hash) {
            if (!hash.empty() && !m_store.SetPasswordHash(name, hash)) {
                Notice(client, "The new password could not be stored");
            }
            Resume(client);
        });
    if (!posted) {
        s.waiting = false;
        Notice(client, kBusy);
    }
}

void Lobby::OnRequestCareer(ClientId client, Session& s, const std::string& arg) {
    const auto f = lobby::DriverCommandFields::Parse(arg);
    if (!IsSelf(s, f.DriverName) || !ValidName(f.Text, 1)) {
        return;
    }
    const auto account = m_store.Find(f.Text);
    // Without an account only the name travels: a driver without career data.
    lobby::CareerRecord career{.name = f.Text};
    if (account) {
        career = {.name = account->name,
                  .profileText = Relayable(account->profileText),
                  .totalLaps = account->totalLaps,
                  .totalRaces = account->totalRaces,
                  .offlineRaces = account->offlineRaces,
                  .totalWins = account->totalWins,
                  .hasCareer = true};
    }
    Send(client, "DRIVER_CAREER", career.Serialize());
}

} // namespace qorsa::lobbyd
