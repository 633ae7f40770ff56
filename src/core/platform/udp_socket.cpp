/*
 * Implements DatagramSocket on a POSIX descriptor for IPv4 UDP. OpenUdpSocket creates and binds
 * the descriptor, then hands it to a PosixUdpSocket, which closes it on destruction. SendTo and
 * ResolveIpv4 both turn a host into an address through ToAddress, while TryReceive turns one
 * pending packet into a Datagram. BoundPort asks the system for the port of an open socket, and
 * IsLocalAddress tests an address with a short-lived socket of its own.
 */
#include "core/platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorsa::platform {
namespace {

// A dotted address as it is, or a host name resolved, IPv4 only like the socket.
bool ToAddress(const std::string& host, in_addr& address) {
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return true;
    }
    addrinfo hints{};
    // Without this hint the list could start with an IPv6 result, and the cast to sockaddr_in
    // below would misread it.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    // The first result is taken, and copied out before the list that holds it is freed.
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

class PosixUdpSocket final : public DatagramSocket {
public:
    explicit PosixUdpSocket(int fd) : m_fd(fd) {}
    ~PosixUdpSocket() override { ::close(m_fd); }

    bool SendTo(const std::string& host, std::uint16_t port, std::string_view bytes) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        // A host name is looked up again on each send and that lookup can block, even though the
        // socket does not; dotted text needs no lookup.
        if (!ToAddress(host, to.sin_addr)) {
            return false;
        }
        const auto sent = ::sendto(m_fd, bytes.data(), bytes.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // An empty datagram counts as sent, since 0 equals 0; an error gives -1, which matches no
        // size.
        return sent == static_cast<ssize_t>(bytes.size());
    }

    std::optional<Datagram> TryReceive() override {
        // Larger than any IPv4 UDP payload (at most 65507 bytes), so a datagram is never cut
        // short.
        char buffer[65536];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const auto got = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Only a negative count means nothing was read. A count of 0 is a real, empty datagram and
        // is returned with its sender.
        if (got < 0) {
            return std::nullopt;
        }
        Datagram datagram;
        datagram.bytes.assign(buffer, static_cast<size_t>(got));
        char text[INET_ADDRSTRLEN] = {};
        if (from.sin_family == AF_INET && ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)) {
            datagram.fromAddress = text;
            datagram.fromPort = ntohs(from.sin_port);
        }
        return datagram;
    }

    int Descriptor() const override { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<DatagramSocket> OpenUdpSocket(std::uint16_t localPort, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error) {
            *error = std::strerror(errno);
        }
        return nullptr;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // On failure errno is turned into text before close, which could overwrite it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        if (error) {
            *error = std::strerror(errno);
        }
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixUdpSocket>(fd);
}

std::string ResolveIpv4(const std::string& host) {
    in_addr address{};
    char text[INET_ADDRSTRLEN] = {};
    if (!ToAddress(host, address) || !::inet_ntop(AF_INET, &address, text, sizeof text)) {
        return {};
    }
    return text;
}

bool IsLocalAddress(const std::string& address) {
    // The port stays 0, so the system picks a free one and a port already in use cannot make the
    // test fail.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Binding to an address succeeds only where the machine has it.
    const bool own = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return own;
}

std::uint16_t BoundPort(const DatagramSocket& socket) {
    // Only PosixUdpSocket is known to hold a real descriptor; another DatagramSocket, such as a
    // test double, gives 0.
    const auto* posix = dynamic_cast<const PosixUdpSocket*>(&socket);
    if (!posix) {
        return 0;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(posix->Descriptor(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

} // namespace qorsa::platform
