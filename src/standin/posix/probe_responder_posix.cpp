// The probe answer over BSD sockets.
#include "standin/probe_responder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorsa::standin {

ProbeResponder::~ProbeResponder() {
    if (m_socket >= 0) {
        ::close(static_cast<int>(m_socket));
    }
}

std::optional<int> ProbeResponder::Open(int port) {
    // Non-blocking mode is what ends the receive loop in AnswerWithin once the queue is empty; a
    // blocking socket would hang there.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return std::nullopt;
    }
    // Beside a lobby client on the same machine whose probe socket may hold the port already.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    // For port 0 the system picks one at bind, and getsockname writes it back into `addr` for the
    // return value.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Read errno before close, which may overwrite it.
        m_error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    m_socket = fd;
    return ntohs(addr.sin_port);
}

// Waits once for the first datagram, then drains all that are queued without waiting again. A
// timeout, a failed poll or an unopened socket gives 0.
int ProbeResponder::AnswerWithin(std::chrono::milliseconds wait) {
    int answered = 0;
    if (m_socket < 0) {
        return answered;
    }
    const int fd = static_cast<int>(m_socket);
    pollfd fds{fd, POLLIN, 0};
    if (::poll(&fds, 1, static_cast<int>(wait.count())) <= 0) {
        return answered;
    }
    char buffer[2048];
    for (;;) {
        // Reset each round because recvfrom overwrites both, and the reply goes to exactly this
        // sender.
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return answered; // EAGAIN: nothing more waiting; other errors are the sender's
        }
        // Other datagrams are dropped unanswered and uncounted; an empty one arrives as n == 0 and
        // is checked here too.
        if (!IsProbeRequest(std::string_view(buffer, static_cast<size_t>(n)))) {
            continue;
        }
        const auto reply = ProbeReply();
        // Only a reply sent in full counts; a failed send does not stop the loop.
        if (::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     fromLen) == static_cast<ssize_t>(reply.size())) {
            ++answered;
        }
    }
}

} // namespace qorsa::standin
