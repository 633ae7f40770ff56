#pragma once
// Connection speeds offered for upload and download, in display order. "K" rows count
// thousands, "M" rows multiples of 1024000.
#include <span>
#include <string_view>

namespace qorsa::accounts {

struct SpeedRow {
    std::string_view text;
    int bitsPerSecond;
};

std::span<const SpeedRow> SpeedTable();

} // namespace qorsa::accounts
