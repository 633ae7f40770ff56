#pragma once
// Columns of a list as wide as their header and rows need (never below the width they were
// given): widened for new and changed cells once they are drawn, fitted anew when the rows are
// replaced or one goes; a column the user has sized keeps the user's width.
class QTreeView;

namespace qorsa::desktop {

// Fits the columns now and whenever the list's rows change.
void FitColumnsToContent(QTreeView* list);
// Whether the user has set `column`'s width (by dragging it, or as stored from an earlier run).
bool IsColumnSetByUser(const QTreeView* list, int column);
// Gives `column` the user's `width`, which fitting then leaves alone.
void SetColumnByUser(QTreeView* list, int column, int width);

} // namespace qorsa::desktop
