// Load on one qorsa-lobbyd: 2,000 drivers logged in over 127.0.0.1. A plain program (the numbers
// are latencies of a live server, not loops of a function): it starts the server of this build,
// logs the crowd in, and prints the answer time of a command (p50/p99) with everybody idle, the
// time for one chat line to reach all 2,000, the time for 200 logins at once and the answer
// times of other drivers meanwhile, and the server's resident memory once idle. The accounts are
// in a fresh SQLite file, or in the PostgreSQL database given as the fourth argument, whose
// accounts named like the benchmark's drivers (D1, E1, N1, O1, ...) are removed first.
// With "--tls" the lobby speaks TLS (a certificate made for the run) and every client with it;
// with "--plain" plain TCP; without either both lobbies run at once, each with its own crowd,
// take turns at every measure and are shown side by side.
//   bench_lobby_load [--plain|--tls] [clients=2000] [logins=200] [qorsa-lobbyd] [postgresql://...]
#include "bench_tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleRounds = 2;
// Chat to all is a few tens of milliseconds: enough rounds that the median holds still.
constexpr int kFanoutRounds = 51;
// Quiet time before the memory is read.
constexpr auto kSettle = std::chrono::seconds(2);

// Measures a live lobby server from outside: main starts it as a child process, connects a crowd
// of clients through one Swarm and runs the phases in turn, each installing its own onMessage
// handler and pumping until its condition holds. Everything here runs on one thread, so answers
// are read and timed only while something pumps, be it PumpUntil, Drain or a Send that finds its
// socket full. Between phases Drain waits for silence, so that late traffic of one phase does not
// fall into the next. Any step that fails ends the program through Fail.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_lobby_load: %s\n", what.c_str());
    std::exit(1);
}

struct Server {
    pid_t pid = -1;
    int port = 0;
};

