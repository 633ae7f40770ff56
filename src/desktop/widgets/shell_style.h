#pragma once
// The look shared by every window: one palette and a few rules for the panel faces.
#include <QColor>

class QApplication;

namespace qorsa::desktop {

void ApplyShellStyle(QApplication& app);

// `text` as it is drawn on `ground`: itself when readable there, else moved towards black or
// white just far enough to read.
QColor Readable(const QColor& text, const QColor& ground);
double Contrast(const QColor& a, const QColor& b);

} // namespace qorsa::desktop
