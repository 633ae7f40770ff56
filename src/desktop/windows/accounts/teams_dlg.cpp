/*
 * Fills a read-only style table with one line per team from the session's directory. The list is
 * rebuilt whole, both when the window opens and when Refresh is called from outside, so no row is
 * ever updated in place.
 */
#include "desktop/windows/accounts/teams_dlg.h"

#include "core/accounts/driver_list.h"
#include "core/app/window_places.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/peer_text.h"

#include <QFrame>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qorsa::desktop {

CTeamsDlg::CTeamsDlg(ShellContext& context, CPopupButton* owner, const DriverWindowDeps& deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kTeamsPlace), owner, true, QPoint(100, 100),
                    QSize(250, 150)),
      m_deps(deps), m_list(new QTreeWidget(this)) {}

// The body's layout sizes the list, so the list needs no placing of its own.
void CTeamsDlg::OnInitDialog() {
    const QSize s = TemplateSize();
    m_body = AddPanelBody(*this, s);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_list);
    m_list->setAccessibleName(QStringLiteral("Registered Teams"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    SetupColumns(*m_list, accounts::kTeamsColumns);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, m_deps.Background());
    m_list->setPalette(palette);
    SetTitleText(QStringLiteral("Registered Teams"));
    CQORSABaseDlg::OnInitDialog();
}

void CTeamsDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    Refresh();
}

// Before the window is created the columns are not set up, so the call is dropped; OnOpened
// refreshes later and nothing is lost.
void CTeamsDlg::Refresh() {
    if (!IsCreated()) {
        return;
    }
    m_list->clear();
    for (const accounts::TeamRow& row : accounts::TeamRows(m_deps.session->Directory().Teams())) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, FromWire(row.rank));
        item->setText(1, FromWire(row.team));
        item->setText(2, FromWire(row.admin));
        item->setText(3, FromWire(row.members));
        // Qt renders a tooltip that looks like markup as rich text, and member names come from
        // other users, hence PlainToolTip.
        item->setToolTip(3, PlainToolTip(FromWire(row.memberNames)));
    }
}

} // namespace qorsa::desktop
