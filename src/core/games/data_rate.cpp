/*
 * Derives a room's network figures from the host's speeds and the slowest known download among the
 * other members. The constructor reduces the member list to a count and that minimum; the value
 * methods work from these, and the text methods format their results. Missing speeds lead to fixed
 * fallback values.
 */
#include "core/games/data_rate.h"

#include "core/lobby/room_settings.h"

#include <algorithm>

namespace qorsa::games {

DataRate::DataRate(std::string host, std::optional<DriverSpeeds> hostSpeeds,
                   std::vector<RateMember> members)
    : m_host(std::move(host)), m_hostSpeeds(hostSpeeds), m_count(members.size()) {
    for (const auto& member : members) {
        // Skipped members still count in m_count, so they take a share of the host's upload
        // without affecting the minimum.
        if (member.name == m_host || !member.speeds) {
            continue;
        }
        m_minDown = m_minDown ? std::min(*m_minDown, member.speeds->down) : member.speeds->down;
    }
}

std::uint64_t DataRate::Clients() const {
    // A room always counts its host; a lone host has no clients to share with.
    return m_count > 1 ? m_count - 1 : 1;
}

// Reads m_hostSpeeds unchecked, so callers test it first. With 4 members, an upload of 1000000 and
// a slowest download of 400000, the 3 clients would need 1200000, so each gets 333333; an upload
// of 2000000 gives each the full 400000.
std::uint64_t DataRate::ClientShare() const {
    const std::uint64_t up = m_hostSpeeds->up;
    if (!m_minDown) {
        return up / Clients();
    }
    // 64-bit so that many fast clients cannot wrap the product.
    const std::uint64_t all = Clients() * *m_minDown;
    return up < all ? up / Clients() : *m_minDown;
}

std::uint32_t DataRate::UploadValue(const std::string& driver) const {
    if (driver != m_host) {
        return 12320;
    }
    if (!m_hostSpeeds) {
        return 40000;
    }
    if (!m_minDown) {
        return m_hostSpeeds->up;
    }
    const std::uint64_t all = Clients() * *m_minDown;
    // The cast loses nothing, as the result is at most the 32-bit upload speed.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(m_hostSpeeds->up, all));
}

std::uint32_t DataRate::DownloadValue(const std::string& driver) const {
    if (!m_hostSpeeds) {
        return 400000;
    }
    if (driver == m_host) {
        return m_hostSpeeds->down;
    }
    return static_cast<std::uint32_t>(ClientShare());
}

std::uint32_t DataRate::VisibleCarsValue() const {
    if (!m_minDown || !m_hostSpeeds) {
        return 32;
    }
    const std::uint64_t f = ClientShare();
    // The divisor is at least 113, since a known minimum implies a member. With 8 members and a
    // share of 128000, 16000 / 911 gives 17.
    const std::uint64_t v = (f / 8) / (114 * m_count - 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 32));
}

std::string DataRate::Upload(const std::string& driver) const {
    return std::to_string(UploadValue(driver));
}

std::string DataRate::Download(const std::string& driver) const {
    return std::to_string(DownloadValue(driver));
}

std::string DataRate::VisibleCars() const {
    const auto v = VisibleCarsValue();
    return v < 6 ? std::string("<6") : std::to_string(v);
}

int DataRate::VisibleCarsForGame() const {
    return static_cast<int>(std::max<std::uint32_t>(VisibleCarsValue(), 6));
}

DataRate
DataRateOf(const lobby::RoomSettings& room, const std::string& host,
           const std::function<std::optional<DriverSpeeds>(const std::string&)>& speedsOf) {
    std::vector<RateMember> members;
    members.reserve(room.Drivers.size());
    for (const auto& [name, entry] : room.Drivers) {
        members.push_back({name, speedsOf(name)});
    }
    return DataRate(host, speedsOf(host), std::move(members));
}

} // namespace qorsa::games
