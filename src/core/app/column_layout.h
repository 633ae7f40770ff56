#pragma once
// Column layouts of the list windows: "Title,width;" entries, e.g. "Room,75;Game,75;".
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::app {

struct ColumnLayout {
    std::string title;
    // Pixels, taken as written.
    int width = 0;
    bool operator==(const ColumnLayout&) const = default;
};

// Reading stops at the end of the text or at the first entry without a comma; the last
// semicolon may be missing.
std::vector<ColumnLayout> ParseColumnLayout(std::string_view text);

} // namespace qorsa::app
