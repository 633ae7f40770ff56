#pragma once
// The rules of the chat window: one pane per chat room shown one at a time, the chat rooms list
// with joined marks, selecting (with the password prompt), leaving, creating, and routing each
// received line to its pane by the text's prefix. The client owns them for the whole session and
// keeps each pane's lines, so a chat window attached later shows what it missed; the window only
// renders what it is told.
#include "core/chat/chat_format.h"
#include "core/lobby/lobby_directory.h"
#include "core/lobby/lobby_views.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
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

// A line of a pane, with the time it arrived (shown in front of it when the user wants times).
struct PaneLine {
    lobby::ChatLineFields line;
    std::chrono::system_clock::time_point arrived;
};

// The lines a pane keeps, as many as the chat window's pane shows.
inline constexpr std::size_t kMaxPaneLines = 5000;

// What the rules ask of the chat window.
class ChatRoomsWindow {
public:
    virtual ~ChatRoomsWindow() = default;
    virtual bool IsOpen() const = 0;
    virtual void CreatePane(const std::string& room) = 0;
    // Shows that pane and hides every other one.
    virtual void ShowOnlyPane(const std::string& room) = 0;
    virtual void DrawLine(const std::string& room, const PaneLine& line) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The list shows exactly these rows, in this order.
    virtual void ShowRows(const std::vector<ChatRoomRow>& rows) = 0;
    // Selects the row without asking the rules again.
    virtual void SelectRow(const std::string& room) = 0;
    virtual void OpenPasswordPrompt(const std::string& title) = 0;
    virtual void ClosePasswordPrompt() = 0;
};

// The lobby's chat view for the whole session.
class ChatRooms final : public lobby::ChatView {
public:
    ChatRooms(lobby::LobbyCommands& commands, lobby::LobbySession& session,
              lobby::LobbyWindows& windows, platform::Prompts& prompts,
              const ChatAppearance& appearance, ChatRoomsWindow* window = nullptr);
    ~ChatRooms() override;
    ChatRooms(const ChatRooms&) = delete;
    ChatRooms& operator=(const ChatRooms&) = delete;

    // The chat window; it is given every pane with its kept lines, the list, the shown pane with
    // its title and the selected row. Null detaches it: lines are kept, nothing is drawn.
    void AttachWindow(ChatRoomsWindow* window);

    // Keeps the lines drawn in each pane and shows a new pane's lines of earlier runs, without
    // those of the drivers `ignored` holds; either may be null.
    void SetHistory(ChatHistory* history, const IgnoreList* ignored = nullptr) {
        m_history = history;
        m_ignored = ignored;
    }

    // lobby::ChatView. Open: the attached window is.
    bool IsOpen() const override { return m_window->IsOpen(); }
    // Received lines; the text's prefix chooses the pane.
    void ShowServerLine(const std::string& text) override;
    void ShowChatLine(const lobby::ChatLineFields& line) override;
    // CHAT_ROOM_CREATED: a row at the end.
    void AddChatRoom(const lobby::ChatRoomEntry& room) override;
    void RemoveChatRoom(const std::string& room) override;
    // The list.
    void RebuildChatRooms() override;
    // The server asks the client to join (JOIN_CHAT_ROOM) and confirms it (JOINED_CHAT_ROOM).
    void JoinChatRoom(const std::string& room) override;
    void JoinedChatRoom(const std::string& room) override;
    // A joined room becomes the one shown and typed into, its row selected (after a reconnect).
    bool ShowChatRoom(const std::string& room) override;

    const std::vector<ChatRoomRow>& Rows() const { return m_rows; }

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
    // The lines a pane keeps, oldest first; empty without the pane.
    std::vector<lobby::ChatLineFields> PaneLines(const std::string& room) const;
    // The room whose pane the window shows.
    const std::string& Shown() const { return m_shown; }

private:
    class DetachedWindow;

    void ShowPane(const std::string& room);
    void Activate(const std::string& room);
    void SelectRow(const std::string& room);
    void SetJoined(const std::string& room, bool joined);
    void RefreshDrivers();
    void Route(const lobby::ChatLineFields& line);
    void Draw(const std::string& room, const lobby::ChatLineFields& line);
    void Keep(const std::string& room, lobby::ChatLineFields line);

    lobby::LobbyCommands& m_commands;
    lobby::LobbySession& m_session;
    lobby::LobbyWindows& m_windows;
    platform::Prompts& m_prompts;
    const ChatAppearance& m_appearance;
    std::unique_ptr<ChatRoomsWindow> m_detached;
    ChatRoomsWindow* m_window;
    ChatHistory* m_history = nullptr;
    const IgnoreList* m_ignored = nullptr;
    // Each pane's lines, oldest first.
    std::map<std::string, std::deque<PaneLine>> m_panes;
    std::vector<ChatRoomRow> m_rows;
    std::string m_shown;
    // The row the window was told to select, or the user selected.
    std::string m_selected;
    // The room the password prompt was opened for.
    std::string m_asking;
    // The room whose password the lobby is checking.
    std::string m_entering;
};

} // namespace qorsa::chat
