/*
 * Lists the drivers of the current room, rebuilding the rows from the session at each opening and
 * each Refresh. Between rebuilds DriverReady changes just the icon of the rows with that driver's
 * name. The column set depends on the room's mod and is chosen once, so Refresh settles it before
 * building any rows. The session is held by reference and must outlive the panel.
 */
#include "desktop/windows/rooms/room_drivers_dlg.h"

#include "core/chat/chat_format.h"
#include "core/common/skin_images.h"
#include "core/rooms/room_members.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/dialog_units.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace qorsa::desktop {

namespace {
// Valid icon numbers are 0 to 3, counted from kFirstReadyIcon.
constexpr int kReadyIcons = 4;
} // namespace

CRoomDriversDlg::CRoomDriversDlg(ShellContext& context, CPopupButton* owner,
                                 const lobby::LobbySession& session,
                                 std::function<std::string()> hostName,
                                 std::function<std::string(int)> modName, std::uint32_t background)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kRoomDriversPlace), owner, true,
                    QPoint(20, 20), QSize(200, 110)),
      m_session(session), m_hostName(std::move(hostName)), m_modName(std::move(modName)),
      m_background(background), m_list(new QTreeWidget(this)),
      m_kick(new CSkinButton(context.skin, this)) {}

void CRoomDriversDlg::OnInitDialog() {
    const QSize s = TemplateSize();
    PlaceFrameControls(0);
    // Leaves a 16 unit strip on the right for the kick button and 14 units each above and below:
    // in the 200 by 110 template the list is 184 by 82.
    m_list->setGeometry(0, DluY(14), s.width() - DluX(16), s.height() - 2 * DluY(14));
    m_kick->setGeometry(s.width() - DluX(16), DluY(14), DluX(16), DluY(14));
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(16, 16));
    m_list->setAccessibleName(QStringLiteral("Drivers"));
    // The number holds blue in the high byte and red in the low one, while the style sheet needs
    // #rrggbb. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF, so "#0080ff".
    const QColor background(chat::RedOf(m_background), chat::GreenOf(m_background),
                            chat::BlueOf(m_background));
    m_list->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; }").arg(background.name()));
    m_kick->SetSkin(common::skin::kKick);
    m_kick->setToolTip(QStringLiteral("Kick Driver"));
    m_kick->setAccessibleName(QStringLiteral("Kick Driver"));
    // Kicking is not an action of this program yet.
    m_kick->setEnabled(false);
    RegisterControl(m_list, "List", app::kStretchRightDown);
    RegisterControl(m_kick, "Kick", app::kFollowRight);
    SetTitleText(QStringLiteral("Drivers"));
    CQORSABaseDlg::OnInitDialog();
}

void CRoomDriversDlg::SetColumns() {
    // Fixed the first time the panel is shown, from the room joined then.
    if (m_columnsSet) {
        return;
    }
    const lobby::RoomEntry* room = m_session.CurrentRoom();
    // Leaves m_columnsSet false, so the choice is tried again once a room is joined.
    if (room == nullptr) {
        return;
    }
    m_columnsSet = true;
    m_columns = static_cast<int>(rooms::MemberColumnsOf(m_modName(room->RoomGame)));
    QStringList titles;
    for (const auto& t : rooms::MemberColumnTitles(static_cast<rooms::MemberColumns>(m_columns))) {
        titles << FromWire(t);
    }
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < titles.size(); ++i) {
        // The first column holds the driver's name and gets more width than the figures.
        m_list->setColumnWidth(i, i == 0 ? 100 : 60);
    }
}

void CRoomDriversDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    Refresh();
}

// A row outside the list is ignored, because topLevelItem returns null for it. An icon number
// outside 0 to 3 clears the picture.
void CRoomDriversDlg::SetReadyIcon(int row, int icon) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item == nullptr) {
        return;
    }
    item->setIcon(0, icon >= 0 && icon < kReadyIcons
                         ? Context().skin.Icon(common::skin::kFirstReadyIcon + icon)
                         : QIcon());
    // Keeps the number as given, even when it has no picture.
    item->setData(0, Qt::UserRole, icon);
}

void CRoomDriversDlg::Refresh() {
    // Clearing before the room check leaves the list empty when there is no current room, instead
    // of showing the last room's drivers.
    m_list->clear();
    const lobby::RoomEntry* room = m_session.CurrentRoom();
    if (room == nullptr) {
        return;
    }
    SetColumns();
    const auto rows =
        rooms::MemberRows(*room, static_cast<rooms::MemberColumns>(m_columns), m_hostName(),
                          rooms::DirectorySpeeds(m_session.Directory()));
    for (const auto& row : rows) {
        QStringList cells{FromWire(row.name)};
        for (const auto& c : row.cells) {
            cells << FromWire(c);
        }
        // Constructing the item with the list as parent appends it, so its index can be looked up
        // straight away for the icon.
        auto* item = new QTreeWidgetItem(m_list, cells);
        item->setData(0, Qt::AccessibleTextRole, FromWire(row.name));
        SetReadyIcon(m_list->indexOfTopLevelItem(item), row.readyIcon);
    }
}

// Compares the name with the text shown in column 0, which went through the same FromWire
// conversion. A name that is not listed changes nothing, and the next Refresh reads the state from
// the room.
void CRoomDriversDlg::DriverReady(const std::string& driverName, const std::string& readyState) {
    const QString name = FromWire(driverName);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->text(0) == name) {
            SetReadyIcon(i, rooms::ReadyIconOf(readyState));
        }
    }
}

} // namespace qorsa::desktop
