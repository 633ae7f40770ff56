/*
 * Draws a frameless splash window that shows itself on construction, its gradient, border and text
 * all painted in paintEvent.
 */
#include "desktop/windows/shell/loading_dlg.h"

#include "desktop/widgets/dialog_units.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace qorsa::desktop {

CLoadingDlg::CLoadingDlg(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("QORSA 2"));
    resize(DluSize(187, 90));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Relies on the resize above, since rect() gives the half size to subtract. Without a
        // primary screen the position is left to the system.
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
}

void CLoadingDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(83, 109, 141));
    g.setColorAt(1, QColor(40, 56, 80));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 60));
    // A one-pixel outline extends one pixel past the rectangle's size, so this keeps the right and
    // bottom edges inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    // Widened equally on opposite sides, which gives the text more room and keeps its centre.
    p.drawText(DluRect(38, 39, 109, 8).adjusted(-20, -4, 20, 4), Qt::AlignCenter,
               QStringLiteral("QORSA 2 is loading. Please Wait..."));
}

} // namespace qorsa::desktop
