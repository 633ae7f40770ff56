#include "desktop/widgets/fade_out_wnd.h"

#include <QGraphicsOpacityEffect>
#include <QTimerEvent>

namespace qorsa::desktop {

CFadeOutWnd::CFadeOutWnd(QWidget* panel, int durationMs, int startOpacity)
    : QLabel(panel->parentWidget()), m_effect(new QGraphicsOpacityEffect(this)),
      m_opacity(startOpacity) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setPixmap(panel->grab());
    setGeometry(panel->geometry());
    if (!panel->mask().isEmpty()) {
        setMask(panel->mask());
    }
    m_effect->setOpacity(m_opacity / 255.0);
    setGraphicsEffect(m_effect);
    show();
    raise();
    m_timer = startTimer(std::max(1, durationMs / std::max(1, startOpacity / 5)));
}

void CFadeOutWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer) {
        return;
    }
    if (m_opacity - 5 < 5) {
        killTimer(m_timer);
        // The opacity effect may have drawn past the picture's edge at a fractional scale:
        // the whole window below is drawn again, so no strip of the panel stays behind.
        hide();
        if (parentWidget() != nullptr) {
            parentWidget()->update();
        }
        deleteLater();
        return;
    }
    m_opacity -= 5;
    m_effect->setOpacity(m_opacity / 255.0);
}

} // namespace qorsa::desktop
