#pragma once
// Escape closes a lobby panel, as its close button does.
#include "desktop/ui/qorsa_base_dlg.h"

#include <QKeyEvent>

namespace qorsa::desktop {

// True when the key was Escape and the open panel has been closed.
inline bool CloseOnEscape(CQORSABaseDlg& panel, const QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape || !panel.IsPanelOpen()) {
        return false;
    }
    panel.ClosePanel();
    return true;
}

} // namespace qorsa::desktop
