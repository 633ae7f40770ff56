/*
 * Paints a list cell by copying a kept picture of it where it can, and through the standard
 * delegate otherwise. A paint fills in the style option from the model, finds the one colour
 * behind the cell and turns both into a text key; a miss in QPixmapCache draws the cell once into
 * a pixmap and stores it under that key. The delegate has no state of its own, so the key alone
 * decides which cells share a picture.
 */
#include "desktop/widgets/cell_image_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace qorsa::desktop {
namespace {

// The colour a cell is drawn on: the ground of the list's viewport, when it is one colour.
bool Ground(const QStyleOptionViewItem& option, QColor* ground) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || view->viewport() == nullptr) {
        return false;
    }
    const QBrush brush = view->viewport()->palette().brush(view->viewport()->backgroundRole());
    if (brush.style() != Qt::SolidPattern || !brush.isOpaque()) {
        return false;
    }
    *ground = brush.color();
    return true;
}

// Everything the drawing of the cell depends on.
QString CellKey(const QStyleOptionViewItem& o, const QColor& ground, qreal scale) {
    const QPalette::ColorGroup group =
        o.state & QStyle::State_Enabled
            ? (o.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
            : QPalette::Disabled;
    // The key has the cell's size but not its position, so equal cells in different rows share one
    // picture. The nine values go into a single arg call, which replaces them in one pass: a cell
    // text holding "%2" is not filled in again.
    return QStringLiteral("qorsaCell|%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(o.text, o.font.key(), QString::number(o.icon.cacheKey()),
             QString::number(static_cast<int>(o.state)),
             QString::number(static_cast<int>(o.features)),
             QStringLiteral("%1x%2,%3x%4")
                 .arg(o.rect.width())
                 .arg(o.rect.height())
                 .arg(o.decorationSize.width())
                 .arg(o.decorationSize.height()),
             QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                 .arg(static_cast<int>(o.displayAlignment))
                 .arg(static_cast<int>(o.decorationAlignment))
                 .arg(static_cast<int>(o.decorationPosition))
                 .arg(static_cast<int>(o.textElideMode))
                 .arg(static_cast<int>(o.viewItemPosition))
                 .arg(static_cast<int>(o.direction))
                 .arg(static_cast<int>(o.checkState)),
             QStringLiteral("%1,%2,%3,%4")
                 .arg(o.palette.color(group, QPalette::Text).rgba())
                 .arg(o.backgroundBrush.style() == Qt::NoBrush ? 0
                                                               : o.backgroundBrush.color().rgba())
                 .arg(static_cast<int>(o.backgroundBrush.style()))
                 .arg(ground.rgba()),
             QString::number(scale));
}

} // namespace

void CCellImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QColor ground;
    // An empty cell would give a null pixmap, and under a moved or scaled painter a picture made
    // for plain device pixels would not fit.
    if ((cell.state & QStyle::State_Selected) || cell.rect.isEmpty() ||
        painter->device() == nullptr || !painter->transform().isIdentity() ||
        !Ground(cell, &ground)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const qreal scale = painter->device()->devicePixelRatio();
    const QString key = CellKey(cell, ground, scale);
    QPixmap image;
    if (!QPixmapCache::find(key, &image)) {
        // At scale 2 a 100 x 20 cell gets 200 x 40 pixels; with the ratio set, the drawing below
        // still works in 100 x 20 units.
        image = QPixmap(cell.rect.size() * scale);
        image.setDevicePixelRatio(scale);
        image.fill(ground);
        QPainter p(&image);
        // Made from `option`, not `cell`, as the standard paint fills in its own copy. The pixmap
        // covers just this cell, so the rectangle moves to its origin.
        QStyleOptionViewItem at = option;
        at.rect.moveTopLeft(QPoint(0, 0));
        QStyledItemDelegate::paint(&p, at, index);
        p.end();
        QPixmapCache::insert(key, image);
    }
    painter->drawPixmap(cell.rect.topLeft(), image);
}

} // namespace qorsa::desktop
