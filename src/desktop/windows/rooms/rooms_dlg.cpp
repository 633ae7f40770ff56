/*
 * Shows the rooms of the session's directory and turns button presses into calls on the rules
 * object, which answers through the view methods here: ask for a password, open a panel, start a
 * download. Lobby events change rows in the model, and a timer drives the echo measurements that
 * come back as ping text. The room window, password prompt and create panel hang from hidden
 * anchor buttons, because code opens them instead of a click. Rules, echo times and lobby windows
 * are borrowed and must outlive this window, whose destructor detaches from them.
 */
#include "desktop/windows/rooms/rooms_dlg.h"

#include "core/app/window_places.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/accessible.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/fit_columns.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/rooms/rooms_model.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QTreeView>

#include <stdexcept>

namespace qorsa::desktop {
namespace {

// Hands the pointer back so that the check can sit in the constructor's initialiser list, before
// the echo times are dereferenced there.
template <typename T> T* Required(T* piece) {
    if (piece == nullptr) {
        throw std::invalid_argument("the rooms list needs the client's rules and echo times");
    }
    return piece;
}

} // namespace

// Prompts for a room's password and gives the typed text to the callback; it knows nothing of the
// room itself.
CRoomsJoinInputPassword::CRoomsJoinInputPassword(ShellContext& context, CPopupButton* owner,
                                                 std::function<void(const std::string&)> entered)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kRoomPasswordPlace), owner, true,
                    QPoint(0, 20), QSize(160, 70)),
      m_entered(std::move(entered)), m_text(new QLabel(this)), m_edit(new QLineEdit(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this)) {}

void CRoomsJoinInputPassword::OnInitDialog() {
    PlaceFrameControls(0);
    PlaceDlu(m_text, 4, 15, 152, 20);
    PlaceDlu(m_edit, 4, 36, 110, 13);
    PlaceDlu(m_ok, 118, 36, 38, 13);
    m_text->setText(FromWire(rooms::kPasswordPromptText));
    m_text->setBuddy(m_edit);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setAccessibleName(QStringLiteral("Enter Password"));
    m_ok->setDefault(true);
    RegisterControl(m_text, "Prompt", app::kStretchRight);
    RegisterControl(m_edit, "Password", app::kStretchRight);
    RegisterControl(m_ok, "Accept", app::kFollowRight);
    SetTitleText(QStringLiteral("Room Password"));
    CQORSABaseDlg::OnInitDialog();
    connect(m_ok, &QPushButton::clicked, this, &CRoomsJoinInputPassword::Accept);
    connect(m_edit, &QLineEdit::returnPressed, this, &CRoomsJoinInputPassword::Accept);
}

// Empties the field at each opening, so text left from a prompt closed without accepting does not
// come back.
void CRoomsJoinInputPassword::OnOpened() {
    CQORSABaseDlg::OnOpened();
    m_edit->clear();
    m_edit->setFocus();
}

// The text is copied out before the field is cleared, and the panel is closed before the callback
// runs, so whatever the callback opens does not meet an open prompt. An empty password is passed
// on like any other.
void CRoomsJoinInputPassword::Accept() {
    const std::string typed = ToWire(m_edit->text());
    m_edit->clear();
    ClosePanel();
    if (m_entered) {
        m_entered(typed);
    }
}

CRoomsDlg::CRoomsDlg(ShellContext& context, CPopupButton* owner, RoomsDlgDeps deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kRoomsPlace), owner, true, QPoint(100, 100),
                    QSize(260, 140)),
      m_deps(std::move(deps)), m_rules(Required(m_deps.rules)), m_echo(*Required(m_deps.echo)),
      m_list(new QTreeView(this)), m_model(new RoomsModel(context.skin, this)),
      m_create(new CSkinButton(context.skin, this)), m_join(new CSkinButton(context.skin, this)),
      m_view(new CSkinButton(context.skin, this)),
      m_roomAnchor(new CPopupButton(context.skin, this)),
      m_passwordAnchor(new CPopupButton(context.skin, this)),
      m_createAnchor(new CPopupButton(context.skin, this)) {
    // The rules get their view before the pop-ups exist, so they must not ask for one while
    // attaching.
    m_rules->AttachView(this);
    // The list's pop-ups are made with it and live as long.
    m_room = new CRoomDlg(context, m_roomAnchor, m_deps.room);
    m_roomAnchor->Attach(m_room, false, false);
    m_password =
        new CRoomsJoinInputPassword(context, m_passwordAnchor, [this](const std::string& typed) {
            m_rules->PasswordEntered(typed);
        });
    m_passwordAnchor->Attach(m_password, true, true);
    // Without a builder there is no create panel; SetUpButtons then disables the button and
    // OpenCreateRoom does nothing.
    if (m_deps.buildCreateRoom) {
        m_createPanel = m_deps.buildCreateRoom(context, m_createAnchor);
        m_createAnchor->Attach(m_createPanel, false, false);
    }
    // A window made while the lobby is running starts with the rooms and the times measured so
    // far.
    RebuildList();
    // Attached after the list is filled, so that echo times reported from now on find their rows.
    m_echo.AttachView(this);
    // Published last, when the model and pop-ups are ready for the lobby's calls.
    m_deps.windows->rooms = this;
}

