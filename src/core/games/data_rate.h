#pragma once
// The network figures a room gives each member, computed from the drivers' registered
// connection speeds: upload and download rates for the Ubi games, the visible-cars figure for the
// F1 2002 family. The member list panel shows them and the launch writes them into the games.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::lobby {
struct RoomSettings;
}

namespace qorsa::games {

// Registered speeds in bits per second.
struct DriverSpeeds {
    std::uint32_t up = 0;
    std::uint32_t down = 0;
};

struct RateMember {
    std::string name;
    // Empty when the driver is missing from the driver directory.
    std::optional<DriverSpeeds> speeds;
};

class DataRate {
public:
    // `members` is the room's member list, host included. `hostSpeeds` are the host's speeds
    // from the driver directory (empty when he is not there).
    DataRate(std::string host, std::optional<DriverSpeeds> hostSpeeds,
             std::vector<RateMember> members);

    std::uint32_t UploadValue(const std::string& driver) const;
    std::uint32_t DownloadValue(const std::string& driver) const;
    // Capped at 32; values below 6 are shown as "<6".
    std::uint32_t VisibleCarsValue() const;

    std::string Upload(const std::string& driver) const;
    std::string Download(const std::string& driver) const;
    // "32", a number from 6 to 31, or "<6".
    std::string VisibleCars() const;
    // The figure as the games are given it: "<6" becomes 6.
    int VisibleCarsForGame() const;

private:
    std::uint64_t Clients() const;
    // The per-client share of the host's upload: minDown, or up(host) / (N - 1) when the host
    // cannot feed every client that much.
    std::uint64_t ClientShare() const;

    std::string m_host;
    std::optional<DriverSpeeds> m_hostSpeeds;
    std::uint64_t m_count;
    std::optional<std::uint32_t> m_minDown;
};

// The rule for a room: its members are the room's driver entries; `speedsOf` looks a driver up
// in the driver directory (empty when he is not there).
DataRate DataRateOf(const lobby::RoomSettings& room, const std::string& host,
                    const std::function<std::optional<DriverSpeeds>(const std::string&)>& speedsOf);

} // namespace qorsa::games
