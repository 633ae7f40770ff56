/*
 * Loads the ignored names from one settings value into a sorted set and answers lookups from that
 * set alone. Each insertion or removal that changes the set writes the whole value again.
 */
#include "core/chat/ignore_list.h"

#include "core/platform/settings_store.h"

namespace qorsa::chat {

IgnoreList::IgnoreList(platform::Settings& settings) : m_settings(settings) {
    const std::string stored = settings.GetString(kIgnoreKey, kIgnoreValue).value_or("");
    std::size_t at = 0;
    while (at < stored.size() && m_names.size() < kMaxIgnored) {
        std::size_t end = stored.find('\n', at);
        if (end == std::string::npos) {
            end = stored.size();
        }
        // Empty pieces are skipped, so "A\n\nB" yields only A and B.
        if (end > at) {
            m_names.emplace(stored.substr(at, end - at));
        }
        at = end + 1;
    }
}

bool IgnoreList::Ignores(std::string_view name) const {
    return m_names.find(name) != m_names.end();
}

bool IgnoreList::Ignore(const std::string& name, std::string_view userName) {
    // The size is tested before the insertion, so a full list also refuses a name it already
    // holds.
    if (name.empty() || name == userName || name.find('\n') != std::string::npos ||
        name.find('\r') != std::string::npos || m_names.size() >= kMaxIgnored) {
        return false;
    }
    // A repeated name counts as success but causes no write.
    if (m_names.insert(name).second) {
        Store();
    }
    return true;
}

void IgnoreList::Unignore(const std::string& name) {
    if (m_names.erase(name) > 0) {
        Store();
    }
}

void IgnoreList::Store() {
    std::string joined;
    for (const std::string& name : m_names) {
        if (!joined.empty()) {
            joined += '\n';
        }
        joined += name;
    }
    m_settings.SetString(kIgnoreKey, kIgnoreValue, joined);
}

} // namespace qorsa::chat
