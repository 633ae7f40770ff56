#include "desktop/widgets/panel_body.h"

#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QFrame>

namespace qorsa::desktop {

QWidget* AddPanelBody(CQORSABaseDlg& panel, QSize templateSize) {
    auto* body = new QFrame(&panel);
    body->setObjectName(QStringLiteral("panelBody"));
    body->setFrameShape(QFrame::StyledPanel);
    body->setAutoFillBackground(true);
    body->setGeometry(0, DluY(14), templateSize.width(), templateSize.height() - 2 * DluY(14));
    body->lower();
    panel.RegisterControl(body, "Body", app::kStretchRightDown);
    return body;
}

} // namespace qorsa::desktop
