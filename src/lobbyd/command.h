#pragma once
// Client commands as they arrive on a lobby connection: one line each, "KEYWORD:argument",
// ended by "\n" (the client sends "\r\n").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobbyd {

struct Command {
    std::string keyword;
    std::string argument;

    bool operator==(const Command&) const = default;
};

// Cuts one line (without its line end) at the first ":" into keyword and argument. A trailing
// carriage return is dropped; NUL bytes are removed because a client reads a received burst
// only up to its first zero byte, so a relayed NUL would swallow every later message.
Command ParseCommandLine(std::string_view line);

// Collects the bytes of one connection and hands out complete commands. A line that grows past
// the limit without a line end marks the connection as overflowed; nothing is parsed after that.
class CommandFramer {
public:
    static constexpr std::size_t kDefaultLimit = 1024 * 1024;

    struct Result {
        std::vector<Command> commands;
        bool overflow = false;
    };

    explicit CommandFramer(std::size_t limit = kDefaultLimit) : m_limit(limit) {}

    Result Feed(std::string_view bytes);
    // Takes effect from the next Feed; bytes already held are not cut.
    void SetLimit(std::size_t limit) { m_limit = limit; }
    std::size_t Pending() const { return m_pending.size(); }

private:
    std::string m_pending;
    std::size_t m_limit;
    bool m_overflow = false;
};

// The whole framer as a pure function, for tests and the fuzzer.
CommandFramer::Result ParseCommands(std::string_view bytes,
                                    std::size_t limit = CommandFramer::kDefaultLimit);

} // namespace qorsa::lobbyd
