// Every window as drawn: no text cut off by its control, nothing under the page tabs, no
// disabled control drawn as an enabled one and no control out of sight once it has the focus, at
// the scale the test runs at (ctest runs it once more with QT_SCALE_FACTOR=2, off-screen and on an
// X display). With QORSA_SHOT_DIR set, a picture of each window is written there for a person to
// look at.
#include "every_window_fixture.h"

#include "desktop/widgets/qorsa_base_dlg.h"
#include "desktop/widgets/skin.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTreeView>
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

// The room `text` needs when drawn with `w`'s font in lines of at most `width` pixels when
// `wrap`; skinned buttons draw one line, other controls break it at its newlines.
QSize TextSize(const QWidget* w, const QString& text, int width, bool wrap) {
    const int flags = wrap                                             ? Qt::TextWordWrap
                      : qobject_cast<const CSkinButton*>(w) != nullptr ? Qt::TextSingleLine
                                                                       : 0;
    return w->fontMetrics()
        .boundingRect(QRect(0, 0, wrap ? width : 100000, 100000), flags | Qt::TextShowMnemonic,
                      text)
        .size();
}

// Where each control draws its text; empty when it draws none this test can measure.
QRect TextArea(QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->currentText().isEmpty() || combo->isEditable()) {
            return {};
        }
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        return w->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                          QStyle::SC_ComboBoxEditField, w);
    }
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
    // Skinned buttons draw their text over the whole button less a margin at each side.
    return qobject_cast<CSkinButton*>(w) != nullptr ? w->rect().adjusted(6, 0, -6, 0) : w->rect();
}

QString TextOf(QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    return static_cast<QAbstractButton*>(w)->text();
}

// The page of a scroll area that holds `w` within `window`, else `window`.
QWidget* ScrolledPage(QWidget* w, QWidget* window) {
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
        QWidget* viewport = p->parentWidget();
        auto* area =
            viewport != nullptr ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area != nullptr && area->widget() == p) {
            return p;
        }
    }
    return window;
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
        // Where the control runs past its window's edge, the window cuts its text; on a page
        // that scrolls, only the page's edge does.
        QWidget* frame = ScrolledPage(w, window);
        const QRect shown(w->mapTo(frame, area.topLeft()), area.size());
        if (!frame->rect().contains(shown)) {
            clipped.push_back(std::string(w->metaObject()->className()) + " '" +
                              TextOf(w).toStdString() + "' runs past its window's edge");
        } else if (need.width() > area.width() || need.height() > area.height()) {
            clipped.push_back(std::string(w->metaObject()->className()) + " '" +
                              TextOf(w).toStdString() + "' needs " + std::to_string(need.width()) +
                              "x" + std::to_string(need.height()) + " in " +
                              std::to_string(area.width()) + "x" + std::to_string(area.height()));
        }
    }
    return clipped;
}

// Columns of the shown lists of `window` narrower than their header or a row needs while the
// list has room for every column at the width it needs.
std::vector<std::string> NarrowColumns(QWidget* window) {
    std::vector<std::string> faults;
    for (QTreeView* list : window->findChildren<QTreeView*>()) {
        if (!list->isVisible() || OwnerWindow(list) != window || list->model() == nullptr) {
            continue;
        }
        QHeaderView* header = list->header();
        std::vector<int> need(static_cast<std::size_t>(header->count()), 0);
        int total = 0;
        for (int c = 0; c < header->count(); ++c) {
            if (!header->isSectionHidden(c)) {
                need[c] = std::max(static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c),
                                   header->sectionSizeHint(c));
                total += need[c];
            }
        }
        if (total > list->viewport()->width()) {
            continue;
        }
        for (int c = 0; c < header->count(); ++c) {
            if (list->columnWidth(c) < need[c]) {
                faults.push_back(
                    "column '" +
                    list->model()->headerData(c, Qt::Horizontal).toString().toStdString() +
                    "' needs " + std::to_string(need[c]) + " in " +
                    std::to_string(list->columnWidth(c)));
            }
        }
    }
    return faults;
}

// Shown controls of `window` that are disabled yet draw their text as an enabled one does, so
// that they look as if they could be used.
std::vector<std::string> DisabledLookingEnabled(QWidget* window) {
    std::vector<std::string> faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isEnabled() || OwnerWindow(w) != window ||
            TextArea(w).isEmpty()) {
            continue;
        }
        const QPalette::ColorRole role = w->foregroundRole();
        if (w->palette().color(QPalette::Disabled, role) ==
            w->palette().color(QPalette::Active, role)) {
            faults.push_back(std::string(w->metaObject()->className()) + " '" +
                             TextOf(w).toStdString() + "'");
        }
    }
    return faults;
}

