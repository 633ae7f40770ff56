/*
 * Scrolls two-coloured text across a widget, with the position and run state kept in the model and
 * the drawing kept here. A timer calls Tick, which advances the model and shifts the pixels
 * already shown, so that paintEvent mostly fills a narrow strip. Painting copies from cached
 * pixmap tiles, which Placed discards when the text, font or height has changed and TextTile draws
 * again on demand. Placed therefore has to run before the tiles are used. The square at the right
 * end shows the pause mark and does not scroll.
 */
#include "desktop/widgets/news_ticker.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/shell_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace qorsa::desktop {

CNewsTicker::CNewsTicker(const SkinLibrary& skin, QWidget* parent)
    : QWidget(parent), m_skin(skin), m_font(QStringLiteral("Comic Sans MS")) {
    m_font.setPixelSize(15);
    setCursor(Qt::CrossCursor);
    // Qt no longer clears the background, so paintEvent must cover all it is asked for; it fills
    // the dirty rectangle first.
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
    // Needed because a new text may have as many segments as the old one, which the size check in
    // Placed would take for unchanged.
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
    // The query is tested first, since calling an empty std::function throws. A false result from
    // the model means nothing to repaint.
    if (!m_model.Tick(m_inGame && m_inGame())) {
        return;
    }
    // The text only: the pause mark stays as it is. A step moves what is drawn along in the
    // backing store and paints just the strip it uncovers; a wrap draws the text again.
    const QRect text(0, 0, width() - height(), height());
    // Going from 300 to 298 gives -2: the text moves two pixels left and a two-pixel strip is
    // painted. A wrap jumps right, so the shift is positive and the whole text area is updated; an
    // empty text gives 0 and does the same.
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
    // Layout runs on every call, but the costly texts and tiles are rebuilt only here. The new
    // tiles are null pixmaps, which TextTile fills when they are first shown.
    if (m_textsStale || m_texts.size() != placed.size()) {
        m_textsStale = false;
        m_texts.clear();
        for (const app::TickerSegment& s : placed) {
            QStaticText text(FromWire(s.text));
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), m_font);
            m_texts.push_back(std::move(text));
        }
        m_textEnd = placed.empty() ? 0 : placed.back().x + m_model.Widths().back() - placed[0].x;
        const int run = placed.empty() ? 0 : m_textEnd + 2 * height();
        // Rounds up. With height 20, a text 5000 wide has a run of 5040, as one height is added at
        // each end, and so needs two tiles.
        m_tiles.assign((run + kTileWidth - 1) / kTileWidth, QPixmap());
    }
    return placed;
}

const QPixmap& CNewsTicker::PauseMark() {
    const int side = height();
    const qreal dpr = devicePixelRatioF();
    const int indicator = m_model.PauseIndicator();
    // Drawn again for another indicator, scale or height. The height is compared in device pixels:
    // 20 at scale 1.5 is 30.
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
    DrawTextTiles(p, dirty);
    const QRect mark(width() - height(), 0, height(), height());
    if (dirty.intersects(mark)) {
        // Comes after the text, so it covers tiles that run under the square.
        p.drawPixmap(mark.topLeft(), PauseMark());
    }
}

void CNewsTicker::DrawTextTiles(QPainter& painter, const QRect& dirty) {
    // Brings the tiles up to date before they are counted. It also keeps the Placed call inside
    // TextTile from replacing m_tiles while a reference into it is held.
    Placed();
    const int count = static_cast<int>(m_tiles.size());
    // Where the first tile sits in the widget: a glyph's ink may reach a little before its
    // segment's start and past its advance.
    const int origin = m_model.Position() - height();
    // Left of the origin needs its own case, as integer division rounds towards zero and would put
    // -5 in tile 0.
    const auto tileAt = [origin](int x) { return x < origin ? -1 : (x - origin) / kTileWidth; };
    const int first = std::max(0, tileAt(dirty.left()));
    const int last = std::min(count - 1, tileAt(dirty.right()));
    for (int i = first; i <= last; ++i) {
        painter.drawPixmap(QPoint(origin + i * kTileWidth, 0), TextTile(i));
    }
    // Only the tiles in sight stay drawn.
    const int shownFirst = tileAt(0);
    const int shownLast = tileAt(width() - 1);
    for (int i = 0; i < count; ++i) {
        // Judged by the whole widget and not by the dirty strip, or each small step would throw
        // away tiles still in view.
        if (i < shownFirst || i > shownLast) {
            m_tiles[i] = QPixmap();
        }
    }
}

const QPixmap& CNewsTicker::TextTile(std::size_t index) {
    const qreal dpr = devicePixelRatioF();
    QPixmap& tile = m_tiles[index];
    if (!tile.isNull() && tile.devicePixelRatio() == dpr &&
        tile.height() == qRound(height() * dpr)) {
        return tile;
    }
    const int reach = height();
    const int start = static_cast<int>(index) * kTileWidth;
    // The last tile is cut to what remains: in the example of 5040, the second one is 5040 - 4096
    // = 944 wide.
    const int tileWidth = std::min(kTileWidth, m_textEnd + 2 * reach - start);
    tile = QPixmap(QSize(tileWidth, height()) * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Ground());
    QPainter p(&tile);
    p.setFont(m_font);
    p.setRenderHint(QPainter::TextAntialiasing);
    const std::vector<app::TickerSegment>& placed = Placed();
    const std::vector<int>& widths = m_model.Widths();
    // Turns widget positions into tile positions. With height 20 the first segment starts at 20 in
    // tile 0 and at 20 - 4096 = -4076 in tile 1.
    const int shift = reach - start - placed[0].x;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const int x = placed[i].x + shift;
        // Takes a segment within one height of the tile as well, so ink that crosses a tile border
        // is drawn in both tiles.
        if (x - reach < tileWidth && x + widths[i] + reach > 0) {
            p.setPen(placed[i].colour == 0 ? m_first : m_second);
            p.drawStaticText(QPoint(x, placed[i].y), m_texts[i]);
        }
    }
    return tile;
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
    // The model decides what the click did; the timer runs only while it says the ticker is
    // running.
    if (m_model.IsRunning()) {
        m_timer.start(kTickMs, this);
    } else {
        m_timer.stop();
    }
    update();
}

// Left empty because QWidget's own handler calls mousePressEvent, and the second click would undo
// the first.
void CNewsTicker::mouseDoubleClickEvent(QMouseEvent*) {}

void CNewsTicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The drawn text's margins and tiles follow the height.
    if (event->size().height() != event->oldSize().height()) {
        m_textsStale = true;
    }
    // A stopped ticker stays stopped; a paused one goes through Restart too, which starts the
    // timer again.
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
