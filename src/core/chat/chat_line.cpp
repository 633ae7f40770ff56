/*
 * Turns chat text into what the panes draw and what the lobby is sent. Received text goes through
 * RouteChatText, which splits off the room prefix; a server notice first gets its fixed fonts from
 * ServerLine. SplitLinks cuts a text into runs for drawing, and LinkTarget decides which links
 * yield an address. Typed text goes the other way through ChatSender::Send, which composes it with
 * the current room's name in every mode.
 */
#include "core/chat/chat_line.h"

#include "core/common/text_fields.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/wire_records.h"

#include <array>

namespace qorsa::chat {
namespace {

constexpr std::array<std::string_view, 12> kLinkMarkers = {
    "www.",    "http:", "file:",    "mailto:", "ftp:",  "https:",
    "gopher:", "nntp:", "prospero", "telnet:", "news:", "wais:",
};

// The earliest marker at or after `from`, or npos.
std::size_t FindMarker(std::string_view text, std::size_t from) {
    // npos is the largest size_t, so a position that was found is always smaller, and a marker
    // that is missing never replaces best.
    std::size_t best = std::string_view::npos;
    for (std::string_view marker : kLinkMarkers) {
        const std::size_t at = text.find(marker, from);
        if (at < best) {
            best = at;
        }
    }
    return best;
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

} // namespace

std::vector<TextRun> SplitLinks(std::string_view text) {
    std::vector<TextRun> runs;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t marker = FindMarker(text, at);
        if (marker == std::string_view::npos) {
            runs.push_back({at, text.size() - at, false});
            break;
        }
        if (marker > at) {
            runs.push_back({at, marker - at, false});
        }
        std::size_t end = text.find(' ', marker);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        runs.push_back({marker, end - marker, true});
        at = end;
    }
    return runs;
}

std::string LinkTarget(std::string_view link) {
    if (StartsWith(link, "http:") || StartsWith(link, "https:")) {
        return std::string(link);
    }
    if (StartsWith(link, "www.")) {
        return "http://" + std::string(link);
    }
    return {};
}

lobby::ChatLineFields ServerLine(std::string text, std::uint32_t background) {
    lobby::ChatLineFields line;
    line.NameFont = {static_cast<int>(kEffectBold), 200, 0, "Arial"};
    line.TextFont = {static_cast<int>(kEffectBold), 200, static_cast<int>(Complement(background)),
                     "Arial"};
    line.Text = std::move(text);
    return line;
}

ChatRoute RouteChatText(std::string_view text) {
    std::optional<lobby::RoutedChatText> routed = lobby::RoutedChatText::Parse(text);
    if (!routed) {
        return {};
    }
    ChatRoute route;
    route.room = std::move(routed->Room);
    route.message = std::move(routed->Text);
    // Tests route.room because routed->Room has already been moved from.
    route.target = route.room.empty() ? ChatRoute::Target::EveryPane : ChatRoute::Target::Room;
    return route;
}

bool ChatSender::Send(ChatMode mode, std::string_view typed) {
    // A line break would end the command early and start another one on the wire.
    const std::string message =
        lobby::ComposeChatText(m_session.CurrentChatRoom(), common::FlattenControls(typed));
    const lobby::ChatFontFields name = ToFields(m_appearance.name);
    const lobby::ChatFontFields text = ToFields(m_appearance.text);
    switch (mode) {
    case ChatMode::Main:
        m_commands.Chat(name, text, message);
        return true;
    case ChatMode::Room:
        return m_commands.RoomChat(name, text, message);
    case ChatMode::Private:
        return m_commands.DriverChat(name, text, message);
    }
    // Reached only with a mode value outside the enumerators.
    return false;
}

} // namespace qorsa::chat
