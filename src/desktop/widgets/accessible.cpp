#include "desktop/widgets/accessible.h"

#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTextDocument>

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

// A caption as drawn: "&Name" shows as "Name" with N underlined, and "&&" as one "&".
QString WithoutMnemonics(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

// The label whose buddy `w` is, searched among the labels of `w`'s window.
const QLabel* CaptionOf(const QWidget* w) {
    for (const QLabel* label : w->window()->findChildren<QLabel*>()) {
        if (label->buddy() == w) {
            return label;
        }
    }
    return nullptr;
}

// The read-only text interface both value interfaces share: the whole value, no caret.
class CReadOnlyText : public QAccessibleTextInterface {
public:
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return Shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return {};
    }

protected:
    virtual QString Shown() const = 0;
};

// A label: its caption (accessible name, else the label whose buddy it is) as the name and its
// text as value and text. A label without a caption is named by its text, as Qt does.
class CAccessibleLabel : public QAccessibleWidget, public CReadOnlyText {
public:
    explicit CAccessibleLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: {
            // Spaces that pad a caption out to its column are not read.
            QString caption = Caption();
            return caption.isEmpty() ? Shown().simplified() : caption;
        }
        case QAccessible::Value:
            return Caption().isEmpty() ? QString() : Shown();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto rels = QAccessibleWidget::relations(match);
        QWidget* buddy = Label()->buddy();
        if ((match & QAccessible::Labelled) && buddy != nullptr) {
            if (QAccessibleInterface* b = QAccessible::queryAccessibleInterface(buddy)) {
                rels.append({b, QAccessible::Labelled});
            }
        }
        return rels;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

protected:
    QString Shown() const override {
        const QLabel* l = Label();
        // Rich text reads as what it shows, not as its markup.
        if (l->textFormat() == Qt::RichText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()))) {
            QTextDocument doc;
            doc.setHtml(l->text());
            return doc.toPlainText();
        }
        // Only a label with a buddy draws its mnemonic.
        return l->buddy() != nullptr ? WithoutMnemonics(l->text()) : l->text();
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
    QString Caption() const {
        QString name = widget()->accessibleName();
        if (name.isEmpty()) {
            if (const QLabel* caption = CaptionOf(widget())) {
                name = caption->text();
            }
        }
        return WithoutMnemonics(name).simplified();
    }
};

// A combo box: its caption as the name (on Linux Qt 6.4 names it by its current entry, which
// hides the caption once an entry is chosen), the current entry as value and text, and the
// drop-down list as its one child, where entries are chosen through the selection.
class CAccessibleComboBox : public QAccessibleWidget, public CReadOnlyText {
public:
    explicit CAccessibleComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return Shown();
        }
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name) {
            s = WithoutMnemonics(s).simplified();
        }
        return s;
    }
    int childCount() const override { return Box()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && Box()->view() != nullptr
                   ? QAccessible::queryAccessibleInterface(Box()->view())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return Box()->view() != nullptr && child->object() == Box()->view() ? 0 : -1;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Box()->view() != nullptr && Box()->view()->isVisible();
        s.editable = Box()->isEditable();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
        } else if (Box()->view() != nullptr && Box()->view()->isVisible()) {
            Box()->hidePopup();
        } else {
            Box()->showPopup();
        }
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

protected:
    QString Shown() const override { return Box()->currentText(); }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

// A window's title strip: a title bar that shows the window's name, not a second button named
// like the one that opened the window. Dragging it is all it does.
class CAccessibleTitleStrip : public QAccessibleWidget {
public:
    explicit CAccessibleTitleStrip(QAbstractButton* strip)
        : QAccessibleWidget(strip, QAccessible::TitleBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<QAbstractButton*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {}; }
};

bool IsTitleStrip(const QObject* object) {
    const auto* window = qobject_cast<const CQORSABaseDlg*>(object->parent());
    return window != nullptr && window->TitleStrip() != nullptr &&
           static_cast<const QObject*>(window->TitleStrip()) == object;
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (IsTitleStrip(object)) {
        return new CAccessibleTitleStrip(static_cast<QAbstractButton*>(object));
    }
    if (auto* box = qobject_cast<QComboBox*>(object)) {
        return new CAccessibleComboBox(box);
    }
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->pixmap().isNull() && label->movie() == nullptr) {
        return new CAccessibleLabel(label);
    }
    return nullptr;
}

bool InsideComboBox(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) != nullptr) {
            return true;
        }
    }
    return false;
}

// The first selected row of `view`, or an invalid index.
QModelIndex FirstSelected(const QAbstractItemView* view) {
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.front();
}

// A row selected from outside (not with the pointer or keys, which move the current entry
// first) becomes the current entry and counts as a click on it.
void FollowSelection(QAbstractItemView* view) {
    if (view->property("qorsaChoosable").toBool() || view->selectionModel() == nullptr) {
        return;
    }
    view->setProperty("qorsaChoosable", true);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [view] {
        const QModelIndex index = FirstSelected(view);
        if (!index.isValid() || !view->isEnabled() ||
            index.siblingAtColumn(0) == view->currentIndex().siblingAtColumn(0)) {
            return;
        }
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        emit view->clicked(index);
    });
}

// An entry of the closed drop-down list selected from outside becomes the box's current entry
// and counts as chosen by the user; the list's selection follows the current entry, so the
// value reads as the selected item too. While the list is open, the box commits as usual.
void FollowSelection(QComboBox* box) {
    QAbstractItemView* view = box->view();
    if (box->property("qorsaChoosable").toBool() || view == nullptr ||
        view->selectionModel() == nullptr) {
        return;
    }
    box->setProperty("qorsaChoosable", true);
    auto showCurrent = [box, view] {
        if (view->isVisible()) {
            return;
        }
        const QModelIndex index =
            box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex());
        if (!index.isValid()) {
            view->selectionModel()->clearSelection();
        } else if (FirstSelected(view) != index) {
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        }
    };
    QObject::connect(box, &QComboBox::currentIndexChanged, view, showCurrent);
    showCurrent();
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, box,
                     [box, view] {
                         const QModelIndex index = FirstSelected(view);
                         if (view->isVisible() || !index.isValid() || !box->isEnabled() ||
                             index.row() == box->currentIndex()) {
                             return;
                         }
                         const int row = index.row();
                         box->setCurrentIndex(row);
                         emit box->activated(row);
                         emit box->textActivated(box->itemText(row));
                     });
}

} // namespace

void InstallAccessibleFactory() {
    // Qt asks the factories installed last first, before its own.
    QAccessible::installFactory(&Factory);
}

void UninstallAccessibleFactory() {
    QAccessible::removeFactory(&Factory);
}

void ChooseBySelection(QWidget* window) {
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        FollowSelection(box);
    }
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!InsideComboBox(view)) {
            FollowSelection(view);
        }
    }
}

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

void CaptionButton(QAbstractButton* button, const QString& caption) {
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setFocusPolicy(Qt::StrongFocus);
}

void SetReadingTabOrder(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A control inside a pop-up of the window (a list's drop-down) is in another window.
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || OwningWindow(w) != window ||
            w->window() != window->window()) {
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
