/*
 * Keeps the state of the chat window (panes with their lines, list rows, the shown pane and the
 * selected row) and tells the attached window each change. A received line goes through Route,
 * Draw and Keep: the prefix picks the pane, drivers' lines also go to the history, and the pane's
 * bounded queue takes the line before the window draws it. Entering a room ends in ShowPane,
 * mostly by way of Activate, which also makes the room the one typed into. A passworded room
 * passes MaySelect and PasswordEntered first, and may then wait for JoinedChatRoom. State changes
 * without a window too, so AttachWindow can replay it.
 */
#include "core/chat/chat_rooms.h"

#include "core/chat/chat_history.h"
#include "core/chat/chat_line.h"
#include "core/common/settings_keys.h"
#include "core/common/text_fields.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/room_password.h"
#include "core/platform/prompts.h"
#include "core/platform/settings_store.h"

#include <algorithm>
#include <set>

namespace qorsa::chat {

const char* ChatRoomCreationFailure(const lobby::ChatRoomEntry& room,
                                    const lobby::ChatRoomMap& existing) {
    using common::PassesSeparatorTest;
    if (existing.count(room.Name) > 0) {
        return "Chat room already exists";
    }
    // A one-character name fails with the same text as one that does not pass the separator test.
    if (!PassesSeparatorTest(room.Name) || room.Name.size() < 2) {
        return "Room name is not valid";
    }
    if (!PassesSeparatorTest(room.Password)) {
        return "Password is not valid";
    }
    if (!PassesSeparatorTest(room.Description)) {
        return "Description is not valid";
    }
    if (!PassesSeparatorTest(room.StartupMessage)) {
        return "Startup String is not valid";
    }
    return nullptr;
}

namespace {
constexpr const char* kListShownValue = "ChatRoomsOpen2";
} // namespace

// A value that is missing or not exactly one byte long counts as shown.
bool ChatRoomsListShown(const platform::Settings& settings) {
    const auto raw = settings.GetBinary(common::kWinPosKey, kListShownValue);
    return !(raw && raw->size() == 1 && (*raw)[0] == '\0');
}

void StoreChatRoomsListShown(platform::Settings& settings, bool shown) {
    // The count constructor keeps the zero byte; a string built from the literal "\0" would be
    // empty, and the size test in ChatRoomsListShown would then read "hidden" as "shown".
    settings.SetBinary(common::kWinPosKey, kListShownValue, std::string(1, shown ? '\1' : '\0'));
}

std::string ChatWindowTitle(const std::string& room) {
    return "QORSA - Chat - " + room;
}

// Stands in when no window is attached, so m_window is never null and the rules call it without a
// check. Its IsOpen is false, which makes the chat view count as closed.
class ChatRooms::DetachedWindow final : public ChatRoomsWindow {
public:
    bool IsOpen() const override { return false; }
    void CreatePane(const std::string&) override {}
    void ShowOnlyPane(const std::string&) override {}
    void DrawLine(const std::string&, const PaneLine&) override {}
    void SetTitle(const std::string&) override {}
    void ShowRows(const std::vector<ChatRoomRow>&) override {}
    void SelectRow(const std::string&) override {}
    void OpenPasswordPrompt(const std::string&) override {}
    void ClosePasswordPrompt() override {}
};

ChatRooms::ChatRooms(lobby::LobbyCommands& commands, lobby::LobbySession& session,
                     lobby::LobbyWindows& windows, platform::Prompts& prompts,
                     const ChatAppearance& appearance, ChatRoomsWindow* window)
    : m_commands(commands), m_session(session), m_windows(windows), m_prompts(prompts),
      m_appearance(appearance), m_detached(std::make_unique<DetachedWindow>()),
      m_window(m_detached.get()) {
    AttachWindow(window);
}

ChatRooms::~ChatRooms() = default;

// The replay order matters: a pane is created before its lines are drawn, and all panes exist
// before one of them is shown alone. In the constructor there is no state yet, so the same call
// only sets the pointer.
void ChatRooms::AttachWindow(ChatRoomsWindow* window) {
    m_window = window != nullptr ? window : m_detached.get();
    if (window == nullptr) {
        return;
    }
    for (const auto& [room, lines] : m_panes) {
        window->CreatePane(room);
        for (const PaneLine& kept : lines) {
            window->DrawLine(room, kept);
        }
    }
    if (!m_rows.empty()) {
        window->ShowRows(m_rows);
    }
    if (!m_shown.empty()) {
        window->ShowOnlyPane(m_shown);
        window->SetTitle(ChatWindowTitle(m_shown));
    }
    if (!m_selected.empty()) {
        window->SelectRow(m_selected);
    }
}

void ChatRooms::ShowChatLine(const lobby::ChatLineFields& line) {
    Route(line);
}

void ChatRooms::ShowServerLine(const std::string& text) {
    Route(chat::ServerLine(text, m_appearance.background));
}

// Drops a line without a prefix, and one for a room that has no pane. What is kept and drawn is a
// copy whose text has lost the prefix: "MAIN:hi" becomes "hi" in the MAIN pane.
void ChatRooms::Route(const lobby::ChatLineFields& line) {
    ChatRoute route = RouteChatText(line.Text);
    if (route.target == ChatRoute::Target::None) {
        return;
    }
    lobby::ChatLineFields shown = line;
    shown.Text = std::move(route.message);
    if (route.target == ChatRoute::Target::EveryPane) {
        // Draw ends in m_panes[room] with a key that is already there, so nothing is inserted into
        // the map during the loop.
        for (const auto& [pane, lines] : m_panes) {
            Draw(pane, shown);
        }
    } else if (HasPane(route.room)) {
        Draw(route.room, shown);
    }
}

std::vector<lobby::ChatLineFields> ChatRooms::PaneLines(const std::string& room) const {
    std::vector<lobby::ChatLineFields> lines;
    if (const auto it = m_panes.find(room); it != m_panes.end()) {
        for (const PaneLine& kept : it->second) {
            lines.push_back(kept.line);
        }
    }
    return lines;
}

void ChatRooms::Keep(const std::string& room, lobby::ChatLineFields line) {
    std::deque<PaneLine>& lines = m_panes[room];
    lines.push_back({std::move(line), std::chrono::system_clock::now()});
    if (lines.size() > kMaxPaneLines) {
        lines.pop_front();
    }
    m_window->DrawLine(room, lines.back());
}

// The path for lines received now. Lines read back from the history go straight to Keep, or they
// would be stored a second time.
void ChatRooms::Draw(const std::string& room, const lobby::ChatLineFields& line) {
    Keep(room, line);
    // Drivers' lines only: the server's own lines are notices of the moment.
    if (m_history != nullptr && !line.Sender.empty()) {
        m_history->Add(m_session.UserName(), Conversation::ChatRoom, room, line.Sender, line.Text);
    }
}

void ChatRooms::RebuildChatRooms() {
    // A full list (after a race, or a reconnect) does not end a membership: the rooms the user
    // is still in keep their mark while the server still sends their lines.
    const std::set<std::string>& joined = m_session.JoinedChatRooms();
    m_rows.clear();
    for (const auto& [name, entry] : m_session.Directory().ChatRooms()) {
        // MAIN is marked joined by name, without a look into the session's set.
        m_rows.push_back({name, name == kMainChatRoom || joined.count(name) != 0});
    }
    m_window->ShowRows(m_rows);
}

void ChatRooms::AddChatRoom(const lobby::ChatRoomEntry& room) {
    // A room already listed keeps its row and its joined mark.
    const bool present = std::any_of(m_rows.begin(), m_rows.end(),
                                     [&](const ChatRoomRow& r) { return r.name == room.Name; });
    if (!present) {
        m_rows.push_back({room.Name, room.Name == kMainChatRoom});
        m_window->ShowRows(m_rows);
    }
}

// Only the row goes. The pane and its lines stay in m_panes, so HasPane still holds for the room.
void ChatRooms::RemoveChatRoom(const std::string& room) {
    const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                 [&](const ChatRoomRow& r) { return r.name == room; });
    if (it != m_rows.end()) {
        m_rows.erase(it);
        m_window->ShowRows(m_rows);
    }
}

