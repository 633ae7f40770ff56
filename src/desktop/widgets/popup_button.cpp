/*
 * Toggle opens or closes the attached panel by a flag that the panel itself sets through
 * SetOpenState; with no panel attached it does nothing.
 */
#include "desktop/widgets/popup_button.h"

#include "desktop/widgets/qorsa_base_dlg.h"

namespace qorsa::desktop {

void CPopupButton::Attach(CQORSABaseDlg* panel, bool moveWithParent, bool closeWithParent) {
    m_panel = panel;
    m_moveWithParent = moveWithParent;
    m_closeWithParent = closeWithParent;
}

void CPopupButton::Toggle() {
    if (m_panel == nullptr) {
        return;
    }
    if (m_open) {
        m_panel->ClosePanel();
    } else {
        m_panel->OpenPanel();
    }
}

} // namespace qorsa::desktop
