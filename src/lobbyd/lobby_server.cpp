#include "lobbyd/lobby_server.h"

#include "lobbyd/address_group.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qorsa::lobbyd {

namespace {

constexpr std::uint64_t kStopTag = ~std::uint64_t{0};
constexpr std::uint64_t kListenTag = kStopTag - 1;
constexpr std::uint64_t kPoolTag = kStopTag - 2;
constexpr std::uint64_t kProbeTag = kStopTag - 3;
constexpr int kProbeReadsPerRound = 64;
constexpr std::uint64_t kPlainListenTag = kStopTag - 4;
constexpr std::uint64_t kReloadTag = kStopTag - 5;
// The first byte of a TLS record that opens a handshake; no lobby command starts with it.
constexpr char kTlsHandshakeRecord = 0x16;
// Accepts per round, so that a connection storm cannot starve the clients already in.
constexpr int kAcceptsPerRound = 256;
// Reads per client per round, for the same reason.
constexpr int kReadsPerRound = 4;
// Password answers per round: a login sends the whole drivers list and tells everybody.
constexpr std::size_t kAnswersPerRound = 4;
// Serves as two limits in Flush: an emptied buffer with more capacity than this is freed, and a
// sent prefix of at least this size may be cut off.
constexpr std::size_t kCompactAfter = 64 * 1024;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kSweepEvery = std::chrono::seconds(1);

// Reads the current flags first so that setting O_NONBLOCK keeps the others. Accepted sockets get
// theirs from accept4 instead.
bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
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

// Registered level-triggered: a descriptor with input left over is reported again next round,
// which is what lets the readers stop at a fixed count.
void AddFd(int epollFd, int fd, std::uint32_t events, std::uint64_t tag) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

void TuneSocket(int fd, const ServerLimits& limits) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A peer that vanished without a word is found by keepalive probes, and one that stops
    // acknowledging what is sent by the user timeout; either ends the connection, so the
    // driver can log in again.
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &limits.keepaliveIdle, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &limits.keepaliveInterval, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &limits.keepaliveCount, sizeof(int));
    const unsigned userTimeoutMs = static_cast<unsigned>(
        (limits.keepaliveIdle + limits.keepaliveInterval * limits.keepaliveCount) * 1000);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

// Both kernel buffers of a connection (the kernel doubles the figure for its own bookkeeping).
void SetBuffers(int fd, int bytes) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// A descriptor held only to be given up when Accept runs out of them. It is -1 if the open fails,
// and Accept then skips that step.
int SpareFd() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Handshakes and logins come in bursts whose buffers (record layers, drivers lists) are freed
// between the sessions that stay; the allocator keeps those pages unless asked to give them back.
void GiveBackFreedPages() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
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
    for (const int fd : {m_listenFd, m_plainListenFd, m_epollFd, m_spareFd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool LobbyServer::UseTls(const std::string& certFile, const std::string& keyFile,
                         std::string& error) {
    return m_tls.Load(certFile, keyFile, error);
}

std::optional<std::string> LobbyServer::Listen(const std::string& address, int port) {
    std::string bound;
    m_listenFd = ListenOn(address, port, bound);
    return m_listenFd < 0 ? std::nullopt : std::optional(bound);
}

std::optional<std::string> LobbyServer::ListenPlain(const std::string& address, int port) {
    std::string bound;
    m_plainListenFd = ListenOn(address, port, bound);
    return m_plainListenFd < 0 ? std::nullopt : std::optional(bound);
}

int LobbyServer::ListenOn(const std::string& address, int port, std::string& boundAddress) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found) !=
        0) {
        return -1;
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
    if (fd >= 0) {
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        boundAddress = HostOf(bound) + ":" + std::to_string(PortOf(bound));
    }
    return fd;
}

void LobbyServer::Run(int stopFd, int reloadFd) {
    AddFd(m_epollFd, stopFd, EPOLLIN, kStopTag);
    AddFd(m_epollFd, m_listenFd, EPOLLIN, kListenTag);
    if (m_plainListenFd >= 0) {
        AddFd(m_epollFd, m_plainListenFd, EPOLLIN, kPlainListenTag);
    }
    if (reloadFd >= 0) {
        AddFd(m_epollFd, reloadFd, EPOLLIN, kReloadTag);
    }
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
            if (tag == kStopTag) {
                stop = true;
            } else if (tag == kReloadTag) {
                Reload(reloadFd);
            } else {
                OnEvent(tag, events[static_cast<std::size_t>(i)].events);
            }
        }
        if (!m_listening && now >= m_acceptPausedUntil) {
            m_listening = true;
            AddFd(m_epollFd, m_listenFd, EPOLLIN, kListenTag);
            if (m_plainListenFd >= 0) {
                AddFd(m_epollFd, m_plainListenFd, EPOLLIN, kPlainListenTag);
            }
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

void LobbyServer::OnEvent(std::uint64_t tag, std::uint32_t what) {
    if (tag == kListenTag || tag == kPlainListenTag) {
        Accept(tag == kListenTag && m_tls.Enabled());
        return;
    }
    if (tag == kPoolTag) {
        m_pool.RunFinished(kAnswersPerRound);
        return;
    }
    if (tag == kProbeTag) {
        ReadProbeAnswers();
        return;
    }
    const auto it = m_connections.find(tag);
    if (it == m_connections.end()) {
        return;
    }
    const Connection& c = it->second;
    if (!c.reading && (what & (EPOLLHUP | EPOLLERR))) {
        // Reported even while reading is paused: the peer is gone.
        Drop(tag);
        return;
    }
    // A TLS handshake or read that waited for room to write goes on when there is room.
    const bool tlsGoesOn = (what & EPOLLOUT) && (c.handshaking || c.tlsWantsWrite);
    if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) || tlsGoesOn) {
        ReadFrom(tag);
    }
    if (what & EPOLLOUT) {
        Flush(tag);
    }
}