Server StartServer(const std::string& binary, const std::string& db,
                   const std::vector<std::string>& extra) {
    int out[2];
    if (pipe(out) != 0) {
        Fail("pipe");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        std::vector<std::string> args = {binary,
                                         "--port",
                                         "0",
                                         "--db",
                                         db,
                                         "--fast-hash",
                                         "--max-connections",
                                         "20000",
                                         "--connections-per-address",
                                         "20000",
                                         "--registrations-per-address",
                                         "100000",
                                         "--login-timeout",
                                         "600"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    while (text.find('\n') == std::string::npos) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            Fail("the server did not start: " + binary);
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const auto colon = text.rfind(':');
    return {pid, std::atoi(text.c_str() + colon + 1)};
}

// Returns the resident memory from /proc, or -1 without such a line. In "VmRSS:   51200 kB" the
// number is read from behind the six characters of the label, and atol stops at the unit.
long VmRssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

struct Conn {
    int fd = -1;
    // The TLS session in TLS mode; what is sent before its handshake is done waits in `out`.
    SSL* ssl = nullptr;
    bool handshaking = false;
    std::string out;
    std::string name;
    // Bytes received after the last ';', kept until the rest of their message arrives.
    std::string partial;
};

// Many client connections served by one epoll loop; every whole message goes to `onMessage`.
// With `tls` every connection speaks TLS (the handshake runs in the loop like the reads).
class Swarm {
public:
    Swarm(int port, SSL_CTX* tls) : m_port(port), m_tls(tls), m_epoll(epoll_create1(0)) {}
    ~Swarm() {
        for (std::size_t i = 0; i < m_conns.size(); ++i) {
            if (m_conns[i].fd >= 0) {
                Close(i);
            }
        }
        close(m_epoll);
    }
    Swarm(const Swarm&) = delete;
    Swarm& operator=(const Swarm&) = delete;

    std::size_t Add(const std::string& name) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            Fail("connect " + name + ": " + std::strerror(errno));
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = m_conns.size();
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
        Conn c;
        c.fd = fd;
        c.name = name;
        if (m_tls != nullptr) {
            c.ssl = SSL_new(m_tls);
            SSL_set_fd(c.ssl, fd);
            SSL_set_connect_state(c.ssl);
            c.handshaking = true;
        }
        m_conns.push_back(std::move(c));
        Handshake(m_conns.size() - 1);
        return m_conns.size() - 1;
    }

    void Close(std::size_t i) {
        Conn& c = m_conns[i];
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        SSL_free(c.ssl);
        c.ssl = nullptr;
        close(c.fd);
        c.fd = -1;
    }

    // Queued while the handshake runs; otherwise written before returning.
    void Send(std::size_t i, const std::string& command) {
        m_conns[i].out += command + "\r\n";
        Flush(i);
        while (!m_conns[i].handshaking && !m_conns[i].out.empty()) {
            Pump(1);
            Flush(i);
        }
    }

    const std::string& Name(std::size_t i) const { return m_conns[i].name; }

    // Reads whatever arrives within `ms`.
    void Pump(int ms) {
        epoll_event events[256];
        const int n = epoll_wait(m_epoll, events, 256, ms);
        for (int e = 0; e < n; ++e) {
            const auto i = events[e].data.u64;
            if (!Handshake(i)) {
                continue;
            }
            ReadAll(i);
            Flush(i);
        }
    }

    // Pumps until `done` holds; false after `limitMs`.
    bool PumpUntil(const std::function<bool()>& done, int limitMs = 120000) {
        const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
        // The condition is tested before the time, so one that already holds costs no wait, and
        // one met by the last Pump still counts. Arriving data ends Pump(5) early, so measured
        // times are not rounded to 5 ms.
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            Pump(5);
        }
        return true;
    }

    // Pumps until nothing arrives for `quietMs`.
    void Drain(int quietMs) {
        auto last = Clock::now();
        const auto saved = onMessage;
        // The wrapper notes the time of each message and passes it on, so a phase's handler goes
        // on counting during the drain. It refers to locals of Drain and must be taken out again
        // before the return.
        onMessage = [&](std::size_t i, std::string_view m) {
            last = Clock::now();
            if (saved) {
                saved(i, m);
            }
        };
        while (Clock::now() - last < std::chrono::milliseconds(quietMs)) {
            Pump(quietMs);
        }
        onMessage = saved;
    }

    std::function<void(std::size_t, std::string_view)> onMessage;

private:
    // True once the connection is past its handshake (at once in plain).
    bool Handshake(std::size_t i) {
        Conn& c = m_conns[i];
        if (!c.handshaking) {
            return true;
        }
        const int r = SSL_do_handshake(c.ssl);
        if (r == 1) {
            c.handshaking = false;
            Flush(i);
            return true;
        }
        const int error = SSL_get_error(c.ssl, r);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            Fail("the TLS handshake of " + c.name + " failed");
        }
        return false;
    }

    void Flush(std::size_t i) {
        Conn& c = m_conns[i];
        while (!c.handshaking && !c.out.empty()) {
            const ssize_t n = c.ssl != nullptr
                                  ? SSL_write(c.ssl, c.out.data(), static_cast<int>(c.out.size()))
                                  : send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                c.out.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            const bool later =
                c.ssl != nullptr ? SSL_get_error(c.ssl, static_cast<int>(n)) == SSL_ERROR_WANT_WRITE
                                 : errno == EAGAIN;
            if (!later) {
                Fail("send to " + c.name + " failed");
            }
            return;
        }
    }

    void ReadAll(std::size_t i) {
        Conn& c = m_conns[i];
        char buf[65536];
        for (;;) {
            const ssize_t got = c.ssl != nullptr ? SSL_read(c.ssl, buf, sizeof buf)
                                                 : recv(c.fd, buf, sizeof buf, 0);
            if (got > 0) {
                c.partial.append(buf, static_cast<std::size_t>(got));
                continue;
            }
            const bool later = c.ssl != nullptr ? SSL_get_error(c.ssl, static_cast<int>(got)) ==
                                                      SSL_ERROR_WANT_READ
                                                : got < 0;
            if (!later) {
                Fail("the server closed " + c.name);
            }
            break;
        }
        std::size_t from = 0;
        for (std::size_t semi; (semi = c.partial.find(';', from)) != std::string::npos;
             from = semi + 1) {
            if (onMessage) {
                onMessage(i, std::string_view(c.partial).substr(from, semi - from));
            }
        }
        c.partial.erase(0, from);
    }

    int m_port;
    SSL_CTX* m_tls;
    int m_epoll;
    std::vector<Conn> m_conns;
};

// Sorts its own copy, so the caller's samples keep their order. The index is p times the count,
// rounded down and capped at the last: five values at 0.5 give index 2, the middle one.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// For D0 and "MAIN:fan-out 0" the line is
// "CHAT:1,240,255,Verdana,D0,2,200,16711680,Arial,MAIN:fan-out 0".
std::string Chat(const std::string& sender, const std::string& text) {
    return "CHAT:1,240,255,Verdana," + sender + ",2,200,16711680,Arial," + text;
}

// Earlier runs' accounts would make the registrations fail.
void ClearPostgres(const std::string& uri) {
    PGconn* conn = PQconnectdb(uri.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        Fail("cannot connect to " + uri + ": " + PQerrorMessage(conn));
    }
    // The table is missing before the first lobby has made the schema: nothing to remove then.
    PGresult* r = PQexec(conn, "DELETE FROM accounts WHERE name_key ~ '^[DENO][0-9]+$'");
    PQclear(r);
    PQfinish(conn);
}

