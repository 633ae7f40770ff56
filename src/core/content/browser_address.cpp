#include "core/content/browser_address.h"

#include <cctype>

namespace qorsa::content {

std::string AddressFieldText(std::string_view address) {
    constexpr std::string_view kScheme = "http://";
    if (address.size() >= kScheme.size()) {
        bool same = true;
        for (std::size_t i = 0; i < kScheme.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(address[i])) == kScheme[i];
        }
        if (same) {
            return std::string(address.substr(kScheme.size()));
        }
    }
    return std::string(address);
}

} // namespace qorsa::content
