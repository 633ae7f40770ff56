/*
 * Hands out a fixed list of speeds as a view of a constant array with static storage, so callers
 * may keep the span without copying the rows.
 */
#include "core/accounts/speed_table.h"

#include <array>

namespace qorsa::accounts {
namespace {

constexpr std::array<SpeedRow, 12> kSpeeds = {{
    {"33K bps", 33000},
    {"48K bps", 48000},
    {"56K bps", 56000},
    {"64K bps", 64000},
    {"128K bps", 128000},
    {"256K bps", 256000},
    {"384K bps", 384000},
    {"512K bps", 512000},
    {"1M bps", 1024000},
    {"2M bps", 2048000},
    {"4M bps", 4096000},
    {"8M bps", 8192000},
}};

} // namespace

std::span<const SpeedRow> SpeedTable() {
    return kSpeeds;
}

} // namespace qorsa::accounts
