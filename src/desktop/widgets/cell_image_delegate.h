#pragma once
// Draws a list's cells as the standard delegate does, keeping each drawing as an image: a cell
// drawn again as it was (the same text, icon, font, colours, state and size) is copied, not
// laid out and drawn anew. Selected cells, whose ground the row draws, are drawn each time.
#include <QStyledItemDelegate>

namespace qorsa::desktop {

class CCellImageDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace qorsa::desktop