// What one run measured.
struct Results {
    double setupMs = 0;
    std::vector<double> idle;
    std::vector<double> fanout;
    double stormMs = 0;
    std::vector<double> during;
    long rssIdle = 0;
    long rssAfter = 0;
};

// One server with its crowd. Lobbies run side by side and take turns, so that a change in the
// machine's load falls on every mode alike. On a shared database each names its drivers apart:
// the crowd after `crowd`, the newcomers after `newcomers`.
struct Lobby {
    std::string dir;
    Server server;
    SSL_CTX* ctx = nullptr;
    std::unique_ptr<Swarm> swarm;
    std::string crowd;
    std::string newcomers;
    Results r;
};

// The crowd registers and logs in, a hundred at a time.
void LogInCrowd(Swarm& swarm, int clients, const std::string& prefix, Results& r) {
    std::vector<int> state; // 0 waiting, 1 logged in
    swarm.onMessage = [&](std::size_t i, std::string_view m) {
        if (m == "LOGIN:OK") {
            state[i] = 1;
        } else if (m.rfind("LOGIN:", 0) == 0 ||
                   (m.rfind("REGISTER:", 0) == 0 && m != "REGISTER:OK")) {
            Fail(swarm.Name(i) + ": " + std::string(m));
        }
    };
    const auto setupStart = Clock::now();
    for (int i = 0; i < clients; ++i) {
        const std::string name = prefix + std::to_string(i);
        const auto id = swarm.Add(name);
        state.push_back(0);
        swarm.Send(id, "VERSION:2.117");
        swarm.Send(id, "REGISTER:" + name + ",pw,Real,r@x.org,6,56000-512000");
        swarm.Send(id, "LOGIN:" + name + ",pw");
        if (i % 100 == 99) {
            swarm.PumpUntil([&] { return std::count(state.begin(), state.end(), 1) == i + 1; });
        }
    }
    if (!swarm.PumpUntil([&] { return std::count(state.begin(), state.end(), 1) == clients; })) {
        Fail("not every client logged in");
    }
    swarm.Drain(500);
    r.setupMs = Ms(Clock::now() - setupStart);
}

// A command's answer with everybody idle: VERSION from each client in turn.
void IdleRound(Swarm& swarm, int clients, Results& r) {
    std::size_t waiting = 0;
    bool answered = false;
    swarm.onMessage = [&](std::size_t i, std::string_view m) {
        answered = answered || (i == waiting && m == "VERSION:OK");
    };
    for (int i = 0; i < clients; ++i) {
        waiting = static_cast<std::size_t>(i);
        answered = false;
        const auto t0 = Clock::now();
        swarm.Send(waiting, "VERSION:2.117");
        swarm.PumpUntil([&] { return answered; });
        r.idle.push_back(Ms(Clock::now() - t0));
    }
}

// One chat line to all, from the send until the last of the crowd has it.
void FanoutRound(Swarm& swarm, int clients, int round, Results& r) {
    const std::string token = "MAIN:fan-out " + std::to_string(round);
    int reached = 0;
    swarm.onMessage = [&](std::size_t, std::string_view m) {
        reached += m.rfind("CHAT:", 0) == 0 && m.find(token) != std::string_view::npos;
    };
    const auto sender = static_cast<std::size_t>(round % clients);
    const auto t0 = Clock::now();
    swarm.Send(sender, Chat(swarm.Name(sender), token));
    if (!swarm.PumpUntil([&] { return reached == clients; })) {
        Fail("a chat line did not reach everybody");
    }
    r.fanout.push_back(Ms(Clock::now() - t0));
    swarm.Drain(100);
}

// The newcomers' accounts are made beforehand on connections that are then closed.
void RegisterNewcomers(Swarm& swarm, int logins, const std::string& prefix) {
    int registered = 0;
    swarm.onMessage = [&](std::size_t, std::string_view m) { registered += m == "REGISTER:OK"; };
    std::vector<std::size_t> ids;
    for (int i = 0; i < logins; ++i) {
        const std::string name = prefix + std::to_string(i);
        ids.push_back(swarm.Add(name));
        swarm.Send(ids.back(), "VERSION:2.117");
        swarm.Send(ids.back(), "REGISTER:" + name + ",pw,Real,r@x.org,6,56000-512000");
    }
    if (!swarm.PumpUntil([&] { return registered == logins; })) {
        Fail("not every newcomer registered");
    }
    for (const auto id : ids) {
        swarm.Close(id);
    }
}

