/*
 * Builds a panel from a filled frame and a title, which is held from construction until
 * OnInitDialog sets it.
 */
#include "desktop/windows/shell/empty_panel_dlg.h"

#include "desktop/widgets/dialog_units.h"

#include <QFrame>

namespace qorsa::desktop {

CEmptyPanelDlg::CEmptyPanelDlg(ShellContext& context, CPopupButton* owner, QString persistenceName,
                               QString title, QSize sizeDlu)
    : CQORSABaseDlg(context, std::move(persistenceName), owner, true, QPoint(100, 100), sizeDlu),
      m_body(new QFrame(this)), m_titleText(std::move(title)) {}

void CEmptyPanelDlg::OnInitDialog() {
    const QSize s = TemplateSize();
    // Keeps 14 dialog units free above and below the frame, so a template 100 units high gives it
    // 72.
    m_body->setGeometry(0, DluY(14), s.width(), s.height() - 2 * DluY(14));
    m_body->setObjectName(QStringLiteral("panelBody"));
    m_body->setAutoFillBackground(true);
    RegisterControl(m_body, "Body", app::kStretchRightDown);
    SetTitleText(m_titleText);
    CQORSABaseDlg::OnInitDialog();
}

} // namespace qorsa::desktop
