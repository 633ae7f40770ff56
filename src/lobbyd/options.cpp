#include "lobbyd/options.h"

#include <charconv>

namespace qorsa::lobbyd {

namespace {

std::optional<int> ParsePort(const std::string& text) {
    int value = -1;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

} // namespace

const char* UsageText() {
    return "usage: qorsa-lobbyd --port N --db FILE [--bind ADDR] [--web-root DIR --web-port M]\n"
           "                    [--min-version V] [--fast-hash]\n"
           "       qorsa-lobbyd --db FILE --add-team NAME [--team-admin NAME]"
           " [--team-members TEXT]\n";
}

std::variant<Options, OptionsError> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg == "--fast-hash") {
            o.fastHash = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            return OptionsError{"missing value for " + arg};
        }
        const auto& value = args[++i];
        if (arg == "--port" || arg == "--web-port") {
            const auto port = ParsePort(value);
            if (!port) {
                return OptionsError{"not a port number: " + value};
            }
            (arg == "--port" ? o.port : o.webPort) = *port;
        } else if (arg == "--db") {
            o.db = value;
        } else if (arg == "--bind") {
            o.bind = value;
        } else if (arg == "--web-root") {
            o.webRoot = value;
        } else if (arg == "--min-version") {
            o.minVersion = value;
        } else if (arg == "--add-team") {
            o.addTeam = value;
        } else if (arg == "--team-admin") {
            o.teamAdmin = value;
        } else if (arg == "--team-members") {
            o.teamMembers = value;
        } else {
            return OptionsError{"unknown option " + arg};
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
