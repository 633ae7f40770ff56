#pragma once
// A TCP relay on 127.0.0.1 in front of a real peer that takes any number of connections in turn
// and can cut every stream it carries at once, as a broken network path would: the program sees
// its connection end while the peer stays up.
#include "support/tcp_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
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

private:
    struct Pair {
        int client;
        int server;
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
            if (::poll(fds.data(), fds.size(), 20) <= 0) {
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
                        kept.push_back({client, server});
                    } else {
                        // The peer is down: the program sees its connection end at once.
                        ::close(client);
                    }
                }
            }
            for (std::size_t i = 0; i < polled; ++i) {
                const Pair& p = m_pairs[i];
                bool open = true;
                for (int side = 0; side < 2 && open; ++side) {
                    const pollfd& f = fds[1 + 2 * i + side];
                    if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) {
                        continue;
                    }
                    const ssize_t got = ::recv(f.fd, buffer, sizeof buffer, 0);
                    const int to = side == 0 ? p.server : p.client;
                    if (got <= 0 ||
                        ::send(to, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) < 0) {
                        open = false;
                    }
                }
                if (open) {
                    kept.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            m_pairs = std::move(kept);
        }
    }

    int m_target;
    TcpListener m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_holdNew{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::vector<Pair> m_pairs;
};

} // namespace qorsa::test
