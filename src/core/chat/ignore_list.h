#pragma once
// The drivers whose chat the user does not want to see, kept in the settings store.
#include <set>
#include <string>
#include <string_view>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::chat {

// One text value, the names separated by line feeds (a driver name holds neither comma nor line
// feed).
inline constexpr const char* kIgnoreKey = "QORSA\\Chat";
inline constexpr const char* kIgnoreValue = "Ignored";
// More names than anyone ignores by hand; a damaged value cannot grow the list without end.
inline constexpr std::size_t kMaxIgnored = 1000;

class IgnoreList {
public:
    // Reads the list.
    explicit IgnoreList(platform::Settings& settings);

    // Names compare byte by byte, as the drivers directory does.
    bool Ignores(std::string_view name) const;
    // False (and nothing stored) for an empty name, the user's own name, a name that cannot be
    // stored, or a full list. Every change is written at once.
    bool Ignore(const std::string& name, std::string_view userName);
    void Unignore(const std::string& name);
    const std::set<std::string, std::less<>>& Names() const { return m_names; }

private:
    void Store();

    platform::Settings& m_settings;
    std::set<std::string, std::less<>> m_names;
};

} // namespace qorsa::chat
