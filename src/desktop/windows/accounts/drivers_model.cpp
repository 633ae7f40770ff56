/*
 * Serves a table of driver rows to Qt's views, kept sorted by name so that a single binary search
 * serves lookup, replacement, insertion and removal. Reset loads a whole list and takes its order
 * as given; Put and Remove then change one row at a time and keep that order. Views read through
 * data, which answers the roles shared by a whole row and leaves the rest to Cell. Each change is
 * announced with Qt's begin and end calls or with dataChanged, narrowed to the cells affected.
 */
#include "desktop/windows/accounts/drivers_model.h"

#include "core/app/column_layout.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/driver_icons.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>

namespace qorsa::desktop {

namespace {

// Columns 0 to 2 hold name, status and room; from here on column c shows flags[c - 3], so column 5
// reads flags[2].
constexpr int kFirstFlagColumn = 3;

// The one ordering of the rows, which Find relies on. std::string compares byte by byte, so case
// counts: "Zed" comes before "adam".
bool NameBefore(const accounts::DriverRow& row, const std::string& name) {
    return row.name < name;
}

} // namespace

DriversModel::DriversModel(std::string_view columns, QObject* parent)
    : QAbstractTableModel(parent) {
    for (const app::ColumnLayout& column : app::ParseColumnLayout(columns)) {
        m_titles.push_back(FromWire(column.title));
    }
}

// A valid parent is a cell, and cells have no children; without the zero a tree view would find
// rows nested under rows.
int DriversModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DriversModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QVariant DriversModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(m_titles.size())) {
        return {};
    }
    return m_titles[static_cast<std::size_t>(section)];
}

QVariant DriversModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    // Answered before the split by column, so the flag cells carry the name as well.
    if (role == kNameRole) {
        return FromWire(row.row.name);
    }
    if (role == Qt::ForegroundRole) {
        return QBrush(row.row.dimmed ? QColor(140, 140, 140) : QColor(Qt::black));
    }
    return Cell(row, index.column(), role);
}

QVariant DriversModel::Cell(const Row& row, int column, int role) const {
    const accounts::DriverRow& r = row.row;
    if (column >= kFirstFlagColumn) {
        const auto flag = static_cast<std::size_t>(column - kFirstFlagColumn);
        // The layout may list more columns than a driver has flags; the extra ones stay empty.
        if (flag >= r.flags.size()) {
            return {};
        }
        if (role == Qt::DecorationRole) {
            return r.flags[flag] ? GameFlagIcon(static_cast<int>(flag)) : BlankIcon();
        }
        // These cells show an icon and no text, so the state is put into words for screen readers.
        if (role == Qt::AccessibleTextRole) {
            return r.flags[flag] ? QStringLiteral("set") : QStringLiteral("not set");
        }
        return {};
    }
    if (role == Qt::DisplayRole) {
        return FromWire(column == 0 ? r.name : column == 1 ? r.status : r.room);
    }
    // Status and room are plain text; the roles below belong to the name cell alone.
    if (column != 0) {
        return {};
    }
    switch (role) {
    case Qt::DecorationRole:
        return row.iconBlank ? BlankIcon() : StatusIconImage(r.icon);
    case Qt::AccessibleTextRole:
        return FromWire(accounts::DriverNameReading(r));
    case Qt::ToolTipRole:
        return r.ignored ? QStringLiteral("Ignored") : QVariant();
    case Qt::FontRole:
        if (r.ignored) {
            QFont font;
            font.setStrikeOut(true);
            font.setItalic(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

// The rows must arrive sorted as NameBefore orders them, because nothing here sorts or checks
// them. Every icon starts out shown, whatever the blink had done before.
void DriversModel::Reset(std::vector<accounts::DriverRow> rows) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (accounts::DriverRow& row : rows) {
        m_rows.push_back({std::move(row)});
    }
    endResetModel();
}

// Gives the first row whose name is not before `name`, which is either the match or the place to
// insert. With rows "Al" and "Cy", "Bo" yields index 1, so callers must still compare the name.
std::vector<DriversModel::Row>::const_iterator DriversModel::Find(const std::string& name) const {
    return std::lower_bound(
        m_rows.begin(), m_rows.end(), name,
        [](const Row& row, const std::string& n) { return NameBefore(row.row, n); });
}

// If the status and the second flag differ, the result is {1, 4}, and the unchanged cells between
// are included. With six columns and no difference it is {6, -1}.
std::pair<int, int> DriversModel::ChangedColumns(const Row& before,
                                                 const accounts::DriverRow& after) const {
    const accounts::DriverRow& b = before.row;
    const int columns = columnCount();
    // Dimming changes the text colour, which data returns for every column.
    if (b.dimmed != after.dimmed) {
        return {0, columns - 1};
    }
    int first = columns;
    int last = -1;
    // Columns outside the layout are skipped, so the range never names a cell the view does not
    // have.
    const auto mark = [&](int column, bool differs) {
        if (differs && column < columns) {
            first = std::min(first, column);
            last = std::max(last, column);
        }
    };
    // A blanked icon counts as a difference, because Put stores the new row with its icon shown.
    mark(0, b.icon != after.icon || b.ignored != after.ignored ||
                b.linesWaiting != after.linesWaiting || before.iconBlank);
    mark(1, b.status != after.status);
    mark(2, b.room != after.room);
    for (std::size_t i = 0; i < after.flags.size(); ++i) {
        mark(kFirstFlagColumn + static_cast<int>(i), b.flags[i] != after.flags[i]);
    }
    return {first, last};
}

void DriversModel::Put(accounts::DriverRow row) {
    const auto at = Find(row.name);
    const int index = static_cast<int>(at - m_rows.begin());
    if (at != m_rows.end() && at->row.name == row.name) {
        Row& kept = m_rows[static_cast<std::size_t>(index)];
        // The comparison has to come before the assignment, which overwrites the old values and
        // empties `row`.
        const auto [first, last] = ChangedColumns(kept, row);
        kept = {std::move(row)};
        // Only the cells that changed are drawn again, and a row that did not change costs
        // the views nothing.
        if (first <= last) {
            emit dataChanged(this->index(index, first), this->index(index, last));
        }
        return;
    }
    // Find's position keeps the names sorted. Qt needs the begin call before the rows change and
    // the end call after.
    beginInsertRows({}, index, index);
    m_rows.insert(m_rows.begin() + index, {std::move(row)});
    endInsertRows();
}

// An unknown name returns before any signal is sent, so removing a driver twice is harmless.
void DriversModel::Remove(const std::string& name) {
    const int index = RowOf(name);
    if (index < 0) {
        return;
    }
    beginRemoveRows({}, index, index);
    m_rows.erase(m_rows.begin() + index);
    endRemoveRows();
}

int DriversModel::RowOf(const std::string& name) const {
    const auto at = Find(name);
    return at != m_rows.end() && at->row.name == name ? static_cast<int>(at - m_rows.begin()) : -1;
}

std::string DriversModel::NameAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    return m_rows[static_cast<std::size_t>(index.row())].row.name;
}

void DriversModel::SetIconShown(const std::string& name, bool shown) {
    const int index = RowOf(name);
    // Nothing is sent when the icon is already in the wanted state, so repeated blink steps cost
    // no repaint.
    if (index < 0 || m_rows[static_cast<std::size_t>(index)].iconBlank == !shown) {
        return;
    }
    m_rows[static_cast<std::size_t>(index)].iconBlank = !shown;
    const QModelIndex cell = this->index(index, 0);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

} // namespace qorsa::desktop
