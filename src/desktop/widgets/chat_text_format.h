#pragma once
// A chat font of a line as a Qt character format, and chat colours as Qt colours.
#include "core/chat/chat_format.h"
#include "core/lobby/lobby_views.h"

#include <QColor>
#include <QTextCharFormat>

namespace qorsa::desktop {

QColor ToQColor(std::uint32_t colour);
std::uint32_t FromQColor(const QColor& colour);
// Face, size (twips), bold, italic and colour; never underlined.
QTextCharFormat CharFormatOf(const lobby::ChatFontFields& font);
QTextCharFormat CharFormatOf(const chat::ChatFormat& format);

} // namespace qorsa::desktop
