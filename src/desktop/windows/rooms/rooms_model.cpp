/*
 * Keeps the rows of a table in a vector, with a hash map from room name to row position, and tells
 * attached views about each change. Put, PutStatus, SetPing and Remove look the room up through
 * RowOf, then either edit the row in place or insert or erase it between Qt's begin and end calls.
 * The two containers must agree: the map's number is the room's position in m_rows. The echo text
 * sits beside the RoomRow, not inside it, so replacing a row's data leaves it alone.
 */
#include "desktop/windows/rooms/rooms_model.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/skin.h"

namespace qorsa::desktop {

RoomsModel::RoomsModel(const SkinLibrary& skin, QObject* parent)
    : QAbstractTableModel(parent), m_skin(skin) {}

int RoomsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells here have no children. Returning the count regardless
    // would make a tree view nest the whole table under each row.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RoomsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant RoomsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kTitles[kColumns] = {"Room", "Game", "Track", "Status", "Ping"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns) {
        return {};
    }
    return QString::fromLatin1(kTitles[section]);
}

QVariant RoomsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const Row& r = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case kRoomColumn:
            return FromWire(r.row.room);
        case kGameColumn:
            return FromWire(r.row.game);
        case kTrackColumn:
            return FromWire(r.row.track);
        case kStatusColumn:
            return FromWire(r.row.status);
        // The ping column, whose text is empty until SetPing fills it.
        default:
            return FromWire(r.ping);
        }
    }
    if (role == Qt::DecorationRole && column == kRoomColumn) {
        // The row's index is added to the base, so a modIcon of 3 asks for bitmap 9103.
        return m_skin.Icon(kModIconBase + r.row.modIcon);
    }
    if (role == Qt::DecorationRole && column == kStatusColumn) {
        return m_skin.Icon(kStatusIconBase + r.row.statusIcon);
    }
    return {};
}

void RoomsModel::Reset(std::vector<rooms::RoomRow> rows) {
    beginResetModel();
    m_rows.clear();
    m_index.clear();
    for (rooms::RoomRow& row : rows) {
        // The directory holds each name once; a repeat keeps the first row, as an insert does.
        if (m_index.try_emplace(row.room, static_cast<int>(m_rows.size())).second) {
            // The number stored in the map is the vector's size before this push, so the first two
            // distinct rooms get 0 and 1.
            m_rows.push_back({std::move(row), {}});
        }
    }
    endResetModel();
}

// Callers must have checked that the name is absent: emplace would keep a duplicate's old position
// while the vector still grew.
void RoomsModel::Append(rooms::RoomRow row) {
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    // Copies the name as the key, so it must run before the row is moved from.
    m_index.emplace(row.room, at);
    m_rows.push_back({std::move(row), {}});
    endInsertRows();
}

void RoomsModel::ChangedCells(int row, int first, int last) {
    emit dataChanged(index(row, first), index(row, last));
}

void RoomsModel::Put(rooms::RoomRow row) {
    const int at = RowOf(row.room);
    if (at < 0) {
        Append(std::move(row));
        return;
    }
    m_rows[static_cast<std::size_t>(at)].row = std::move(row);
    // Stops short of the ping column, whose text this call does not change.
    ChangedCells(at, kRoomColumn, kStatusColumn);
}

void RoomsModel::PutStatus(rooms::RoomRow row) {
    const int at = RowOf(row.room);
    if (at < 0) {
        Append(std::move(row));
        return;
    }
    // Takes over just two fields; a different game or track in the passed row is dropped when the
    // room already has a row.
    rooms::RoomRow& kept = m_rows[static_cast<std::size_t>(at)].row;
    kept.status = std::move(row.status);
    kept.statusIcon = row.statusIcon;
    ChangedCells(at, kStatusColumn, kStatusColumn);
}

void RoomsModel::SetPing(const std::string& room, std::string text) {
    // A time for a room without a row is ignored rather than adding one.
    if (const int at = RowOf(room); at >= 0) {
        m_rows[static_cast<std::size_t>(at)].ping = std::move(text);
        ChangedCells(at, kPingColumn, kPingColumn);
    }
}

void RoomsModel::Remove(const std::string& room) {
    const int at = RowOf(room);
    if (at < 0) {
        return;
    }
    beginRemoveRows({}, at, at);
    m_index.erase(room);
    m_rows.erase(m_rows.begin() + at);
    // The rooms after it move up by one.
    for (auto& [name, row] : m_index) {
        // With A, B, C at 0, 1, 2, removing B leaves A at 0 and moves C from 2 to 1. Without this,
        // C's number would point past the end.
        if (row > at) {
            --row;
        }
    }
    endRemoveRows();
}

int RoomsModel::RowOf(const std::string& room) const {
    const auto it = m_index.find(room);
    return it == m_index.end() ? -1 : it->second;
}

std::string RoomsModel::NameAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    return m_rows[static_cast<std::size_t>(index.row())].row.room;
}

} // namespace qorsa::desktop
