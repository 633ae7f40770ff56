/*
 * Decides whether a chat or lobby event reaches the user as a notification, a taskbar flash or not
 * at all, and drops lines from ignored senders. The handlers of the watch filter an event first
 * and then hand it to Raise, which puts the settings and the window's present state to
 * DecideAttention and passes the outcome to the view. Loading and storing the settings share one
 * table of value names and flags. Between room events the watch keeps the last room's name and
 * members, so that arrivals can be told from drivers already there.
 */
#include "core/chat/chat_attention.h"

#include "core/chat/chat_line.h"
#include "core/platform/settings_store.h"

#include <algorithm>

namespace qorsa::chat {

namespace {

// Ties a stored value name to the flag it fills, so loading and storing walk the same rows and
// cannot disagree on a name. A new kind needs a row here as well as a case in Enabled and
// NotificationFor.
struct KindValue {
    const char* name;
    bool AttentionSettings::*member;
};
constexpr KindValue kValues[] = {
    {"PrivateLines", &AttentionSettings::privateLines},
    {"Mentions", &AttentionSettings::mentions},
    {"DriverJoins", &AttentionSettings::driverJoins},
    {"RaceLaunch", &AttentionSettings::raceLaunch},
};

// A driver's name may hold "_" (the lobby's own stand-in for a separator), so "Ann_x" is
// another driver, not a word after Ann's name.
bool IsWordChar(char c) {
    // Plain char may be signed, and byte 0xE9 would then be negative and fail the 0x80 test. Bytes
    // from 0x80 up count as word characters, so an accented letter beside a name blocks the match.
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
           u >= 0x80;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool AttentionSettings::Enabled(AttentionKind kind) const {
    switch (kind) {
    case AttentionKind::PrivateLine:
        return privateLines;
    case AttentionKind::Mention:
        return mentions;
    case AttentionKind::DriverJoined:
        return driverJoins;
    case AttentionKind::RaceLaunch:
        return raceLaunch;
    }
    // Reached only by a value outside the enum, which counts as turned off.
    return false;
}

AttentionSettings LoadAttentionSettings(const platform::Settings& settings) {
    AttentionSettings values;
    for (const KindValue& v : kValues) {
        // Anything but a stored "N" leaves the kind on.
        values.*v.member = settings.GetString(kAttentionKey, v.name).value_or("Y") != "N";
    }
    return values;
}

void StoreAttentionSettings(platform::Settings& settings, const AttentionSettings& values) {
    for (const KindValue& v : kValues) {
        settings.SetString(kAttentionKey, v.name, values.*v.member ? "Y" : "N");
    }
}

bool MentionsName(std::string_view text, std::string_view userName) {
    // An empty name would compare equal at offset 0 and leave back() below without a character to
    // read.
    if (userName.empty() || text.size() < userName.size()) {
        return false;
    }
    // A match inside a longer word does not end the search: for "Ann" in "Annie, ann!" offset 0
    // fails on the "i" after it, and offset 7 succeeds between the space and the "!".
    for (std::size_t at = 0; at + userName.size() <= text.size(); ++at) {
        const bool same = std::equal(userName.begin(), userName.end(), text.begin() + at,
                                     [](char a, char b) { return Lower(a) == Lower(b); });
        if (!same) {
            continue;
        }
        const std::size_t end = at + userName.size();
        // A name that begins or ends with a sign is bounded by the sign itself.
        const bool clearBefore =
            at == 0 || !IsWordChar(text[at - 1]) || !IsWordChar(userName.front());
        const bool clearAfter =
            end == text.size() || !IsWordChar(text[end]) || !IsWordChar(userName.back());
        if (clearBefore && clearAfter) {
            return true;
        }
    }
    return false;
}

AttentionDecision DecideAttention(AttentionKind kind, const AttentionSettings& settings,
                                  WindowState state, bool ownBalloon) {
    if (!settings.Enabled(kind)) {
        return {};
    }
    // Tested before the focus, so a state with both flags set is treated as hidden.
    if (state.background) {
        return {!ownBalloon, false};
    }
    if (state.active) {
        return {};
    }
    return {true, true};
}

std::vector<std::string> ArrivedDrivers(const std::vector<std::string>& before,
                                        const std::vector<std::string>& after,
                                        const std::string& userName) {
    std::vector<std::string> arrived;
    // An empty `before` therefore yields no arrivals, which RoomMembersChanged relies on for the
    // first list of a new room.
    if (std::find(before.begin(), before.end(), userName) == before.end()) {
        return arrived;
    }
    for (const std::string& name : after) {
        if (name != userName && std::find(before.begin(), before.end(), name) == before.end()) {
            arrived.push_back(name);
        }
    }
    return arrived;
}

// `text` depends on the kind: the message for a private line or a mention, the room name for a
// joined driver or a launch.
Notification NotificationFor(AttentionKind kind, const std::string& who, const std::string& text) {
    switch (kind) {
    case AttentionKind::PrivateLine:
        return {"Private message from " + who, text};
    case AttentionKind::Mention:
        return {who + " mentioned you", text};
    case AttentionKind::DriverJoined:
        return {who + " joined your room", text};
    case AttentionKind::RaceLaunch:
        return {"The race is starting", who + " has launched the game in " + text};
    }
    return {};
}

bool ChatWatch::AdmitChatLine(lobby::ChatLineFields& line, bool roomChat) {
    if (m_ignored.Ignores(line.Sender)) {
        return false;
    }
    const std::string& user = m_session.UserName();
    // The user's own name in his own line is no mention, and a line without a sender has nobody to
    // report.
    if (line.Sender.empty() || line.Sender == user) {
        return true;
    }
    // A chat-window line carries its chat room in front; the name is looked for after it.
    const std::string said = roomChat ? line.Text : RouteChatText(line.Text).message;
    if (MentionsName(said, user)) {
        // The look is set on the caller's line before Raise decides, so the line is marked even
        // when mentions are turned off or the window has the focus.
        line.Look = lobby::LineLook::Mention;
        // Room chat shows its own balloon while the lobby is in the notification area.
        Raise(AttentionKind::Mention, line.Sender, said, roomChat);
    }
    return true;
}

void ChatWatch::RoomMembersChanged(const lobby::RoomEntry& room,
                                   const std::vector<std::string>& /*before*/) {
    std::vector<std::string> after;
    for (const auto& [name, member] : room.Drivers) {
        after.push_back(name);
    }
    // The kept members belong to one room. Once cleared they no longer hold the user, so going
    // from no members to Ann and Bob in a new room announces nobody.
    if (room.RoomName != m_membersRoom) {
        m_members.clear();
    }
    const std::vector<std::string> arrived = ArrivedDrivers(m_members, after, m_session.UserName());
    // `arrived` is taken before the old list is overwritten, and the new list is in place before
    // the view is called, so a further change during a notice is compared with current members.
    m_membersRoom = room.RoomName;
    m_members = std::move(after);
    for (const std::string& name : arrived) {
        Raise(AttentionKind::DriverJoined, name, room.RoomName, false);
    }
}

void ChatWatch::RaceStarting(const lobby::RoomEntry& room) {
    // The host pressed the button himself.
    if (room.HostName == m_session.UserName()) {
        return;
    }
    Raise(AttentionKind::RaceLaunch, room.HostName, room.RoomName, false);
}

bool ChatWatch::AdmitPrivateLine(const std::string& sender, const std::string& text, bool back) {
    // Tested before the ignore list: the copy of the user's own line is admitted and raises
    // nothing.
    if (back) {
        return true;
    }
    if (m_ignored.Ignores(sender)) {
        return false;
    }
    Raise(AttentionKind::PrivateLine, sender, text, true);
    return true;
}

void ChatWatch::Raise(AttentionKind kind, const std::string& who, const std::string& text,
                      bool ownBalloon) {
    // The window state is read anew for each event, and the settings are held by reference, so a
    // changed switch counts from the next event on.
    const AttentionDecision decision =
        DecideAttention(kind, m_settings, m_view.State(), ownBalloon);
    if (decision.notify) {
        m_view.Notify(NotificationFor(kind, who, text));
    }
    if (decision.flash) {
        m_view.Flash();
    }
}

} // namespace qorsa::chat