// Shown controls of `window` that sit under (or touch) the page tabs above them.
std::vector<std::string> UnderTheTabs(QWidget* window) {
    std::vector<std::string> faults;
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        if (!tabs->isVisible() || OwnerWindow(tabs) != window) {
            continue;
        }
        const QRect strip = tabs->geometry().adjusted(0, 0, 0, 2);
        for (QWidget* w :
             tabs->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // A face behind the tabs holds them rather than sitting under them.
            if (w != tabs && w->isVisible() && strip.intersects(w->geometry()) &&
                !w->geometry().contains(tabs->geometry())) {
                faults.push_back(std::string(w->metaObject()->className()) + " '" +
                                 w->accessibleName().toStdString() + "' at " +
                                 std::to_string(w->y()) + " under tabs ending at " +
                                 std::to_string(tabs->geometry().bottom()));
            }
        }
    }
    return faults;
}

// Shown page tabs that do not all fit their strip (the last ones behind scroll arrows), and
// shown controls that reach into the window's bottom strip of options button, status and grip.
std::vector<std::string> HiddenTabsAndStripOverlaps(QWidget* window) {
    std::vector<std::string> faults;
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        if (tabs->isVisible() && OwnerWindow(tabs) == window && tabs->count() > 0 &&
            tabs->tabRect(tabs->count() - 1).right() >= tabs->width()) {
            faults.push_back("tab '" + tabs->tabText(tabs->count() - 1).toStdString() +
                             "' behind the scroll arrows");
        }
    }
    // A filled-in field too narrow for its text shows the text's start, not its end.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (edit->isVisible() && OwnerWindow(edit) == window && !edit->hasFocus() &&
            edit->echoMode() == QLineEdit::Normal && edit->cursorPosition() > 0 &&
            edit->fontMetrics().horizontalAdvance(edit->text()) >
                edit->contentsRect().width() - 8) {
            faults.push_back("field '" + edit->text().toStdString() + "' scrolled to its end");
        }
    }
    auto* base = qobject_cast<CQORSABaseDlg*>(window);
    if (base == nullptr || base->StatusLine() == nullptr || !base->StatusLine()->isVisible()) {
        return faults;
    }
    const QRect strip(0, base->StatusLine()->geometry().top(), window->width(),
                      base->StatusLine()->height());
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* button = qobject_cast<QPushButton*>(w);
        // More than a touch: a quarter of the button or more lies on the strip.
        if (button != nullptr && w->isVisible() &&
            w->geometry().intersected(strip).height() > w->height() / 4) {
            faults.push_back("'" + button->text().toStdString() + "' on the bottom strip");
        }
    }
    return faults;
}

std::string Size(const QRect& r) {
    return std::to_string(std::max(r.width(), 0)) + "x" + std::to_string(std::max(r.height(), 0));
}

// Shown controls of `window` that take the focus yet, once focused, are not wholly in sight: cut
// by the edge of the window or of a part around them, or left scrolled away.
std::vector<std::string> OutOfSightWhenFocused(QWidget* window) {
    std::vector<std::string> faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || OwnerWindow(w) != window ||
            (w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr) {
            continue;
        }
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
        QRect seen = place;
        for (QWidget* around = w->parentWidget(); around != window;
             around = around->parentWidget()) {
            seen &= QRect(around->mapTo(window, QPoint(0, 0)), around->size());
        }
        if ((seen & window->rect()) != place) {
            const auto* button = qobject_cast<const QAbstractButton*>(w);
            const QString name = button != nullptr ? button->text() : w->accessibleName();
            faults.push_back(std::string(w->metaObject()->className()) + " '" + name.toStdString() +
                             "' shows " + Size(seen & window->rect()) + " of " + Size(place));
        }
    }
    return faults;
}

TEST_F(EveryWindowTest, NoWindowCutsOffItsTexts) {
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    const qreal scale = m_main->devicePixelRatioF();
    // Focus moves only in the active window; on X without a window manager, none is active.
    m_main->activateWindow();
    ASSERT_TRUE(Wait([this] { return m_main->isActiveWindow(); }));
    VisitEveryWindow([&](const std::string& name, QWidget& window) {
        EXPECT_EQ(Clipped(&window), std::vector<std::string>{}) << name << " at " << scale;
        EXPECT_EQ(NarrowColumns(&window), std::vector<std::string>{}) << name << " at " << scale;
        EXPECT_EQ(UnderTheTabs(&window), std::vector<std::string>{}) << name << " at " << scale;
        EXPECT_EQ(DisabledLookingEnabled(&window), std::vector<std::string>{}) << name;
        EXPECT_EQ(HiddenTabsAndStripOverlaps(&window), std::vector<std::string>{})
            << name << " at " << scale;
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QString file = QString::fromStdString(name).replace(QLatin1Char(' '), QLatin1Char('-'));
            window.grab().save(QStringLiteral("%1/%2-x%3.png").arg(dir, file).arg(scale));
        }
        // Last: it moves the focus, and what scrolls with it.
        EXPECT_EQ(OutOfSightWhenFocused(&window), std::vector<std::string>{})
            << name << " at " << scale;
    });
}

} // namespace
} // namespace qorsa::desktop::test
