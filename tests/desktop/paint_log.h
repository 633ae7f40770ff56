#pragma once
// The rects painted on the widgets it is installed on, in order.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>

#include <vector>

namespace qorsa::desktop::test {

class PaintLog final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted.push_back(static_cast<QPaintEvent*>(event)->rect());
        }
        return false;
    }
    std::vector<QRect> painted;
};

} // namespace qorsa::desktop::test