// Renewed certificates come without a restart; drivers already in keep their sessions.
void LobbyServer::Reload(int reloadFd) {
    char drain[512];
    while (read(reloadFd, drain, sizeof drain) > 0) {
    }
    if (!m_tls.Enabled()) {
        return;
    }
    std::string error;
    if (m_tls.Reload(error)) {
        std::printf("certificate reloaded\n");
        std::fflush(stdout);
    } else {
        std::fprintf(stderr,
                     "qorsa-lobbyd: cannot reload the certificate (%s); the old one stays in use\n",
                     error.c_str());
    }
}

// What this round said goes out, dropped clients are closed (which may make the lobby tell the
// others more), paused readers whose answer came resume, and the round's writes are committed.
void LobbyServer::FinishRound() {
    for (;;) {
        while (!m_closing.empty()) {
            const ClientId id = m_closing.back();
            m_closing.pop_back();
            CloseNow(id);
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

void LobbyServer::CloseNow(ClientId id) {
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return;
    }
    const int fd = it->second.fd;
    auto& c = it->second;
    if (c.flushOnClose && c.sent < c.output.size()) {
        if (c.tls != nullptr) {
            if (!c.handshaking) {
                TlsWrite(c.tls, c.output.data() + c.sent, c.output.size() - c.sent);
            }
        } else {
            (void)!send(fd, c.output.data() + c.sent, c.output.size() - c.sent,
                        MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    TlsEnd(c.tls, c.flushOnClose);
    const auto count = m_perAddress.find(c.group);
    if (count != m_perAddress.end() && --count->second == 0) {
        m_perAddress.erase(count);
    }
    m_connections.erase(it);
    m_trimDue = true;
    epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    m_lobby.Disconnect(id);
}

void LobbyServer::Sweep(Clock::time_point now) {
    if (std::exchange(m_trimDue, false)) {
        GiveBackFreedPages();
    }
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
    const std::size_t limit = c.loggedIn ? m_limits.outputLimit : m_limits.preLoginOutputLimit;
    if (pending + bytes.size() > limit) {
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

// Unlike Drop this keeps the unsent output. Flush skips a closing connection, so FinishRound makes
// the last attempt to deliver it.
void LobbyServer::Close(ClientId client) {
    const auto it = m_connections.find(client);
    if (it != m_connections.end() && !it->second.closing) {
        it->second.closing = true;
        it->second.flushOnClose = true;
        m_closing.push_back(client);
    }
}

void LobbyServer::Admitted(ClientId client, bool loggedIn) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end() || it->second.loggedIn == loggedIn) {
        return;
    }
    it->second.loggedIn = loggedIn;
    m_trimDue = true;
    SetBuffers(it->second.fd, loggedIn ? m_limits.socketBuffer : m_limits.preLoginSocketBuffer);
}

void LobbyServer::Accept(bool tls) {
    const int listenFd = tls || m_plainListenFd < 0 ? m_listenFd : m_plainListenFd;
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                PauseAccepting(listenFd);
            }
            return;
        }
        std::string address = HostOf(peer);
        std::string group = AddressGroup(address);
        auto& count = m_perAddress[group];
        if (m_connections.size() >= m_limits.maxConnections ||
            count >= m_limits.connectionsPerAddress) {
            if (count == 0) {
                m_perAddress.erase(group);
            }
            close(fd);
            continue;
        }
        // A handshake counts against the limits like any connection.
        SSL* session = tls ? m_tls.NewSession(fd) : nullptr;
        if (tls && session == nullptr) {
            close(fd);
            continue;
        }
        ++count;
        TuneSocket(fd, m_limits);
        SetBuffers(fd, m_limits.preLoginSocketBuffer);
        const ClientId id = m_lobby.Connect(address);
        Connection c;
        c.fd = fd;
        c.tls = session;
        c.handshaking = session != nullptr;
        c.address = std::move(address);
        c.group = std::move(group);
        c.connected = c.lastInput = Clock::now();
        m_connections.emplace(id, std::move(c));
        AddFd(m_epollFd, fd, EPOLLIN, id);
    }
}

// Out of descriptors: frees the spare one to take the waiting connection off the queue and close
// it, then stops listening for a moment instead of being woken again at once by the same full
// queue.
void LobbyServer::PauseAccepting(int listenFd) {
    if (m_spareFd >= 0) {
        close(m_spareFd);
        const int refused = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (refused >= 0) {
            close(refused);
        }
        m_spareFd = SpareFd();
    }
    m_listening = false;
    m_acceptPausedUntil = Clock::now() + kAcceptPause;
    epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_listenFd, nullptr);
    if (m_plainListenFd >= 0) {
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_plainListenFd, nullptr);
    }
}

