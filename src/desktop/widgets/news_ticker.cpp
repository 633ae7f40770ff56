#include "desktop/widgets/news_ticker.h"

#include "desktop/platform/windows1252.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace qorsa::desktop {

CNewsTicker::CNewsTicker(const SkinLibrary& skin, QWidget* parent)
    : QWidget(parent), m_skin(skin), m_font(QStringLiteral("Comic Sans MS")) {
    m_font.setPixelSize(15);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Space pauses and restarts it as a click does.
    setFocusPolicy(Qt::TabFocus);
}

void CNewsTicker::Configure(std::string text, QColor first, QColor second, const QString& face,
                            int height, int step) {
    m_model.SetText(std::move(text));
    m_model.SetStep(step);
    m_first = first;
    m_second = second;
    m_font = QFont(face);
    m_font.setPixelSize(height);
    Restart();
}

void CNewsTicker::Restart() {
    m_model.Restart(width());
    m_timer.start(kTickMs, this);
    update();
}

void CNewsTicker::Stop() {
    m_model.Stop();
    m_timer.stop();
}

void CNewsTicker::Tick() {
    if (m_model.Tick(m_inGame && m_inGame())) {
        update();
    }
}

std::vector<app::TickerSegment> CNewsTicker::Layout() {
    const QFontMetrics metrics(m_font);
    return m_model.Layout(width(), [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(FromWire(text));
    });
}

void CNewsTicker::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) {
        Tick();
    }
}

void CNewsTicker::paintEvent(QPaintEvent*) {
    // Drawn off-screen first so that the moving text never flickers.
    const qreal dpr = devicePixelRatioF();
    QPixmap picture(size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(QColor(150, 150, 150));
    {
        QPainter p(&picture);
        p.setFont(m_font);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetrics metrics(m_font);
        for (const app::TickerSegment& s : Layout()) {
            p.setPen(s.colour == 0 ? m_first : m_second);
            p.drawText(QPoint(s.x, s.y + metrics.ascent()), FromWire(s.text));
        }
        const int side = height();
        m_skin.Paint(p, m_model.PauseIndicator(), QRectF(width() - side, 0, side, side));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

void CNewsTicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    TogglePause();
}

void CNewsTicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        TogglePause();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CNewsTicker::TogglePause() {
    m_model.Click(width());
    if (m_model.IsRunning()) {
        m_timer.start(kTickMs, this);
    } else {
        m_timer.stop();
    }
    update();
}

void CNewsTicker::mouseDoubleClickEvent(QMouseEvent*) {}

void CNewsTicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_model.IsRunning() || m_model.IsPaused()) {
        Restart();
    }
}

void CNewsTicker::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (m_model.IsRunning() || m_model.IsPaused()) {
        Restart();
    }
}

} // namespace qorsa::desktop
