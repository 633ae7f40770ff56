/*
 * Stores the choice of where chat links open, and tests whether an address is a web address by its
 * scheme.
 */
#include "core/chat/chat_links.h"

#include "core/platform/settings_store.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qorsa::chat {

bool ChatLinksOpenOutside(const platform::Settings& settings) {
    return settings.GetDword(kChatKey, kLinksOutsideName).value_or(0) != 0;
}

bool StoreChatLinksOpenOutside(platform::Settings& settings, bool outside) {
    return settings.SetDword(kChatKey, kLinksOutsideName, outside ? 1 : 0);
}

bool MayOpenOutside(std::string_view url) {
    std::string lower(url.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

} // namespace qorsa::chat
