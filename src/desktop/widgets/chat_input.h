#pragma once
// The box a chat line is typed into: Enter hands the whole text over and empties the box; what
// is typed shows in the user's text font, bold or italic while those switches are on.
#include "core/chat/chat_format.h"

#include <QTextEdit>

#include <functional>
#include <string>

namespace qorsa::desktop {

class CChatInput : public QTextEdit {
    Q_OBJECT
public:
    // `send` gets the typed text as it stands (the caller adds the chat room and sends it).
    CChatInput(std::function<void(const std::string& typed)> send, QWidget* parent = nullptr);

    void SetTextFormat(const chat::ChatFormat& format);
    void SetBackground(std::uint32_t colour);
    void ToggleBold();
    void ToggleItalic();
    bool IsBold() const { return m_bold; }
    bool IsItalic() const { return m_italic; }
    // As Enter does.
    void Submit();
    // While `hold` says so, Enter keeps the text in the box (nothing could be sent).
    void SetHold(std::function<bool()> hold) { m_hold = std::move(hold); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyTypingFormat();

    std::function<void(const std::string&)> m_send;
    std::function<bool()> m_hold;
    chat::ChatFormat m_format;
    bool m_bold = false;
    bool m_italic = false;
};

} // namespace qorsa::desktop
