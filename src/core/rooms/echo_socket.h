#pragma once
// One ICMP echo to a host, over whatever ICMP socket the system grants an ordinary user.
#include <optional>
#include <string>

namespace qorsa::rooms {

// The round trip in whole milliseconds; nullopt when the host cannot be resolved, no ICMP socket
// can be had, nothing was sent, or no reply came within `waitMs`.
std::optional<int> MeasureEcho(const std::string& host, int waitMs);

// Whether this process may send ICMP echoes at all.
bool EchoAvailable();

} // namespace qorsa::rooms
