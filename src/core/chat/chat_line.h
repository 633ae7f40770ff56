#pragma once
// The chat line apart from its fonts: how a pane cuts a text into plain and link runs, the fixed
// look of the server's own lines, routing by the chat-room prefix, and sending what was typed.
#include "core/chat/chat_format.h"
#include "core/lobby/lobby_views.h"

#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobby {
class LobbyCommands;
class LobbySession;
} // namespace qorsa::lobby

namespace qorsa::chat {

// A piece of a chat text: [begin, begin + length) of the text, drawn underlined when a link.
struct TextRun {
    std::size_t begin = 0;
    std::size_t length = 0;
    bool link = false;
    bool operator==(const TextRun&) const = default;
};

// Plain runs and links in order, covering the whole text. A link starts at the earliest link
// marker ("www.", "http:", ...; case-sensitive) and runs to the first space after it or to the
// end of the text.
std::vector<TextRun> SplitLinks(std::string_view text);

// What the browser is asked to show for a link, or empty for a link it must not open (local
// files, mail and news readers): only web addresses leave the pane.
std::string LinkTarget(std::string_view link);

// A SERVER_CHAT or SERVER_ROOM_CHAT text as a chat line: no sender, a bold black Arial name
// part, and the text in bold Arial in the complement of the pane background.
lobby::ChatLineFields ServerLine(std::string text, std::uint32_t background);

// Where a chat-window line goes, from the prefix of its text.
struct ChatRoute {
    enum class Target {
        None,      // no colon: dropped
        Room,      // the named chat room's pane, if it has one
        EveryPane, // empty room name (the text starts with a colon)
    };
    Target target = Target::None;
    std::string room;
    // What is drawn: the text after the prefix.
    std::string message;
};
ChatRoute RouteChatText(std::string_view text);

// Which input an Enter came from, and so which command carries the line.
enum class ChatMode {
    Main = 0,    // main chat and chat rooms: CHAT
    Room = 1,    // race room: ROOM_CHAT
    Private = 2, // private chat: DRIVER_CHAT
};

// Sends what the user typed in an input box with the user's two formats: the current chat
// room's name and a colon in front, each ";" turned into ",", control characters (line breaks
// included) into spaces.
class ChatSender {
public:
    ChatSender(lobby::LobbyCommands& commands, const lobby::LobbySession& session,
               const ChatAppearance& appearance)
        : m_commands(commands), m_session(session), m_appearance(appearance) {}

    // False when nothing was sent (no race room, no private partner).
    bool Send(ChatMode mode, std::string_view typed);

private:
    lobby::LobbyCommands& m_commands;
    const lobby::LobbySession& m_session;
    const ChatAppearance& m_appearance;
};

} // namespace qorsa::chat
