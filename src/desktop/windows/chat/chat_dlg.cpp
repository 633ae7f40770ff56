/*
 * Shows the chat rooms: a stack with one text pane per room, an input line and a list of rooms.
 * The rooms object in m_deps decides what happens; it is attached in the constructor and drives
 * this window through calls such as CreatePane, DrawLine, ShowRows and SelectRow. User actions go
 * the other way, to the rooms object or to m_sender for typed lines. m_updatingList separates the
 * two directions, so that list changes made by code are not taken for a user's choice.
 */
#include "desktop/windows/chat/chat_dlg.h"

#include "core/lobby/lobby_session.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/accessible.h"
#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/chat_text_format.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/windows/chat/chat_extras.h"
#include "desktop/windows/chat/chat_options_dlg.h"
#include "desktop/windows/chat/chat_room_panels.h"

#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace qorsa::desktop {
namespace {

static_assert(chat::kMaxPaneLines == CQORSARichEdit::kDefaultMaxLines,
              "a pane attached later shows as many lines as one that was there");

constexpr int kListWidthDlu = 70;
constexpr int kListGapDlu = 4;

// A round mark: filled green for a joined chat room, a hollow grey ring for the others.
QIcon RowIcon(bool joined) {
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so it is cleared before the ring is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (joined) {
        p.setPen(QPen(QColor(0, 90, 0), 1.5));
        p.setBrush(QColor(40, 170, 60));
    } else {
        p.setPen(QPen(QColor(110, 110, 110), 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(pixmap);
}

// The tip doubles as the accessible name, since a caption such as "B" or "+" says little when read
// aloud.
QPushButton* ToolButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// m_sender is built from m_deps, not from the moved-from parameter, so m_deps has to be declared
// before it. Attaching stays in the body, when the stack and the list already exist for the rooms
// to fill.
CChatDlg::CChatDlg(ShellContext& context, CPopupButton* owner, ChatDlgDeps deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kChatPlace), owner, true, QPoint(100, 60),
                    QSize(300, 180)),
      m_deps(std::move(deps)), m_sender(m_deps.commands, m_deps.session, m_deps.appearance),
      m_body(nullptr), m_stack(new QStackedWidget(this)),
      m_input(new CChatInput(
          [this](const std::string& typed) { m_sender.Send(chat::ChatMode::Main, typed); }, this)),
      m_bold(ToolButton(QStringLiteral("B"), QStringLiteral("Bold"), this)),
      m_italic(ToolButton(QStringLiteral("I"), QStringLiteral("Italic"), this)),
      m_insert(ToolButton(QStringLiteral("+"), QStringLiteral("Insert Object"), this)),
      m_createButton(new CPopupButton(context.skin, this)),
      m_showHide(
          ToolButton(QStringLiteral("Rooms >>"), QStringLiteral("Show/Hide Chat Rooms"), this)),
      m_leave(ToolButton(QStringLiteral("Leave"), QStringLiteral("Leave Chat Room"), this)),
      m_list(new QTreeWidget(this)), m_passwordButton(new CPopupButton(context.skin, this)),
      m_joinedIcon(RowIcon(true)), m_notJoinedIcon(RowIcon(false)) {
    // The panes the rooms already have, with their lines, before anything new arrives.
    m_deps.rooms.AttachWindow(this);
}

// Detaches while the window is still whole, so the rooms do not keep a pointer to a destroyed
// view.
CChatDlg::~CChatDlg() {
    m_deps.rooms.AttachWindow(nullptr);
}

void CChatDlg::OnInitDialog() {
    m_body = AddPanelBody(*this, TemplateSize());
    // A line typed while the connection is being made again waits in the box.
    m_input->SetHold([this] { return m_deps.session.Offline(); });
    PlaceControls();
    StyleControls();
    RegisterControls();
    SetTitleText(FromWire(chat::ChatWindowTitle(m_deps.rooms.Shown())));
    CQORSABaseDlg::OnInitDialog();
    AttachPanels();
    ConnectControls();
    // Panes can exist since the constructor, so the look is applied to them here as well as in
    // CreatePane.
    ApplyAppearance();
    // The controls were placed with the list showing, so only the hidden case needs a change.
    if (!chat::ChatRoomsListShown(Context().settings)) {
        PlaceListShown(false);
    }
    m_input->setFocus();
}

void CChatDlg::PlaceControls() {
    PlaceDlu(m_bold, 4, 16, 14, 12);
    PlaceDlu(m_italic, 19, 16, 14, 12);
    PlaceDlu(m_insert, 34, 16, 14, 12);
    PlaceDlu(m_createButton, 52, 16, 70, 12);
    PlaceDlu(m_showHide, 126, 16, 50, 12);
    PlaceDlu(m_leave, 226, 16, 70, 12);
    PlaceDlu(m_stack, 4, 30, 218, 110);
    PlaceDlu(m_input, 4, 142, 218, 22);
    PlaceDlu(m_list, 226, 30, kListWidthDlu, 134);
    // This button is never meant to be clicked: hidden and one unit in size at the list's corner,
    // it only gives the password panel a place to open from.
    m_passwordButton->setGeometry(DluRect(226, 30, 1, 1));
    m_passwordButton->hide();
}

void CChatDlg::StyleControls() {
    QFont bold = m_bold->font();
    bold.setBold(true);
    m_bold->setFont(bold);
    QFont italic = m_italic->font();
    italic.setItalic(true);
    m_italic->setFont(italic);
    m_bold->setCheckable(true);
    m_italic->setCheckable(true);
    m_createButton->SetShade(QColor(83, 109, 141), QColor(255, 255, 255), 20);
    m_createButton->SetTextAlignment(Qt::AlignCenter);
    m_createButton->setText(QStringLiteral("Create Room"));
    CaptionButton(m_createButton, QStringLiteral("Create Chat Room"));
    m_stack->setAccessibleName(QStringLiteral("Chat"));
    // Nothing can be inserted yet.
    m_insert->setEnabled(false);

    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Chat's")});
    m_list->setColumnWidth(0, 100);
    m_list->header()->setStretchLastSection(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(16, 16));
    m_list->setAccessibleName(QStringLiteral("Chat rooms"));
}

// When the window grows, the lines take the extra room both ways, the input widens and stays at
// the bottom, and the list and the Leave button above it keep to the right edge.
void CChatDlg::RegisterControls() {
    RegisterControl(m_bold, "Bold", app::kFixed);
    RegisterControl(m_italic, "Italic", app::kFixed);
    RegisterControl(m_insert, "Insert", app::kFixed);
    RegisterControl(m_createButton, "CreateRoom", app::kFixed);
    RegisterControl(m_showHide, "ShowRooms", app::kFixed);
    RegisterControl(m_leave, "Leave", app::kFollowRight);
    RegisterControl(m_stack, "Lines", app::kStretchRightDown);
    RegisterControl(m_input, "Input", app::kFollowBottomStretchRight);
    RegisterControl(m_list, "RoomsList", app::kFollowRightStretchDown);
    setTabOrder(m_input, m_bold);
    setTabOrder(m_bold, m_italic);
    setTabOrder(m_italic, m_insert);
    setTabOrder(m_insert, m_createButton);
    setTabOrder(m_createButton, m_showHide);
    setTabOrder(m_showHide, m_leave);
    setTabOrder(m_leave, m_list);
}

void CChatDlg::AttachPanels() {
    m_createPanel =
        new CCreateChatRoomDlg(Context(), m_createButton, [this](const lobby::ChatRoomEntry& room) {
            return m_deps.rooms.Create(room);
        });
    m_createButton->Attach(m_createPanel, true, true);
    m_passwordPanel =
        new CChatRoomsPasswordDlg(Context(), m_passwordButton, [this](const std::string& typed) {
            m_deps.rooms.PasswordEntered(typed);
        });
    m_passwordButton->Attach(m_passwordPanel, true, true);
    // The first callback changes only the format of the input line. The second runs the optional
    // outside callback, then applies the appearance to the whole window.
    m_optionsPanel = new CChatOptionsDlg(
        Context(), OptionsButton(), m_deps.appearance,
        [this] { m_input->SetTextFormat(m_deps.appearance.text); },
        [this] {
            if (m_deps.appearanceApplied) {
                m_deps.appearanceApplied();
            }
            ApplyAppearance();
        },
        m_deps.extras, &m_deps.prompts);
    OptionsButton()->Attach(m_optionsPanel, true, true);
    CaptionButton(OptionsButton(), QStringLiteral("Chat Options"));
}

void CChatDlg::ConnectControls() {
    connect(m_createButton, &QAbstractButton::clicked, m_createButton, &CPopupButton::Toggle);
    connect(OptionsButton(), &QAbstractButton::clicked, OptionsButton(), &CPopupButton::Toggle);
    // A click moves the focus to the button; handing it back lets the user go on typing in the new
    // format. The same holds for italic.
    connect(m_bold, &QPushButton::clicked, this, [this] {
        m_input->ToggleBold();
        m_input->setFocus();
    });
    connect(m_italic, &QPushButton::clicked, this, [this] {
        m_input->ToggleItalic();
        m_input->setFocus();
    });
    connect(m_showHide, &QPushButton::clicked, this, &CChatDlg::ToggleChatRoomsList);
    connect(m_leave, &QPushButton::clicked, this, &CChatDlg::PressLeave);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CChatDlg::OnCurrentRowChanged);
}

void CChatDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    // Rooms that arrived while the window was closed.
    if (m_deps.rooms.Rows().empty() && !m_deps.session.Directory().ChatRooms().empty()) {
        // Needed only when no row is known but the directory has rooms: 0 rows and 3 rooms
        // rebuild, while 2 rows and 3 rooms leave the list alone.
        m_deps.rooms.RebuildChatRooms();
    }
    m_input->setFocus();
}

// With an owner button its state decides; without one, visibility does.
bool CChatDlg::IsOpen() const {
    return Owner() != nullptr ? Owner()->IsOpen() : isVisible();
}

void CChatDlg::PressLeave() {
    m_deps.rooms.Leave(SelectedName());
}

// The setting is stored here and not in PlaceListShown, so restoring it at start-up does not write
// it back.
void CChatDlg::ToggleChatRoomsList() {
    PlaceListShown(!m_listShown);
    chat::StoreChatRoomsListShown(Context().settings, m_listShown);
}

// Hiding the list gives its width and the gap to the lines and the input. They start at 4 and are
// 218 wide, ending at 222; adding 70 + 4 takes them to 296, where the list ended. Showing it
// subtracts the same amount. The early return matters because the change is relative: a repeated
// call would widen them again.
void CChatDlg::PlaceListShown(bool shown) {
    if (shown == m_listShown) {
        return;
    }
    m_listShown = shown;
    const int widen = (shown ? -1 : 1) * (DluX(kListWidthDlu + kListGapDlu) - DluX(0));
    for (QWidget* w : {static_cast<QWidget*>(m_stack), static_cast<QWidget*>(m_input)}) {
        QRect r = w->geometry();
        r.setWidth(r.width() + widen);
        w->setGeometry(r);
    }
    m_list->setVisible(shown);
    m_showHide->setText(shown ? QStringLiteral("Rooms >>") : QStringLiteral("<< Rooms"));
    // A shown or hidden list changes the area the controls cover, so the window's shape is worked
    // out anew.
    RecomputeShape();
}

void CChatDlg::ApplyAppearance() {
    const chat::ChatAppearance& a = m_deps.appearance;
    m_input->SetTextFormat(a.text);
    m_input->SetBackground(a.background);
    for (auto& [name, pane] : m_panes) {
        pane->SetBackground(a.background);
        pane->SetShowTimes(a.showTimes);
    }
    QPalette p = m_list->palette();
    p.setColor(QPalette::Base, ToQColor(a.background));
    m_list->setPalette(p);
}

// Gives null for a room without a pane; ShowOnlyPane and DrawLine then do nothing.
CQORSARichEdit* CChatDlg::Pane(const std::string& room) const {
    const auto it = m_panes.find(room);
    return it == m_panes.end() ? nullptr : it->second;
}

CQORSARichEdit* CChatDlg::ShownPane() const {
    return qobject_cast<CQORSARichEdit*>(m_stack->currentWidget());
}

// To be called once per room, as m_panes keeps one pane per name. The pane takes the current
// appearance itself because ApplyAppearance reaches only panes that already exist.
void CChatDlg::CreatePane(const std::string& room) {
    auto* pane = new CQORSARichEdit(m_stack);
    pane->SetBackground(m_deps.appearance.background);
    pane->SetShowTimes(m_deps.appearance.showTimes);
    pane->setAccessibleName(QStringLiteral("Chat ") + FromWire(room));
    connect(pane, &CQORSARichEdit::linkActivated, this, [this](const QString& url) {
        if (m_deps.openLink) {
            m_deps.openLink(url);
        }
    });
    m_stack->addWidget(pane);
    m_panes[room] = pane;
}

void CChatDlg::ShowOnlyPane(const std::string& room) {
    if (CQORSARichEdit* pane = Pane(room)) {
        m_stack->setCurrentWidget(pane);
    }
}

void CChatDlg::DrawLine(const std::string& room, const chat::PaneLine& line) {
    if (CQORSARichEdit* pane = Pane(room)) {
        // The time shown is when the line arrived, not when it is drawn, so lines replayed into a
        // new pane keep theirs. Qt converts to local time and the date is dropped: 1500 ms after
        // the epoch is 00:00:01.500 in UTC.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(line.arrived.time_since_epoch());
        pane->AppendLine(line.line, QDateTime::fromMSecsSinceEpoch(ms.count()).time());
    }
}

void CChatDlg::SetTitle(const std::string& title) {
    SetTitleText(FromWire(title));
}

// Clearing the list and setting the current item both emit currentItemChanged, so the flag mutes
// the handler for the whole rebuild. The selection is found again by name through m_selected; if
// that room is gone, no row is selected here.
void CChatDlg::ShowRows(const std::vector<chat::ChatRoomRow>& rows) {
    m_updatingList = true;
    m_list->clear();
    for (const chat::ChatRoomRow& row : rows) {
        auto* item = new QTreeWidgetItem(m_list, {FromWire(row.name)});
        item->setIcon(0, row.joined ? m_joinedIcon : m_notJoinedIcon);
        // Keeps the name's own bytes beside the displayed text, so looking a room up does not
        // depend on converting the text back.
        item->setData(0, Qt::UserRole, QByteArray::fromStdString(row.name));
        item->setData(0, Qt::AccessibleDescriptionRole,
                      row.joined ? QStringLiteral("joined") : QStringLiteral("not joined"));
        if (row.name == m_selected) {
            m_list->setCurrentItem(item);
        }
    }
    m_updatingList = false;
}

// The muted handler cannot record the choice, so m_selected is set by hand. An unknown room
// changes neither the list nor m_selected.
void CChatDlg::SelectRow(const std::string& room) {
    m_updatingList = true;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toByteArray().toStdString() == room) {
            m_list->setCurrentItem(item);
            m_selected = room;
        }
    }
    m_updatingList = false;
}

