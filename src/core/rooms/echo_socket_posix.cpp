// An unprivileged ICMP datagram socket where the system allows it (Linux ping_group_range),
// else a raw socket (root or CAP_NET_RAW), else no echo.
#include "core/rooms/echo_packet.h"
#include "core/rooms/echo_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qorsa::rooms {

namespace {

struct IcmpSocket {
    int fd = -1;
    // Replies of a raw socket carry the IP header; a datagram socket's do not.
    bool raw = false;
    ~IcmpSocket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

void OpenIcmp(IcmpSocket& s) {
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd >= 0) {
        s.raw = false;
        return;
    }
    s.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    s.raw = s.fd >= 0;
}

std::optional<in_addr> Resolve(const std::string& host) {
    in_addr addr{};
    if (::inet_pton(AF_INET, host.c_str(), &addr) == 1) {
        return addr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return std::nullopt;
    }
    addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return addr;
}

using EchoClock = std::chrono::steady_clock;

// Sends one echo request to `address`; the identifier its reply will carry.
std::optional<std::uint16_t> SendEchoRequest(const IcmpSocket& s, in_addr address,
                                             EchoClock::time_point start) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    const auto tick = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count());
    std::uint16_t identifier = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    const std::string request = EchoRequest(identifier, tick);
    if (::sendto(s.fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) != static_cast<ssize_t>(request.size())) {
        return std::nullopt;
    }
    if (!s.raw) {
        // The kernel puts the socket's own identifier into the request and its reply.
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
            return std::nullopt;
        }
        identifier = ntohs(local.sin_port);
    }
    return identifier;
}

// A raw socket sees every ICMP message of the machine (our own request on the loopback, other
// programs' replies), so datagrams are read until ours arrives or the wait is over.
std::optional<int> AwaitEchoReply(const IcmpSocket& s, in_addr address, std::uint16_t identifier,
                                  EchoClock::time_point start, EchoClock::time_point deadline) {
    char buffer[kEchoReadSize];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - EchoClock::now())
                .count();
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd p{s.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(s.fd, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (from.sin_addr.s_addr == address.s_addr &&
            IsEchoReply(std::string_view(buffer, static_cast<std::size_t>(n)), s.raw, identifier)) {
            return static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(EchoClock::now() - start)
                    .count());
        }
    }
}

} // namespace

bool EchoAvailable() {
    IcmpSocket s;
    OpenIcmp(s);
    return s.fd >= 0;
}

std::optional<int> MeasureEcho(const std::string& host, int waitMs) {
    const auto address = Resolve(host);
    if (!address) {
        return std::nullopt;
    }
    IcmpSocket s;
    OpenIcmp(s);
    if (s.fd < 0) {
        return std::nullopt;
    }
    const auto start = EchoClock::now();
    const auto identifier = SendEchoRequest(s, *address, start);
    if (!identifier) {
        return std::nullopt;
    }
    return AwaitEchoReply(s, *address, *identifier, start,
                          start + std::chrono::milliseconds(waitMs));
}

} // namespace qorsa::rooms
