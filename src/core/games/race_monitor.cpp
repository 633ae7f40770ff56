#include "core/games/race_monitor.h"

#include <system_error>

namespace qorsa::games {

void RaceMonitor::Start(std::filesystem::path replayMarker, bool isHost, std::string roomName) {
    m_marker = std::move(replayMarker);
    m_isHost = isHost;
    m_room = std::move(roomName);
    m_active = true;
    m_racing = false;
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
    m_racing = running;
    if (!m_isHost) {
        return std::nullopt;
    }
    return (running ? "RACE_STARTED:" : "RACE_ENDED:") + m_room;
}

std::optional<std::string> RaceMonitor::Tick() {
    std::error_code ec;
    const bool exists = !m_marker.empty() && std::filesystem::exists(m_marker, ec);
    return Tick(exists);
}

} // namespace qorsa::games
