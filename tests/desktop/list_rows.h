#pragma once
// Reading the cells of a row of a list that shows an item model, as the view draws them and a
// screen reader reads them.
#include <QAbstractItemView>
#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QModelIndex>

namespace qorsa::desktop::test {

inline QString CellText(const QModelIndex& row, int column) {
    return row.siblingAtColumn(column).data().toString();
}
inline QString CellReading(const QModelIndex& row, int column) {
    return row.siblingAtColumn(column).data(Qt::AccessibleTextRole).toString();
}
inline QIcon CellIcon(const QModelIndex& row, int column) {
    return qvariant_cast<QIcon>(row.siblingAtColumn(column).data(Qt::DecorationRole));
}
inline QFont CellFont(const QModelIndex& row, int column) {
    return qvariant_cast<QFont>(row.siblingAtColumn(column).data(Qt::FontRole));
}
inline QColor CellColour(const QModelIndex& row, int column) {
    return qvariant_cast<QBrush>(row.siblingAtColumn(column).data(Qt::ForegroundRole)).color();
}
inline int RowCount(const QAbstractItemView* list) {
    return list->model()->rowCount();
}
inline QModelIndex FirstRow(const QAbstractItemView* list) {
    return list->model()->index(0, 0);
}

} // namespace qorsa::desktop::test