bool ChatRooms::ShowChatRoom(const std::string& room) {
    if (m_session.Directory().FindChatRoom(room) == nullptr) {
        return false;
    }
    Activate(room);
    SelectRow(room);
    return true;
}

void ChatRooms::JoinChatRoom(const std::string& room) {
    m_commands.JoinChatRoom(room);
}

void ChatRooms::JoinedChatRoom(const std::string& room) {
    if (m_session.Directory().FindChatRoom(room) == nullptr) {
        return;
    }
    if (room == m_entering) {
        // Entered with a password the lobby checked: as if the row had been selected.
        m_entering.clear();
        Activate(room);
        SelectRow(room);
        return;
    }
    // No password was pending for this room: it is shown and typed into, but the selected row
    // stays as it is and no ActiveChatRoom command is issued.
    ShowPane(room);
    m_window->SetTitle(ChatWindowTitle(room));
    m_session.CurrentChatRoom() = room;
    if (room != kMainChatRoom) {
        SetJoined(room, true);
    }
    RefreshDrivers();
}

bool ChatRooms::MaySelect(const std::string& room) {
    const lobby::ChatRoomEntry* entry = m_session.Directory().FindChatRoom(room);
    if (entry == nullptr || entry->Password.empty() || entry->Creator == m_session.UserName() ||
        HasPane(room)) {
        return true;
    }
    // PasswordEntered receives only the typed text, so the room is remembered here.
    m_asking = room;
    m_window->OpenPasswordPrompt("QORSA - " + room + " Passworded");
    return false;
}

