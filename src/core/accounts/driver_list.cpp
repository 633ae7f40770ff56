/*
 * Prepares what the driver and team windows show from the lobby's directory entries.
 * FilteredDrivers chooses the entries and MakeDriverRow turns one entry into display values, while
 * TeamRows sorts and numbers the teams. AttentionBlink keeps only the on or off phase between
 * ticks; the ring counts live in PendingPrivateLines, so they last as long as that object keeps
 * them.
 */
#include "core/accounts/driver_list.h"

#include <algorithm>

namespace qorsa::accounts {

StatusIcon StatusIconFor(std::string_view userStatus) {
    struct Word {
        std::string_view text;
        StatusIcon icon;
    };
    static constexpr Word kWords[] = {
        {"CHAT", StatusIcon::Chat},     {"RACEROOM", StatusIcon::RaceRoom},
        {"SOLO", StatusIcon::Solo},     {"PRACTICE", StatusIcon::Practice},
        {"RACING", StatusIcon::Racing}, {"SUSPENDED", StatusIcon::Suspended},
        {"HOTLAP", StatusIcon::Hotlap},
    };
    for (const Word& w : kWords) {
        if (w.text == userStatus) {
            return w.icon;
        }
    }
    return StatusIcon::None;
}

std::string DriverNameReading(const DriverRow& row) {
    std::string reading = row.name;
    // Both marks can apply, always in this order: "Bob, ignored, private message waiting".
    if (row.ignored) {
        reading += std::string(", ") + kIgnoredMark;
    }
    if (row.linesWaiting) {
        reading += std::string(", ") + kWaitingMark;
    }
    return reading;
}

DriverRow MakeDriverRow(const lobby::DriverEntry& driver, const chat::IgnoreList* ignored) {
    DriverRow row;
    row.name = driver.Name;
    row.status = driver.ServerStatus.empty() ? driver.UserStatus : driver.ServerStatus;
    row.room = driver.Room;
    // The icon follows the user status even when the server status supplies the text. linesWaiting
    // is not set here and stays false until the caller fills it in.
    row.icon = StatusIconFor(driver.UserStatus);
    for (std::size_t i = 0; i < kGameFlagColumns.size(); ++i) {
        // The table maps a column to a flag index, and the two differ from the fifth column on:
        // column 4, counted from 0, shows flag 5 and column 5 shows flag 4.
        row.flags[i] = driver.GameFlags[static_cast<std::size_t>(kGameFlagColumns[i])];
    }
    row.dimmed = driver.Dimmed;
    row.ignored = ignored != nullptr && ignored->Ignores(driver.Name);
    return row;
}

bool PassesDriversFilter(const lobby::DriverEntry& driver, DriversFilter filter,
                         std::string_view currentChatRoom) {
    return filter == DriversFilter::AllOnline || driver.ChatRoom == currentChatRoom;
}

std::vector<const lobby::DriverEntry*> FilteredDrivers(const lobby::DriverMap& drivers,
                                                       DriversFilter filter,
                                                       std::string_view currentChatRoom) {
    std::vector<const lobby::DriverEntry*> out;
    // Binding by reference matters, because the addresses of the entries are returned. The
    // pointers are good only while the directory keeps those entries, so they must not be held
    // across a change that removes one.
    for (const auto& [name, driver] : drivers) {
        if (PassesDriversFilter(driver, filter, currentChatRoom)) {
            out.push_back(&driver);
        }
    }
    return out;
}

std::string DriversTitle(int rows) {
    return "  " + std::to_string(rows) + " Drivers Online";
}

std::string DriverPageUrl(std::string_view partnerBase, int profileNumber) {
    return std::string(partnerBase) + "/profiles/profile.php?id=" + std::to_string(profileNumber);
}

// The phase flips first, so the first tick is an on step and rings can fall on ticks 1, 3 and 5. A
// ring is counted only when it is due: while the user is in a game or the sender has no row, his
// count stays put and the rings remain for later. Several senders due in one tick are each
// counted, but the step asks for a single sound.
BlinkStep AttentionBlink::Tick(PendingPrivateLines& pending,
                               const std::function<bool(const std::string&)>& rowExists,
                               bool inGame) {
    m_on = !m_on;
    BlinkStep step;
    for (const std::string& sender : pending.Senders()) {
        step.icons.emplace_back(sender, m_on);
        if (m_on && !inGame && pending.Rings(sender) < kMaxRings && rowExists(sender)) {
            pending.CountRing(sender);
            step.ring = true;
        }
    }
    return step;
}

int CountMembers(std::string_view members) {
    int count = 0;
    bool inName = false;
    for (const char c : members) {
        const bool blank = c == ' ' || c == '\t';
        // Only the start of a name is counted, so repeated, leading or trailing blanks add
        // nothing: " Ann  Bob " gives 2.
        if (!blank && !inName) {
            ++count;
        }
        inName = !blank;
    }
    return count;
}

std::vector<TeamRow> TeamRows(const lobby::TeamMap& teams) {
    std::vector<const lobby::TeamEntry*> order;
    for (const auto& [name, team] : teams) {
        order.push_back(&team);
    }
    // The map is in name order already, so a stable sort keeps ties in that order.
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        // Larger counts come first, and the comparison must stay strict: with >= equal teams would
        // each sort before the other, which the sort does not allow.
        return CountMembers(a->Members) > CountMembers(b->Members);
    });
    std::vector<TeamRow> rows;
    int rank = 0;
    for (const lobby::TeamEntry* team : order) {
        // Tied teams still get separate ranks. With A, B and C having 2, 5 and 2 members, B is 1,
        // A is 2 and C is 3.
        rows.push_back({std::to_string(++rank), team->Name, team->Administrator,
                        std::to_string(CountMembers(team->Members)), team->Members});
    }
    return rows;
}

} // namespace qorsa::accounts
