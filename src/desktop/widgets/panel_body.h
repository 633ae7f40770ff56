#pragma once
// The face of a framed panel between its title row and its status row. It is a registered
// control, so the window's shape keeps the gaps between the other controls.
#include <QSize>

class QWidget;

namespace qorsa::desktop {

class CQORSABaseDlg;

// Creates the face for the panel's template size, below every other control, and registers it
// to grow with the panel.
QWidget* AddPanelBody(CQORSABaseDlg& panel, QSize templateSize);

// Holds `page`, whose controls keep the height they need: in a panel cut shorter than them (a
// small main window) they scroll, and the one that gets the focus is scrolled into view. The
// panel's face shows through.
QWidget* ScrollWhenShort(QWidget* page);

} // namespace qorsa::desktop
