#include "lobbyd/lobby_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qorsa::lobbyd {

namespace {

constexpr std::uint64_t kStopTag = ~std::uint64_t{0};
constexpr std::uint64_t kListenTag = kStopTag - 1;
constexpr std::uint64_t kPoolTag = kStopTag - 2;
constexpr std::uint64_t kProbeTag = kStopTag - 3;
constexpr int kProbeReadsPerRound = 64;
// Accepts per round, so that a connection storm cannot starve the clients already in.
constexpr int kAcceptsPerRound = 256;
// Reads per client per round, for the same reason.
constexpr int kReadsPerRound = 4;
// Password answers per round: a login sends the whole drivers list and tells everybody.
constexpr std::size_t kAnswersPerRound = 4;
constexpr std::size_t kCompactAfter = 64 * 1024;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kSweepEvery = std::chrono::seconds(1);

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

void AddFd(int epollFd, int fd, std::uint32_t events, std::uint64_t tag) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

int SpareFd() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

LobbyServer::LobbyServer(AccountStore& store, HashStrength strength, LobbySettings settings,
                         ServerLimits limits)
    : m_store(store), m_pool(limits.hashThreads, limits.hashQueue),
      m_lobby(store, m_pool, PasswordHasher(strength), *this, std::move(settings)),
      m_limits(limits), m_epollFd(epoll_create1(EPOLL_CLOEXEC)), m_spareFd(SpareFd()) {
    if (m_probe) {
        m_lobby.AttachProbe(m_probe.get());
    }
}

LobbyServer::~LobbyServer() {
    CloseAll();
    for (const int fd : {m_listenFd, m_epollFd, m_spareFd}) {
        if (fd >= 0) {
            close(fd);
        }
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
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0 ||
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
    AddFd(m_epollFd, stopFd, EPOLLIN, kStopTag);
    AddFd(m_epollFd, m_listenFd, EPOLLIN, kListenTag);
    AddFd(m_epollFd, m_pool.EventFd(), EPOLLIN, kPoolTag);
    if (m_probe) {
        AddFd(m_epollFd, m_probe->Descriptor(), EPOLLIN, kProbeTag);
    }
    m_listening = true;
    m_nextSweep = Clock::now() + kSweepEvery;
    std::vector<epoll_event> events(512);
    for (bool stop = false; !stop;) {
        auto now = Clock::now();
        auto wake = m_nextSweep;
        if (const auto due = m_lobby.NextWake()) {
            wake = std::min(wake, *due);
        }
        if (!m_listening) {
            wake = std::min(wake, m_acceptPausedUntil);
        }
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        const int n = epoll_wait(m_epollFd, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(std::clamp<long long>(waitMs, 0, 1000)));
        if (n < 0 && errno != EINTR) {
            break;
        }
        now = Clock::now();
        m_lobby.Tick(now);
        for (int i = 0; i < n; ++i) {
            const auto tag = events[static_cast<std::size_t>(i)].data.u64;
            const auto what = events[static_cast<std::size_t>(i)].events;
            if (tag == kStopTag) {
                stop = true;
            } else if (tag == kListenTag) {
                Accept();
            } else if (tag == kPoolTag) {
                m_pool.RunFinished(kAnswersPerRound);
            } else if (tag == kProbeTag) {
                ReadProbeAnswers();
            } else {
                const auto it = m_connections.find(tag);
                const bool paused = it != m_connections.end() && !it->second.reading;
                if (paused && (what & (EPOLLHUP | EPOLLERR))) {
                    // Reported even while reading is paused: the peer is gone.
                    Drop(tag);
                } else if (what & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                    ReadFrom(tag);
                }
                if (what & EPOLLOUT) {
                    Flush(tag);
                }
            }
        }
        if (!m_listening && now >= m_acceptPausedUntil) {
            m_listening = true;
            AddFd(m_epollFd, m_listenFd, EPOLLIN, kListenTag);
        }
        if (now >= m_nextSweep) {
            Sweep(now);
            m_nextSweep = now + kSweepEvery;
        }
        FinishRound();
    }
    CloseAll();
}

// The answers waiting on the probe socket, a bounded number per round; only who sent how much
// counts, never what.
void LobbyServer::ReadProbeAnswers() {
    for (int i = 0; i < kProbeReadsPerRound; ++i) {
        const auto datagram = m_probe->TryReceive();
        if (!datagram) {
            return;
        }
        m_lobby.ProbeAnswer(datagram->fromAddress, datagram->fromPort, datagram->bytes.size());
    }
}

// What this round said goes out, dropped clients are closed (which may make the lobby tell the
// others more), paused readers whose answer came resume, and the round's writes are committed.
void LobbyServer::FinishRound() {
    for (;;) {
        while (!m_closing.empty()) {
            const ClientId id = m_closing.back();
            m_closing.pop_back();
            const auto it = m_connections.find(id);
            if (it == m_connections.end()) {
                continue;
            }
            const int fd = it->second.fd;
            auto& c = it->second;
            if (c.flushOnClose && c.sent < c.output.size()) {
                (void)!send(fd, c.output.data() + c.sent, c.output.size() - c.sent,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            const auto count = m_perAddress.find(it->second.address);
            if (count != m_perAddress.end() && --count->second == 0) {
                m_perAddress.erase(count);
            }
            m_connections.erase(it);
            epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
            close(fd);
            m_lobby.Disconnect(id);
        }
        if (m_dirty.empty()) {
            break;
        }
        std::vector<ClientId> dirty;
        dirty.swap(m_dirty);
        for (const auto id : dirty) {
            const auto it = m_connections.find(id);
            if (it != m_connections.end()) {
                it->second.dirty = false;
                if (!it->second.closing) {
                    Flush(id);
                }
            }
        }
    }
    for (std::size_t i = 0; i < m_paused.size();) {
        const auto it = m_connections.find(m_paused[i]);
        if (it == m_connections.end() || !m_lobby.Waiting(m_paused[i])) {
            if (it != m_connections.end() && !it->second.closing) {
                it->second.reading = true;
                Watch(it->first, it->second);
            }
            m_paused[i] = m_paused.back();
            m_paused.pop_back();
        } else {
            ++i;
        }
    }
    m_store.Commit();
}

void LobbyServer::Sweep(Clock::time_point now) {
    for (auto& [id, c] : m_connections) {
        if (c.closing) {
            continue;
        }
        const bool late = !m_lobby.LoggedIn(id) && now - c.connected >= m_limits.loginTimeout;
        const bool idle =
            m_limits.idleTimeout.count() > 0 && now - c.lastInput >= m_limits.idleTimeout;
        if (late || idle) {
            Drop(id);
        }
    }
}

void LobbyServer::Send(ClientId client, std::string_view bytes) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end() || it->second.closing) {
        return;
    }
    auto& c = it->second;
    const std::size_t pending = c.output.size() - c.sent;
    if (pending + bytes.size() > m_limits.outputLimit) {
        // Not reading: the lobby forgets the client when the round ends.
        Drop(client);
        return;
    }
    c.output.append(bytes);
    if (!c.dirty) {
        c.dirty = true;
        m_dirty.push_back(client);
    }
}

void LobbyServer::Close(ClientId client) {
    const auto it = m_connections.find(client);
    if (it != m_connections.end() && !it->second.closing) {
        it->second.closing = true;
        it->second.flushOnClose = true;
        m_closing.push_back(client);
    }
}

void LobbyServer::Accept() {
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: free the spare one to take the waiting connection off the
                // queue and close it, then stop listening for a moment instead of being woken
                // again at once by the same full queue.
                if (m_spareFd >= 0) {
                    close(m_spareFd);
                    const int refused = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (refused >= 0) {
                        close(refused);
                    }
                    m_spareFd = SpareFd();
                }
                m_listening = false;
                m_acceptPausedUntil = Clock::now() + kAcceptPause;
                epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_listenFd, nullptr);
            }
            return;
        }
        std::string address = HostOf(peer);
        auto& count = m_perAddress[address];
        if (m_connections.size() >= m_limits.maxConnections ||
            count >= m_limits.connectionsPerAddress) {
            if (count == 0) {
                m_perAddress.erase(address);
            }
            close(fd);
            continue;
        }
        ++count;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A peer that vanished without a word is found by keepalive probes, and one that stops
        // acknowledging what is sent by the user timeout; either ends the connection, so the
        // driver can log in again.
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &m_limits.keepaliveIdle, sizeof(int));
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &m_limits.keepaliveInterval, sizeof(int));
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &m_limits.keepaliveCount, sizeof(int));
        const unsigned userTimeoutMs = static_cast<unsigned>(
            (m_limits.keepaliveIdle + m_limits.keepaliveInterval * m_limits.keepaliveCount) * 1000);
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
        const ClientId id = m_lobby.Connect(address);
        Connection c;
        c.fd = fd;
        c.address = std::move(address);
        c.connected = c.lastInput = Clock::now();
        m_connections.emplace(id, std::move(c));
        AddFd(m_epollFd, fd, EPOLLIN, id);
    }
}

