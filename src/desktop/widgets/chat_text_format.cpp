#include "desktop/widgets/chat_text_format.h"

#include "desktop/platform/windows1252.h"

#include <QFont>

#include <algorithm>

namespace qorsa::desktop {

QColor ToQColor(std::uint32_t colour) {
    return QColor(chat::RedOf(colour), chat::GreenOf(colour), chat::BlueOf(colour));
}

std::uint32_t FromQColor(const QColor& colour) {
    return chat::ColourOf(colour.red(), colour.green(), colour.blue());
}

QTextCharFormat CharFormatOf(const lobby::ChatFontFields& font) {
    QTextCharFormat format;
    // An unknown face falls back to the default font through Qt's font matching.
    format.setFontFamilies({FromWire(font.Face)});
    // Zero or less is the smallest text that still draws.
    format.setFontPointSize(std::max(1.0, font.Height / 20.0));
    format.setFontWeight((font.Effects & chat::kEffectBold) ? QFont::Bold : QFont::Normal);
    format.setFontItalic((font.Effects & chat::kEffectItalic) != 0);
    format.setFontUnderline(false);
    format.setForeground(ToQColor(static_cast<std::uint32_t>(font.Colour)));
    return format;
}

QTextCharFormat CharFormatOf(const chat::ChatFormat& format) {
    return CharFormatOf(chat::ToFields(format));
}

} // namespace qorsa::desktop
