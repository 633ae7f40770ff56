#pragma once
// The public chat window: a pane per chat room stacked in one place, the input box, the chat
// rooms list at the right, and the panels that drop from it (create chat room, password prompt,
// chat options). Every rule lives in the client's chat::ChatRooms, which this window attaches to
// while it lives; it renders and forwards.
#include "core/chat/chat_format.h"
#include "core/chat/chat_line.h"
#include "core/chat/chat_rooms.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <functional>
#include <map>

class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qorsa::lobby {
class LobbyCommands;
class LobbySession;
} // namespace qorsa::lobby

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::desktop {

class CChatInput;
class CChatOptionsDlg;
class ChatExtras;
class CChatRoomsPasswordDlg;
class CCreateChatRoomDlg;
class CQORSARichEdit;

struct ChatDlgDeps {
    lobby::LobbyCommands& commands;
    lobby::LobbySession& session;
    // The client's chat rooms.
    chat::ChatRooms& rooms;
    platform::Prompts& prompts;
    chat::ChatAppearance& appearance;
    // Shows a web address in the browser panel.
    std::function<void(const QString&)> openLink;
    // After the chat options were applied, for the race room window's display and input.
    std::function<void()> appearanceApplied;
    // The ignore list, notification settings and chat history; may be null.
    ChatExtras* extras = nullptr;
};

class CChatDlg : public CQORSABaseDlg, private chat::ChatRoomsWindow {
    Q_OBJECT
public:
    CChatDlg(ShellContext& context, CPopupButton* owner, ChatDlgDeps deps);
    ~CChatDlg() override;

    bool IsOpen() const override;

    // The user's actions.
    void PressLeave();
    void ToggleChatRoomsList();
    // After the options panel changed the user's formats.
    void ApplyAppearance();

    const chat::ChatRooms& Rooms() const { return m_deps.rooms; }
    CQORSARichEdit* Pane(const std::string& room) const;
    CQORSARichEdit* ShownPane() const;
    CChatInput* Input() const { return m_input; }
    QTreeWidget* RoomsList() const { return m_list; }
    bool IsRoomsListShown() const { return m_listShown; }
    CPopupButton* CreateButton() const { return m_createButton; }
    CCreateChatRoomDlg* CreatePanel() const { return m_createPanel; }
    CPopupButton* PasswordButton() const { return m_passwordButton; }
    CChatRoomsPasswordDlg* PasswordPanel() const { return m_passwordPanel; }
    CChatOptionsDlg* OptionsPanel() const { return m_optionsPanel; }
    QPushButton* LeaveButton() const { return m_leave; }
    QPushButton* BoldButton() const { return m_bold; }
    QPushButton* ItalicButton() const { return m_italic; }
    QPushButton* ShowHideButton() const { return m_showHide; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;

private:
    // The steps of OnInitDialog, in order.
    void PlaceControls();
    void StyleControls();
    void RegisterControls();
    void AttachPanels();
    void ConnectControls();

    // chat::ChatRoomsWindow
    void CreatePane(const std::string& room) override;
    void ShowOnlyPane(const std::string& room) override;
    void DrawLine(const std::string& room, const chat::PaneLine& line) override;
    void SetTitle(const std::string& title) override;
    void ShowRows(const std::vector<chat::ChatRoomRow>& rows) override;
    void SelectRow(const std::string& room) override;
    void OpenPasswordPrompt(const std::string& title) override;
    void ClosePasswordPrompt() override;

    void OnCurrentRowChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void PlaceListShown(bool shown);
    std::string SelectedName() const;

    ChatDlgDeps m_deps;
    chat::ChatSender m_sender;
    std::map<std::string, CQORSARichEdit*> m_panes;
    QWidget* m_body;
    QStackedWidget* m_stack;
    CChatInput* m_input;
    QPushButton* m_bold;
    QPushButton* m_italic;
    QPushButton* m_insert;
    CPopupButton* m_createButton;
    QPushButton* m_showHide;
    QPushButton* m_leave;
    QTreeWidget* m_list;
    CPopupButton* m_passwordButton;
    CCreateChatRoomDlg* m_createPanel = nullptr;
    CChatRoomsPasswordDlg* m_passwordPanel = nullptr;
    CChatOptionsDlg* m_optionsPanel = nullptr;
    QIcon m_joinedIcon;
    QIcon m_notJoinedIcon;
    std::string m_selected;
    bool m_listShown = true;
    bool m_updatingList = false;
};

} // namespace qorsa::desktop
