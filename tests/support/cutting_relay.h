#pragma once
// A TCP relay on 127.0.0.1 in front of a real peer that takes any number of connections in turn
// and can cut every stream it carries at once, as a broken network path would: the program sees
// its connection end while the peer stays up. It can also hold one of the peer's messages back
// for a while, as a slow path would, or end a stream right after one, and counts the lines the
// program sent.
#include "support/tcp_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qorsa::test {

class CuttingRelay {
public:
    explicit CuttingRelay(int targetPort) : m_target(targetPort) {
        m_thread = std::thread([this] { Run(); });
    }
    ~CuttingRelay() {
        m_stop = true;
        m_thread.join();
        CloseAll();
    }
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    int Port() const { return m_listener.Port(); }
    // Connections the program has made through the relay so far.
    int Accepted() const { return m_accepted; }
    // Ends every stream now; later connections are relayed again.
    void Cut() { m_cut = true; }
    // While held, a new connection waits in the listen queue: the program's connect completes
    // and what it sends is kept, but nothing reaches the peer until the hold ends.
    void HoldNewConnections(bool hold) { m_holdNew = hold; }
    // The next message from the peer (each ends with ';') that starts with `prefix` reaches the
    // program `ms` after it came, and with it everything the peer sent after it.
    void HoldNextMessage(const std::string& prefix, std::chrono::milliseconds ms) {
        const std::lock_guard lock(m_mutex);
        m_trap = {prefix, ms};
    }
    // The next message from the peer that starts with `prefix` is the last of its stream: the
    // program reads it and then sees its connection end.
    void CutAfterNextMessage(const std::string& prefix) {
        const std::lock_guard lock(m_mutex);
        m_trap = {prefix, std::nullopt};
    }
    // Whether a message held by HoldNextMessage has come and been let through.
    bool Released() const {
        const std::lock_guard lock(m_mutex);
        return m_released;
    }
    // Whether such a message has come and is held back now.
    bool Holding() const {
        const std::lock_guard lock(m_mutex);
        return m_holding;
    }
    // A held message goes on now, however long it was to wait.
    void ReleaseHeld() {
        const std::lock_guard lock(m_mutex);
        m_releaseNow = true;
    }
    // Lines the program has sent through the relay that start with `prefix`.
    int LinesSent(const std::string& prefix) const {
        const std::lock_guard lock(m_mutex);
        int count = 0;
        for (std::size_t at = 0; at < m_sent.size();) {
            const std::size_t end = m_sent.find('\n', at);
            count += m_sent.compare(at, prefix.size(), prefix) == 0;
            at = end == std::string::npos ? m_sent.size() : end + 1;
        }
        return count;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Pair {
        int client;
        int server;
        // The peer's bytes not yet passed on: an unfinished message while a hold is armed, or
        // everything from the held message on.
        std::string kept;
        std::optional<Clock::time_point> releaseAt;
    };

    void CloseAll() {
        for (const Pair& p : m_pairs) {
            ::shutdown(p.client, SHUT_RDWR);
            ::close(p.client);
            ::close(p.server);
        }
        m_pairs.clear();
    }

    void Run() {
        char buffer[65536];
        while (!m_stop) {
            if (m_cut.exchange(false)) {
                CloseAll();
            }
            std::vector<pollfd> fds{
                {m_holdNew ? -1 : m_listener.Descriptor(), static_cast<short>(POLLIN), 0}};
            for (const Pair& p : m_pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            // A quiet turn still lets a held message go when its time has come.
            if (::poll(fds.data(), fds.size(), 20) < 0) {
                continue;
            }
            // Only the pairs polled above have entries in fds; a new one waits for the next turn.
            const std::size_t polled = m_pairs.size();
            std::vector<Pair> kept;
            if (fds[0].revents & POLLIN) {
                const int client = m_listener.Accept(std::chrono::milliseconds(0));
                if (client >= 0) {
                    ++m_accepted;
                    const int server = ConnectLoopback(m_target);
                    if (server >= 0) {
                        kept.push_back({client, server, {}, {}});
                    } else {
                        // The peer is down: the program sees its connection end at once.
                        ::close(client);
                    }
                }
            }
            for (std::size_t i = 0; i < polled; ++i) {
                Pair& p = m_pairs[i];
                bool open = true;
                for (int side = 0; side < 2 && open; ++side) {
                    const pollfd& f = fds[1 + 2 * i + side];
                    if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) {
                        continue;
                    }
                    open = Relay(p, side, buffer, ::recv(f.fd, buffer, sizeof buffer, 0));
                }
                open = open && PassOn(p);
                if (open) {
                    kept.push_back(std::move(p));
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            m_pairs = std::move(kept);
        }
    }

    // The program's bytes go on at once; the peer's wait for PassOn.
    bool Relay(Pair& p, int side, const char* data, ssize_t got) {
        if (got <= 0) {
            return false;
        }
        if (side == 1) {
            p.kept.append(data, static_cast<std::size_t>(got));
            return true;
        }
        Note(data, got);
        return SendAll(p.server, data, got);
    }

    static bool SendAll(int to, const char* data, ssize_t size) {
        return ::send(to, data, static_cast<size_t>(size), MSG_NOSIGNAL) == size;
    }

    void Note(const char* data, ssize_t size) {
        const std::lock_guard lock(m_mutex);
        m_sent.append(data, static_cast<std::size_t>(size));
    }

    // Sends on what the peer sent, but for a held message and what came after it.
    bool PassOn(Pair& p) {
        const std::lock_guard lock(m_mutex);
        if (p.releaseAt) {
            if (Clock::now() < *p.releaseAt && !m_releaseNow) {
                return true;
            }
            p.releaseAt.reset();
            m_released = true;
            m_holding = false;
            m_releaseNow = false;
        }
        std::size_t upTo = p.kept.size();
        bool last = false;
        if (m_trap) {
            // Whole messages only, up to the one the trap waits for.
            upTo = 0;
            for (std::size_t end; (end = p.kept.find(';', upTo)) != std::string::npos;) {
                if (p.kept.compare(upTo, m_trap->prefix.size(), m_trap->prefix) == 0) {
                    if (m_trap->holdFor) {
                        p.releaseAt = Clock::now() + *m_trap->holdFor;
                        m_holding = true;
                    } else {
                        upTo = end + 1;
                        last = true;
                    }
                    m_trap.reset();
                    break;
                }
                upTo = end + 1;
            }
        }
        const bool sent = SendAll(p.client, p.kept.data(), static_cast<ssize_t>(upTo));
        p.kept.erase(0, upTo);
        return sent && !last;
    }

    int m_target;
    TcpListener m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_holdNew{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::vector<Pair> m_pairs;
    mutable std::mutex m_mutex;
    struct Trap {
        std::string prefix;
        // Empty: the stream ends after the message.
        std::optional<std::chrono::milliseconds> holdFor;
    };
    std::optional<Trap> m_trap;
    bool m_released = false;
    bool m_holding = false;
    bool m_releaseNow = false;
    std::string m_sent;
};

} // namespace qorsa::test