// `logins` drivers connect (with their handshakes) and log in at once, while 20 of the crowd
// keep asking and timing their answers.
void LoginStorm(Swarm& swarm, int logins, const std::string& prefix, Results& r) {
    RegisterNewcomers(swarm, logins, prefix);
    swarm.Drain(500);
    constexpr int kPingers = 20;
    std::vector<Clock::time_point> pingSent(kPingers);
    int loggedIn = 0;
    bool storm = true;
    swarm.onMessage = [&](std::size_t i, std::string_view m) {
        if (m == "LOGIN:OK") {
            ++loggedIn;
        } else if (i < kPingers && m == "VERSION:OK") {
            r.during.push_back(Ms(Clock::now() - pingSent[i]));
            if (storm) {
                pingSent[i] = Clock::now();
                swarm.Send(i, "VERSION:2.117");
            }
        }
    };
    const auto stormStart = Clock::now();
    for (std::size_t p = 0; p < kPingers; ++p) {
        pingSent[p] = Clock::now();
        swarm.Send(p, "VERSION:2.117");
    }
    for (int i = 0; i < logins; ++i) {
        const std::string name = prefix + std::to_string(i);
        const auto id = swarm.Add(name);
        swarm.Send(id, "VERSION:2.117");
        swarm.Send(id, "LOGIN:" + name + ",pw");
    }
    if (!swarm.PumpUntil([&] { return loggedIn == logins; })) {
        Fail("not every newcomer logged in");
    }
    r.stormMs = Ms(Clock::now() - stormStart);
    storm = false;
    swarm.Drain(500);
}

// A certificate for 127.0.0.1 made for the run; the swarm does not check it (it measures the
// server's cost, not the client's).
std::vector<std::string> MakeTlsPair(const std::string& dir) {
    if (!qorsa::bench::MakeSelfSigned(dir)) {
        Fail("openssl could not make a certificate");
    }
    return {"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"};
}

Lobby Open(const std::string& binary, const std::string& postgres, bool tls, std::size_t index) {
    Lobby l;
    char dirTemplate[] = "/tmp/bench_lobby_load.XXXXXX";
    l.dir = mkdtemp(dirTemplate);
    l.server = StartServer(binary, postgres.empty() ? l.dir + "/lobby.db" : postgres,
                           tls ? MakeTlsPair(l.dir) : std::vector<std::string>{});
    l.ctx = tls ? SSL_CTX_new(TLS_client_method()) : nullptr;
    l.swarm = std::make_unique<Swarm>(l.server.port, l.ctx);
    l.crowd = std::string(1, static_cast<char>('D' + index));
    l.newcomers = std::string(1, static_cast<char>('N' + index));
    return l;
}

void Shut(Lobby& l) {
    l.swarm.reset();
    kill(l.server.pid, SIGTERM);
    waitpid(l.server.pid, nullptr, 0);
    SSL_CTX_free(l.ctx);
    std::filesystem::remove_all(l.dir);
}

// Every server's memory at the same moment, once all have been quiet for a while: what an idle
// lobby holds, after it has had the time to give back what its last burst freed.
void ReadMemory(std::vector<Lobby>& lobbies, long Results::*field) {
    std::this_thread::sleep_for(kSettle);
    for (Lobby& l : lobbies) {
        l.r.*field = VmRssKiB(l.server.pid);
    }
}

// The crowds log in one after the other; then the lobbies take turns at every measure, so that
// the plain and TLS figures of a round come from the same moment of the machine.
std::vector<Results> Measure(const std::string& binary, const std::string& postgres,
                             const std::vector<bool>& modes, int clients, int logins) {
    if (!postgres.empty()) {
        ClearPostgres(postgres);
    }
    std::vector<Lobby> lobbies;
    for (const bool tls : modes) {
        lobbies.push_back(Open(binary, postgres, tls, lobbies.size()));
    }
    for (Lobby& l : lobbies) {
        LogInCrowd(*l.swarm, clients, l.crowd, l.r);
        l.swarm->Drain(200);
    }
    ReadMemory(lobbies, &Results::rssIdle);
    for (int round = 0; round < kIdleRounds; ++round) {
        for (Lobby& l : lobbies) {
            IdleRound(*l.swarm, clients, l.r);
        }
    }
    for (int round = 0; round < kFanoutRounds; ++round) {
        for (Lobby& l : lobbies) {
            FanoutRound(*l.swarm, clients, round, l.r);
        }
    }
    for (Lobby& l : lobbies) {
        LoginStorm(*l.swarm, logins, l.newcomers, l.r);
    }
    ReadMemory(lobbies, &Results::rssAfter);
    std::vector<Results> results;
    for (Lobby& l : lobbies) {
        results.push_back(l.r);
        Shut(l);
    }
    return results;
}

