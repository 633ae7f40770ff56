/*
 * Turns the command line into an Options value or a single error message, and writes the usage
 * text. Numeric limits live in one table whose rows carry the option, its range and accessors to
 * the field; parsing and the usage text both read that table, so a new row is enough to make a
 * limit settable and documented. Parsing walks the arguments once, giving each option and its
 * value first to the specially handled names and last to the table. Which options need or exclude
 * one another is checked only after the walk, so their order on the command line does not matter.
 */
#include "lobbyd/options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <set>
#include <type_traits>

namespace qorsa::lobbyd {

namespace {

// Accepts the text only when all of it is one decimal number within min and max, both included.
// "12x" stops before the end and is refused; so are an empty text, " 5" and "+5", which from_chars
// does not read, and a number too large for long long.
std::optional<long long> ParseNumber(const std::string& text, long long min, long long max) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// A limit's value as a number and back: counts, sizes, and durations in their own unit.
template <class T> long long ToNumber(const T& value) {
    if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<long long>(value);
    } else {
        // Drops the unit: a login timeout of 15 * 60 seconds becomes 900, which is also how the
        // usage text shows it.
        return static_cast<long long>(value.count());
    }
}

template <class T> T FromNumber(long long number) {
    if constexpr (std::is_arithmetic_v<T>) {
        // The cast checks nothing, so the range in the limit's row has to fit the field's type, as
        // 1 << 28 does for the int socketBuffer.
        return static_cast<T>(number);
    } else {
        // A duration is built from a bare count in its own unit, so the wording of an option must
        // name the same unit as its field.
        return T(number);
    }
}

// One numeric limit: its option, what it means, its range, and the field it sets.
struct Limit {
    // Compared whole with the argument, dashes included. The table lives as long as the process,
    // so this and `meaning` must point to text that does too, such as string literals.
    const char* option;
    const char* meaning;
    long long min;
    long long max;
    // Reads the field from any Options; the usage text calls it on a default one to show the
    // default.
    std::function<long long(const Options&)> get;
    // Writes without checking the range: the caller has to have done that with min and max.
    std::function<void(Options&, long long)> set;
};

// Builds a row from two member pointers: `part` picks the group inside Options, `field` the value
// inside that group. Both types are deduced, so counts and durations share this one helper.
template <class Part, class T>
Limit Field(const char* option, const char* meaning, long long min, long long max,
            Part Options::*part, T Part::*field) {
    return {option,
            meaning,
            min,
            max,
            [=](const Options& o) { return ToNumber(o.*part.*field); },
            [=](Options& o, long long v) { o.*part.*field = FromNumber<T>(v); }};
}

// The lobby's own rules: lines, chat, broadcasts, failures, seats.
std::vector<Limit> LobbyLimits() {
    // The rows appear in the usage text in this order. A minimum of 0 marks limits that may be set
    // to nothing, such as the seat grace; those starting at 1 cannot be.
    return {
        Field("--line-limit", "longest command line in bytes; longer drops the client", 256,
              1 << 24, &Options::lobby, &LobbySettings::lineLimit),
        Field("--pre-login-line-limit", "longest command line before login", 64, 1 << 24,
              &Options::lobby, &LobbySettings::preLoginLineLimit),
        Field("--chat-line-limit", "longest chat line in bytes; longer is refused", 64, 1 << 24,
              &Options::lobby, &LobbySettings::chatLineLimit),
        Field("--chat-per-second", "chat lines a client may send per second", 1, 1000000,
              &Options::lobby, &LobbySettings::chatPerSecond),
        Field("--chat-burst", "chat lines a client may send at once", 1, 1000000, &Options::lobby,
              &LobbySettings::chatBurst),
        Field("--broadcasts-per-second",
              "lines a driver's changes may send to others per second (latest state kept)", 1,
              1000000, &Options::lobby, &LobbySettings::broadcastsPerSecond),
        Field("--broadcast-burst", "lines a driver's changes may send to others at once", 1,
              1000000, &Options::lobby, &LobbySettings::broadcastBurst),
        Field("--chat-rooms-per-creator", "chat rooms one driver may have open", 0, 1000000,
              &Options::lobby, &LobbySettings::chatRoomsPerCreator),
        Field("--chat-rooms", "chat rooms in all", 0, 1000000, &Options::lobby,
              &LobbySettings::chatRoomsTotal),
        Field("--failures-per-connection",
              "failed logins/registrations before the connection closes", 1, 1000000,
              &Options::lobby, &LobbySettings::failuresPerConnection),
        Field("--failures-per-address", "failed logins from one address per window", 1, 1000000,
              &Options::lobby, &LobbySettings::failuresPerAddress),
        Field("--registrations-per-address", "registrations from one address per window", 0,
              100000000, &Options::lobby, &LobbySettings::registrationsPerAddress),
        Field("--failure-window", "seconds the per-address counts cover", 1, 86400 * 30,
              &Options::lobby, &LobbySettings::failureWindow),
        Field("--failure-delay-ms", "pause before a failed login or registration is answered", 0,
              60000, &Options::lobby, &LobbySettings::failureDelay),
        Field("--seat-grace", "seconds a dropped driver's rooms wait for his next login (0: none)",
              0, 86400, &Options::lobby, &LobbySettings::seatGrace),
        Field("--min-race-seconds", "shortest race that counts in the careers", 0, 86400,
              &Options::lobby, &LobbySettings::minRaceLength),
        Field("--kicked-seconds", "seconds before a kicked driver may join the room again", 0,
              86400 * 30, &Options::lobby, &LobbySettings::kickedFor),
    };
}

// The server's and the web service's connections.
std::vector<Limit> ConnectionLimits() {
    // The login timeout starts at 1 while the idle timeout may be 0, which keeps silent
    // connections. The largest output limits are written 1LL << 32 because that shift does not fit
    // a 32-bit int. The keepalive interval and count and the length of the hash queue have no row,
    // so no option here changes them.
    return {
        Field("--max-connections", "connections in all", 1, 1000000, &Options::server,
              &ServerLimits::maxConnections),
        Field("--connections-per-address", "connections from one address", 1, 1000000,
              &Options::server, &ServerLimits::connectionsPerAddress),
        Field("--login-timeout", "seconds a connection may stay without logging in", 1, 86400,
              &Options::server, &ServerLimits::loginTimeout),
        Field("--idle-timeout", "seconds a silent connection is kept (0: for ever)", 0, 86400 * 30,
              &Options::server, &ServerLimits::idleTimeout),
        Field("--output-limit", "unsent bytes to a client before it is dropped", 4096, 1LL << 32,
              &Options::server, &ServerLimits::outputLimit),
        Field("--pre-login-output-limit", "unsent bytes to a client that has not logged in", 1024,
              1LL << 32, &Options::server, &ServerLimits::preLoginOutputLimit),
        Field("--pre-login-socket-buffer", "kernel socket buffers before login, in bytes", 1024,
              1 << 26, &Options::server, &ServerLimits::preLoginSocketBuffer),
        Field("--socket-buffer", "kernel socket buffers after login, in bytes", 4096, 1 << 28,
              &Options::server, &ServerLimits::socketBuffer),
        Field("--keepalive-idle", "seconds of silence before TCP keepalive probes", 1, 86400,
              &Options::server, &ServerLimits::keepaliveIdle),
        Field("--web-connections", "web service connections in all", 1, 1000000, &Options::web,
              &WebLimits::maxConnections),
        Field("--web-connections-per-address", "web service connections from one address", 1,
              1000000, &Options::web, &WebLimits::connectionsPerAddress),
        Field("--web-request-timeout", "seconds a web request may take to arrive", 1, 3600,
              &Options::web, &WebLimits::requestTimeout),
        Field("--web-stall-timeout", "seconds a web reader may take nothing before it is dropped",
              1, 3600, &Options::web, &WebLimits::stallTimeout),
        Field("--hash-threads", "password hashing threads", 1, 64, &Options::server,
              &ServerLimits::hashThreads),
    };
}

// Built at the first call and kept for the life of the process, so references and iterators into
// it stay valid. The lobby's rows come first, then the connections'.
const std::vector<Limit>& Limits() {
    static const std::vector<Limit> limits = [] {
        std::vector<Limit> all = LobbyLimits();
        for (Limit& limit : ConnectionLimits()) {
            all.push_back(std::move(limit));
        }
        return all;
    }();
    return limits;
}

} // namespace

