#include "desktop/ui/accessible.h"

#include "desktop/ui/qorsa_base_dlg.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>
#include <vector>

namespace qorsa::desktop {
namespace {

// Controls whose tops differ by less than this share a row.
constexpr int kRowTolerance = 6;

// The lobby window a widget belongs to: its nearest skinned-window ancestor.
const QWidget* OwningWindow(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const CQORSABaseDlg*>(w) != nullptr) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

void NameByLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    field->setAccessibleName(label->text().simplified());
}

void NameByToolTip(QAbstractButton* button) {
    if (button->text().isEmpty()) {
        button->setAccessibleName(button->toolTip());
    } else {
        button->setAccessibleDescription(button->toolTip());
    }
}

void SetReadingTabOrder(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || OwningWindow(w) != window || w->isWindow()) {
            continue;
        }
        // The parts of a composite control (a combo box's edit) follow their control.
        if (w->focusProxy() != nullptr) {
            continue;
        }
        controls.push_back(w);
    }
    struct Place {
        QWidget* control;
        QPoint at;
        int row = 0;
    };
    std::vector<Place> places;
    for (QWidget* w : controls) {
        places.push_back({w, w->mapTo(window, QPoint(0, 0))});
    }
    // Rows first: tops close to the top of the row's first control share its row.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.at.y() < b.at.y(); });
    int rowTop = 0;
    int row = -1;
    for (Place& p : places) {
        if (row < 0 || p.at.y() - rowTop >= kRowTolerance) {
            ++row;
            rowTop = p.at.y();
        }
        p.row = row;
    }
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.row != b.row ? a.row < b.row : a.at.x() < b.at.x();
    });
    std::vector<QWidget*> order;
    for (const Place& p : places) {
        order.push_back(p.control);
    }
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

} // namespace qorsa::desktop
