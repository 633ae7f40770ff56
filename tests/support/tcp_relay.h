#pragma once
// A TCP relay on 127.0.0.1 between the program and a real peer: it passes every byte both ways
// and records them, so a test sees what the program sent before it closed its side (a command
// queued at close reaches the peer before the connection ends) and what an eavesdropper on the
// path would read. It can also play a hostile peer: bytes injected go to the program as if the
// real peer had sent them.
#include "support/tcp_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace qorsa::test {

class TcpRelay {
public:
    explicit TcpRelay(int targetPort) : m_target(targetPort) {
        m_thread = std::thread([this] { Run(); });
    }
    ~TcpRelay() {
        m_stop = true;
        m_thread.join();
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int Port() const { return m_listener.Port(); }

    // Every byte relayed so far, both ways: what the program sent, then what the peer sent.
    std::string Recorded() {
        std::lock_guard lock(m_mutex);
        return m_fromClient + m_fromServer;
    }

    // Waits until the program has closed its side of the (first) connection; then returns
    // everything it sent. Empty when it did not close within the time.
    std::string SentBeforeClose(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [this] { return m_clientClosed; })) {
            return {};
        }
        return m_fromClient;
    }

    // Sends `bytes` to the program between two of the real peer's reads.
    void Inject(std::string bytes) {
        std::lock_guard lock(m_mutex);
        m_toClient += bytes;
    }

private:
    // Hands over what was injected since the last call.
    std::string TakeInjected() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_toClient, {});
    }

    void Run() {
        int client = -1;
        while (!m_stop && client < 0) {
            client = m_listener.Accept(std::chrono::milliseconds(50));
        }
        if (client < 0) {
            return;
        }
        const int server = ConnectLoopback(m_target);
        if (server < 0) {
            ::close(client);
            return;
        }
        bool clientOpen = true;
        bool serverOpen = true;
        char buffer[65536];
        while (!m_stop && (clientOpen || serverOpen)) {
            pollfd p[2] = {{clientOpen ? client : -1, POLLIN, 0},
                           {serverOpen ? server : -1, POLLIN, 0}};
            if (const std::string injected = TakeInjected(); !injected.empty() && clientOpen) {
                ::send(client, injected.data(), injected.size(), MSG_NOSIGNAL);
            }
            if (::poll(p, 2, 20) <= 0) {
                continue;
            }
            if (clientOpen && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                std::lock_guard lock(m_mutex);
                if (got <= 0) {
                    clientOpen = false;
                    m_clientClosed = true;
                    ::shutdown(server, SHUT_WR);
                    m_changed.notify_all();
                } else {
                    m_fromClient.append(buffer, static_cast<size_t>(got));
                    ::send(server, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
                }
            }
            if (serverOpen && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
                if (got > 0) {
                    std::lock_guard lock(m_mutex);
                    m_fromServer.append(buffer, static_cast<size_t>(got));
                }
                if (got <= 0) {
                    serverOpen = false;
                    ::shutdown(client, SHUT_WR);
                } else if (clientOpen) {
                    ::send(client, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    int m_target;
    TcpListener m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_clientClosed = false;
    std::string m_fromClient;
    std::string m_toClient;
    std::string m_fromServer;
};

} // namespace qorsa::test
