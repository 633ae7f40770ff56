#pragma once
// What the client knows about each game by its mod name alone: the configuration file (which
// also proves that a folder holds the game), whether the mod runs on the F1 2002 engine, and
// the executable to start.
#include "core/platform/port_mapper.h"

#include <string>
#include <string_view>
#include <vector>

namespace qorsa::games {

// The configuration file name for a mod name, compared exactly; empty for names not in the
// table (among them "F1RC"). For "RS3" it is the executable, which serves as the marker file.
std::string ConfigFileName(std::string_view modName);

// True for exactly the nine mods on the F1 2002 engine.
bool IsF12002Family(std::string_view modName);

// True for the two games configured through ubi.ini: "RS3" and "F1RC".
bool IsUbiGame(std::string_view modName);

// The executable relative to the game folder, with its leading backslash ("\F1_2002.exe");
// empty for a mod that the client cannot start.
std::string ExecutableName(std::string_view modName);

// The ports the game listens on while its driver hosts, which his router is asked to forward;
// empty for a mod that the client cannot start.
std::vector<platform::PortRequest> HostGamePorts(std::string_view modName);

} // namespace qorsa::games