void LobbyServer::Watch(ClientId client, Connection& c) {
    epoll_event ev{};
    ev.events = (c.reading ? EPOLLIN : 0u) | (c.writing ? EPOLLOUT : 0u);
    ev.data.u64 = client;
    epoll_ctl(m_epollFd, EPOLL_CTL_MOD, c.fd, &ev);
}

void LobbyServer::ReadFrom(ClientId client) {
    char buffer[65536];
    for (int round = 0; round < kReadsPerRound; ++round) {
        const auto it = m_connections.find(client);
        if (it == m_connections.end() || it->second.closing || !it->second.reading) {
            return;
        }
        const ssize_t n = recv(it->second.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            it->second.lastInput = Clock::now();
            m_lobby.Receive(client, std::string_view(buffer, static_cast<std::size_t>(n)));
            // The asker's answer goes out at once, ahead of the round's broadcasts.
            Flush(client);
            // While its password is checked the client's further input stays in the socket.
            const auto again = m_connections.find(client);
            if (again != m_connections.end() && !again->second.closing && m_lobby.Waiting(client)) {
                again->second.reading = false;
                Watch(client, again->second);
                m_paused.push_back(client);
                return;
            }
        } else if (!TryAgain(client, n)) {
            return;
        }
    }
}

void LobbyServer::Flush(ClientId client) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end() || it->second.closing) {
        return;
    }
    auto& c = it->second;
    while (c.sent < c.output.size()) {
        const ssize_t n =
            send(c.fd, c.output.data() + c.sent, c.output.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
        } else if (!TryAgain(client, n)) {
            break;
        }
    }
    if (c.closing) {
        return;
    }
    if (c.sent == c.output.size()) {
        // A big burst (the drivers list at login) leaves no big buffer behind for every client.
        if (c.output.capacity() > kCompactAfter) {
            std::string().swap(c.output);
        }
        c.output.clear();
        c.sent = 0;
    } else if (c.sent >= kCompactAfter && c.sent * 2 >= c.output.size()) {
        c.output.erase(0, c.sent);
        c.sent = 0;
    }
    const bool writing = c.sent < c.output.size();
    if (writing != c.writing) {
        c.writing = writing;
        Watch(client, c);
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

// The peer has gone or must go; the lobby forgets it when the round ends, and what it tells
// the others then goes out.
void LobbyServer::Drop(ClientId client) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end() || it->second.closing) {
        return;
    }
    it->second.closing = true;
    it->second.output.clear();
    it->second.sent = 0;
    m_closing.push_back(client);
}

void LobbyServer::CloseAll() {
    for (auto& [id, c] : m_connections) {
        close(c.fd);
    }
    m_connections.clear();
    m_perAddress.clear();
}

} // namespace qorsa::lobbyd
