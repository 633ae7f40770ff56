/*
 * Runs two loopback servers for tests: cpp-httplib gives the well-formed answers, and a
 * hand-written socket loop gives the misbehaving ones, with one thread per connection. The Serve
 * calls only fill tables in Impl, which both servers consult when a request comes in, so routes
 * can be added while the servers run. One mutex guards those tables, the request record and the
 * stop flags, and it is let go before file reads and raw sends, which can block. Held, silent and
 * trickling answers sleep on one condition variable, which the destructor signals after setting
 * `stopping`, so that every thread can be joined.
 */
#include "support/http_fixture.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qorsa::test {

namespace {

// Header names are compared without case in HTTP, so both servers store them through this one
// spelling.
std::string Lower(std::string text) {
    // The character goes in as unsigned char because std::tolower is undefined for negative
    // values, which a plain char can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The query is cut off before decoding: "/a%20b?x=1" gives "/a b". Without a '?' find returns npos
// and the whole target is kept. The `false` leaves a '+' as it is instead of turning it into a
// space.
std::string DecodePath(const std::string& target) {
    return httplib::detail::decode_url(target.substr(0, target.find('?')), false);
}

// One send may take only part of the data, so the loop drops what was taken and goes on with the
// rest. False means the connection took no more; empty data succeeds without a call.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a client that has gone into an error return. Without it
        // SIGPIPE would end the whole test program.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// The caller owns the returned descriptor. A failure throws, after closing the socket if it was
// already open.
int ListenOnLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("HttpFixture: socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port, so fixtures can run side by side; PortOf reads the
    // choice back.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("HttpFixture: bind failed");
    }
    return fd;
}

// Needs a socket that is already bound. The port comes in network byte order, hence ntohs.
int PortOf(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

} // namespace

struct HttpFixture::Impl {
    struct Body {
        std::string body;
        int status = 200;
    };
    // The fields after `kind` serve single kinds: `announced` is for Truncated, `beforeHold` for
    // Held and `interval` for Trickle. `body` is used by NoLength, Truncated and Held.
    struct RawRoute {
        enum class Kind { NoLength, Truncated, Held, Silent, Trickle, Endless } kind;
        std::size_t announced = 0;
        std::string body;
        std::size_t beforeHold = 0;
        std::chrono::milliseconds interval{0};
    };

    httplib::Server server;
    std::thread serverThread;
    int serverPort = 0;

    int rawListen = -1;
    int rawPort = 0;
    std::thread acceptThread;

    // Guards the fields below it. The ports above are set in the constructor and not changed
    // later, so they are read without it.
    mutable std::mutex mutex;
    // Signalled for both `heldReleased` and `stopping`; each waiter tests in its predicate the
    // flags it cares about.
    std::condition_variable heldChanged;
    bool heldReleased = false;
    bool stopping = false;
    std::map<std::string, Body> bodies;
    std::optional<std::filesystem::path> folder;
    std::map<std::string, RawRoute> rawRoutes;
    bool silenceUnrouted = false;
    std::vector<Request> requests;
    // Finished threads stay here too, until the destructor joins them.
    std::vector<std::thread> connections;
    // Descriptors whose connection thread is still at work, so that the destructor can wake a
    // thread blocked in recv or send.
    std::set<int> openSockets;

    Impl() {
        // Runs before routing, so a request that ends as a 404 is recorded as well.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            Request recorded{req.method + " " + req.target + " " + req.version, {}};
            for (const auto& [name, value] : req.headers) {
                // When a header is repeated, the last value wins.
                recorded.headers[Lower(name)] = value;
            }
            std::lock_guard lock(mutex);
            requests.push_back(std::move(recorded));
            // Unhandled lets httplib go on to the Get handler below.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Answer(req.path, res);
        });
        // Binding is separate from listening, so the port is known before the server thread
        // starts.
        serverPort = server.bind_to_any_port("127.0.0.1");
        if (serverPort <= 0) {
            throw std::runtime_error("HttpFixture: httplib bind failed");
        }
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // stop() only takes effect once the server runs.
        while (!server.is_running()) {
            std::this_thread::yield();
        }