CRoomsDlg::~CRoomsDlg() {
    // Both are detached first, so neither can call into a window that is half destroyed.
    m_echo.AttachView(nullptr);
    m_rules->AttachView(nullptr);
    // A newer rooms list may already have taken the slot, and then it is left alone.
    if (m_deps.windows->rooms == this) {
        m_deps.windows->rooms = nullptr;
    }
}

// The list is set up before the controls are connected, because ConnectControls needs the
// selection model that setModel creates.
void CRoomsDlg::OnInitDialog() {
    PlaceControls();
    SetTitleText(QStringLiteral("Active Rooms"));
    SetStatusText(QString());
    CQORSABaseDlg::OnInitDialog();
    SetUpList();
    SetUpButtons();
    ConnectControls();
    // The timer starts once and keeps running while the panel is closed; timerEvent tells the echo
    // times when to idle.
    m_echoTimer.start(m_deps.echoTickMs, this);
}

void CRoomsDlg::PlaceControls() {
    PlaceFrameControls(0);
    PlaceDlu(m_list, 0, 14, 260, 98);
    PlaceDlu(m_create, 0, 112, 60, 14);
    PlaceDlu(m_join, 60, 112, 60, 14);
    PlaceDlu(m_view, 120, 112, 60, 14);
    // The anchors are 1 by 1 and hidden. They only own the pop-ups and are registered so that they
    // follow the bottom edge with the buttons.
    PlaceDlu(m_roomAnchor, 180, 112, 1, 1);
    PlaceDlu(m_passwordAnchor, 60, 100, 1, 1);
    PlaceDlu(m_createAnchor, 0, 100, 1, 1);
    for (QWidget* anchor :
         {static_cast<QWidget*>(m_roomAnchor), static_cast<QWidget*>(m_passwordAnchor),
          static_cast<QWidget*>(m_createAnchor)}) {
        anchor->hide();
    }
    RegisterControl(m_roomAnchor, "RoomAnchor", app::kFollowBottom);
    RegisterControl(m_passwordAnchor, "PasswordAnchor", app::kFollowBottom);
    RegisterControl(m_createAnchor, "CreateAnchor", app::kFollowBottom);
    RegisterControl(m_list, "List", app::kStretchRightDown);
    RegisterControl(m_create, "Create", app::kFollowBottom);
    RegisterControl(m_join, "Join", app::kFollowBottom);
    RegisterControl(m_view, "View", app::kFollowBottom);
}

void CRoomsDlg::SetUpList() {
    // Has to come before the column widths, since the header has no sections to size until a model
    // is set.
    m_list->setModel(m_model);
    for (int c = 0; c < RoomsModel::kColumns; ++c) {
        m_list->setColumnWidth(c, 75);
    }
    FitColumnsToContent(m_list);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(16, 16));
    // SelectedRoom relies on single selection when it takes the first selected row.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->setAccessibleName(QStringLiteral("Active Rooms"));
}

void CRoomsDlg::SetUpButtons() {
    const std::tuple<CSkinButton*, const char*, const char*> buttons[] = {
        {m_create, "Create", "Create a new Room"},
        {m_join, "Join", "Join an open Room"},
        {m_view, "View", "View the Room's settings"}};
    for (const auto& [button, text, tip] : buttons) {
        button->setText(QString::fromLatin1(text));
        CaptionButton(button, QString::fromLatin1(tip));
    }
    // A missing function disables its button here and explains why in the tip, so the user does
    // not press a button that does nothing.
    if (!m_deps.buildCreateRoom) {
        m_create->setEnabled(false);
        m_create->setToolTip(QStringLiteral("Create a new Room (the create-room window is not "
                                            "part of this build)"));
    }
    if (!m_deps.viewRoom) {
        m_view->setEnabled(false);
        m_view->setToolTip(QStringLiteral("View the Room's settings (the create-room window is "
                                          "not part of this build)"));
    }
    setTabOrder(m_list, m_create);
    setTabOrder(m_create, m_join);
    setTabOrder(m_join, m_view);
}

