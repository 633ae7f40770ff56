/*
 * Serves a folder of static files over HTTP, with one handler that maps a vehicle query to a page
 * on disk. The listening thread accepts sockets and gives each to the gate, whose own thread polls
 * them until the request head is in. A pool worker then answers that one request through the
 * server, reading the gathered bytes first, and the connection is closed. The gate's mutex guards
 * the connection counts and the list of new arrivals, which these threads share. Shutdown runs in
 * a fixed order: listening thread, gate with its workers, then server.
 */
#include "lobbyd/web_service.h"

#include "lobbyd/address_group.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <sstream>

namespace qorsa::lobbyd {

namespace {

// A page size that no vehicle page comes near.
constexpr std::uintmax_t kMaxPageBytes = 1 << 20;

// A query number as the client writes it: an optional minus and at most ten digits.
bool IsQueryNumber(const std::string& text) {
    // Skips the sign so that only digits are counted: "-12" has two, while "-" alone and the empty
    // string have none and are refused.
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() - start > 10) {
        return false;
    }
    return text.find_first_not_of("0123456789", start) == std::string::npos;
}

// Gives no page for a missing, oversized or unopenable file. A failed size query returns the
// largest value, so it is refused too.
std::optional<std::string> ReadPage(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) ||
        std::filesystem::file_size(file, ec) > kMaxPageBytes || ec) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? std::optional(text.str()) : std::nullopt;
}

using Clock = std::chrono::steady_clock;

// A request head (request line and header lines) is never longer than this.
constexpr std::size_t kMaxHead = 8 * 1024;

int MillisecondsUntil(Clock::time_point deadline) {
    // Rounds up, so 0.4 ms left becomes 1 and a poll does not return just short of the deadline
    // and spin. A deadline already past gives 0, which polls without waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
}

// False on timeout, on a failed or interrupted poll, and when only an error or hangup is reported
// without the wanted event.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeoutMs) > 0 && (p.revents & events);
}

// A connection whose head has arrived: it reads what the gate has read first, then the socket
// until the request's deadline; it writes while the reader keeps taking something.
class GatedStream : public httplib::Stream {
public:
    GatedStream(int fd, std::string head, Clock::time_point deadline, std::chrono::seconds stall)
        : m_fd(fd), m_buffer(std::move(head)), m_deadline(deadline),
          m_stallMs(static_cast<int>(std::chrono::milliseconds(stall).count())) {}

    bool is_readable() const override {
        return m_read < m_buffer.size() || WaitFor(m_fd, POLLIN, MillisecondsUntil(m_deadline));
    }
    bool is_writable() const override { return WaitFor(m_fd, POLLOUT, m_stallMs); }
    // Hands out the gate's bytes before touching the socket, because the gate reads in blocks and
    // may already hold the start of a body. A call served from the buffer is not topped up from
    // the socket, so it may return less than `size`.
    ssize_t read(char* ptr, size_t size) override {
        if (m_read < m_buffer.size()) {
            const std::size_t n = std::min(size, m_buffer.size() - m_read);
            std::copy_n(m_buffer.data() + m_read, n, ptr);
            m_read += n;
            return static_cast<ssize_t>(n);
        }
        // The wait is bounded by the deadline of the whole request, so sending a byte now and then
        // gains a client no time. MSG_DONTWAIT keeps recv from blocking if the data is gone after
        // the poll.
        return is_readable() ? recv(m_fd, ptr, size, MSG_DONTWAIT) : -1;
    }
    // The stall time starts afresh with each call, so a slow reader may take long in total as long
    // as it keeps accepting bytes. The result may be a partial count.
    ssize_t write(const char* ptr, size_t size) override {
        return is_writable() ? send(m_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT) : -1;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(getsockname, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    // `name` is getpeername or getsockname. If it fails, the port is 0 and `ip` is left as it was.
    void Address(int (*name)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        port = 0;
        if (name(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            ip = HostOf(addr);
            port = addr.ss_family == AF_INET6
                       ? ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port)
                       : ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
        }
    }

    int m_fd;
    std::string m_buffer;
    std::size_t m_read = 0;
    Clock::time_point m_deadline;
    int m_stallMs;
};

// Runs each task on the accepting thread: the accepted socket only goes to the gate.
class InlineQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

} // namespace

// The server whose accepted sockets go to the gate instead of a worker.
class WebService::Server : public httplib::Server {
public:
    void SetGate(Gate* gate) { m_gate = gate; }
    // Answers the one request of a connection whose head has arrived.
    void Serve(int fd, std::string head, Clock::time_point deadline, std::chrono::seconds stall) {
        GatedStream stream(fd, std::move(head), deadline, stall);
        bool closed = false;
        // The `true` asks httplib to close after this answer, so a connection carries a single
        // request.
        process_request(stream, true, closed, nullptr);
    }

private:
    bool process_and_close_socket(socket_t sock) override;

