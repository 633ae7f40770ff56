/*
 * Works out from the elapsed time alone whether a race is on, whether the run has ended and when
 * the next boundary comes. Time is cut into periods of one pause followed by one race. No call
 * changes any state, so they may come in any order.
 */
#include "standin/race_schedule.h"

namespace qorsa::standin {

bool RaceSchedule::Racing(Millis elapsed) const {
    if (Over(elapsed) || m_length.count() <= 0) {
        return false;
    }
    // The positive length checked above keeps this divisor above zero. With a delay of 6000, a
    // length of 30000 and one race, racing holds from 6000 up to but not including 36000, where
    // the index becomes 1.
    const Millis period = m_delay + m_length;
    const auto index = elapsed / period;
    if (index >= m_races) {
        return false;
    }
    return elapsed - index * period >= m_delay;
}

bool RaceSchedule::Over(Millis elapsed) const {
    return m_runTime.count() > 0 && elapsed >= m_runTime;
}

std::optional<Millis> RaceSchedule::NextChange(Millis elapsed) const {
    std::optional<Millis> next;
    if (m_runTime.count() > 0 && elapsed < m_runTime) {
        next = m_runTime;
    }
    const Millis period = m_delay + m_length;
    if (m_length.count() > 0 && m_races > 0) {
        const auto index = elapsed / period;
        if (index < m_races) {
            const Millis start = index * period + m_delay;
            const Millis change = elapsed < start ? start : start + m_length;
            if (!next || change < *next) {
                next = change;
            }
        }
    }
    return next;
}

} // namespace qorsa::standin