void CRoomsDlg::ConnectControls() {
    // The buttons only report the press. The rules decide what follows and call back, for instance
    // through AskPassword or OpenRoomView.
    connect(m_create, &QAbstractButton::clicked, this, [this] { m_rules->PressCreate(); });
    connect(m_join, &QAbstractButton::clicked, this, [this] { m_rules->PressJoin(); });
    connect(m_view, &QAbstractButton::clicked, this, [this] { m_rules->PressView(); });
    // A double click, or Enter on the selected row.
    connect(m_list, &QTreeView::activated, this, [this] { m_rules->PressJoin(); });
    // While the details panel is open it follows the selection to the new room; while it is
    // closed, moving through the list opens nothing. The current index is invalid when the list
    // has no current row, and that is ignored.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && m_deps.viewRoom && m_deps.viewOpen && m_deps.viewOpen()) {
                    m_deps.viewRoom(m_model->NameAt(current));
                }
            });
}

void CRoomsDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_echoTimer.timerId()) {
        CQORSABaseDlg::timerEvent(event);
        return;
    }
    // Idle while the panel is closed or the user is launching or in a game. The tick is still
    // passed on, so the echo times learn of the pause. A missing inGame function counts as not in
    // a game.
    const bool idle = !IsPanelOpen() || (m_deps.inGame && m_deps.inGame());
    m_echo.Tick(idle, m_deps.session->Directory().Rooms());
}

// An unknown room gives an invalid index instead of a row number below zero.
QModelIndex CRoomsDlg::RowOf(const std::string& roomName) const {
    const int row = m_model->RowOf(roomName);
    return row < 0 ? QModelIndex() : m_model->index(row, RoomsModel::kRoomColumn);
}

// Replaces the whole model from the directory, so rows for rooms that have gone disappear too.
void CRoomsDlg::RebuildList() {
    std::vector<rooms::RoomRow> rows;
    for (const auto& [name, room] : m_deps.session->Directory().Rooms()) {
        rows.push_back(rooms::RoomRowOf(room, *m_deps.catalogue));
    }
    m_model->Reset(std::move(rows));
}

// The row goes in before the rules hear of the room, so that it is already listed if they act on
// it.
void CRoomsDlg::AddRoom(const lobby::RoomEntry& room) {
    m_model->Put(rooms::RoomRowOf(room, *m_deps.catalogue));
    m_rules->RoomCreated(room);
}

void CRoomsDlg::UpdateRoom(const lobby::RoomEntry& room) {
    m_model->PutStatus(rooms::RoomRowOf(room, *m_deps.catalogue));
}

void CRoomsDlg::RemoveRoom(const std::string& roomName) {
    m_model->Remove(roomName);
}

// The rules learn that the join succeeded before the room window opens.
void CRoomsDlg::OpenRoomWindow() {
    m_rules->Joined();
    m_roomAnchor->Open();
}

void CRoomsDlg::ShowEchoTime(const std::string& roomName, int milliseconds) {
    m_model->SetPing(roomName, rooms::PingText(milliseconds));
}

bool CRoomsDlg::TrackDownloadOpen() const {
    return m_deps.trackDownloadOpen && m_deps.trackDownloadOpen();
}

// Returns nothing when no row is selected, so callers must handle that case.
std::optional<std::string> CRoomsDlg::SelectedRoom() const {
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return m_model->NameAt(selected.front());
}

void CRoomsDlg::AskPassword() {
    m_passwordAnchor->Open();
}

void CRoomsDlg::SetStatusLine(const std::string& text) {
    SetStatusText(FromWire(text));
}

// The panel is null when no builder was supplied, and the anchor then has nothing to open.
void CRoomsDlg::OpenCreateRoom() {
    if (m_createPanel != nullptr) {
        m_createAnchor->Open();
    }
}

void CRoomsDlg::OpenRoomView(const std::string& roomName) {
    if (m_deps.viewRoom) {
        m_deps.viewRoom(roomName);
    }
}

// Without a download function the result is false, the same answer as for a download that could
// not start.
bool CRoomsDlg::StartTrackDownload(const std::string& roomName, const std::string& password) {
    return m_deps.downloadTrack && m_deps.downloadTrack(roomName, password);
}

} // namespace qorsa::desktop