    Gate* m_gate = nullptr;
};

// Holds each new connection until its request head has arrived, within the request deadline,
// counting connections per address; then hands it to a worker.
class WebService::Gate {
public:
    Gate(Server& server, WebLimits limits)
        : m_server(server), m_limits(limits), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          m_workers(limits.workers), m_thread([this] { Run(); }) {}

    // The poll thread is joined first, as it is what queues work for the pool. The listening
    // thread must have ended before this, since it calls Admit.
    ~Gate() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        Wake();
        m_thread.join();
        m_workers.shutdown();
        close(m_wake);
    }

    // Takes ownership of `fd`: it is either closed here or queued for the poll thread. With a
    // limit of 16 per address, the seventeenth connection held at once is closed unanswered.
    void Admit(int fd) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len);
        std::string group = AddressGroup(HostOf(peer));
        {
            std::lock_guard lock(m_mutex);
            auto& count = m_perAddress[group];
            if (m_stopping || m_connections >= m_limits.maxConnections ||
                count >= m_limits.connectionsPerAddress) {
                // The lookup above created an entry if there was none; a refused newcomer must not
                // leave an empty one behind.
                if (count == 0) {
                    m_perAddress.erase(group);
                }
                close(fd);
                return;
            }
            ++count;
            ++m_connections;
            m_arrived.push_back(
                Waiting{fd, std::move(group), {}, Clock::now() + m_limits.requestTimeout});
        }
        Wake();
    }

private:
    struct Waiting {
        int fd;
        std::string group;
        std::string head;
        Clock::time_point deadline;
    };

    void Wake() {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    // Closes the socket before giving its slot back, so a newcomer taking the slot does not add to
    // the open sockets. Takes the mutex itself, so the caller must not hold it.
    void Release(Waiting& w) {
        close(w.fd);
        std::lock_guard lock(m_mutex);
        --m_connections;
        const auto it = m_perAddress.find(w.group);
        if (it != m_perAddress.end() && --it->second == 0) {
            m_perAddress.erase(it);
        }
    }

    void Run();
    // Reads what has come; true when the connection is done waiting (passed on or closed).
    bool ReadHead(Waiting& w);

    Server& m_server;
    WebLimits m_limits;
    int m_wake;
    httplib::ThreadPool m_workers;
    // Guards m_stopping, m_connections, m_perAddress and m_arrived.
    std::mutex m_mutex;
    bool m_stopping = false;
    std::size_t m_connections = 0;
    std::map<std::string, std::size_t> m_perAddress;
    std::vector<Waiting> m_arrived;
    // Declared last so that it starts after the members Run uses have been built.
    std::thread m_thread;
};

bool WebService::Server::process_and_close_socket(socket_t sock) {
    m_gate->Admit(sock);
    return true;
}

void WebService::Gate::Run() {
    std::list<Waiting> waiting;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                break;
            }
            std::move(m_arrived.begin(), m_arrived.end(), std::back_inserter(waiting));
            m_arrived.clear();
        }
        // Slot 0 is the wake event; slot i belongs to the i-th waiting connection. The loop below
        // relies on this order and moves `it` in step with i, also when it erases.
        std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
        // Sleeps until the nearest deadline, at most one second: with deadlines 10 s and 0.3 s
        // away, poll waits 300 ms.
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const auto& w : waiting) {
            fds.push_back({w.fd, POLLIN, 0});
            next = std::min(next, w.deadline);
        }
        poll(fds.data(), fds.size(), MillisecondsUntil(next));
        // Resets the event's counter; left set, it would make every later poll return at once.
        std::uint64_t count = 0;
        (void)!::read(m_wake, &count, sizeof count);
        auto it = waiting.begin();
        for (std::size_t i = 1; i < fds.size(); ++i) {
            // Errors and hangups count as ready too, so that ReadHead meets them in recv and
            // releases the connection.
            const bool ready = fds[i].revents != 0;
            if ((ready && ReadHead(*it)) || (!ready && Clock::now() >= it->deadline)) {
                if (!ready) {
                    Release(*it);
                }
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& w : waiting) {
        Release(w);
    }
    // These were never taken over by the loop. Their counts can stay, since nothing is admitted
    // once m_stopping is set.
    std::lock_guard lock(m_mutex);
    for (auto& w : m_arrived) {
        close(w.fd);
    }
    m_arrived.clear();
}

