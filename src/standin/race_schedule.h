#pragma once
// The simulated session of an F1 2002 family game as a function of the time since start:
// `races` recorded runs, each after a pause of `raceDelay` and lasting `raceLength`, while the
// game stays open until `runTime` (0: until told to quit).
#include "standin/standin_settings.h"

#include <optional>

namespace qorsa::standin {

class RaceSchedule {
public:
    explicit RaceSchedule(const StandinSettings& settings)
        : m_delay(settings.raceDelay), m_length(settings.raceLength), m_races(settings.races),
          m_runTime(settings.runTime) {}

    // Whether a race runs at `elapsed` (the replay marker should exist).
    bool Racing(Millis elapsed) const;
    // Whether the game has closed by itself at `elapsed`.
    bool Over(Millis elapsed) const;
    // The next time after `elapsed` at which Racing or Over changes; nullopt when nothing
    // changes any more.
    std::optional<Millis> NextChange(Millis elapsed) const;

private:
    Millis m_delay;
    Millis m_length;
    int m_races;
    Millis m_runTime;
};

} // namespace qorsa::standin
