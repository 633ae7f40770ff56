#include "desktop/widgets/news_ticker.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/shell_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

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
    m_first = Readable(first, Ground());
    m_second = Readable(second, Ground());
    m_font = QFont(face);
    m_font.setPixelSize(height);
    m_model.ForgetWidths();
    m_textsStale = true;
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
    const int before = m_model.Position();
    if (!m_model.Tick(m_inGame && m_inGame())) {
        return;
    }
    // The text only: the pause mark stays as it is. A step moves what is drawn along in the
    // backing store and paints just the strip it uncovers; a wrap draws the text again.
    const QRect text(0, 0, width() - height(), height());
    const int shift = Placed().empty() ? 0 : m_model.Position() - before;
    if (shift < 0 && -shift < text.width()) {
        scroll(shift, 0, text);
    } else {
        update(text);
    }
}

std::vector<app::TickerSegment> CNewsTicker::Layout() {
    return Placed();
}

const std::vector<app::TickerSegment>& CNewsTicker::Placed() {
    const QFontMetrics metrics(m_font);
    const std::vector<app::TickerSegment>& placed =
        m_model.Layout(width(), [&metrics](std::string_view text) {
            return metrics.horizontalAdvance(FromWire(text));
        });
    if (m_textsStale || m_texts.size() != placed.size()) {
        m_textsStale = false;
        m_texts.clear();
        for (const app::TickerSegment& s : placed) {
            QStaticText text(FromWire(s.text));
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), m_font);
            m_texts.push_back(std::move(text));
        }
    }
    return placed;
}

const QPixmap& CNewsTicker::PauseMark() {
    const int side = height();
    const qreal dpr = devicePixelRatioF();
    const int indicator = m_model.PauseIndicator();
    if (m_mark.isNull() || m_markIndicator != indicator || m_mark.devicePixelRatio() != dpr ||
        m_mark.height() != qRound(side * dpr)) {
        m_markIndicator = indicator;
        m_mark = QPixmap(QSize(side, side) * dpr);
        m_mark.setDevicePixelRatio(dpr);
        m_mark.fill(Qt::transparent);
        QPainter p(&m_mark);
        m_skin.Paint(p, indicator, QRectF(0, 0, side, side));
    }
    return m_mark;
}

void CNewsTicker::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) {
        Tick();
    }
}

void CNewsTicker::paintEvent(QPaintEvent* event) {
    // Straight into the widget, whose backing store keeps the moving text from flickering, and
    // only what the event asks for.
    const QRect dirty = event->rect();
    QPainter p(this);
    p.fillRect(dirty, Ground());
    p.setFont(m_font);
    p.setRenderHint(QPainter::TextAntialiasing);
    const std::vector<app::TickerSegment>& placed = Placed();
    const std::vector<int>& widths = m_model.Widths();
    // A glyph's ink may reach a little past its segment's advance.
    const int reach = height();
    for (std::size_t i = 0; i < placed.size() && placed[i].x - reach <= dirty.right(); ++i) {
        if (placed[i].x + widths[i] + reach > dirty.left()) {
            p.setPen(placed[i].colour == 0 ? m_first : m_second);
            p.drawStaticText(QPoint(placed[i].x, placed[i].y), m_texts[i]);
        }
    }
    const QRect mark(width() - height(), 0, height(), height());
    if (dirty.intersects(mark)) {
        p.drawPixmap(mark.topLeft(), PauseMark());
    }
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
