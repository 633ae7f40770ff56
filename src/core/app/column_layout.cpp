/*
 * Walks the text entry by entry, shortening its view from the front, and keeps the columns
 * gathered before a malformed entry.
 */
#include "core/app/column_layout.h"

#include "core/common/text_fields.h"

namespace qorsa::app {

std::vector<ColumnLayout> ParseColumnLayout(std::string_view text) {
    std::vector<ColumnLayout> columns;
    while (!text.empty()) {
        const auto end = text.find(';');
        // Without a semicolon end is npos, and the entry runs to the end of the text.
        const std::string_view entry = text.substr(0, end);
        const auto comma = entry.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        columns.push_back(
            {std::string(entry.substr(0, comma)), common::AtoI(entry.substr(comma + 1))});
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return columns;
}

} // namespace qorsa::app
