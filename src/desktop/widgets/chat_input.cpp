/*
 * Takes a typed chat line and hands it, converted by ToWire, to the callback given at
 * construction. The look of new text is rebuilt from the base format and the two switches whenever
 * one of them changes, and again after each submit.
 */
#include "desktop/widgets/chat_input.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/chat_text_format.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace qorsa::desktop {

CChatInput::CChatInput(std::function<void(const std::string&)> send, QWidget* parent)
    : QTextEdit(parent), m_send(std::move(send)) {
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setAccessibleName(QStringLiteral("Chat message"));
    SetBackground(chat::kDefaultBackground);
    ApplyTypingFormat();
}

void CChatInput::SetTextFormat(const chat::ChatFormat& format) {
    m_format = format;
    ApplyTypingFormat();
}

void CChatInput::SetBackground(std::uint32_t colour) {
    QPalette p = palette();
    p.setColor(QPalette::Base, ToQColor(colour));
    setPalette(p);
}

void CChatInput::ToggleBold() {
    m_bold = !m_bold;
    ApplyTypingFormat();
}

void CChatInput::ToggleItalic() {
    m_italic = !m_italic;
    ApplyTypingFormat();
}

// The switches only add: a base format that is bold stays bold with m_bold off. Selected text
// takes the new format too.
void CChatInput::ApplyTypingFormat() {
    QTextCharFormat format = CharFormatOf(m_format);
    if (m_bold) {
        format.setFontWeight(QFont::Bold);
    }
    if (m_italic) {
        format.setFontItalic(true);
    }
    setCurrentCharFormat(format);
}

// A hold leaves the text untouched. Otherwise it is read before clear() empties the box, and the
// format is set again because clear() can reset it. An empty line is handed on as well.
void CChatInput::Submit() {
    if (m_hold && m_hold()) {
        return;
    }
    const std::string typed = ToWire(toPlainText());
    clear();
    ApplyTypingFormat();
    if (m_send) {
        m_send(typed);
    }
}

void CChatInput::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Submit();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

} // namespace qorsa::desktop
