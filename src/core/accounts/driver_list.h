#pragma once
// The drivers window's rows, filter and title, the attention blink for drivers with pending
// private lines, and the registered teams window's rows.
#include "core/accounts/driver_private_chat.h"
#include "core/chat/ignore_list.h"
#include "core/lobby/lobby_directory.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::accounts {

inline constexpr const char* kDriversColumns =
    "Drivers,75;Status,75;Room,75;G,20;a,20;m,20;e,20;s,20; ,20; ,20; ,20; ,20;";
inline constexpr const char* kTeamsColumns = "Rank,75;Team,75;Admin,75;Members,60;";

enum class DriversFilter { AllOnline, ActiveChat };
inline constexpr const char* kFilterTexts[] = {"All Online", "Active Chat"};

enum class StatusIcon { None, Chat, RaceRoom, Solo, Practice, Racing, Suspended, Hotlap };

// By the user status word, compared exactly; any other word has no icon.
StatusIcon StatusIconFor(std::string_view userStatus);

// The game flags shown, as indexes into DriverEntry::GameFlags (fields 14 to 24): fields 14, 15,
// 16, 17, 19, 18, 21, 22 and 23; fields 20 and 24 have no column.
inline constexpr std::array<int, 9> kGameFlagColumns = {0, 1, 2, 3, 5, 4, 7, 8, 9};

struct DriverRow {
    std::string name;
    // The server status, or the user status when the server status is empty.
    std::string status;
    std::string room;
    StatusIcon icon = StatusIcon::None;
    std::array<bool, 9> flags{};
    // Grey text.
    bool dimmed = false;
    // On the user's ignore list: the name is struck through and read as kIgnoredMark.
    bool ignored = false;
    // His private lines wait for his profile: the icon blinks, and the name is read with
    // kWaitingMark, since a blink says nothing to a screen reader.
    bool linesWaiting = false;
};

inline constexpr const char* kIgnoredMark = "ignored";
inline constexpr const char* kWaitingMark = "private message waiting";
// What a screen reader reads for the name cell: "Bob", "Bob, ignored", "Bob, private message
// waiting".
std::string DriverNameReading(const DriverRow& row);

DriverRow MakeDriverRow(const lobby::DriverEntry& driver,
                        const chat::IgnoreList* ignored = nullptr);

bool PassesDriversFilter(const lobby::DriverEntry& driver, DriversFilter filter,
                         std::string_view currentChatRoom);

// The drivers that pass the filter, in directory order.
std::vector<const lobby::DriverEntry*> FilteredDrivers(const lobby::DriverMap& drivers,
                                                       DriversFilter filter,
                                                       std::string_view currentChatRoom);

// "  %d Drivers Online".
std::string DriversTitle(int rows);

// The partner site's page of a driver.
std::string DriverPageUrl(std::string_view partnerBase, int profileNumber);

// One half-second step of the attention for pending private lines.
struct BlinkStep {
    // Per sender with pending lines: true shows his status icon, false the blank icon.
    std::vector<std::pair<std::string, bool>> icons;
    // Play the ring once this step.
    bool ring = false;
};

class AttentionBlink {
public:
    // Flips the switch. While it is on, each sender whose row exists and who has rung fewer than
    // three times rings (counted per sender), unless the user is in a running game.
    BlinkStep Tick(PendingPrivateLines& pending,
                   const std::function<bool(const std::string&)>& rowExists, bool inGame);
    bool On() const { return m_on; }

private:
    bool m_on = false;
};

inline constexpr int kMaxRings = 3;

// Rows of the registered teams window. The lobby sends each team's name, administrator and a
// members text of driver names separated by spaces. "Team" and "Admin" show the first two,
// "Members" the number of names in the members text, and "Rank" the place by that number (most
// members first, ties in team name order).
struct TeamRow {
    std::string rank;
    std::string team;
    std::string admin;
    std::string members;
    // The members text as sent, for a tooltip.
    std::string memberNames;
};

int CountMembers(std::string_view members);
std::vector<TeamRow> TeamRows(const lobby::TeamMap& teams);

} // namespace qorsa::accounts
