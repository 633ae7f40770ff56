#pragma once
// What the member list panel shows: its columns by the room's game family and, per member, the
// ready icon and the figures of the data-rate rule (or the room's manual rates).
#include "core/games/data_rate.h"
#include "core/lobby/lobby_directory.h"
#include "core/lobby/room_settings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::rooms {

enum class MemberColumns { Ubi, F12002Family, Other };

MemberColumns MemberColumnsOf(const std::string& modName);
// "Driver", "Status", then the family's figure columns.
std::vector<std::string> MemberColumnTitles(MemberColumns columns);

struct MemberRow {
    std::string name;
    // The integer value of the member's ready text (0 for "0").
    int readyIcon = 0;
    // One text per column after "Driver" ("Status" and "Visible Cars" stay empty).
    std::vector<std::string> cells;

    bool operator==(const MemberRow&) const = default;
};

int ReadyIconOf(const std::string& readyText);

using SpeedsOf = std::function<std::optional<games::DriverSpeeds>(const std::string&)>;

// A driver's registered speeds from the driver directory, which must outlive the function.
SpeedsOf DirectorySpeeds(const lobby::LobbyDirectory& directory);

// One row per member of the room in name order; `host` is the room window's host name.
std::vector<MemberRow> MemberRows(const lobby::RoomSettings& room, MemberColumns columns,
                                  const std::string& host, const SpeedsOf& speedsOf);

} // namespace qorsa::rooms
