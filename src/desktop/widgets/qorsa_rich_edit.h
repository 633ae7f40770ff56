#pragma once
// A read-only chat pane: each line is the sender's name in his name font, ": ", and his text in
// his text font with links underlined. Lines that arrive together are drawn in one edit and one
// scroll at the next turn of the event loop; the oldest lines go once the pane holds too many.
// A plain-text edit underneath: it lays out only the lines in view, so a long history costs
// nothing until it is scrolled to, while each piece still carries its own character format.
#include "core/lobby/lobby_views.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTime>

#include <cstdint>
#include <string>
#include <vector>

namespace qorsa::desktop {

class CQORSARichEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxLines = 5000;

    explicit CQORSARichEdit(QWidget* parent = nullptr);

    // The ground of a line that names the user, and the colour of a line from an earlier run.
    static QColor MentionBackground();
    // Grey, made readable on the pane's background.
    QColor HistoryColour() const;

    void AppendLine(const lobby::ChatLineFields& line) { AppendLine(line, QTime::currentTime()); }
    // A line that arrived at `arrived` (local time), drawn now.
    void AppendLine(const lobby::ChatLineFields& line, const QTime& arrived);
    // A server line (no sender, bold, in the complement of the background), text unchanged.
    void AppendServerLine(const std::string& text);

    // 0x00BBGGRR.
    void SetBackground(std::uint32_t colour);
    std::uint32_t Background() const { return m_background; }
    // Lines drawn from now on start with the time they arrived.
    void SetShowTimes(bool show) { m_showTimes = show; }
    bool ShowsTimes() const { return m_showTimes; }
    // The pane keeps at least the last `lines` lines.
    void SetMaxLines(int lines) { m_maxLines = lines > 0 ? lines : 1; }
    // Draws the waiting lines now instead of at the next turn of the event loop.
    void Flush();
    // Lines drawn and still held (waiting lines not counted).
    int LineCount() const { return m_lines; }

signals:
    // A left click (or Enter) on a web link; other links are only underlined.
    void linkActivated(const QString& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The web address under the point, or empty.
    QString LinkAt(const QPoint& point) const;
    void DrawLine(QTextCursor& cursor, const lobby::ChatLineFields& line, const QTime& arrived,
                  const QColor& history);

    std::vector<lobby::ChatLineFields> m_pending;
    std::vector<QTime> m_pendingTimes;
    bool m_showTimes = false;
    QString m_pressedLink;
    bool m_flushQueued = false;
    std::uint32_t m_background;
    int m_maxLines = kDefaultMaxLines;
    int m_lines = 0;
};

} // namespace qorsa::desktop
