#pragma once
// Wire and game texts are Windows-1252 bytes; widgets hold QString. Converting happens here only.
#include <QString>

#include <string>
#include <string_view>

namespace qorsa::desktop {

QString FromWire(std::string_view bytes);
// Characters outside the code page become "?".
std::string ToWire(const QString& text);

} // namespace qorsa::desktop
