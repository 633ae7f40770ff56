#pragma once
// The rows of "Drivers Online" as an item model: what each row shows, in the directory's byte
// order of names, found by name with a binary search. The window feeds it from the lobby's calls.
#include "core/accounts/driver_list.h"

#include <QAbstractTableModel>

#include <string>
#include <utility>
#include <vector>

namespace qorsa::desktop {

class DriversModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The driver's name (a QString), on every cell.
    static constexpr int kNameRole = Qt::UserRole + 1;

    // `columns` is a column layout ("Drivers,75;Status,75;..."), of which the titles are used.
    DriversModel(std::string_view columns, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Every row anew, from rows already in name order.
    void Reset(std::vector<accounts::DriverRow> rows);
    // Rewrites the driver's row, or adds it in its place.
    void Put(accounts::DriverRow row);
    void Remove(const std::string& name);
    // The row of the driver, or -1.
    int RowOf(const std::string& name) const;
    std::string NameAt(const QModelIndex& index) const;

    // The attention blink: the status icon shown or blanked; only that cell changes.
    void SetIconShown(const std::string& name, bool shown);

private:
    struct Row {
        accounts::DriverRow row;
        bool iconBlank = false;
    };
    std::vector<Row>::const_iterator Find(const std::string& name) const;
    // The first and last column whose cells read differently with `after`; first > last when
    // none does.
    std::pair<int, int> ChangedColumns(const Row& before, const accounts::DriverRow& after) const;
    QVariant Cell(const Row& row, int column, int role) const;

    std::vector<QString> m_titles;
    std::vector<Row> m_rows;
};

} // namespace qorsa::desktop
