#pragma once
// A non-blocking datagram socket: the host probe's only way to reach the host's game.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::platform {

class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;
    // Sends one datagram; false when it could not be handed to the network.
    virtual bool SendTo(const std::string& host, std::uint16_t port, std::string_view bytes) = 0;
    // Reads one pending datagram without waiting; nullopt when none is pending or on an error.
    virtual std::optional<std::string> TryReceive() = 0;
};

// An IPv4 UDP socket bound to `localPort` on all addresses (0: chosen by the system).
// Null when the socket cannot be created or bound.
std::unique_ptr<DatagramSocket> OpenUdpSocket(std::uint16_t localPort, std::string* error = nullptr);

// The port a socket from OpenUdpSocket is bound to (for tests that bind port 0).
std::uint16_t BoundPort(const DatagramSocket& socket);

} // namespace qorsa::platform