bool WebService::Gate::ReadHead(Waiting& w) {
    char buffer[4096];
    const ssize_t n = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return false;
    }
    if (n > 0) {
        w.head.append(buffer, static_cast<std::size_t>(n));
    }
    // Searches all that has been gathered, since the blank line may be split between two reads.
    const bool complete = w.head.find("\r\n\r\n") != std::string::npos;
    if (complete) {
        // The worker now owns the socket and its slot. The entry left in the list must be erased
        // without Release, which is what returning true makes Run do.
        m_workers.enqueue([this, w = std::move(w)]() mutable {
            m_server.Serve(w.fd, std::move(w.head), w.deadline, m_limits.stallTimeout);
            shutdown(w.fd, SHUT_RDWR);
            Release(w);
        });
        return true;
    }
    // Reached only with the head still unfinished: the peer closed, recv failed, or the size or
    // time ran out.
    if (n <= 0 || w.head.size() > kMaxHead || Clock::now() >= w.deadline) {
        Release(w);
        return true;
    }
    return false;
}

WebService::WebService() = default;

WebService::~WebService() {
    Stop();
}

std::optional<std::string> WebService::Start(const std::string& root, const std::string& address,
                                             int port, WebLimits limits) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        return std::nullopt;
    }
    m_server = std::make_unique<Server>();
    // The mount point refuses paths that climb out of the folder.
    if (!m_server->set_mount_point("/", root)) {
        m_server.reset();
        return std::nullopt;
    }
    // The game profiles window's vehicle page is a script on the real service; here each query
    // has its static page, profiles/profile_settings/<mod>_<vehicle>.htm, and every mod a page
    // for a missing one, <mod>_default.htm. Both numbers are checked, so the name stays inside.
    m_server->Get("/profiles/profile_settings.php",
                  [folder = std::filesystem::path(root) / "profiles" / "profile_settings"](
                      const httplib::Request& request, httplib::Response& response) {
                      // A missing parameter reads as an empty string, which IsQueryNumber refuses,
                      // so it ends in a 404.
                      const std::string mod = request.get_param_value("mod_id");
                      const std::string vehicle = request.get_param_value("veh_id");
                      if (!IsQueryNumber(mod) || !IsQueryNumber(vehicle)) {
                          response.status = 404;
                          return;
                      }
                      auto page = ReadPage(folder / (mod + "_" + vehicle + ".htm"));
                      if (!page) {
                          page = ReadPage(folder / (mod + "_default.htm"));
                      }
                      if (!page) {
                          response.status = 404;
                          return;
                      }
                      response.set_content(*page, "text/html");
                  });
    int bound = port;
    if (port == 0) {
        bound = m_server->bind_to_any_port(address);
    } else if (!m_server->bind_to_port(address, port)) {
        bound = -1;
    }
    if (bound <= 0) {
        m_server.reset();
        return std::nullopt;
    }
    // The gate must be in place before the thread below starts, because the first accepted socket
    // goes straight to it.
    m_gate = std::make_unique<Gate>(*m_server, limits);
    m_server->SetGate(m_gate.get());
    m_server->new_task_queue = [] { return new InlineQueue; };
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    return address + ":" + std::to_string(bound);
}

// The listening thread is joined before the gate goes, as it may still be inside Admit. Without a
// running server there is nothing to do, so the destructor can call this after an earlier Stop.
void WebService::Stop() {
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // The workers answer through the server, so they end first.
    m_gate.reset();
    m_server.reset();
}

} // namespace qorsa::lobbyd
