#pragma once
// The look shared by every window: one palette and a few rules for the panel faces.
class QApplication;

namespace qorsa::desktop {

void ApplyShellStyle(QApplication& app);

} // namespace qorsa::desktop
