#pragma once
// A TCP relay on 127.0.0.1 between the program and a real peer: it passes every byte both ways
// and records what the program sent before it closed its side. Shows that a command queued at
// close reaches the peer before the connection ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qorsa::test {

class TcpRelay {
public:
    explicit TcpRelay(int targetPort) : m_target(targetPort) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~TcpRelay() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int Port() const { return m_port; }

    // Waits until the program has closed its side of the (first) connection; then returns
    // everything it sent. Empty when it did not close within the time.
    std::string SentBeforeClose(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [this] { return m_clientClosed; })) {
            return {};
        }
        return m_fromClient;
    }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }

    void Run() {
        int client = -1;
        while (!m_stop && client < 0) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) == 1) {
                client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target = Loopback(m_target);
        if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        bool clientOpen = true;
        bool serverOpen = true;
        char buffer[65536];
        while (!m_stop && (clientOpen || serverOpen)) {
            pollfd p[2] = {{clientOpen ? client : -1, POLLIN, 0},
                           {serverOpen ? server : -1, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) {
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
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_clientClosed = false;
    std::string m_fromClient;
};

} // namespace qorsa::test
