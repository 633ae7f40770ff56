// Every window as drawn: no text cut off by its control, at the scale the test runs at (ctest runs
// it once more with QT_SCALE_FACTOR=2). With QORSA_SHOT_DIR set, a picture of each window is
// written there for a person to look at.
#include "every_window_fixture.h"

#include "desktop/ui/qorsa_base_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

namespace qorsa::desktop::test {
namespace {

const QWidget* OwnerWindow(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (qobject_cast<const CQORSABaseDlg*>(p) != nullptr) {
            return p;
        }
    }
    return nullptr;
}

// The room `text` needs when drawn with `w`'s font in lines of at most `width` pixels (one line
// when `width` is 0).
QSize TextSize(const QWidget* w, const QString& text, int width, bool wrap) {
    const int flags = wrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    return w->fontMetrics()
        .boundingRect(QRect(0, 0, wrap ? width : 100000, 100000), flags | Qt::TextShowMnemonic,
                      text)
        .size();
}

// Where each control draws its text; empty when it draws none this test can measure.
QRect TextArea(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            return {};
        }
        return label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    }
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (button == nullptr || button->text().isEmpty()) {
        return {};
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (qobject_cast<QCheckBox*>(w) != nullptr) {
        return w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w);
    }
    if (qobject_cast<QRadioButton*>(w) != nullptr) {
        return w->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, w);
    }
    if (qobject_cast<QPushButton*>(w) != nullptr) {
        return w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
    }
    // Skinned buttons draw their text over the whole button.
    return w->rect();
}

QString TextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    return static_cast<QAbstractButton*>(w)->text();
}

// "Class 'text' needs WxH in WxH" for each shown text of `window` that its control cuts off.
std::vector<std::string> Clipped(QWidget* window) {
    std::vector<std::string> clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || OwnerWindow(w) != window) {
            continue;
        }
        const QRect area = TextArea(w);
        if (area.isEmpty()) {
            continue;
        }
        const auto* label = qobject_cast<QLabel*>(w);
        const bool wrap = label != nullptr && label->wordWrap();
        const QSize need = TextSize(w, TextOf(w), area.width(), wrap);
        if (need.width() > area.width() || need.height() > area.height()) {
            clipped.push_back(std::string(w->metaObject()->className()) + " '" +
                              TextOf(w).toStdString() + "' needs " + std::to_string(need.width()) +
                              "x" + std::to_string(need.height()) + " in " +
                              std::to_string(area.width()) + "x" + std::to_string(area.height()));
        }
    }
    return clipped;
}

// Shown controls of `window` that lie partly outside the window or under another shown control.
std::vector<std::string> Overlapping(QWidget* window) {
    std::vector<std::pair<QWidget*, QRect>> controls;
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible() && !w->isWindow()) {
            controls.emplace_back(w, w->geometry());
        }
    }
    auto describe = [](QWidget* w) {
        QString name = w->accessibleName();
        if (name.isEmpty()) {
            name = TextArea(w).isEmpty() ? w->objectName() : TextOf(w);
        }
        return std::string(w->metaObject()->className()) + " '" + name.toStdString() + "'";
    };
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& [w, r] = controls[i];
        if (!window->rect().contains(r)) {
            faults.push_back(describe(w) + " leaves the window");
        }
        // Input controls and page tabs must not cover each other.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const auto& [v, q] = controls[j];
            const bool either = qobject_cast<QLabel*>(w) == nullptr &&
                                qobject_cast<QLabel*>(v) == nullptr &&
                                w->metaObject()->className() != QByteArray("QWidget") &&
                                v->metaObject()->className() != QByteArray("QWidget");
            if (either && r.intersects(q)) {
                faults.push_back(describe(w) + " overlaps " + describe(v));
            }
        }
    }
    return faults;
}

TEST_F(EveryWindowTest, NoWindowCutsOffItsTexts) {
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    const qreal scale = m_main->devicePixelRatioF();
    VisitEveryWindow([&](const std::string& name, QWidget& window) {
        EXPECT_EQ(Clipped(&window), std::vector<std::string>{}) << name << " at " << scale;
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QString file = QString::fromStdString(name).replace(QLatin1Char(' '), QLatin1Char('-'));
            window.grab().save(QStringLiteral("%1/%2-x%3.png").arg(dir, file).arg(scale));
        }
    });
}

} // namespace
} // namespace qorsa::desktop::test
