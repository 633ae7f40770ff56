/*
 * Turns the presence of a marker file into start and end commands for the lobby, one for each
 * change of state. Start records the write time of a marker already on disk; the Tick without an
 * argument discounts that marker while it is unchanged, then hands the result to the other Tick,
 * which compares it with m_racing. Ticks return nothing before Start or after Stop, and Stop
 * itself reports no end.
 */
#include "core/games/race_monitor.h"

#include <system_error>

namespace qorsa::games {

void RaceMonitor::Start(std::filesystem::path replayMarker, bool isHost, std::string roomName) {
    m_marker = std::move(replayMarker);
    m_isHost = isHost;
    m_room = std::move(roomName);
    m_active = true;
    m_racing = false;
    m_leftOver.reset();
    std::error_code ec;
    if (!m_marker.empty() && std::filesystem::exists(m_marker, ec)) {
        const auto written = std::filesystem::last_write_time(m_marker, ec);
        if (!ec) {
            m_leftOver = written;
        }
    }
}

void RaceMonitor::Stop() {
    m_active = false;
    m_racing = false;
}

std::optional<std::string> RaceMonitor::Tick(bool markerExists) {
    if (!m_active) {
        return std::nullopt;
    }
    // Without a marker the race is taken as started at the first tick.
    const bool running = m_marker.empty() ? true : markerExists;
    if (running == m_racing) {
        return std::nullopt;
    }
    // The state is updated before the host check, so Racing() is also right for drivers who send
    // nothing.
    m_racing = running;
    if (!m_isHost) {
        return std::nullopt;
    }
    return (running ? "RACE_STARTED:" : "RACE_ENDED:") + m_room;
}

std::optional<std::string> RaceMonitor::Tick() {
    std::error_code ec;
    bool exists = !m_marker.empty() && std::filesystem::exists(m_marker, ec);
    if (m_leftOver) {
        const bool untouched =
            exists && std::filesystem::last_write_time(m_marker, ec) == *m_leftOver && !ec;
        if (untouched) {
            exists = false;
        } else {
            // From here the marker counts by its presence alone, until the next Start.
            m_leftOver.reset();
        }
    }
    return Tick(exists);
}

} // namespace qorsa::games
