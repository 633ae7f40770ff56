/*
 * Answers host probe requests on a UDP socket through the BSD socket calls. Open binds a
 * non-blocking socket and returns its port; AnswerPending then drains whatever has queued up,
 * replies to exact requests only and returns as soon as the queue is empty. Both work on m_fd,
 * where -1 means closed, and the destructor closes it.
 */
#include "standin/probe_responder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorsa::standin {

bool IsProbeRequest(std::string_view datagram) {
    return datagram == kProbeRequest;
}

std::string_view ProbeReply() {
    static constexpr std::string_view kReply = "<<HPWsock>> TCPAckF1 2002 1.000 qorsa-standin";
    // The reply is 45 characters long; an edit that brought it to the length the client ignores
    // would fail to compile here.
    static_assert(kReply.size() != 20);
    return kReply;
}

ProbeResponder::~ProbeResponder() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::optional<int> ProbeResponder::Open(int port) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return std::nullopt;
    }
    // Beside a lobby client on the same machine whose probe socket may hold the port already.
    const int yes = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    // getsockname writes the bound address back into addr, which is how a request for port 0 ends
    // up returning the port the system picked.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // errno has to be read before close, which may overwrite it.
        m_error = std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return std::nullopt;
    }
    return ntohs(addr.sin_port);
}

int ProbeResponder::AnswerPending() {
    int answered = 0;
    if (m_fd < 0) {
        return answered;
    }
    char buffer[2048];
    for (;;) {
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return answered; // EAGAIN: nothing more waiting; other errors are the sender's
        }
        if (!IsProbeRequest(std::string_view(buffer, static_cast<size_t>(n)))) {
            continue;
        }
        const auto reply = ProbeReply();
        if (::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     fromLen) == static_cast<ssize_t>(reply.size())) {
            ++answered;
        }
    }
}

} // namespace qorsa::standin
