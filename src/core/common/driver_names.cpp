#include "core/common/driver_names.h"

#include "core/common/text_fields.h"

#include <algorithm>

namespace qorsa::common {

namespace {

bool DrawsNothing(unsigned char c) {
    switch (c) {
    case 0x7F:
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
    case 0xA0:
    case 0xAD:
        return true;
    default:
        return c < 0x20;
    }
}

} // namespace

bool IsPlainName(std::string_view name) {
    if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) {
        return false;
    }
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return DrawsNothing(static_cast<unsigned char>(c)); });
}

std::string LookAlikeKey(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        if (!DrawsNothing(static_cast<unsigned char>(c))) {
            shown += c;
        }
    }
    const auto first = shown.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = shown.find_last_not_of(' ');
    return ToUpperAscii(std::string_view(shown).substr(first, last - first + 1));
}

} // namespace qorsa::common
