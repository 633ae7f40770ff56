#pragma once
// How the stand-in was started: which game it plays (by its program name, as the client starts
// the games by their executables) and what its command line asks for.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::standin {

enum class GameKind {
    F12002,               // "F1_2002.exe": every mod on the F1 2002 engine
    RacingSimulation3,    // "RS3.exe"
    F1RacingChampionship, // "F1RC.exe"
    Unknown,
};

// The game for a program file name, compared without regard to letter case; the ".exe" may be
// missing. Any folder part of `programPath` is ignored.
GameKind GameKindOf(std::string_view programPath);

struct LaunchInfo {
    GameKind game = GameKind::Unknown;
    // The program's file name as started (e.g. "F1_2002.exe").
    std::string programName;
    // The command line as a Windows game sees it: the system's own text after the program name
    // where there is one (Windows), else every argument after a blank, so both {"config=x"} and
    // {" config=x"} read " config=x".
    std::string commandLine;
    std::vector<std::string> args;
    // The "config=" value, empty when absent.
    std::string configFile;
    // The "+connect" address ("10.0.0.5:3397"); absent for the host.
    std::optional<std::string> connectAddress;

    bool IsHost() const { return !connectAddress.has_value(); }
};

// `commandLine`: the command line after the program name as the system gave it, when it gives
// one text rather than only the split arguments.
LaunchInfo ParseLaunch(std::string_view programPath, const std::vector<std::string>& args,
                       std::optional<std::string_view> commandLine = std::nullopt);

} // namespace qorsa::standin