void LobbyServer::Watch(ClientId client, Connection& c) {
    epoll_event ev{};
    ev.events = (c.reading ? EPOLLIN : 0u) | (c.writing || c.tlsWantsWrite ? EPOLLOUT : 0u);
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
        auto& c = it->second;
        const std::size_t n = c.tls != nullptr ? ReadTls(client, c, buffer, sizeof buffer)
                                               : ReadPlain(client, c, buffer, sizeof buffer);
        if (n == 0) {
            return;
        }
        c.lastInput = Clock::now();
        m_lobby.Receive(client, std::string_view(buffer, n));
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
    }
}

std::size_t LobbyServer::ReadPlain(ClientId client, Connection& c, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = recv(c.fd, buffer, size, 0);
        if (n > 0) {
            if (std::exchange(c.fresh, false) && buffer[0] == kTlsHandshakeRecord) {
                // A TLS client at the plain port: told at once by the end of the connection,
                // instead of waiting for a server hello that never comes.
                Drop(client);
                return 0;
            }
            return static_cast<std::size_t>(n);
        }
        if (!TryAgain(client, n)) {
            return 0;
        }
    }
}

std::size_t LobbyServer::ReadTls(ClientId client, Connection& c, char* buffer, std::size_t size) {
    const bool wanted = std::exchange(c.tlsWantsWrite, false);
    TlsResult result{TlsState::Done};
    if (c.handshaking) {
        // Whatever is not a TLS client hello ends the handshake, and the connection, at once.
        result.state = TlsHandshake(c.tls);
        if (result.state == TlsState::Done) {
            c.handshaking = false;
            m_trimDue = true;
            // Answers that came before the end of the handshake go out now.
            Flush(client);
        }
    }
    if (c.closing) {
        return 0;
    }
    if (!c.handshaking && result.state == TlsState::Done) {
        // The buffer holds a whole record (16 KiB at most), so OpenSSL keeps no decrypted bytes
        // back that epoll would not report.
        result = TlsRead(c.tls, buffer, size);
    }
    switch (result.state) {
    case TlsState::Done:
        break;
    case TlsState::WantWrite:
        c.tlsWantsWrite = true;
        break;
    case TlsState::WantRead:
        break;
    case TlsState::Failed:
        Drop(client);
        return 0;
    }
    if (wanted != c.tlsWantsWrite) {
        Watch(client, c);
    }
    return result.state == TlsState::Done ? result.bytes : 0;
}

void LobbyServer::Flush(ClientId client) {
    const auto it = m_connections.find(client);
    if (it == m_connections.end() || it->second.closing) {
        return;
    }
    auto& c = it->second;
    while (c.sent < c.output.size() && WriteSome(client, c)) {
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

bool LobbyServer::WriteSome(ClientId client, Connection& c) {
    const char* data = c.output.data() + c.sent;
    const std::size_t size = c.output.size() - c.sent;
    if (c.tls == nullptr) {
        const ssize_t n = send(c.fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
            return true;
        }
        return TryAgain(client, n);
    }
    if (c.handshaking) {
        // Kept until the handshake is done; ReadTls flushes then.
        return false;
    }
    const TlsResult result = TlsWrite(c.tls, data, size);
    if (result.state == TlsState::Done) {
        c.sent += result.bytes;
        return true;
    }
    if (result.state == TlsState::Failed) {
        Drop(client);
    }
    return false;
}

// Judges a recv or send that returned no bytes, and must be called before anything else changes
// errno. True means interrupted, so repeat the call. A result of 0 or a real error drops the
// client, while a socket that would block just ends the loop for now.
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
    // Unsent output is thrown away, as the peer will not read it. A client already marked by Close
    // never gets here, so its last lines are kept.
    it->second.closing = true;
    it->second.output.clear();
    it->second.sent = 0;
    m_closing.push_back(client);
}

void LobbyServer::CloseAll() {
    for (auto& [id, c] : m_connections) {
        TlsEnd(c.tls, false);
        close(c.fd);
    }
    m_connections.clear();
    m_perAddress.clear();
}

} // namespace qorsa::lobbyd
