/*
 * Draws chat lines into the pane in batches and reports clicks on web links. AppendLine stores a
 * line and posts a Flush; Flush trims the oldest blocks, then has DrawLine write the waiting
 * lines, one block per line, and trimming relies on m_lines matching that count. Link targets are
 * stored in the text as anchor addresses, which the mouse and key handlers read back to emit
 * linkActivated. The pane's background also decides the grey used for times and kept lines.
 */
#include "desktop/widgets/qorsa_rich_edit.h"

#include "core/chat/chat_format.h"
#include "core/chat/chat_line.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/chat_text_format.h"
#include "desktop/widgets/shell_style.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTime>
#include <QTextCursor>

#include <algorithm>

namespace qorsa::desktop {

namespace {

// A line that names the user stands out on a light amber ground; a kept line is grey.
void MarkLook(lobby::LineLook look, QTextCharFormat& format, const QColor& history) {
    if (look == lobby::LineLook::Mention) {
        format.setBackground(CQORSARichEdit::MentionBackground());
    } else if (look == lobby::LineLook::History) {
        format.setForeground(history);
    }
}

} // namespace

QColor CQORSARichEdit::MentionBackground() {
    return QColor(255, 226, 140);
}

QColor CQORSARichEdit::HistoryColour() const {
    // Greyed, yet still readable on whatever background the user chose.
    return Readable(QColor(140, 140, 140), ToQColor(m_background));
}

CQORSARichEdit::CQORSARichEdit(QWidget* parent)
    : QPlainTextEdit(parent), m_background(chat::kDefaultBackground) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAccessibleName(QStringLiteral("Chat lines"));
    document()->setDocumentMargin(2);
    SetBackground(m_background);
}

// Lines already drawn keep the colours they were given: the grey is worked out at each Flush and a
// server line's colour when it is appended.
void CQORSARichEdit::SetBackground(std::uint32_t colour) {
    m_background = colour;
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(colour));
    setPalette(p);
}

// The line and its time go into two vectors and belong together by index, so both must grow and be
// cleared together. The flag holds a burst to one posted call: 200 lines added in one turn of the
// event loop cause one Flush.
void CQORSARichEdit::AppendLine(const lobby::ChatLineFields& line, const QTime& arrived) {
    m_pending.push_back(line);
    m_pendingTimes.push_back(arrived);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &CQORSARichEdit::Flush, Qt::QueuedConnection);
    }
}

void CQORSARichEdit::AppendServerLine(const std::string& text) {
    AppendLine(chat::ServerLine(text, m_background));
}

