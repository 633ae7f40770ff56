#include "lobbyd/lobby_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qorsa::lobbyd {

namespace {

bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The numeric host of a socket address; an IPv4 peer on an IPv6 socket is shown as IPv4, since
// that is the address the other drivers' games connect to.
std::string HostOf(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        }
    }
    return text;
}

int PortOf(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    }
    if (addr.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    }
    return 0;
}

} // namespace

LobbyServer::LobbyServer(AccountStore& store, LobbySettings settings)
    : m_lobby(store, *this, std::move(settings)) {}

LobbyServer::~LobbyServer() {
    CloseAll();
    if (m_listenFd >= 0) {
        close(m_listenFd);
    }
}

std::optional<std::string> LobbyServer::Listen(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found) !=
        0) {
        return std::nullopt;
    }
    int fd = -1;
    for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            continue;
        }
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 64) != 0 ||
            !SetNonBlocking(fd)) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        return std::nullopt;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    m_listenFd = fd;
    return HostOf(bound) + ":" + std::to_string(PortOf(bound));
}

void LobbyServer::Run(int stopFd) {
    std::vector<pollfd> fds;
    std::vector<ClientId> ids;
    for (;;) {
        fds.clear();
        ids.clear();
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        for (const auto& [id, c] : m_connections) {
            short events = POLLIN;
            if (!c.output.empty()) {
                events |= POLLOUT;
            }
            fds.push_back({c.fd, events, 0});
            ids.push_back(id);
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            Accept();
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto revents = fds[i + 2].revents;
            if (revents == 0 || !m_connections.count(ids[i])) {
                continue;
            }
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                ReadFrom(ids[i]);
            }
            if (m_connections.count(ids[i]) && (revents & POLLOUT)) {
                Flush(ids[i]);
            }
        }
        // Anything said while handling this round goes out now; dropped clients are closed,
        // which may make the lobby tell others more, so repeat until nothing is left to close.
        for (bool again = true; again;) {
            again = false;
            std::vector<ClientId> all;
            for (const auto& [id, c] : m_connections) {
                all.push_back(id);
            }
            for (const auto id : all) {
                const auto it = m_connections.find(id);
                if (it == m_connections.end()) {
                    continue;
                }
                if (it->second.closing) {
                    const int fd = it->second.fd;
                    m_connections.erase(it);
                    m_lobby.Disconnect(id);
                    close(fd);
                    again = true;
                } else if (!it->second.output.empty()) {
                    Flush(id);
                    again = again || m_connections[id].closing;
                }
            }
        }
    }
    CloseAll();
}

void LobbyServer::Send(ClientId client, std::string_view bytes) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end() || it->second.closing) {
        return;
    }
    if (it->second.output.size() + bytes.size() > kOutputLimit) {
        it->second.closing = true;
        it->second.output.clear();
        // The lobby drops the client after the current command; the socket closes then.
        return;
    }
    it->second.output.append(bytes);
}

void LobbyServer::Close(ClientId client) {
    const auto it = m_connections.find(client);
    if (it != m_connections.end()) {
        it->second.closing = true;
        it->second.output.clear();
    }
}

void LobbyServer::Accept() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const ClientId id = m_lobby.Connect(HostOf(peer));
        m_connections[id] = Connection{fd, {}, false};
    }
}

void LobbyServer::ReadFrom(ClientId client) {
    char buffer[65536];
    // A bounded number of reads per round, so one busy client cannot starve the others.
    for (int round = 0; round < 16; ++round) {
        const auto it = m_connections.find(client);
        if (it == m_connections.end() || it->second.closing) {
            return;
        }
        const ssize_t n = recv(it->second.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_lobby.Receive(client, std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (!TryAgain(client, n)) {
            return;
        }
    }
}

void LobbyServer::Flush(ClientId client) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end()) {
        return;
    }
    auto& c = it->second;
    while (!c.output.empty()) {
        const ssize_t n = send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL);
        if (n > 0) {
            c.output.erase(0, static_cast<std::size_t>(n));
        } else if (!TryAgain(client, n)) {
            return;
        }
    }
}

bool LobbyServer::TryAgain(ClientId client, ssize_t result) {
    if (result < 0 && errno == EINTR) {
        return true;
    }
    if (result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        Drop(client);
    }
    return false;
}

// The peer has gone: the lobby forgets it first, so that what it tells the others goes out.
void LobbyServer::Drop(ClientId client) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end()) {
        return;
    }
    it->second.closing = true;
    it->second.output.clear();
    m_lobby.Disconnect(client);
}

void LobbyServer::CloseAll() {
    for (auto& [id, c] : m_connections) {
        close(c.fd);
    }
    m_connections.clear();
}

} // namespace qorsa::lobbyd