void Row(const char* what, const std::vector<Results>& runs,
         const std::function<std::string(const Results&)>& cell) {
    std::printf("%-40s", what);
    for (const Results& r : runs) {
        std::printf(" | %-26s", cell(r).c_str());
    }
    std::printf("\n");
}

std::string Text(const char* format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

void Report(const std::vector<std::string>& modes, const std::vector<Results>& runs, int clients,
            int logins) {
    std::printf("%-40s", "");
    for (const auto& mode : modes) {
        std::printf(" | %-26s", mode.c_str());
    }
    std::printf("\n");
    Row("set-up of all clients (s)", runs,
        [](const Results& r) { return Text("%.1f", r.setupMs / 1000); });
    Row("command answer, all idle: p50 (ms)", runs,
        [](const Results& r) { return Text("%.3f", Percentile(r.idle, 0.5)); });
    Row("command answer, all idle: p99 / max (ms)", runs, [](const Results& r) {
        return Text("%.2f / %.1f", Percentile(r.idle, 0.99),
                    *std::max_element(r.idle.begin(), r.idle.end()));
    });
    Row("chat line to all: median / max (ms)", runs, [](const Results& r) {
        return Text("%.1f / %.1f", Percentile(r.fanout, 0.5),
                    *std::max_element(r.fanout.begin(), r.fanout.end()));
    });
    Row("chat line to all: p25 / p75 (ms)", runs, [](const Results& r) {
        return Text("%.1f / %.1f", Percentile(r.fanout, 0.25), Percentile(r.fanout, 0.75));
    });
    Row("logins at once, all answered (s)", runs,
        [](const Results& r) { return Text("%.2f", r.stormMs / 1000); });
    Row("answers meanwhile: p50 / p99 (ms)", runs, [](const Results& r) {
        return Text("%.1f / %.1f", Percentile(r.during, 0.5), Percentile(r.during, 0.99));
    });
    Row("server memory idle / after (MiB)", runs, [](const Results& r) {
        return Text("%.1f / %.1f", static_cast<double>(r.rssIdle) / 1024,
                    static_cast<double>(r.rssAfter) / 1024);
    });
    std::printf("(%d clients, %d logins at once, %d chat lines each)\n", clients, logins,
                kFanoutRounds);
    if (runs.size() == 2 && modes[0] == "plain" && modes[1] == "tls") {
        // The two lines of a round went out moments apart: their ratio is the least disturbed
        // by the machine's load.
        std::vector<double> ratios;
        for (std::size_t i = 0; i < runs[0].fanout.size(); ++i) {
            ratios.push_back(runs[1].fanout[i] / runs[0].fanout[i]);
        }
        std::printf("tls / plain: chat to all %.2f (median of the rounds' ratios), idle memory "
                    "%.2f\n",
                    Percentile(ratios, 0.5),
                    static_cast<double>(runs[1].rssIdle) / static_cast<double>(runs[0].rssIdle));
    }
}

} // namespace

int main(int argc, char** argv) {
    // "--plain" or "--tls" alone runs one mode; without either both run, plain first.
    std::vector<std::string> modes;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plain" || arg == "--tls") {
            modes.push_back(arg.substr(2));
        } else {
            positional.push_back(arg);
        }
    }
    if (modes.empty()) {
        modes = {"plain", "tls"};
    }
    const int clients = positional.size() > 0 ? std::atoi(positional[0].c_str()) : 2000;
    const int logins = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 200;
    std::string binary = positional.size() > 2 ? positional[2] : "";
    const std::string postgres = positional.size() > 3 ? positional[3] : "";
    if (binary.empty()) {
        binary = (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                  "src/lobbyd/qorsa-lobbyd")
                     .string();
    }
    // Each client is a descriptor here and one in the server.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    const auto lobbies = static_cast<rlim_t>(modes.size());
    if (files.rlim_cur < lobbies * static_cast<rlim_t>(clients + 2 * logins) + 64) {
        Fail("too few file descriptors allowed: " + std::to_string(files.rlim_cur));
    }
    signal(SIGPIPE, SIG_IGN);
    std::printf("accounts in: %s\n", postgres.empty() ? "SQLite" : "PostgreSQL");
    std::vector<bool> tls;
    for (const auto& mode : modes) {
        tls.push_back(mode == "tls");
    }
    Report(modes, Measure(binary, postgres, tls, clients, logins), clients, logins);
    return 0;
}
