/*
 * Finds a key in a text held in memory and reads or replaces what follows it on the same line.
 * FindKey locates the key and ValueEnd the end of its line; GetValue and SetValue combine the two,
 * and SetQuotedLine builds on SetValue. Keys carry their own separator, such as "=", because the
 * value starts right after the key's last character.
 */
#include "core/games/text_edit.h"

namespace qorsa::games {

std::optional<std::size_t> FindKey(std::string_view text, std::string_view key, KeyAt where,
                                   std::size_t from) {
    if (key.empty() || from > text.size()) {
        return std::nullopt;
    }
    if (where == KeyAt::Anywhere) {
        const auto pos = text.find(key, from);
        return pos == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(pos);
    }
    if (where == KeyAt::AnyLineStart && from == 0 && text.starts_with(key)) {
        return 0;
    }
    // Searching for the line feed together with the key ties the match to a line start. In
    // "A=1\nB=2" the key "B=" matches at offset 3, and the 1 added below skips the line feed.
    std::string needle;
    needle.reserve(key.size() + 1);
    needle += '\n';
    needle += key;
    const auto pos = text.find(needle, from);
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    return pos + 1;
}

std::size_t ValueEnd(std::string_view text, std::size_t valueStart) {
    const auto end = text.find_first_of("\r\n", valueStart);
    return end == std::string_view::npos ? text.size() : end;
}

bool SetValue(std::string& text, std::string_view key, std::string_view value, KeyAt where,
              std::size_t from) {
    const auto keyPos = FindKey(text, key, where, from);
    if (!keyPos) {
        return false;
    }
    const auto start = *keyPos + key.size();
    // A value stops at its own line end: one that came from a lobby or a web server must never
    // add lines (another key, another section) to the file.
    const std::string_view own = value.substr(0, value.find_first_of("\r\n"));
    // The old line end stays in place: "B=2\r\n" given "7\nC=9" becomes "B=7\r\n".
    text.replace(start, ValueEnd(text, start) - start, own);
    return true;
}

std::optional<std::string> GetValue(std::string_view text, std::string_view key, KeyAt where,
                                    std::size_t from) {
    const auto keyPos = FindKey(text, key, where, from);
    if (!keyPos) {
        return std::nullopt;
    }
    const auto start = *keyPos + key.size();
    return std::string(text.substr(start, ValueEnd(text, start) - start));
}

// The "=" joins the key before the search so that "Name" does not match a line starting with
// "Name2=".
bool SetQuotedLine(std::string& text, std::string_view key, std::string_view value) {
    std::string fullKey(key);
    fullKey += '=';
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return SetValue(text, fullKey, quoted, KeyAt::LineStart);
}

} // namespace qorsa::games
