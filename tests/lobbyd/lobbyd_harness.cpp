/*
 * Drives a lobby server over plain or TLS sockets and gathers what it answers. Nothing reads in
 * the background: bytes arrive only while a caller waits, when ReadSome appends them to m_partial
 * and moves each complete message to m_messages. WaitFor and Sync share the cursor m_next, so a
 * message one of them has passed is not offered again by the other. The free functions open
 * sockets from a chosen local address, run a test body in a private network namespace, and build
 * room and chat payloads.
 */
#include "lobbyd_harness.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace qorsa::lobbyd::testing {

namespace {

// Generous bound for any single wait; tests never depend on how fast the answer comes.
constexpr int kWaitMs = 10000;

} // namespace

std::string LobbydBinary() {
    return test::LobbydBinary();
}

LobbyClient::LobbyClient(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

// A missing or failed dial leaves m_fd at -1, so Connected() is false. Otherwise m_fd only borrows
// the descriptor of m_tls, for poll and shutdown.
LobbyClient::LobbyClient(std::unique_ptr<test::TlsDial> tls) : m_tls(std::move(tls)) {
    if (m_tls == nullptr || !m_tls->Ok()) {
        m_tls.reset();
    } else {
        m_fd = m_tls->Descriptor();
    }
}

LobbyClient::LobbyClient(const std::string& host, int port, const std::string& source)
    : m_fd(ConnectFrom(host, port, source)) {}

int ConnectFrom(const std::string& host, int port, const std::string& source) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* to = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &to) != 0) {
        return -1;
    }
    int fd = socket(to->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addrinfo* from = nullptr;
    // The bind has to come before connect, which would otherwise pick the local address itself.
    // Port "0" lets the kernel choose a free local port.
    if (fd >= 0 && !source.empty() &&
        (getaddrinfo(source.c_str(), "0", &hints, &from) != 0 ||
         bind(fd, from->ai_addr, from->ai_addrlen) != 0)) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0 && connect(fd, to->ai_addr, to->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    if (from) {
        freeaddrinfo(from);
    }
    freeaddrinfo(to);
    return fd;
}

bool RunInOwnNetwork(const std::vector<std::string>& addresses, const std::function<void()>& body) {
    bool ready = false;
    // A namespace belongs to the thread that made it; the test's own thread keeps the machine's.
    std::thread inside([&] {
        // unshare moves only the calling thread, and the child processes of std::system inherit
        // its namespace, so both ip commands configure the new one. Its loopback starts down.
        if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
            return;
        }
        for (const auto& address : addresses) {
            // nodad skips duplicate address detection, so an IPv6 address can be bound at once.
            if (std::system(("ip addr add " + address + " dev lo nodad").c_str()) != 0) {
                return;
            }
        }
        // Set before the body runs: the result reports the setup, not how the body fared.
        ready = true;
        body();
    });
    inside.join();
    return ready;
}

LobbyClient::~LobbyClient() {
    // A TLS connection's descriptor belongs to it.
    if (m_fd >= 0 && m_tls == nullptr) {
        close(m_fd);
    }
}

void LobbyClient::Send(std::string_view command) {
    SendRaw(std::string(command) + "\r\n");
}

void LobbyClient::SendRaw(std::string_view bytes) {
    // A write may take only part of the bytes, so the loop goes on with the rest. Failure is
    // silent; callers notice it in a later wait.
    while (m_fd >= 0 && !bytes.empty()) {
        const ssize_t n = m_tls != nullptr ? SSL_write(m_tls->Session(), bytes.data(),
                                                       static_cast<int>(bytes.size()))
                                           : send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool LobbyClient::ReadSome(int timeoutMs) {
    if (m_fd < 0 || m_closed) {
        return false;
    }
    pollfd p{m_fd, POLLIN, 0};
    // Bytes already decrypted sit inside the TLS session, where poll on the descriptor cannot see
    // them.
    const bool held = m_tls != nullptr && SSL_pending(m_tls->Session()) > 0;
    if (!held && poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    char buf[65536];
    const ssize_t n = m_tls != nullptr ? SSL_read(m_tls->Session(), buf, sizeof buf)
                                       : recv(m_fd, buf, sizeof buf, 0);
    // End of stream and errors both mark the connection closed for good; messages already queued
    // stay readable.
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_partial.append(buf, static_cast<std::size_t>(n));
    std::size_t pos;
    // "A;B;C" queues A and B and keeps C in m_partial until a later read brings its ";".
    while ((pos = m_partial.find(';')) != std::string::npos) {
        m_messages.push_back(m_partial.substr(0, pos));
        m_partial.erase(0, pos + 1);
    }
    return true;
}

void LobbyClient::ShutdownWrite() {
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_WR);
    }
}

std::optional<std::string> LobbyClient::WaitFor(std::string_view prefix) {
    return WaitFor(prefix, kWaitMs);
}

// The queue is scanned before the deadline is checked, so even a bound of 0 finds a message that
// has already been read.
std::optional<std::string> LobbyClient::WaitFor(std::string_view prefix, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        while (m_next < m_messages.size()) {
            const auto& m = m_messages[m_next++];
            if (m.rfind(prefix, 0) == 0) {
                return m;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        ReadSome(std::min(100, boundMs));
        // A closed connection ends the wait early, but only once the queued messages have been
        // examined.
        if (m_closed && m_next >= m_messages.size()) {
            return std::nullopt;
        }
    }
}

std::vector<std::string> LobbyClient::Sync() {
    Send("VERSION:2.117");
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        while (m_next < m_messages.size()) {
            auto m = m_messages[m_next++];
            if (m == "VERSION:OK") {
                return seen;
            }
            seen.push_back(std::move(m));
        }
        ReadSome(100);
        if (m_closed) {
            break;
        }
    }
    // A timeout or a closed connection leaves this marker as the last element, so a comparison
    // with the expected messages shows the cause.
    seen.push_back("<no VERSION answer>");
    return seen;
}

// Messages that arrive during the wait remain queued for WaitFor.
bool LobbyClient::WaitClosed() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!m_closed && std::chrono::steady_clock::now() < deadline) {
        ReadSome(100);
    }
    return m_closed;
}

bool LobbyClient::RegisterAndLogin(const std::string& name, const std::string& password) {
    Send("VERSION:2.117");
    Send("REGISTER:" + name + "," + password + ",Real " + name + "," + name +
         "@example.org,6,56000-512000");
    // An empty optional compares unequal to the text, so a timeout counts as a refusal.
    if (WaitFor("REGISTER:") != "REGISTER:OK") {
        return false;
    }
    Send("LOGIN:" + name + "," + password);
    return WaitFor("LOGIN:") == "LOGIN:OK" && WaitFor("JOIN_CHAT_ROOM:").has_value();
}

std::string RoomRecord(const std::string& host, const std::string& name,
                       const std::string& password, int driverLimit) {
    // An empty password leaves its field empty: host Ace and name R with the defaults begin
    // "0,Ace,N,1.000,,,R,,12,3,Y,Y,4,".
    return "0," + host + ",N,1.000,,," + name + "," + password + ",12,3,Y,Y," +
           std::to_string(driverLimit) +
           ",N,N,N,Y,Y,Y,0,0,,Y,Y,Y,Y,Y,Y,Y,Y,,0,1,1,10,3,,0,,0,11,8,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,"
           "100,,Y,0";
}

std::string ChatPayload(const std::string& sender, const std::string& text) {
    return "1,240,255,Verdana," + sender + ",2,200,16711680,Arial," + text;
}

} // namespace qorsa::lobbyd::testing
