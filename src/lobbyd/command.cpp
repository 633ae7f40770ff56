/*
 * Turns the byte stream of a connection into commands. Feed joins each piece to what earlier calls
 * left in m_pending, passes every finished line to ParseCommandLine and keeps the unfinished tail
 * for the next call. Once a line exceeds the limit the framer stays in overflow for good.
 */
#include "lobbyd/command.h"

#include "core/common/text_fields.h"

#include <algorithm>

namespace qorsa::lobbyd {

Command ParseCommandLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::string clean(line);
    clean.erase(std::remove(clean.begin(), clean.end(), '\0'), clean.end());
    auto split = common::SplitField(clean, ':');
    return {std::move(split.field), std::move(split.rest)};
}

CommandFramer::Result CommandFramer::Feed(std::string_view bytes) {
    Result result;
    if (m_overflow) {
        result.overflow = true;
        return result;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            break;
        }
        const auto piece = bytes.substr(start, end - start);
        // Checked before appending, so m_pending never exceeds the limit: with a limit of 10, a
        // line of 10 bytes passes and 11 overflows. Commands finished earlier in this call are
        // still returned.
        if (m_pending.size() + piece.size() > m_limit) {
            m_overflow = true;
            m_pending.clear();
            result.overflow = true;
            return result;
        }
        m_pending.append(piece);
        auto command = ParseCommandLine(m_pending);
        m_pending.clear();
        // Blank lines yield no command.
        if (!command.keyword.empty() || !command.argument.empty()) {
            result.commands.push_back(std::move(command));
        }
        start = end + 1;
    }
    const auto tail = bytes.substr(std::min(start, bytes.size()));
    if (m_pending.size() + tail.size() > m_limit) {
        m_overflow = true;
        m_pending.clear();
        result.overflow = true;
        return result;
    }
    m_pending.append(tail);
    return result;
}

CommandFramer::Result ParseCommands(std::string_view bytes, std::size_t limit) {
    CommandFramer framer(limit);
    return framer.Feed(bytes);
}

} // namespace qorsa::lobbyd
