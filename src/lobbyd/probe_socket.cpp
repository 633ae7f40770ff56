#include "lobbyd/probe_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorsa::lobbyd {

namespace {
// Enough for one round of answers from every series at once; the rest wait for the next round.
constexpr int kReadsPerRound = 64;
} // namespace

ProbeSocket::ProbeSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

ProbeSocket::~ProbeSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ProbeSocket::SendProbe(const std::string& address, std::uint16_t port,
                            std::string_view bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // A host seen over IPv6 has no address the game could be reached on.
    if (m_fd < 0 || ::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
        return;
    }
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

void ProbeSocket::Drain(const Arrived& arrived) {
    for (int i = 0; m_fd >= 0 && i < kReadsPerRound; ++i) {
        char buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        arrived(text, ntohs(from.sin_port), static_cast<std::size_t>(n));
    }
}

} // namespace qorsa::lobbyd