std::string UsageText() {
    std::string text =
        "usage: qorsa-lobbyd --port N --db DB [--bind ADDR] [--web-root DIR --web-port M]\n"
        "                    [--tls-cert FILE --tls-key FILE [--plain-port P]]\n"
        "                    [--min-version V] [--probe-mods IDS] [--fast-hash] [limits]\n"
        "       qorsa-lobbyd --db DB --add-team NAME [--team-admin NAME]"
        " [--team-members TEXT]\n"
        "       qorsa-lobbyd --db DB --import-sqlite FILE\n"
        "DB is a SQLite file or a PostgreSQL URI (postgresql://...); several lobbies may share\n"
        "one PostgreSQL database.\n"
        "IDS: the mod identifiers of the F1 2002 family, whose hosts' games the lobby probes at\n"
        "the race start, comma-separated (empty: none; default: those of the sample catalogue).\n"
        "--tls-cert and --tls-key (PEM; the certificate file may hold the whole chain) make\n"
        "port N speak TLS only; clients then use the address tls://HOST:N. --plain-port P\n"
        "serves plain TCP beside it for older clients (off by default). SIGHUP reads both\n"
        "files again without dropping anyone, so an ACME client's renewal hook only needs\n"
        "to send it (for example: systemctl reload qorsa-lobbyd@main); a pair that cannot be\n"
        "read keeps the one in use and says so on standard error.\n"
        "limits (default in brackets):\n";
    // The defaults shown come from a freshly made Options, so the brackets follow the fields'
    // initial values without a second list to maintain.
    const Options defaults;
    for (const auto& limit : Limits()) {
        std::string line = std::string("  ") + limit.option + " N";
        // Pads the option to column 32, with at least one space after it. "  --chat-burst N" has
        // 16 characters and grows to 32; "  --web-connections-per-address N" has 33 and becomes
        // 34, so its meaning starts a little further right instead of being cut.
        line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
        text += line + limit.meaning + " [" + std::to_string(limit.get(defaults)) + "]\n";
    }
    return text;
}

