#include "desktop/widgets/panel_room.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>

namespace qorsa::desktop {
namespace {

// A list or pane `now` large gives up to two fifths of its width and three quarters of its
// height, and scrolls the rest; a list keeps its header and a row in view.
QSize LeastOfPane(const QWidget* pane, QSize now) {
    int height = now.height() / 4;
    if (const auto* list = qobject_cast<const QAbstractItemView*>(pane)) {
        int row = 2 * list->frameWidth() + list->fontMetrics().height() + 8;
        if (const auto* tree = qobject_cast<const QTreeView*>(list);
            tree != nullptr && !tree->isHeaderHidden()) {
            row += tree->header()->sizeHint().height();
        }
        height = std::max(height, row);
    }
    return {now.width() * 3 / 5, std::min(now.height(), height)};
}

} // namespace

bool IsPressedControl(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QTextEdit*>(control)) {
        return !edit->isReadOnly();
    }
    return qobject_cast<const QAbstractButton*>(control) != nullptr ||
           qobject_cast<const QComboBox*>(control) != nullptr ||
           qobject_cast<const QLineEdit*>(control) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(control) != nullptr;
}

QSize LeastSizeOf(const QWidget* control) {
    const QSize now = control->size();
    // A text keeps the room it needs; the skinned strips keep 6 pixels clear at either side.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        return {std::min(now.width(), button->text().isEmpty() ? 0 : text + 12 + 1), now.height()};
    }
    if (qobject_cast<const QLabel*>(control) != nullptr ||
        qobject_cast<const QComboBox*>(control) != nullptr ||
        qobject_cast<const QLineEdit*>(control) != nullptr ||
        (qobject_cast<const QTextEdit*>(control) != nullptr && IsPressedControl(control))) {
        return {std::min(now.width(), control->minimumSizeHint().width()), now.height()};
    }
    // A face with controls placed on it keeps them all, on every page.
    if (control->layout() == nullptr && !qobject_cast<const QAbstractScrollArea*>(control)) {
        QRect placed;
        for (const QWidget* child :
             control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            placed |= child->geometry();
        }
        if (!placed.isEmpty()) {
            return {std::min(now.width(), placed.right() + 1),
                    std::min(now.height(), placed.bottom() + 1)};
        }
    }
    // A face laid out by a layout keeps the least its layout allows; one that holds just a list,
    // the list's least and its margins.
    if (QLayout* layout = control->layout()) {
        const QWidget* only = layout->count() == 1 ? layout->itemAt(0)->widget() : nullptr;
        if (qobject_cast<const QAbstractScrollArea*>(only) == nullptr) {
            return control->minimumSizeHint().boundedTo(now);
        }
        // Before its first showing the layout has not placed the list yet.
        const QMargins margins = layout->contentsMargins();
        const QSize around(margins.left() + margins.right(), margins.top() + margins.bottom());
        return (LeastOfPane(only, now - around) + around).boundedTo(now);
    }
    return LeastOfPane(control, now);
}

} // namespace qorsa::desktop
