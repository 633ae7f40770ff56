#pragma once
// The rules of the chat window: one pane per chat room shown one at a time, the chat rooms list
// with joined marks, selecting (with the password prompt), leaving, creating, and routing each
// received line to its pane by the text's prefix. The window only renders what it is told.
#include "core/chat/chat_format.h"
#include "core/lobby/lobby_directory.h"
#include "core/lobby/lobby_views.h"

#include <set>
#include <string>
#include <vector>

namespace qorsa::lobby {
class LobbyCommands;
class LobbySession;
} // namespace qorsa::lobby

namespace qorsa::platform {
class Prompts;
class Settings;
} // namespace qorsa::platform

namespace qorsa::chat {

class ChatHistory;
class IgnoreList;

inline constexpr const char* kMainChatRoom = "MAIN";

// The failure text of the first check a new chat room fails, in the order they are made, or
// nullptr when it may be created.
const char* ChatRoomCreationFailure(const lobby::ChatRoomEntry& room,
                                    const lobby::ChatRoomMap& existing);

// Whether the chat rooms list is shown ("ChatRoomsOpen2" under "QORSA\WinPos3", one byte):
// only a stored 0 hides it.
bool ChatRoomsListShown(const platform::Settings& settings);
void StoreChatRoomsListShown(platform::Settings& settings, bool shown);

// "QORSA - Chat - " and the room's name.
std::string ChatWindowTitle(const std::string& room);

struct ChatRoomRow {
    std::string name;
    bool joined = false;
    bool operator==(const ChatRoomRow&) const = default;
};

// What the rules ask of the chat window.
class ChatRoomsWindow {
public:
    virtual ~ChatRoomsWindow() = default;
    virtual void CreatePane(const std::string& room) = 0;
    // Shows that pane and hides every other one.
    virtual void ShowOnlyPane(const std::string& room) = 0;
    virtual void DrawLine(const std::string& room, const lobby::ChatLineFields& line) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The list shows exactly these rows, in this order.
    virtual void ShowRows(const std::vector<ChatRoomRow>& rows) = 0;
    // Selects the row without asking the rules again.
    virtual void SelectRow(const std::string& room) = 0;
    virtual void OpenPasswordPrompt(const std::string& title) = 0;
    virtual void ClosePasswordPrompt() = 0;
};

class ChatRooms {
public:
    ChatRooms(ChatRoomsWindow& window, lobby::LobbyCommands& commands, lobby::LobbySession& session,
              lobby::LobbyWindows& windows, platform::Prompts& prompts,
              const ChatAppearance& appearance);

    // Keeps the lines drawn in each pane and shows a new pane's lines of earlier runs, without
    // those of the drivers `ignored` holds; either may be null.
    void SetHistory(ChatHistory* history, const IgnoreList* ignored = nullptr) {
        m_history = history;
        m_ignored = ignored;
    }

    // Received lines; the text's prefix chooses the pane.
    void ChatLine(const lobby::ChatLineFields& line);
    void ServerLine(const std::string& text);

    // The list.
    void RebuildRows();
    // CHAT_ROOM_CREATED: a row at the end.
    void Added(const lobby::ChatRoomEntry& room);
    // A joined room becomes the one shown and typed into, its row selected (after a reconnect).
    bool Show(const std::string& room);
    void Removed(const std::string& room);
    const std::vector<ChatRoomRow>& Rows() const { return m_rows; }

    // The server asks the client to join (JOIN_CHAT_ROOM) and confirms it (JOINED_CHAT_ROOM).
    void JoinAsked(const std::string& room);
    void Joined(const std::string& room);

    // A row is about to be selected: false (and the password prompt opened) when the room is
    // passworded, not the user's own and has no pane yet.
    bool MaySelect(const std::string& room);
    void Selected(const std::string& room);
    // The password prompt was accepted with this text, for the room that asked for it.
    void PasswordEntered(const std::string& typed);
    // The leave button, with the selected row's name (empty when none).
    void Leave(const std::string& selected);
    // The create panel was accepted; true when the room was asked for (the panel closes).
    bool Create(lobby::ChatRoomEntry room);

    bool HasPane(const std::string& room) const { return m_panes.count(room) > 0; }
    const std::set<std::string>& Panes() const { return m_panes; }
    // The room whose pane the window shows.
    const std::string& Shown() const { return m_shown; }

private:
    void ShowPane(const std::string& room);
    void Activate(const std::string& room);
    void SetJoined(const std::string& room, bool joined);
    void RefreshDrivers();
    void Route(const lobby::ChatLineFields& line);
    void Draw(const std::string& room, const lobby::ChatLineFields& line);

    ChatRoomsWindow& m_window;
    lobby::LobbyCommands& m_commands;
    lobby::LobbySession& m_session;
    lobby::LobbyWindows& m_windows;
    platform::Prompts& m_prompts;
    const ChatAppearance& m_appearance;
    ChatHistory* m_history = nullptr;
    const IgnoreList* m_ignored = nullptr;
    std::set<std::string> m_panes;
    std::vector<ChatRoomRow> m_rows;
    std::string m_shown;
    // The room the password prompt was opened for.
    std::string m_asking;
    // The room whose password the lobby is checking.
    std::string m_entering;
};

} // namespace qorsa::chat