namespace {

// "12,1,2": every identifier a non-negative number; nullopt when one is not.
std::optional<std::set<int>> ParseModList(const std::string& text) {
    std::set<int> mods;
    // An empty text is a valid answer, the empty set, which is not the same as nullopt for a bad
    // list.
    if (text.empty()) {
        return mods;
    }
    // With "12,1,2" the pieces start at 0, 3 and 5; the third finds no comma and ends the loop.
    // Repeated numbers collapse in the set.
    for (std::size_t from = 0;;) {
        const auto comma = text.find(',', from);
        // At the last piece `comma` is npos, and the huge length that results makes substr take
        // everything to the end. A trailing comma, as in "12,", leaves an empty last piece, which
        // ParseNumber refuses, so the whole list is refused.
        const auto number =
            ParseNumber(text.substr(from, comma - from), 0, std::numeric_limits<int>::max());
        if (!number) {
            return std::nullopt;
        }
        mods.insert(static_cast<int>(*number));
        if (comma == std::string::npos) {
            return mods;
        }
        from = comma + 1;
    }
}

} // namespace

namespace {

// A limit's option with its number.
std::optional<OptionsError> SetLimit(Options& o, const std::string& arg, const std::string& value) {
    const auto& limits = Limits();
    const auto it =
        std::find_if(limits.begin(), limits.end(), [&](const Limit& l) { return arg == l.option; });
    // The table is the last place an option is looked up, so a name not found here is known
    // nowhere.
    if (it == limits.end()) {
        return OptionsError{"unknown option " + arg};
    }
    // The range is checked here, before `set` stores the number, and the message repeats it:
    // --hash-threads 65 is answered with "not a number from 1 to 64".
    const auto number = ParseNumber(value, it->min, it->max);
    if (!number) {
        return OptionsError{"not a number from " + std::to_string(it->min) + " to " +
                            std::to_string(it->max) + ": " + arg + " " + value};
    }
    it->set(o, *number);
    return std::nullopt;
}

// Takes one option with its value; the error when the option or the value is not known.
std::optional<OptionsError> SetOption(Options& o, const std::string& arg,
                                      const std::string& value) {
    if (arg == "--port" || arg == "--web-port" || arg == "--plain-port") {
        // 0 is allowed and lets the system choose the port. A negative number cannot be given,
        // which leaves negative values free to mean "not given" in the later checks. The
        // conditional below selects the field itself, so one assignment serves all three options.
        const auto port = ParseNumber(value, 0, 65535);
        if (!port) {
            return OptionsError{"not a port number: " + value};
        }
        (arg == "--port"       ? o.port
         : arg == "--web-port" ? o.webPort
                               : o.plainPort) = static_cast<int>(*port);
        return std::nullopt;
    }
    if (arg == "--probe-mods") {
        const auto mods = ParseModList(value);
        if (!mods) {
            return OptionsError{"not a list of mod numbers: " + value};
        }
        // Replaces the default set as a whole, so a list on the command line does not add to it.
        o.lobby.reach.probedMods = *mods;
        return std::nullopt;
    }
    // For these texts, empty counts as not given: --db "" is later refused just like a missing
    // --db.
    const std::pair<const char*, std::string Options::*> texts[] = {
        {"--tls-cert", &Options::tlsCert},
        {"--tls-key", &Options::tlsKey},
        {"--db", &Options::db},
        {"--bind", &Options::bind},
        {"--web-root", &Options::webRoot},
        {"--team-admin", &Options::teamAdmin},
        {"--team-members", &Options::teamMembers},
    };
    // These two select what the program does instead of serving, so being given has to be
    // distinguishable from being empty, hence the optional.
    const std::pair<const char*, std::optional<std::string> Options::*> choices[] = {
        {"--add-team", &Options::addTeam},
        {"--import-sqlite", &Options::importSqlite},
    };
    // An option that only names a text.
    const auto take = [&](const auto& table) {
        // The lambda is generic because the two tables hold member pointers of different types. It
        // stores the value and reports true at the first name that matches.
        for (const auto& [name, field] : table) {
            if (arg == name) {
                o.*field = value;
                return true;
            }
        }
        return false;
    };
    if (take(texts) || take(choices)) {
        return std::nullopt;
    }
    // The version is stored as written, with no check of its form here.
    if (arg == "--min-version") {
        o.lobby.minVersion = value;
        return std::nullopt;
    }
    // Whatever is left must be a numeric limit, or it is an error.
    return SetLimit(o, arg, value);
}

// Options that need or exclude one another.
std::optional<OptionsError> CheckTogether(const Options& o) {
    // Only the first broken rule is reported, so the order of the checks decides which message
    // appears when several apply.
    if (o.db.empty()) {
        return OptionsError{"--db is required"};
    }
    if (o.addTeam && o.importSqlite) {
        return OptionsError{"--add-team and --import-sqlite go one at a time"};
    }
    // A port is needed only for serving; adding a team or importing works on the database alone.
    if (!o.addTeam && !o.importSqlite && o.port < 0) {
        return OptionsError{"--port is required"};
    }
    // Both sides are true when neither option was given and false when both were. With only
    // --web-root, false differs from true and the error is returned.
    if (o.webRoot.empty() != (o.webPort < 0)) {
        return OptionsError{"--web-root and --web-port go together"};
    }
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        return OptionsError{"--tls-cert and --tls-key go together"};
    }
    // The check above has already tied the key to the certificate, so testing the certificate
    // covers both.
    if (o.plainPort >= 0 && o.tlsCert.empty()) {
        return OptionsError{"--plain-port serves beside a TLS port: it needs --tls-cert"};
    }
    return std::nullopt;
}

} // namespace

std::variant<Options, OptionsError> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        // Options without a value are handled before the value check below, or they would swallow
        // the next argument and fail as the last one.
        if (arg == "--fast-hash") {
            o.fastHash = true;
            continue;
        }
        // Returns at once, without the checks on missing options, so --help works alone. An error
        // in an earlier argument is still reported first.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (i + 1 >= args.size()) {
            return OptionsError{"missing value for " + arg};
        }
        // The increment consumes the value, so the loop goes on with the next option. The value is
        // taken whatever it looks like, even when it begins with dashes. An option given twice
        // keeps its last value.
        if (auto error = SetOption(o, arg, args[++i])) {
            return *error;
        }
    }
    if (auto error = CheckTogether(o)) {
        return *error;
    }
    return o;
}

} // namespace qorsa::lobbyd
