#pragma once
// How long the stand-in's simulated session lasts and where it answers the host probe. The
// values come from "standin.ini" in the game folder, then from QORSA_STANDIN_* environment
// variables, so tests can run a whole race in a fraction of a second.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::standin {

using Millis = std::chrono::milliseconds;

struct StandinSettings {
    // The games answer the host probe on this UDP port; 0 lets the system choose one (tests).
    int probePort = 17677;
    // Time from the start (and between races) until a recorded race begins.
    Millis raceDelay{6000};
    // How long each race runs, i.e. how long the replay marker exists. The client's race
    // monitor looks every 5 s, so a shorter race may go unnoticed.
    Millis raceLength{30000};
    int races = 1;
    // The game closes by itself after this time; 0 keeps it open until it is told to quit.
    Millis runTime{45000};
};

// The settings file's name in the game folder.
inline constexpr std::string_view kSettingsFileName = "standin.ini";

// Applies "Key=Value" lines (ProbePort, RaceDelayMs, RaceLengthMs, Races, RunTimeMs).
// Blank lines, comments (";" or "#"), unknown keys and values that are not non-negative
// integers in range leave the settings as they are.
StandinSettings ApplySettingsText(StandinSettings settings, std::string_view text);

// Applies QORSA_STANDIN_PROBE_PORT, QORSA_STANDIN_RACE_DELAY_MS, QORSA_STANDIN_RACE_LENGTH_MS,
// QORSA_STANDIN_RACES and QORSA_STANDIN_RUN_TIME_MS, read through `getEnv` (nullopt: unset).
using EnvReader = std::function<std::optional<std::string>(const char* name)>;
StandinSettings ApplyEnvironment(StandinSettings settings, const EnvReader& getEnv);

} // namespace qorsa::standin
