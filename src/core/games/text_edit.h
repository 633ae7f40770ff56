#pragma once
// The one way every race writer edits a game's text file: a key is found, the value after it is
// replaced up to the end of its line, and a key that is absent is never added.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::games {

enum class KeyAt {
    // The key must follow a line feed, so a key on the file's first line is not found.
    LineStart,
    // The key starts a line, the file's first line included.
    AnyLineStart,
    // The first occurrence counts wherever it stands (keys that some files indent or that the
    // games write inside other text, such as "QualifyLaps = ").
    Anywhere,
};

// Offset of the key's first character at or after `from`, or nullopt.
std::optional<std::size_t> FindKey(std::string_view text, std::string_view key, KeyAt where,
                                   std::size_t from = 0);

// The end of the value that starts at `valueStart`: the line's carriage return, or its line feed
// when the line has no carriage return, or the end of the text. A line feed bounds the value
// even in LF-only files, so an edit never swallows the lines that follow.
std::size_t ValueEnd(std::string_view text, std::size_t valueStart);

// Replaces the value after the first `key` (found as `where` says, from `from`) with `value` up to
// its first line end, if it has one: a written value never carries a line end. Returns false and
// leaves the text as it is when the key is absent.
bool SetValue(std::string& text, std::string_view key, std::string_view value,
              KeyAt where = KeyAt::LineStart, std::size_t from = 0);

// The value after the first `key`, up to the end of its line; nullopt when the key is absent.
std::optional<std::string> GetValue(std::string_view text, std::string_view key,
                                    KeyAt where = KeyAt::LineStart, std::size_t from = 0);

// A player-profile line, key="value": `key` is given without the "=".
bool SetQuotedLine(std::string& text, std::string_view key, std::string_view value);

} // namespace qorsa::games