void ChatRooms::Selected(const std::string& room) {
    // Set directly and not through SelectRow, because the window has already made this selection.
    m_selected = room;
    m_window->ClosePasswordPrompt();
    Activate(room);
}

// Two kinds of password: an entry holding kKeptPassword leaves the check to the lobby, and the
// room opens only in JoinedChatRoom; another value is compared here and the room opens at once.
void ChatRooms::PasswordEntered(const std::string& typed) {
    const std::string room = std::move(m_asking);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    m_asking.clear();
    m_window->ClosePasswordPrompt();
    const lobby::ChatRoomEntry* entry = m_session.Directory().FindChatRoom(room);
    if (entry != nullptr && entry->Password == lobby::kKeptPassword) {
        // The lobby decides: it confirms with JOINED_CHAT_ROOM or says why not on the main chat.
        m_entering = room;
        m_session.ChatRoomPasswords()[room] = typed;
        m_commands.JoinChatRoom(room);
        return;
    }
    // A room that left the directory while the prompt was open ends here too.
    if (entry == nullptr || typed != entry->Password) {
        m_prompts.MessageBox("Incorrect Password");
        return;
    }
    Activate(room);
    SelectRow(room);
}

// Does nothing without a selected row or when the command reports false. The pane of the room
// stays, so MaySelect lets the user pick it again without a prompt.
void ChatRooms::Leave(const std::string& selected) {
    if (selected.empty() || !m_commands.LeaveChatRoom(selected)) {
        return;
    }
    SetJoined(selected, false);
    SelectRow(kMainChatRoom);
    // What is typed now goes to MAIN, so MAIN is what the window shows.
    ShowPane(kMainChatRoom);
    m_window->SetTitle(ChatWindowTitle(kMainChatRoom));
    RefreshDrivers();
}

bool ChatRooms::Create(lobby::ChatRoomEntry room) {
    if (const char* failure = ChatRoomCreationFailure(room, m_session.Directory().ChatRooms())) {
        m_prompts.MessageBox(failure);
        return false;
    }
    // Nothing offers a visible room.
    room.Visible = false;
    // No row is added here; that happens in AddChatRoom.
    m_commands.CreateChatRoom(std::move(room));
    return true;
}

// The first call for a room builds its pane: the window's pane comes first, then the map entry,
// then the earlier lines, which Keep draws into it. Panes are never erased, so the history is read
// and the JoinedChatRoom command issued once per room.
void ChatRooms::ShowPane(const std::string& room) {
    if (!HasPane(room)) {
        m_window->CreatePane(room);
        m_panes[room];
        if (m_history != nullptr) {
            for (const HistoryLine& kept : m_history->Earlier(
                     m_session.UserName(), Conversation::ChatRoom, room, m_ignored)) {
                Keep(room, HistoryChatLine(kept));
            }
        }
        m_commands.JoinedChatRoom(room);
    }
    m_shown = room;
    m_window->ShowOnlyPane(room);
}

// Shows the room and makes it current together, since ChatSender puts the current room's name in
// front of typed text; if the two differed, a line would go to a room other than the one on
// screen.
void ChatRooms::Activate(const std::string& room) {
    ShowPane(room);
    m_window->SetTitle(ChatWindowTitle(room));
    m_session.CurrentChatRoom() = room;
    RefreshDrivers();
    m_commands.ActiveChatRoom(room);
    SetJoined(room, true);
}

// m_selected is stored so that AttachWindow can select the row again in a later window.
void ChatRooms::SelectRow(const std::string& room) {
    m_selected = room;
    m_window->SelectRow(room);
}

// The window gets the rows again only when a mark really changes; a name without a row is ignored.
void ChatRooms::SetJoined(const std::string& room, bool joined) {
    for (ChatRoomRow& row : m_rows) {
        if (row.name == room && row.joined != joined) {
            row.joined = joined;
            m_window->ShowRows(m_rows);
        }
    }
}

void ChatRooms::RefreshDrivers() {
    // The drivers window may be absent or closed, and then there is no filter to refresh.
    if (m_windows.drivers != nullptr && m_windows.drivers->IsOpen()) {
        m_windows.drivers->RefreshFilter();
    }
}

} // namespace qorsa::chat
