/*
 * Sends a host's game a few requests and reports the hosts that stayed silent until their window
 * closed. Start opens a series and sends its first request at once, Tick sends the later ones and
 * removes series that ran out, and Received ends a series early. They share m_series, keyed by
 * host, and learn the time only from `now`, so Tick has to be called when NextWake says.
 */
#include "lobbyd/host_reach.h"

#include "core/games/host_probe.h"

#include <algorithm>

namespace qorsa::lobbyd {

HostReach::HostReach(ReachSettings settings, platform::DatagramSocket* socket)
    : m_settings(std::move(settings)), m_socket(socket) {}

bool HostReach::Start(std::uint64_t host, const lobby::RoomSettings& room,
                      const std::string& address, ReachClock::time_point now) {
    if (m_socket == nullptr || m_settings.probedMods.count(room.RoomGame) == 0 || address.empty() ||
        m_series.count(host) != 0) {
        return false;
    }
    Series series{room.RoomName, address, 0, now, now + m_settings.window};
    m_series.emplace(host, std::move(series));
    Tick(now);
    return true;
}

void HostReach::Received(const std::string& fromAddress, std::uint16_t fromPort,
                         std::size_t length) {
    // As a driver's client counts it: from the host's game port, and not a 20-byte echo.
    if (fromPort != m_settings.gamePort || length == games::HostProbe::kNotAnAnswerLength) {
        return;
    }
    // Hosts behind one address cannot be told apart, so one answer ends the series of them all.
    for (auto it = m_series.begin(); it != m_series.end();) {
        it = it->second.address == fromAddress ? m_series.erase(it) : std::next(it);
    }
}

std::vector<HostReach::Unanswered> HostReach::Tick(ReachClock::time_point now) {
    std::vector<Unanswered> unanswered;
    for (auto it = m_series.begin(); it != m_series.end();) {
        Series& s = it->second;
        if (now >= s.end) {
            unanswered.push_back({it->first, s.room, s.address});
            it = m_series.erase(it);
            continue;
        }
        // With the defaults, requests go out at 0, 2000 and 4000 ms and the series ends at 5000
        // ms.
        if (s.sent < m_settings.tries && now >= s.next) {
            m_socket->SendTo(s.address, m_settings.gamePort, games::HostProbe::kRequest);
            ++s.sent;
            s.next = now + m_settings.spacing;
        }
        ++it;
    }
    return unanswered;
}

void HostReach::Cancel(std::uint64_t host) {
    m_series.erase(host);
}

std::optional<ReachClock::time_point> HostReach::NextWake() const {
    std::optional<ReachClock::time_point> wake;
    for (const auto& [host, s] : m_series) {
        // After the last try only the window's end is left to wait for.
        const auto due = s.sent < m_settings.tries ? std::min(s.next, s.end) : s.end;
        wake = wake ? std::min(*wake, due) : due;
    }
    return wake;
}

} // namespace qorsa::lobbyd
