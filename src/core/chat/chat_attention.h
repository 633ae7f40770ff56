#pragma once
// What draws the user's attention: lines that name him, private lines, a driver joining his race
// room and his host launching the race. Which of these raise a desktop notification and flash
// the taskbar entry, under which settings, and the watch that sees every line first and drops
// the lines of ignored drivers.
#include "core/chat/ignore_list.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"

#include <string>
#include <string_view>
#include <vector>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::chat {

class ChatHistory;

enum class AttentionKind { PrivateLine, Mention, DriverJoined, RaceLaunch };

// Each kind on its own; all on by default. Kept as "Y"/"N" texts under kAttentionKey.
struct AttentionSettings {
    bool privateLines = true;
    bool mentions = true;
    bool driverJoins = true;
    bool raceLaunch = true;
    bool operator==(const AttentionSettings&) const = default;
    bool Enabled(AttentionKind kind) const;
};

inline constexpr const char* kAttentionKey = "QORSA\\Chat\\Notify";
AttentionSettings LoadAttentionSettings(const platform::Settings& settings);
void StoreAttentionSettings(platform::Settings& settings, const AttentionSettings& values);

// Whether the text names the user: his name, ignoring ASCII case, not inside a longer word (a
// letter or digit on either side).
bool MentionsName(std::string_view text, std::string_view userName);

// Where the program is when the event comes.
struct WindowState {
    // The main window has the focus: the user sees the lobby.
    bool active = false;
    // Hidden in the notification area.
    bool background = false;
};

struct AttentionDecision {
    bool notify = false;
    bool flash = false;
    bool operator==(const AttentionDecision&) const = default;
};

// A kind that is turned off, or a window the user is looking at, gets nothing. Hidden in the
// notification area there is no taskbar entry to flash, and an event that already shows its
// own tray balloon there (`ownBalloon`) is not told twice. Otherwise: a notification and a flash.
AttentionDecision DecideAttention(AttentionKind kind, const AttentionSettings& settings,
                                  WindowState state, bool ownBalloon = false);

// The names of `after` that were not in `before`, without the user; only when `before` held the
// user, since his own arrival in a room finds everybody new.
std::vector<std::string> ArrivedDrivers(const std::vector<std::string>& before,
                                        const std::vector<std::string>& after,
                                        const std::string& userName);

// Title and text of a notification. Texts chosen by others stay plain text; the backend shows
// them so.
struct Notification {
    std::string title;
    std::string text;
    bool operator==(const Notification&) const = default;
};
Notification NotificationFor(AttentionKind kind, const std::string& who, const std::string& text);

// What the shell provides: where the window is, and the two ways of calling the user.
class AttentionView {
public:
    virtual ~AttentionView() = default;
    virtual WindowState State() const = 0;
    virtual void Notify(const Notification& notification) = 0;
    virtual void Flash() = 0;
};

class ChatWatch final : public lobby::LobbyWatch {
public:
    ChatWatch(const lobby::LobbySession& session, const IgnoreList& ignored,
              const AttentionSettings& settings, AttentionView& view)
        : m_session(session), m_ignored(ignored), m_settings(settings), m_view(view) {}

    bool AdmitChatLine(lobby::ChatLineFields& line, bool roomChat) override;
    // Compared with the last list of the same room that this watch saw: the directory's copy
    // is emptied whenever the rooms list is rebuilt.
    void RoomMembersChanged(const lobby::RoomEntry& room,
                            const std::vector<std::string>& before) override;
    void RaceStarting(const lobby::RoomEntry& room) override;

    // A private line (its text without the partner's prefix): false drops it, and nothing
    // answers it. `back` is the server's copy of the user's own line.
    bool AdmitPrivateLine(const std::string& sender, const std::string& text, bool back);
    // Whether the private-line kind is on (it also decides the tray balloon of such a line).
    bool PrivateLinesOn() const { return m_settings.privateLines; }

private:
    void Raise(AttentionKind kind, const std::string& who, const std::string& text,
               bool ownBalloon);

    const lobby::LobbySession& m_session;
    const IgnoreList& m_ignored;
    const AttentionSettings& m_settings;
    AttentionView& m_view;
    std::string m_membersRoom;
    std::vector<std::string> m_members;
};

} // namespace qorsa::chat
