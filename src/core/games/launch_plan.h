#pragma once
// What is started for a race: the command line and where the game keeps its replay marker.
#include <string>
#include <string_view>

namespace qorsa::games {

// The port the F1 2002 family games listen on for race connections.
inline constexpr int kGameConnectionPort = 3397;

// " +connect <host>:3397 config=<file>": the leading blank is part of what the game expects.
std::string ClientCommandLine(std::string_view hostAddress, std::string_view configFile);
// " config=<file>".
std::string HostCommandLine(std::string_view configFile);

// The replay marker of a game folder: <game folder><replay dir>\__vcr.tmp, as a Windows-style
// text that the path resolver turns into a native path.
std::string ReplayMarkerPath(std::string_view gameFolder, std::string_view replayDirectory);

} // namespace qorsa::games