void CQORSARichEdit::Flush() {
    // Cleared before the empty check, so the next AppendLine posts again. After a direct Flush the
    // call already posted still arrives and returns here if nothing new is waiting.
    m_flushQueued = false;
    if (m_pending.empty()) {
        return;
    }
    // Only the newest lines of a burst longer than the pane holds are drawn.
    const std::size_t keepPending =
        std::min(m_pending.size(), static_cast<std::size_t>(m_maxLines));
    const std::size_t firstPending = m_pending.size() - keepPending;
    const int incoming = static_cast<int>(keepPending);

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Trimming in steps of a tenth keeps the removal rare and each removal one selection.
    const int slack = std::max(1, m_maxLines / 10);
    // With room for 5000 lines the slack is 500: 5490 held and 20 incoming make 5510, so 510 go
    // and the pane ends at 5000. A burst that fills the pane by itself drops all the held lines.
    if (m_lines + incoming > m_maxLines + slack || incoming >= m_maxLines) {
        const int drop = std::min(m_lines, m_lines + incoming - m_maxLines);
        if (drop >= m_lines) {
            // Clearing the document leaves one empty block, which the first new line reuses
            // because m_lines is 0.
            cursor.select(QTextCursor::Document);
            cursor.removeSelectedText();
            m_lines = 0;
        } else if (drop > 0) {
            // By position: moving the cursor block by block lays out every block it passes.
            cursor.setPosition(0);
            // Block number `drop` is the first one kept. Selecting up to its start takes the
            // separators of the removed blocks too, so no blank line stays at the top.
            cursor.setPosition(document()->findBlockByNumber(drop).position(),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            m_lines -= drop;
        }
    }
    // The count includes the final paragraph separator, so the last valid position is one less; in
    // an empty document that is 0.
    cursor.setPosition(document()->characterCount() - 1);
    const QTextCharFormat plainBlock;
    const QColor history = HistoryColour();
    for (std::size_t i = firstPending; i < m_pending.size(); ++i) {
        // An empty document already has a block for the first line. Later blocks start with
        // default formats, so nothing carries over from the line above.
        if (m_lines > 0) {
            cursor.insertBlock(QTextBlockFormat(), plainBlock);
        }
        ++m_lines;
        DrawLine(cursor, m_pending[i], m_pendingTimes[i], history);
    }
    cursor.endEditBlock();
    m_pending.clear();
    m_pendingTimes.clear();
    // Read after the edit has ended, since the range grows with the new blocks.
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CQORSARichEdit::DrawLine(QTextCursor& cursor, const lobby::ChatLineFields& line,
                              const QTime& arrived, const QColor& history) {
    if (m_showTimes) {
        QTextCharFormat time;
        time.setForeground(history);
        cursor.insertText(
            FromWire(chat::LineTimeText(arrived.hour(), arrived.minute())), time);
    }
    QTextCharFormat name = CharFormatOf(line.NameFont);
    QTextCharFormat text = CharFormatOf(line.TextFont);
    // Applied after the line's own fonts: a mention changes just the ground, while a kept line
    // loses its own text colour.
    MarkLook(line.Look, name, history);
    MarkLook(line.Look, text, history);
    cursor.insertText(FromWire(line.Sender) + QStringLiteral(": "), name);
    for (const chat::TextRun& run : chat::SplitLinks(line.Text)) {
        const std::string_view piece = std::string_view(line.Text).substr(run.begin, run.length);
        if (!run.link) {
            cursor.insertText(FromWire(piece), text);
            continue;
        }
        // Copied from the marked text format, so a link keeps the mention ground, and on a kept
        // line its underline is grey as well.
        QTextCharFormat link = text;
        link.setFontUnderline(true);
        link.setUnderlineColor(text.foreground().color());
        const std::string target = chat::LinkTarget(piece);
        if (!target.empty()) {
            link.setAnchor(true);
            link.setAnchorHref(FromWire(target));
        }
        cursor.insertText(FromWire(piece), link);
    }
}

QString CQORSARichEdit::LinkAt(const QPoint& point) const {
    return anchorAt(point);
}

// Other buttons stop here and do not reach the base class, so they neither move the caret nor
// disturb a selection.
void CQORSARichEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_pressedLink = LinkAt(event->position().toPoint());
    QPlainTextEdit::mousePressEvent(event);
}

void CQORSARichEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // The base class goes first, so that the selection tested below is the final one.
    QPlainTextEdit::mouseReleaseEvent(event);
    // A press and release on the same link, not the end of a selection drag.
    const QString link = LinkAt(event->position().toPoint());
    if (!link.isEmpty() && link == m_pressedLink && !textCursor().hasSelection()) {
        emit linkActivated(link);
    }
    m_pressedLink.clear();
}

void CQORSARichEdit::keyPressEvent(QKeyEvent* event) {
    // Enter on a link (reached with the caret keys) opens it as a click does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QTextCursor at = textCursor();
        // charFormat() describes the character before the cursor, so a copy of the caret steps one
        // to the right to read the character at the caret. At a block's end it stays, or it would
        // read the next line.
        if (!at.atBlockEnd()) {
            at.movePosition(QTextCursor::NextCharacter);
        }
        const QTextCharFormat format = at.charFormat();
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            emit linkActivated(format.anchorHref());
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CQORSARichEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

} // namespace qorsa::desktop
