#pragma once
// Window layouts are given in dialog units. One horizontal unit is 1.5 pixels and one vertical
// unit 1.625 pixels (the 6 x 13 pixel base unit of an 8 point dialog font), so a 16 x 14 button
// is 24 x 23 pixels. Every window uses this one base unit.
#include <QRect>

namespace qorsa::desktop {

constexpr int DluX(int x) {
    return (x * 3 + 1) / 2;
}
constexpr int DluY(int y) {
    return (y * 13 + 4) / 8;
}
inline QRect DluRect(int x, int y, int w, int h) {
    return QRect(DluX(x), DluY(y), DluX(x + w) - DluX(x), DluY(y + h) - DluY(y));
}
inline QSize DluSize(int w, int h) {
    return QSize(DluX(w), DluY(h));
}

} // namespace qorsa::desktop
