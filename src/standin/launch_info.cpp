/*
 * Turns a program path and its arguments into a LaunchInfo. The last path component, lowercased
 * and without ".exe", picks the game, while the command line, given or rebuilt from the arguments,
 * is split at blanks and scanned for options. An unknown program or a missing option is no error
 * and leaves the default in place.
 */
#include "standin/launch_info.h"

#include <cctype>

namespace qorsa::standin {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // std::tolower is undefined for negative values, which a plain char above 127 can be,
        // hence the unsigned cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view BaseName(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The words are views into `text`, which must outlive them. Only blanks separate, so tabs and
// quotes stay inside a word.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

} // namespace

GameKind GameKindOf(std::string_view programPath) {
    std::string name = Lower(BaseName(programPath));
    // A name that is just ".exe" is kept whole.
    if (name.size() > 4 && name.ends_with(".exe")) {
        name.resize(name.size() - 4);
    }
    if (name == "f1_2002") {
        return GameKind::F12002;
    }
    if (name == "rs3") {
        return GameKind::RacingSimulation3;
    }
    if (name == "f1rc") {
        return GameKind::F1RacingChampionship;
    }
    return GameKind::Unknown;
}

LaunchInfo ParseLaunch(std::string_view programPath, const std::vector<std::string>& args,
                       std::optional<std::string_view> commandLine) {
    LaunchInfo info;
    info.game = GameKindOf(programPath);
    info.programName = std::string(BaseName(programPath));
    info.args = args;
    if (commandLine) {
        info.commandLine = std::string(*commandLine);
    } else {
        for (const auto& arg : args) {
            if (!arg.starts_with(' ')) {
                info.commandLine += ' ';
            }
            info.commandLine += arg;
        }
    }
    // The words point into info.commandLine, so it must not change during the loop.
    const auto words = Words(info.commandLine);
    for (size_t i = 0; i < words.size(); ++i) {
        // A trailing "+connect" without an address is ignored, which leaves the launch a host.
        if (words[i] == "+connect" && i + 1 < words.size()) {
            info.connectAddress = std::string(words[i + 1]);
            ++i;
        } else if (words[i].starts_with("config=")) {
            info.configFile = std::string(words[i].substr(7));
        }
    }
    return info;
}

} // namespace qorsa::standin
