#pragma once
// The news ticker on the main window's bottom row: segments scrolling left in two colours.
#include "core/app/news_ticker.h"
#include "desktop/widgets/skin.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>

#include <functional>
#include <vector>

namespace qorsa::desktop {

class CNewsTicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 40;

    CNewsTicker(const SkinLibrary& skin, QWidget* parent);

    // Sets text, colours, face, pixel height and step together, then restarts.
    void Configure(std::string text, QColor first, QColor second, const QString& face, int height,
                   int step);
    void Restart();
    void Stop();
    // While this says the driver is in a game the ticker stands still.
    void SetInGameQuery(std::function<bool()> inGame) { m_inGame = std::move(inGame); }

    const app::NewsTickerModel& Model() const { return m_model; }
    // The grey the text runs on, and the two colours as drawn there (made readable on it).
    static QColor Ground() { return QColor(150, 150, 150); }
    const QColor& FirstColour() const { return m_first; }
    const QColor& SecondColour() const { return m_second; }
    const QFont& TextFont() const { return m_font; }
    // The segments as placed for the next paint.
    std::vector<app::TickerSegment> Layout();
    // One timer tick, as the 40 ms timer does.
    void Tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // A click or Space: pauses a running ticker, starts a paused one again.
    void TogglePause();
    // The segments as laid out texts, made again only when the text or the font changed.
    const std::vector<app::TickerSegment>& Placed();
    // The pause mark, drawn once per indicator and size.
    const QPixmap& PauseMark();
    // The text drawn on the ground once per text, font, size and scale, in tiles of bounded
    // width along the text's run, so a step copies pixels instead of laying out glyphs.
    void DrawTextTiles(QPainter& painter, const QRect& dirty);
    const QPixmap& TextTile(std::size_t index);

    static constexpr int kTileWidth = 4096;

    const SkinLibrary& m_skin;
    app::NewsTickerModel m_model;
    QBasicTimer m_timer;
    QFont m_font;
    QColor m_first{86, 109, 141};
    QColor m_second{Qt::white};
    std::function<bool()> m_inGame;
    std::vector<QStaticText> m_texts;
    bool m_textsStale = true;
    // Tile i starts at the text's own x = i * kTileWidth - the glyphs' reach.
    std::vector<QPixmap> m_tiles;
    int m_textEnd = 0;
    QPixmap m_mark;
    int m_markIndicator = 0;
};

} // namespace qorsa::desktop
