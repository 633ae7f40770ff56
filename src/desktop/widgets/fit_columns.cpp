#include "desktop/widgets/fit_columns.h"

#include <QApplication>
#include <QHeaderView>
#include <QSet>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace qorsa::desktop {
namespace {

constexpr const char* kName = "qorsaColumnFit";

// Rides on the list: the least widths it was given and the columns the user has sized.
class ColumnFit : public QObject {
public:
    explicit ColumnFit(QTreeView* list) : QObject(list), m_list(list) {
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
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
            connect(model, signal, this, &ColumnFit::Fit);
        }
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFit::Fit);
        connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFit::Fit);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFit::Fit);
    }

    void Fit() {
        m_fitting = true;
        QHeaderView* header = m_list->header();
        const int most = std::max(m_list->viewport()->width(), 1);
        for (int c = 0; c < header->count(); ++c) {
            if (m_byUser.contains(c) || header->isSectionHidden(c)) {
                continue;
            }
            const int least = c < static_cast<int>(m_least.size()) ? m_least[c] : 0;
            const int need = std::max(static_cast<QAbstractItemView*>(m_list)->sizeHintForColumn(c),
                                      header->sectionSizeHint(c));
            m_list->setColumnWidth(c, std::max(least, std::min(need, most)));
        }
        m_fitting = false;
    }

    QSet<int> m_byUser;

private:
    QTreeView* m_list;
    std::vector<int> m_least;
    bool m_fitting = false;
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
