/*
 * Turns a room and its mod name into the columns and rows of the member list. The column kind
 * decides both the titles and the cells of each row, so MemberColumnTitles and MemberRows must be
 * changed together. Figures come from the members' own texts when the room uses manual rates,
 * otherwise from one calculation for the whole room.
 */
#include "core/rooms/room_members.h"

#include "core/common/text_fields.h"
#include "core/games/mod_table.h"

#include <cstdlib>

namespace qorsa::rooms {

MemberColumns MemberColumnsOf(const std::string& modName) {
    if (games::IsUbiGame(modName)) {
        return MemberColumns::Ubi;
    }
    if (games::IsF12002Family(modName)) {
        return MemberColumns::F12002Family;
    }
    return MemberColumns::Other;
}

std::vector<std::string> MemberColumnTitles(MemberColumns columns) {
    switch (columns) {
    case MemberColumns::Ubi:
        return {"Driver", "Status", "Upload", "Download", "Visible Cars"};
    case MemberColumns::F12002Family:
        return {"Driver", "Status", "Datarate"};
    case MemberColumns::Other:
        break;
    }
    return {"Driver", "Status"};
}

// The directory is searched at each call, so later changes to it are seen. An unknown driver gives
// nullopt, which stays distinct from a speed of zero.
SpeedsOf DirectorySpeeds(const lobby::LobbyDirectory& directory) {
    return [&directory](const std::string& name) -> std::optional<games::DriverSpeeds> {
        const lobby::DriverEntry* driver = directory.FindDriver(name);
        if (driver == nullptr) {
            return std::nullopt;
        }
        return games::DriverSpeeds{static_cast<std::uint32_t>(driver->UploadSpeed),
                                   static_cast<std::uint32_t>(driver->DownloadSpeed)};
    };
}

// Leading digits count and anything else gives 0: "2x" becomes 2, and an empty text becomes 0.
int ReadyIconOf(const std::string& readyText) {
    return std::atoi(readyText.c_str());
}

std::vector<MemberRow> MemberRows(const lobby::RoomSettings& room, MemberColumns columns,
                                  const std::string& host, const SpeedsOf& speedsOf) {
    const games::DataRate rate = games::DataRateOf(room, host, speedsOf);
    std::vector<MemberRow> rows;
    for (const auto& [name, member] : room.Drivers) {
        // The first empty cell is "Status". A Ubi row ends with four cells against five titles,
        // because the driver's name is held outside the cells.
        MemberRow row{name, ReadyIconOf(member.ReadyState), {""}};
        if (columns == MemberColumns::Ubi) {
            if (room.ManualDatarates) {
                // One manual text holds both figures with a '-' between them, upload first.
                const auto split = common::SplitField(member.DataRate, '-');
                row.cells.push_back(split.field);
                row.cells.push_back(split.rest);
            } else {
                row.cells.push_back(rate.Upload(name));
                row.cells.push_back(rate.Download(name));
            }
            row.cells.emplace_back();
        } else if (columns == MemberColumns::F12002Family) {
            row.cells.push_back(room.ManualDatarates ? member.DataRate : rate.VisibleCars());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace qorsa::rooms
