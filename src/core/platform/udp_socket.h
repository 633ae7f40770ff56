#pragma once
// A non-blocking datagram socket: the host probe's only way to reach the host's game.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::platform {

// One received datagram and where it came from.
struct Datagram {
    std::string bytes;
    // The sender's IPv4 address in dotted form and its port.
    std::string fromAddress;
    std::uint16_t fromPort = 0;
};

class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;
    // Sends one datagram; false when it could not be handed to the network.
    virtual bool SendTo(const std::string& host, std::uint16_t port, std::string_view bytes) = 0;
    // Reads one pending datagram without waiting; nullopt when none is pending or on an error.
    virtual std::optional<Datagram> TryReceive() = 0;
    // What to watch for readability (a file descriptor); -1 when there is nothing to watch.
    virtual int Descriptor() const { return -1; }
};

// An IPv4 UDP socket bound to `localPort` on all addresses (0: chosen by the system).
// Null when the socket cannot be created or bound.
std::unique_ptr<DatagramSocket> OpenUdpSocket(std::uint16_t localPort,
                                              std::string* error = nullptr);

// The IPv4 address in dotted form, resolving a host name; empty when it cannot be resolved.
std::string ResolveIpv4(const std::string& host);

// Whether the dotted IPv4 address is one of this machine's own (a socket can be bound to it).
bool IsLocalAddress(const std::string& address);

// The port a socket from OpenUdpSocket is bound to (for tests that bind port 0).
std::uint16_t BoundPort(const DatagramSocket& socket);

} // namespace qorsa::platform
