#pragma once
// Whether the other drivers' games can reach a host's game: when the host of an F1 2002 family
// room starts the race, the lobby sends his game the same request a driver's client sends, to
// the address it sees the host on, a few times over a short window, and reports a host whose
// game never answered. Only that address is ever probed, once per launch: the host's address
// is the peer of his logged-in TCP connection, so it cannot be someone else's named in a
// command, and nothing received is ever answered, so the probe cannot be turned into traffic
// at a third party.
#include "core/lobby/room_settings.h"
#include "core/platform/udp_socket.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobbyd {

using ReachClock = std::chrono::steady_clock;

struct ReachSettings {
    // The F1 2002 family mods of the service's catalogue, whose host games answer the probe;
    // rooms of other games are not probed.
    std::set<int> probedMods = {1, 2, 4, 5, 6, 9, 11, 12, 13};
    // The game's probe port (tests move it).
    std::uint16_t gamePort = 17677;
    int tries = 3;
    // Spread over the window, so that a game still starting has until the last try.
    std::chrono::milliseconds spacing{2000};
    // Without an answer by then the host is told.
    std::chrono::milliseconds window{5000};
};

class HostReach {
public:
    // A host whose game did not answer.
    struct Unanswered {
        std::uint64_t host;
        std::string room;
        std::string address;
    };

    // `socket` is the lobby's datagram socket; null: nothing is probed.
    HostReach(ReachSettings settings, platform::DatagramSocket* socket);

    // The host `host` of `room` started its race; `address` is where the lobby sees him.
    // False (and nothing sent) when the room's game is not probed or a series for this host
    // is still running.
    bool Start(std::uint64_t host, const lobby::RoomSettings& room, const std::string& address,
               ReachClock::time_point now);
    // A datagram arrived on the lobby's probe socket.
    void Received(const std::string& fromAddress, std::uint16_t fromPort, std::size_t length);
    // Sends the requests that are due and returns the series that ended unanswered.
    std::vector<Unanswered> Tick(ReachClock::time_point now);
    // The host left or his connection ended: his series stops silently.
    void Cancel(std::uint64_t host);
    std::optional<ReachClock::time_point> NextWake() const;
    void Reset() { m_series.clear(); }

    bool Probing(std::uint64_t host) const { return m_series.count(host) != 0; }

private:
    struct Series {
        std::string room;
        std::string address;
        int sent = 0;
        ReachClock::time_point next;
        ReachClock::time_point end;
    };

    ReachSettings m_settings;
    platform::DatagramSocket* m_socket;
    std::map<std::uint64_t, Series> m_series;
};

} // namespace qorsa::lobbyd
