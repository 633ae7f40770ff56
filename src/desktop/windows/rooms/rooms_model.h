#pragma once
// The rows of "Active Rooms" as an item model: what each row shows, in the order the rooms came,
// found by name through an index instead of a scan. The window feeds it from the lobby's calls.
#include "core/rooms/rooms_list.h"

#include <QAbstractTableModel>

#include <string>
#include <unordered_map>
#include <vector>

namespace qorsa::desktop {

class SkinLibrary;

class RoomsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kRoomColumn, kGameColumn, kTrackColumn, kStatusColumn, kPingColumn, kColumns };
    // Bitmap numbers of the mod icons and of the status icons (each plus the row's index).
    static constexpr int kModIconBase = 9100;
    static constexpr int kStatusIconBase = 9200;

    RoomsModel(const SkinLibrary& skin, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Every row anew, without echo times.
    void Reset(std::vector<rooms::RoomRow> rows);
    // Rewrites the room's row (its echo time stays), or adds it at the end.
    void Put(rooms::RoomRow row);
    // The status and its icon only, as a status change shows them; adds the row when absent.
    void PutStatus(rooms::RoomRow row);
    void SetPing(const std::string& room, std::string text);
    void Remove(const std::string& room);
    // The row of the room, or -1.
    int RowOf(const std::string& room) const;
    std::string NameAt(const QModelIndex& index) const;

private:
    struct Row {
        rooms::RoomRow row;
        std::string ping;
    };
    void Append(rooms::RoomRow row);
    void ChangedCells(int row, int first, int last);

    const SkinLibrary& m_skin;
    std::vector<Row> m_rows;
    std::unordered_map<std::string, int> m_index;
};

} // namespace qorsa::desktop