        rawListen = ListenOnLoopback();
        rawPort = PortOf(rawListen);
        acceptThread = std::thread([this] { AcceptLoop(); });
    }

    // The order matters: set the flag and wake the blocked threads, then join the accept thread,
    // and only then walk `connections`, which AcceptLoop could otherwise still be extending. The
    // lock is not held while joining, because each connection thread needs it to finish.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            for (int fd : openSockets) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        heldChanged.notify_all();
        ::shutdown(rawListen, SHUT_RDWR);
        acceptThread.join();
        ::close(rawListen);
        for (std::thread& connection : connections) {
            connection.join();
        }
        server.stop();
        serverThread.join();
    }

    // `path` arrives already decoded by httplib. A registered body is looked up first, then the
    // folder.
    void Answer(const std::string& path, httplib::Response& res) {
        std::unique_lock lock(mutex);
        if (const auto found = bodies.find(path); found != bodies.end()) {
            res.status = found->second.status;
            res.set_content(found->second.body, "application/octet-stream");
            return;
        }
        // The folder is copied so that the file can be read without the lock.
        const std::optional<std::filesystem::path> root = folder;
        lock.unlock();
        // Set first, so that each early return below leaves an empty 404.
        res.status = 404;
        if (!root) {
            return;
        }
        // The leading slash has to go: appending an absolute path with operator/ would replace the
        // root instead of extending it.
        const std::filesystem::path relative = std::filesystem::path(path).relative_path();
        for (const auto& part : relative) {
            if (part == "..") {
                return;
            }
        }
        std::ifstream in(*root / relative, std::ios::binary);
        // Opening a directory as a stream can succeed on Linux, so a directory needs its own test
        // to become a 404.
        if (!in || std::filesystem::is_directory(*root / relative)) {
            return;
        }
        std::ostringstream content;
        content << in.rdbuf();
        res.status = 200;
        res.set_content(content.str(), "application/octet-stream");
    }

    void AcceptLoop() {
        while (true) {
            // Waits without the lock; the destructor's shutdown of the listening socket makes it
            // return with an error.
            const int fd = ::accept4(rawListen, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard lock(mutex);
            if (fd < 0) {
                // EINTR and ECONNABORTED concern a single call or client, so the loop goes on
                // after them; other errors end it.
                if (stopping || (errno != EINTR && errno != ECONNABORTED)) {
                    return;
                }
                continue;
            }
            // This connection came after the destructor had walked `openSockets`, so nothing would
            // wake its thread. It is closed instead of served.
            if (stopping) {
                ::close(fd);
                return;
            }
            // Limits each recv to ten seconds, so a client that connects and sends nothing does
            // not hold its thread for ever.
            timeval timeout{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            openSockets.insert(fd);
            connections.emplace_back([this, fd] {
                ServeRaw(fd);
                // Erasing and closing happen under one lock. Otherwise the destructor could shut
                // down a descriptor number that is already closed or in use again.
                std::lock_guard done(mutex);
                openSockets.erase(fd);
                ::close(fd);
            });
        }
    }

    // Reads one request up to the blank line, records it, picks an answer and sends it. The caller
    // closes the socket. A request that breaks off, times out or grows past the limit is dropped
    // without being recorded.
    void ServeRaw(int fd) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0 || head.size() > 65536) {
                return;
            }
            head.append(buffer, static_cast<size_t>(got));
        }
        Request recorded;
        std::istringstream lines(head.substr(0, head.find("\r\n\r\n")));
        std::string line;
        std::getline(lines, line);
        // getline splits at the line feed only, so the carriage return is still at the end of the
        // line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        recorded.line = line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // "Range: bytes=5-" has its colon at 5 and its value from 7 on, and is stored as
            // "range" with "bytes=5-". A line without a colon is skipped.
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                const auto value = line.find_first_not_of(' ', colon + 1);
                recorded.headers[Lower(line.substr(0, colon))] =
                    value == std::string::npos ? "" : line.substr(value);
            }
        }
        // In "GET /a%20b HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // from 4 on: "/a%20b".
        const auto first = recorded.line.find(' ');
        const auto second = recorded.line.find(' ', first + 1);
        const std::string target =
            first == std::string::npos ? "" : recorded.line.substr(first + 1, second - first - 1);

        // Copies, so that the answer is sent without the lock and a later Serve call cannot change
        // it halfway.
        std::optional<RawRoute> route;
        std::optional<Body> body;
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(recorded));
            const std::string path = DecodePath(target);
            // A misbehaving route wins over a body registered for the same path; silence comes
            // last, when neither is found.
            if (const auto found = rawRoutes.find(path); found != rawRoutes.end()) {
                route = found->second;
            } else if (const auto well = bodies.find(path); well != bodies.end()) {
                body = well->second;
            } else if (silenceUnrouted) {
                route = RawRoute{RawRoute::Kind::Silent, 0, {}, 0};
            }
        }
        if (body) {
            SendAll(fd, "HTTP/1.1 " + std::to_string(body->status) +
                            " Answer\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(body->body.size()) + "\r\n\r\n" + body->body);
            ::shutdown(fd, SHUT_WR);
            return;
        }
        if (!route) {
            SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        if (route->kind == RawRoute::Kind::Silent) {
            // Accepted and read; no answer ever comes, until the fixture ends.
            std::unique_lock lock(mutex);
            // ReleaseHeld wakes this wait too, but the predicate looks at `stopping` alone, so the
            // silence goes on.
            heldChanged.wait(lock, [this] { return stopping; });
            return;
        }
        // Ends without the blank line, so that each kind can still add a Content-Length or close
        // the headers itself.
        const std::string status = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                   "Connection: close\r\n";
        switch (route->kind) {
        case RawRoute::Kind::NoLength:
            SendAll(fd, status + "\r\n" + route->body);
            break;
        case RawRoute::Kind::Truncated:
            SendAll(fd, status + "Content-Length: " + std::to_string(route->announced) +
                            "\r\n\r\n" + route->body);
            break;
        case RawRoute::Kind::Silent:
            break;
        case RawRoute::Kind::Trickle: {
            if (!SendAll(fd, status + "\r\n")) {
                break;
            }
            std::unique_lock lock(mutex);
            // wait_for gives false when the interval has passed without a stop, and each such
            // round sends one byte.
            while (!heldChanged.wait_for(lock, route->interval, [this] { return stopping; })) {
                // A send can block on a slow client, and the destructor needs this mutex to
                // announce the stop.
                lock.unlock();
                const bool sent = SendAll(fd, "x");
                lock.lock();
                if (!sent) {
                    break;
                }
            }
            break;
        }
        case RawRoute::Kind::Endless: {
            const std::string chunk(64 * 1024, 'x');
            bool sent = SendAll(fd, status + "\r\n");
            while (sent) {
                {
                    std::lock_guard lock(mutex);
                    if (stopping) {
                        break;
                    }
                }
                // Blocks while the client does not read; the destructor's shutdown of the socket
                // makes it fail and ends the loop.
                sent = SendAll(fd, chunk);
            }
            break;
        }
        case RawRoute::Kind::Held: {
            const std::string_view body = route->body;
            // Cut to the body's size: with 4 bytes and a hold after 10, all 4 go out at once and
            // nothing is left for later.
            const std::size_t before = std::min(route->beforeHold, body.size());
            if (!SendAll(fd, status + "Content-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n" + std::string(body.substr(0, before)))) {
                break;
            }
            std::unique_lock lock(mutex);
            // `heldReleased` is not reset, so a request that comes after ReleaseHeld passes
            // straight through.
            heldChanged.wait(lock, [this] { return heldReleased || stopping; });
            if (stopping) {
                break;
            }
            lock.unlock();
            SendAll(fd, body.substr(before));
            break;
        }
        }
        ::shutdown(fd, SHUT_WR);
    }
};