// The title is set before the panel opens, and the focus goes to the edit last, once the panel is
// open and on top.
void CChatDlg::OpenPasswordPrompt(const std::string& title) {
    m_passwordPanel->Prepare(FromWire(title));
    m_passwordButton->Open();
    m_passwordPanel->raise();
    m_passwordPanel->PasswordEdit()->setFocus();
}

void CChatDlg::ClosePasswordPrompt() {
    m_passwordButton->Close();
}

// Handles a choice made by the user; a null current item means there is no row to choose. The
// rooms object may refuse: if "A" is current and a click on "B" is refused, the list returns to
// "A", m_selected stays "A" and Selected is not called.
void CChatDlg::OnCurrentRowChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (m_updatingList || current == nullptr) {
        return;
    }
    const std::string room = current->data(0, Qt::UserRole).toByteArray().toStdString();
    if (!m_deps.rooms.MaySelect(room)) {
        // The previous selection stays.
        m_updatingList = true;
        m_list->setCurrentItem(previous);
        // With no earlier row there is nothing to go back to, so the refused row's highlight is
        // removed as well.
        if (previous == nullptr) {
            m_list->clearSelection();
        }
        m_updatingList = false;
        return;
    }
    // Recorded before the rooms are told, so a ShowRows made in response already marks the new
    // row.
    m_selected = room;
    m_deps.rooms.Selected(room);
}

// Reads the list's highlight, not m_selected. With no row highlighted the name is empty, and
// PressLeave passes that on as it is.
std::string CChatDlg::SelectedName() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return {};
    }
    return selected.front()->data(0, Qt::UserRole).toByteArray().toStdString();
}

} // namespace qorsa::desktop
