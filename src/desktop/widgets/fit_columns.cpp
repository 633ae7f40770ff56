#include "desktop/widgets/fit_columns.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace qorsa::desktop {
namespace {

constexpr const char* kName = "qorsaColumnFit";
constexpr qsizetype kMostKeptNeeds = 4096;
constexpr int kMostMeasuredRows = 1000;

// Rides on the list: the least widths it was given and the columns the user has sized.
class ColumnFit : public QObject {
public:
    explicit ColumnFit(QTreeView* list)
        : QObject(list), m_list(list), m_viewport(list->viewport()) {
        setObjectName(QString::fromLatin1(kName));
        for (int c = 0; c < list->header()->count(); ++c) {
            m_least.push_back(list->columnWidth(c));
        }
        connect(list->header(), &QHeaderView::sectionResized, this, [this](int c, int, int) {
            // Only a drag on the header moves a section while a mouse button is down.
            if (!m_fitting && QApplication::mouseButtons() != Qt::NoButton) {
                m_byUser.insert(c);
            }
        });
        QAbstractItemModel* model = list->model();
        // New or changed cells can only widen their columns: they are measured when the list
        // next draws them, so a change costs nothing until it is seen. A row that goes may
        // have been the widest, which takes the whole list, once per round.
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { Inserted(first, last); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    Changed(topLeft.row(), bottomRight.row(), topLeft.column(),
                            bottomRight.column());
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { Removed(first, last); });
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFit::Fit);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFit::Fit);
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
    }

    void Fit() {
        m_fitLater = false;
        m_dirtyRows.assign(static_cast<std::size_t>(m_list->model()->rowCount()), false);
        m_dirtyCount = 0;
        m_dirtyColumns.clear();
        QHeaderView* header = m_list->header();
        m_need.assign(static_cast<std::size_t>(header->count()), 0);
        const auto [first, last] = MeasuredRows();
        for (int c = 0; c < header->count(); ++c) {
            if (m_byUser.contains(c) || header->isSectionHidden(c)) {
                continue;
            }
            int need = header->sectionSizeHint(c);
            for (int row = first; row <= last; ++row) {
                need = std::max(need, Need(m_list->model()->index(row, c)));
            }
            m_need[c] = need;
            SetWidth(c);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Pointers compared only: the list may be going.
        if (watched == m_viewport && event->type() == QEvent::Paint && m_dirtyCount > 0 &&
            !m_fitLater) {
            WidenShown();
        }
        // The kept widths were measured in the list's font and style.
        if (watched == m_list &&
            (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
            m_needs.clear();
        }
        return QObject::eventFilter(watched, event);
    }

    QSet<int> m_byUser;

private:
    void FitLater() {
        if (!m_fitLater) {
            m_fitLater = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_fitLater) {
                        Fit();
                    }
                },
                Qt::QueuedConnection);
        }
    }

    void Changed(int first, int last, int left, int right) {
        if (m_dirtyRows.size() < static_cast<std::size_t>(last + 1)) {
            m_dirtyRows.resize(static_cast<std::size_t>(last + 1), false);
        }
        for (int row = std::max(first, 0); row <= last; ++row) {
            if (!m_dirtyRows[row]) {
                m_dirtyRows[row] = true;
                ++m_dirtyCount;
            }
        }
        for (int c = std::max(left, 0); c <= right; ++c) {
            m_dirtyColumns.insert(c);
        }
    }

    void Inserted(int first, int last) {
        if (first >= 0 && static_cast<std::size_t>(first) <= m_dirtyRows.size()) {
            m_dirtyRows.insert(m_dirtyRows.begin() + first, last - first + 1, false);
        }
        Changed(first, last, 0, m_list->header()->count() - 1);
    }

    void Removed(int first, int last) {
        if (first >= 0 && static_cast<std::size_t>(last) < m_dirtyRows.size()) {
            m_dirtyCount -= static_cast<int>(
                std::count(m_dirtyRows.begin() + first, m_dirtyRows.begin() + last + 1, true));
            m_dirtyRows.erase(m_dirtyRows.begin() + first, m_dirtyRows.begin() + last + 1);
        }
        FitLater();
    }

    // The rows a fit measures: all of a short list, and of a long one as many as a short one has
    // around the rows on screen.
    std::pair<int, int> MeasuredRows() const {
        const int rows = m_list->model()->rowCount();
        const QModelIndex top = m_list->indexAt(QPoint(0, 0));
        const int first = std::clamp((top.isValid() ? top.row() : 0) - kMostMeasuredRows / 2, 0,
                                     std::max(rows - kMostMeasuredRows, 0));
        return {first, std::min(rows, first + kMostMeasuredRows) - 1};
    }

    // Measures the new and changed cells of the rows on screen.
    void WidenShown() {
        const QRect shown = m_list->viewport()->rect();
        const QModelIndex top = m_list->indexAt(shown.topLeft());
        const QModelIndex bottom = m_list->indexAt(QPoint(0, shown.bottom()));
        const int first = top.isValid() ? top.row() : 0;
        const int last = std::min(bottom.isValid() ? bottom.row() : m_list->model()->rowCount() - 1,
                                  static_cast<int>(m_dirtyRows.size()) - 1);
        QHeaderView* header = m_list->header();
        m_need.resize(static_cast<std::size_t>(header->count()), 0);
        for (int row = first; row <= last; ++row) {
            if (!m_dirtyRows[row]) {
                continue;
            }
            m_dirtyRows[row] = false;
            --m_dirtyCount;
            for (const int c : m_dirtyColumns) {
                if (c >= header->count() || m_byUser.contains(c) || header->isSectionHidden(c)) {
                    continue;
                }
                if (const int need = Need(m_list->model()->index(row, c)); need > m_need[c]) {
                    m_need[c] = need;
                    SetWidth(c);
                }
            }
        }
        if (m_dirtyCount == 0) {
            m_dirtyColumns.clear();
        }
    }

    // The width a cell needs, which follows from its column, text, font and whether it has an
    // icon: kept, since a list shows the same few texts again and again.
    int Need(const QModelIndex& cell) {
        const QVariant font = cell.data(Qt::FontRole);
        const QString key = QString::number(cell.column()) + QLatin1Char('\n') +
                            (font.isValid() ? qvariant_cast<QFont>(font).key() : QString()) +
                            QLatin1Char(cell.data(Qt::DecorationRole).isNull() ? '-' : '+') +
                            cell.data(Qt::DisplayRole).toString();
        const auto known = m_needs.constFind(key);
        if (known != m_needs.constEnd()) {
            return *known;
        }
        if (m_needs.size() >= kMostKeptNeeds) {
            m_needs.clear();
        }
        const int need = m_list->sizeHintForIndex(cell).width();
        m_needs.insert(key, need);
        return need;
    }

    void SetWidth(int c) {
        const int most = std::max(m_list->viewport()->width(), 1);
        const int least = c < static_cast<int>(m_least.size()) ? m_least[c] : 0;
        m_fitting = true;
        m_list->setColumnWidth(c, std::max(least, std::min(m_need[c], most)));
        m_fitting = false;
    }

    QTreeView* m_list;
    const QObject* m_viewport;
    std::vector<int> m_least;
    // Per column, the most its header and rows needed when last measured.
    std::vector<int> m_need;
    // Rows with cells not measured since they changed, and the columns those changes touched.
    std::vector<bool> m_dirtyRows;
    int m_dirtyCount = 0;
    std::set<int> m_dirtyColumns;
    QHash<QString, int> m_needs;
    bool m_fitting = false;
    bool m_fitLater = false;
};

// No meta-object of its own: found by its name.
ColumnFit* FitOf(const QTreeView* list) {
    return static_cast<ColumnFit*>(
        list->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly));
}

} // namespace

void FitColumnsToContent(QTreeView* list) {
    ColumnFit* fit = FitOf(list);
    if (fit == nullptr) {
        fit = new ColumnFit(list);
    }
    fit->Fit();
}

bool IsColumnSetByUser(const QTreeView* list, int column) {
    const ColumnFit* fit = FitOf(list);
    return fit == nullptr || fit->m_byUser.contains(column);
}

void SetColumnByUser(QTreeView* list, int column, int width) {
    if (ColumnFit* fit = FitOf(list)) {
        fit->m_byUser.insert(column);
    }
    list->setColumnWidth(column, width);
}

} // namespace qorsa::desktop