HttpFixture::HttpFixture() : m_impl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpFixture::~HttpFixture() = default;

// Registering a path again replaces its answer. Both servers read this table.
void HttpFixture::ServeBody(const std::string& path, std::string body, int status) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->bodies[path] = {std::move(body), status};
}

void HttpFixture::ServeFolder(std::filesystem::path folder) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->folder = std::move(folder);
}

void HttpFixture::ServeWithoutLength(const std::string& path, std::string body) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rawRoutes[path] = {Impl::RawRoute::Kind::NoLength, 0, std::move(body), 0};
}

void HttpFixture::ServeTruncated(const std::string& path, std::size_t announced, std::string body) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rawRoutes[path] = {Impl::RawRoute::Kind::Truncated, announced, std::move(body), 0};
}

void HttpFixture::ServeHeld(const std::string& path, std::string body, std::size_t sentBeforeHold) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rawRoutes[path] = {Impl::RawRoute::Kind::Held, 0, std::move(body), sentBeforeHold};
}

void HttpFixture::ServeSilent(const std::string& path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rawRoutes[path] = {Impl::RawRoute::Kind::Silent, 0, {}, 0};
}

void HttpFixture::ServeTrickle(const std::string& path, std::chrono::milliseconds interval) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rawRoutes[path] = {Impl::RawRoute::Kind::Trickle, 0, {}, 0, interval};
}

void HttpFixture::ServeEndless(const std::string& path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rawRoutes[path] = {Impl::RawRoute::Kind::Endless, 0, {}, 0};
}

void HttpFixture::SilenceEverythingElse() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->silenceUnrouted = true;
}

std::string HttpFixture::RawBaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_impl->rawPort);
}

// The flag is set under the lock, so a thread about to wait cannot miss it; the notification
// follows outside, so woken threads need not queue for the mutex.
void HttpFixture::ReleaseHeld() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->heldReleased = true;
    }
    m_impl->heldChanged.notify_all();
}

// Register the path first, since the choice of port is made at the time of this call. The path is
// looked up and appended as given, without percent-encoding.
std::string HttpFixture::Url(const std::string& path) const {
    std::lock_guard lock(m_impl->mutex);
    const int port = m_impl->rawRoutes.count(path) != 0 ? m_impl->rawPort : m_impl->serverPort;
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string HttpFixture::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_impl->serverPort);
}

std::vector<HttpFixture::Request> HttpFixture::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

// Takes no lock itself: Requests() does, and std::mutex must not be locked twice by one thread.
std::vector<std::string> HttpFixture::RequestLines() const {
    std::vector<std::string> lines;
    for (const Request& request : Requests()) {
        lines.push_back(request.line);
    }
    return lines;
}

// The socket never accepts anyone; binding it only serves to get a free port number.
int ClosedPort() {
    const int fd = ListenOnLoopback();
    const int port = PortOf(fd);
    ::close(fd);
    return port;
}

} // namespace qorsa::test
