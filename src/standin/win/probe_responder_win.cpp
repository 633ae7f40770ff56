// The probe answer over Winsock, as the games answer it on their home system.
#include "standin/probe_responder.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace qorsa::standin {
namespace {

// Reads the last error, so it has to run before closesocket or WSACleanup can change it.
std::string WinsockError(const char* step) {
    return std::string(step) + " failed (Winsock error " + std::to_string(::WSAGetLastError()) +
           ")";
}

SOCKET Handle(std::intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

} // namespace

// Each successful WSAStartup needs its own WSACleanup. Open cleans up after its own failures and
// sets m_socket only on success, so a failed Open leaves nothing to undo here.
ProbeResponder::~ProbeResponder() {
    if (m_socket != -1) {
        ::closesocket(Handle(m_socket));
        ::WSACleanup();
    }
}

std::optional<int> ProbeResponder::Open(int port) {
    WSADATA data;
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before it
    // has succeeded.
    if (const int rc = ::WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
        m_error = "WSAStartup failed (Winsock error " + std::to_string(rc) + ")";
        return std::nullopt;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        m_error = WinsockError("socket");
        ::WSACleanup();
        return std::nullopt;
    }
    // AnswerWithin reads until the queue is empty and would hang in recvfrom after the last
    // datagram if the socket blocked.
    u_long nonBlocking = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<u_short>(port));
    int len = sizeof addr;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        m_error = WinsockError("bind");
        ::closesocket(s);
        ::WSACleanup();
        return std::nullopt;
    }
    m_socket = static_cast<std::intptr_t>(s);
    return ntohs(addr.sin_port);
}

// Waits once in select, then drains the queue without waiting again, so a datagram that arrives
// early also ends the wait early.
int ProbeResponder::AnswerWithin(std::chrono::milliseconds wait) {
    int answered = 0;
    if (m_socket == -1) {
        return answered;
    }
    const SOCKET s = Handle(m_socket);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    // timeval takes seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval timeout{static_cast<long>(wait.count() / 1000),
                    static_cast<long>((wait.count() % 1000) * 1000)};
    // Zero is a timeout and a negative result an error; Winsock ignores the first argument.
    if (::select(0, &readable, nullptr, nullptr, &timeout) <= 0) {
        return answered;
    }
    char buffer[2048];
    for (;;) {
        sockaddr_storage from{};
        // recvfrom overwrites this with the size of the sender's address, so it is set afresh for
        // each datagram.
        int fromLen = sizeof from;
        const int n =
            ::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n == SOCKET_ERROR) {
            // WSAEWOULDBLOCK: nothing more waiting. WSAECONNRESET reports that an earlier
            // answer could not be delivered; the next datagram may still be there.
            if (::WSAGetLastError() == WSAECONNRESET) {
                continue;
            }
            return answered;
        }
        if (!IsProbeRequest(std::string_view(buffer, static_cast<size_t>(n)))) {
            continue;
        }
        const auto reply = ProbeReply();
        // Only a reply sent whole is counted; after a failed send the loop moves on to the next
        // datagram.
        if (::sendto(s, reply.data(), static_cast<int>(reply.size()), 0,
                     reinterpret_cast<sockaddr*>(&from),
                     fromLen) == static_cast<int>(reply.size())) {
            ++answered;
        }
    }
}

} // namespace qorsa::standin
