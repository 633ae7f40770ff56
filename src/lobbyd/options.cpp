#include "lobbyd/options.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace qorsa::lobbyd {

namespace {

std::optional<long long> ParseNumber(const std::string& text, long long min, long long max) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// One numeric limit: its option, what it means, and where it goes.
struct Limit {
    const char* option;
    const char* meaning;
    long long min;
    long long max;
    std::function<long long(const Options&)> get;
    std::function<void(Options&, long long)> set;
};

const std::vector<Limit>& Limits() {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    static const std::vector<Limit> limits = {
        {"--line-limit", "longest command line in bytes; longer drops the client", 256, 1 << 24,
         [](const Options& o) { return static_cast<long long>(o.lobby.lineLimit); },
         [](Options& o, long long v) { o.lobby.lineLimit = static_cast<std::size_t>(v); }},
        {"--chat-line-limit", "longest chat line in bytes; longer is refused", 64, 1 << 24,
         [](const Options& o) { return static_cast<long long>(o.lobby.chatLineLimit); },
         [](Options& o, long long v) { o.lobby.chatLineLimit = static_cast<std::size_t>(v); }},
        {"--chat-per-second", "chat lines a client may send per second", 1, 1000000,
         [](const Options& o) { return static_cast<long long>(o.lobby.chatPerSecond); },
         [](Options& o, long long v) { o.lobby.chatPerSecond = static_cast<int>(v); }},
        {"--chat-burst", "chat lines a client may send at once", 1, 1000000,
         [](const Options& o) { return static_cast<long long>(o.lobby.chatBurst); },
         [](Options& o, long long v) { o.lobby.chatBurst = static_cast<int>(v); }},
        {"--chat-rooms-per-creator", "chat rooms one driver may have open", 0, 1000000,
         [](const Options& o) { return static_cast<long long>(o.lobby.chatRoomsPerCreator); },
         [](Options& o, long long v) { o.lobby.chatRoomsPerCreator = static_cast<int>(v); }},
        {"--chat-rooms", "chat rooms in all", 0, 1000000,
         [](const Options& o) { return static_cast<long long>(o.lobby.chatRoomsTotal); },
         [](Options& o, long long v) { o.lobby.chatRoomsTotal = static_cast<int>(v); }},
        {"--failures-per-connection", "failed logins/registrations before the connection closes", 1,
         1000000,
         [](const Options& o) { return static_cast<long long>(o.lobby.failuresPerConnection); },
         [](Options& o, long long v) { o.lobby.failuresPerConnection = static_cast<int>(v); }},
        {"--failures-per-address", "failed logins from one address per window", 1, 1000000,
         [](const Options& o) { return static_cast<long long>(o.lobby.failuresPerAddress); },
         [](Options& o, long long v) { o.lobby.failuresPerAddress = static_cast<int>(v); }},
        {"--registrations-per-address", "registrations from one address per window", 0, 100000000,
         [](const Options& o) { return static_cast<long long>(o.lobby.registrationsPerAddress); },
         [](Options& o, long long v) { o.lobby.registrationsPerAddress = static_cast<int>(v); }},
        {"--failure-window", "seconds the per-address counts cover", 1, 86400 * 30,
         [](const Options& o) { return static_cast<long long>(o.lobby.failureWindow.count()); },
         [](Options& o, long long v) { o.lobby.failureWindow = seconds(v); }},
        {"--failure-delay-ms", "pause before a failed login or registration is answered", 0, 60000,
         [](const Options& o) { return static_cast<long long>(o.lobby.failureDelay.count()); },
         [](Options& o, long long v) { o.lobby.failureDelay = milliseconds(v); }},
        {"--max-connections", "connections in all", 1, 1000000,
         [](const Options& o) { return static_cast<long long>(o.server.maxConnections); },
         [](Options& o, long long v) { o.server.maxConnections = static_cast<std::size_t>(v); }},
        {"--connections-per-address", "connections from one address", 1, 1000000,
         [](const Options& o) { return static_cast<long long>(o.server.connectionsPerAddress); },
         [](Options& o, long long v) {
             o.server.connectionsPerAddress = static_cast<std::size_t>(v);
         }},
        {"--login-timeout", "seconds a connection may stay without logging in", 1, 86400,
         [](const Options& o) { return static_cast<long long>(o.server.loginTimeout.count()); },
         [](Options& o, long long v) { o.server.loginTimeout = seconds(v); }},
        {"--idle-timeout", "seconds a silent connection is kept (0: for ever)", 0, 86400 * 30,
         [](const Options& o) { return static_cast<long long>(o.server.idleTimeout.count()); },
         [](Options& o, long long v) { o.server.idleTimeout = seconds(v); }},
        {"--output-limit", "unsent bytes to a client before it is dropped", 4096, 1LL << 32,
         [](const Options& o) { return static_cast<long long>(o.server.outputLimit); },
         [](Options& o, long long v) { o.server.outputLimit = static_cast<std::size_t>(v); }},
        {"--keepalive-idle", "seconds of silence before TCP keepalive probes", 1, 86400,
         [](const Options& o) { return static_cast<long long>(o.server.keepaliveIdle); },
         [](Options& o, long long v) { o.server.keepaliveIdle = static_cast<int>(v); }},
        {"--hash-threads", "password hashing threads", 1, 64,
         [](const Options& o) { return static_cast<long long>(o.server.hashThreads); },
         [](Options& o, long long v) { o.server.hashThreads = static_cast<std::size_t>(v); }},
    };
    return limits;
}

} // namespace

