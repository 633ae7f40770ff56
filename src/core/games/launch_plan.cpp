/*
 * Joins caller-supplied texts into the start arguments and the replay marker path, without
 * checking or quoting them.
 */
#include "core/games/launch_plan.h"

namespace qorsa::games {

std::string ClientCommandLine(std::string_view hostAddress, std::string_view configFile) {
    std::string line = " +connect ";
    line += hostAddress;
    line += ':';
    line += std::to_string(kGameConnectionPort);
    line += " config=";
    line += configFile;
    return line;
}

std::string HostCommandLine(std::string_view configFile) {
    std::string line = " config=";
    line += configFile;
    return line;
}

// The replay directory must bring its own leading backslash: "C:\F1" and "\Replay" give
// "C:\F1\Replay\__vcr.tmp".
std::string ReplayMarkerPath(std::string_view gameFolder, std::string_view replayDirectory) {
    std::string path(gameFolder);
    path += replayDirectory;
    path += "\\__vcr.tmp";
    return path;
}

} // namespace qorsa::games
