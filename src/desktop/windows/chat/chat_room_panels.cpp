/*
 * Builds the two panels and hands what was typed to a callback given by the owner. Each
 * OnInitDialog places and registers the controls and connects both the button and the Enter key to
 * Accept. The panels differ in who closes them: the create panel closes itself once its callback
 * returns true, while the password panel leaves that to the receiver of the password.
 */
#include "desktop/windows/chat/chat_room_panels.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/popup_button.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qorsa::desktop {
namespace {

// The '&' marks the letter that jumps to the buddy field by keyboard. It is taken out of the
// accessible name, so "&Startup Message" is announced as "Startup Message".
QLabel* Label(const char* text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(label->text().remove('&'));
    return label;
}

void CloseOwnPanel(CQORSABaseDlg& panel) {
    if (panel.Owner() != nullptr) {
        panel.Owner()->Close();
    }
}

} // namespace

CCreateChatRoomDlg::CCreateChatRoomDlg(ShellContext& context, CPopupButton* owner,
                                       std::function<bool(const lobby::ChatRoomEntry&)> accept)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kCreateChatRoomPlace), owner, true,
                    QPoint(0, 20), QSize(170, 132)),
      m_onAccept(std::move(accept)), m_body(nullptr), m_name(new QLineEdit(this)),
      m_password(new QLineEdit(this)), m_description(new QLineEdit(this)),
      m_startup(new QPlainTextEdit(this)),
      m_visible(new QCheckBox(QStringLiteral("Visible"), this)),
      m_accept(new QPushButton(QStringLiteral("Create"), this)) {}

void CCreateChatRoomDlg::OnInitDialog() {
    m_body = AddPanelBody(*this, TemplateSize());
    struct Row {
        const char* label;
        std::string_view name;
        QWidget* field;
        int y;
        int h;
    } rows[] = {{"&Name", "Name", m_name, 18, 12},
                {"&Password", "Password", m_password, 32, 12},
                {"&Description", "Description", m_description, 46, 12},
                {"&Startup Message", "Startup", m_startup, 60, 30}};
    // Single-line fields are 12 units high at steps of 14. The startup message runs from 60 to 90,
    // which leaves 3 units before the check box at 93.
    for (const Row& row : rows) {
        QLabel* label = Label(row.label, row.field, this);
        PlaceDlu(label, 4, row.y, 66, 12);
        PlaceDlu(row.field, 72, row.y, 94, row.h);
        RegisterControl(label, std::string(row.name) + "Label", app::kFixed);
        RegisterControl(row.field, row.name, app::kFixed);
    }
    m_password->setEchoMode(QLineEdit::Password);
    // Without this the Tab key would type a tab into the message instead of moving on to the
    // button.
    m_startup->setTabChangesFocus(true);
    PlaceDlu(m_visible, 72, 93, 60, 10);
    m_visible->setEnabled(false);
    PlaceDlu(m_accept, 72, 104, 60, 13);
    m_accept->setAccessibleName(QStringLiteral("Create Chat Room"));
    RegisterControl(m_visible, "Visible", app::kFixed);
    RegisterControl(m_accept, "Create", app::kFixed);
    setTabOrder(m_name, m_password);
    setTabOrder(m_password, m_description);
    setTabOrder(m_description, m_startup);
    setTabOrder(m_startup, m_accept);
    SetTitleText(QStringLiteral("Create Chat Room"));
    CQORSABaseDlg::OnInitDialog();
    connect(m_accept, &QPushButton::clicked, this, &CCreateChatRoomDlg::Accept);
    // Enter submits from the name field only; the other fields have no such connection.
    connect(m_name, &QLineEdit::returnPressed, this, &CCreateChatRoomDlg::Accept);
}

// Gathers the fields into a room entry, converted to the wire encoding, and offers it to the
// callback.
void CCreateChatRoomDlg::Accept() {
    lobby::ChatRoomEntry room;
    room.Name = ToWire(m_name->text());
    room.Password = ToWire(m_password->text());
    room.Description = ToWire(m_description->text());
    room.StartupMessage = ToWire(m_startup->toPlainText());
    room.Visible = m_visible->isChecked();
    // A refusal, or no callback at all, leaves the panel open with the text in place to be
    // corrected. After success the fields are emptied, so the next opening does not start with the
    // old room and its password.
    if (m_onAccept && m_onAccept(room)) {
        m_name->clear();
        m_password->clear();
        m_description->clear();
        m_startup->clear();
        CloseOwnPanel(*this);
    }
}

CChatRoomsPasswordDlg::CChatRoomsPasswordDlg(ShellContext& context, CPopupButton* owner,
                                             std::function<void(const std::string&)> accept)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kChatRoomPasswordPlace), owner, true,
                    QPoint(40, 40), QSize(150, 76)),
      m_onAccept(std::move(accept)), m_body(nullptr), m_password(new QLineEdit(this)),
      m_accept(new QPushButton(QStringLiteral("OK"), this)) {}

void CChatRoomsPasswordDlg::OnInitDialog() {
    m_body = AddPanelBody(*this, TemplateSize());
    auto* label =
        new QLabel(QStringLiteral("This room is password protected.\nEnter Password"), this);
    label->setBuddy(m_password);
    m_password->setAccessibleName(QStringLiteral("Enter Password"));
    m_password->setEchoMode(QLineEdit::Password);
    PlaceDlu(label, 4, 17, 142, 18);
    PlaceDlu(m_password, 4, 38, 100, 12);
    PlaceDlu(m_accept, 108, 38, 38, 12);
    m_accept->setAccessibleName(QStringLiteral("Enter Password"));
    RegisterControl(label, "Prompt", app::kFixed);
    RegisterControl(m_password, "Password", app::kFixed);
    RegisterControl(m_accept, "Accept", app::kFixed);
    CQORSABaseDlg::OnInitDialog();
    connect(m_accept, &QPushButton::clicked, this, &CChatRoomsPasswordDlg::Accept);
    connect(m_password, &QLineEdit::returnPressed, this, &CChatRoomsPasswordDlg::Accept);
}

// Call this before the owner opens the panel: OnOpened widens it to fit the title strip, so the
// title has to be there by then.
void CChatRoomsPasswordDlg::Prepare(const QString& title) {
    Create();
    SetTitleText(title);
    m_password->clear();
}

void CChatRoomsPasswordDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    // The title names the room, of any length.
    WidenToShow(TitleStrip());
}

// The text is copied first and the edit emptied before the callback runs, so the password does not
// stay in the field whatever the answer is, and another try starts from an empty edit.
void CChatRoomsPasswordDlg::Accept() {
    const std::string typed = ToWire(m_password->text());
    m_password->clear();
    // The rules close the prompt.
    if (m_onAccept) {
        m_onAccept(typed);
    }
}

} // namespace qorsa::desktop