std::string UsageText() {
    std::string text =
        "usage: qorsa-lobbyd --port N --db FILE [--bind ADDR] [--web-root DIR --web-port M]\n"
        "                    [--min-version V] [--fast-hash] [limits]\n"
        "       qorsa-lobbyd --db FILE --add-team NAME [--team-admin NAME]"
        " [--team-members TEXT]\n"
        "limits (default in brackets):\n";
    const Options defaults;
    for (const auto& limit : Limits()) {
        std::string line = std::string("  ") + limit.option + " N";
        line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
        text += line + limit.meaning + " [" + std::to_string(limit.get(defaults)) + "]\n";
    }
    return text;
}

std::variant<Options, OptionsError> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg == "--fast-hash") {
            o.fastHash = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (i + 1 >= args.size()) {
            return OptionsError{"missing value for " + arg};
        }
        const auto& value = args[++i];
        if (arg == "--port" || arg == "--web-port") {
            const auto port = ParseNumber(value, 0, 65535);
            if (!port) {
                return OptionsError{"not a port number: " + value};
            }
            (arg == "--port" ? o.port : o.webPort) = static_cast<int>(*port);
        } else if (arg == "--db") {
            o.db = value;
        } else if (arg == "--bind") {
            o.bind = value;
        } else if (arg == "--web-root") {
            o.webRoot = value;
        } else if (arg == "--min-version") {
            o.lobby.minVersion = value;
        } else if (arg == "--add-team") {
            o.addTeam = value;
        } else if (arg == "--team-admin") {
            o.teamAdmin = value;
        } else if (arg == "--team-members") {
            o.teamMembers = value;
        } else {
            const auto& limits = Limits();
            const auto it = std::find_if(limits.begin(), limits.end(),
                                         [&](const Limit& l) { return arg == l.option; });
            if (it == limits.end()) {
                return OptionsError{"unknown option " + arg};
            }
            const auto number = ParseNumber(value, it->min, it->max);
            if (!number) {
                return OptionsError{"not a number from " + std::to_string(it->min) + " to " +
                                    std::to_string(it->max) + ": " + arg + " " + value};
            }
            it->set(o, *number);
        }
    }
    if (o.db.empty()) {
        return OptionsError{"--db is required"};
    }
    if (!o.addTeam && o.port < 0) {
        return OptionsError{"--port is required"};
    }
    if (o.webRoot.empty() != (o.webPort < 0)) {
        return OptionsError{"--web-root and --web-port go together"};
    }
    return o;
}

} // namespace qorsa::lobbyd
