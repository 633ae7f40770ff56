/*
 * Draws 16 x 16 icons in code and hands them out as QIcon values. Status, flag and blank icons are
 * made together on the first request and then served from one shared cache, which a post routine
 * deletes when the application object goes. Lap row icons bypass the cache and are drawn on each
 * call.
 */
#include "desktop/widgets/driver_icons.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace qorsa::desktop {
namespace {

constexpr int kSize = 16;

QIcon Badge(QColor colour, QChar letter, bool round) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    // The one-pixel outline is centred on the rectangle's edge, so an inset of 1.5 puts it on
    // whole pixels: the badge covers 1 to 15 and leaves a clear pixel all round.
    const QRectF r(1.5, 1.5, kSize - 3, kSize - 3);
    if (round) {
        p.drawEllipse(r);
    } else {
        p.drawRoundedRect(r, 3, 3);
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QString(letter));
    return QIcon(pixmap);
}

} // namespace

// Red is the low byte and the top byte is ignored: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromColourRef(accounts::ColourRef colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

namespace {

QIcon MakeBlank() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

QIcon MakeStatusIcon(accounts::StatusIcon icon) {
    using accounts::StatusIcon;
    switch (icon) {
    case StatusIcon::Chat:
        return Badge(QColor(40, 160, 60), QLatin1Char('C'), true);
    case StatusIcon::RaceRoom:
        return Badge(QColor(40, 90, 200), QLatin1Char('R'), true);
    case StatusIcon::Solo:
        return Badge(QColor(130, 60, 170), QLatin1Char('S'), true);
    case StatusIcon::Practice:
        return Badge(QColor(0, 140, 140), QLatin1Char('P'), true);
    case StatusIcon::Racing:
        return Badge(QColor(210, 30, 30), QLatin1Char('!'), true);
    case StatusIcon::Suspended:
        return Badge(QColor(120, 120, 120), QLatin1Char('Z'), true);
    case StatusIcon::Hotlap:
        return Badge(QColor(230, 130, 0), QLatin1Char('H'), true);
    case StatusIcon::None:
        break;
    }
    return MakeBlank();
}

// `i` must be 0 to 8, as it indexes the nine colours directly. The badge shows i + 1, so 0 reads
// "1" and 8 reads "9".
QIcon MakeFlagIcon(int i) {
    static const QColor kColours[] = {
        QColor(200, 40, 40), QColor(40, 120, 200), QColor(40, 160, 60),
        QColor(200, 150, 0), QColor(140, 60, 170), QColor(0, 140, 140),
        QColor(180, 90, 40), QColor(90, 90, 160),  QColor(60, 60, 60),
    };
    return Badge(kColours[i], QChar('1' + i), false);
}

// The count rests on Hotlap having the highest value in StatusIcon; an enumerator placed after it
// would get the blank icon from StatusIconImage until this line changes. kFlagIcons has to match
// the colour table in MakeFlagIcon.
constexpr int kStatusIcons = static_cast<int>(accounts::StatusIcon::Hotlap) + 1;
constexpr int kFlagIcons = 9;

// Every icon is drawn once and shared by every row that shows it. The cache goes with the
// application object, as pixmaps may not outlive it.
struct IconCache {
    IconCache() : blank(MakeBlank()) {
        for (int i = 0; i < kStatusIcons; ++i) {
            status[i] = MakeStatusIcon(static_cast<accounts::StatusIcon>(i));
        }
        for (int i = 0; i < kFlagIcons; ++i) {
            flags[i] = MakeFlagIcon(i);
        }
    }
    std::array<QIcon, kStatusIcons> status;
    std::array<QIcon, kFlagIcons> flags;
    QIcon blank;
};

IconCache* g_icons = nullptr;

void DropIcons() {
    delete g_icons;
    g_icons = nullptr;
}

// The first call builds pixmaps, so it needs a running GUI application, and nothing here locks:
// call it on the user-interface thread. The post routine is registered together with the cache it
// deletes.
const IconCache& Icons() {
    if (g_icons == nullptr) {
        g_icons = new IconCache;
        qAddPostRoutine(DropIcons);
    }
    return *g_icons;
}

} // namespace

QIcon StatusIconImage(accounts::StatusIcon icon) {
    const int i = static_cast<int>(icon);
    return i >= 0 && i < kStatusIcons ? Icons().status[i] : Icons().blank;
}

// A column outside 0 to 8 gets the last flag icon, so -1 and 9 both show the "9" badge.
QIcon GameFlagIcon(int column) {
    return Icons().flags[column < 0 || column >= kFlagIcons ? kFlagIcons - 1 : column];
}

QIcon BlankIcon() {
    return Icons().blank;
}

QIcon LapRowIconImage(accounts::LapRowIcon icon) {
    using accounts::LapRowIcon;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // y grows downwards, so the first triangle has its tip at the top and the second at the
    // bottom; equal or missing is a flat bar. A value outside the three leaves the icon
    // transparent.
    switch (icon) {
    case LapRowIcon::Better:
        p.setBrush(QColor(0, 170, 0));
        p.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 13), QPointF(2, 13)}));
        break;
    case LapRowIcon::Worse:
        p.setBrush(QColor(210, 0, 0));
        p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(8, 14)}));
        break;
    case LapRowIcon::EqualOrMissing:
        p.setBrush(QColor(130, 130, 130));
        p.drawRect(QRectF(3, 6.5, 10, 3));
        break;
    }
    return QIcon(pixmap);
}

} // namespace qorsa::desktop
