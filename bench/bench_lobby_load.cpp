// Load on one qorsa-lobbyd: 2,000 drivers logged in over 127.0.0.1. A plain program (the numbers
// are latencies of a live server, not loops of a function): it starts the server of this build,
// logs the crowd in, and prints the answer time of a command (p50/p99) with everybody idle, the
// time for one chat line to reach all 2,000, the time for 200 logins at once and the answer
// times of other drivers meanwhile, and the server's resident memory. The accounts are in a fresh
// SQLite file, or in the PostgreSQL database given as the fourth argument, whose accounts named
// like the benchmark's drivers (D1, N1, ...) are removed first.
//   bench_lobby_load [clients=2000] [logins=200] [path of qorsa-lobbyd] [postgresql://...]
#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

// Starts the server with its standard output on a pipe and waits for its first line, which ends in
// the port. Port 0 lets the system choose a free one; from a line ending in ":40123" the text
// after the last colon gives 40123.
Server StartServer(const std::string& binary, const std::string& db) {
    int out[2];
    if (pipe(out) != 0) {
        Fail("pipe");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const char* args[] = {binary.c_str(),
                              "--port",
                              "0",
                              "--db",
                              db.c_str(),
                              "--fast-hash",
                              "--max-connections",
                              "20000",
                              "--connections-per-address",
                              "20000",
                              "--registrations-per-address",
                              "100000",
                              "--login-timeout",
                              "600",
                              nullptr};
        execv(binary.c_str(), const_cast<char* const*>(args));
        // Reached only if execv fails. _exit leaves out the exit handlers and buffered output
        // copied from the parent.
        _exit(127);
    }
    // The parent must give up its own write end: otherwise read would never report the end of the
    // pipe when the child dies early, and the loop below would hang instead of failing.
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
    std::string name;
    // Bytes received after the last ';', kept until the rest of their message arrives.
    std::string partial;
};

// Many client connections served by one epoll loop; every whole message goes to `onMessage`.
class Swarm {
public:
    explicit Swarm(int port) : m_port(port), m_epoll(epoll_create1(0)) {}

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
        // Without this, a small command could be held back until the one before it is
        // acknowledged, and that delay would show up in the measured times.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Set only after connect, which may therefore block. From here on Pump can read until the
        // socket is empty without getting stuck in recv.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The index the client is about to get in m_conns, which is also the id Add returns.
        // Clients are never removed, so ids stay valid and events lead straight to their
        // connection.
        ev.data.u64 = m_conns.size();
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
        m_conns.push_back({fd, name, {}});
        return m_conns.size() - 1;
    }

    // Commands end in a line break, while the server's messages end in ';'. A full socket may take
    // only part of a command, so the rest is sent in further turns.
    void Send(std::size_t i, const std::string& command) {
        std::string bytes = command + "\r\n";
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t n = send(m_conns[i].fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n > 0) {
                rest.remove_prefix(static_cast<std::size_t>(n));
            } else if (errno == EAGAIN) {
                // Reading while waiting for room lets the server get rid of its own output, so the
                // two sides do not wait on each other. It also means that onMessage can run inside
                // Send.
                Pump(1);
            } else {
                Fail("send to " + m_conns[i].name + " failed");
            }
        }
    }

    const std::string& Name(std::size_t i) const { return m_conns[i].name; }

    // Reads whatever arrives within `ms`.
    void Pump(int ms) {
        epoll_event events[256];
        // Returns as soon as any client has data, so `ms` is only the longest wait. At most 256
        // clients are served per call; the others stay ready for the next one.
        const int n = epoll_wait(m_epoll, events, 256, ms);
        char buf[65536];
        for (int e = 0; e < n; ++e) {
            const auto i = events[e].data.u64;
            auto& c = m_conns[i];
            for (;;) {
                const ssize_t got = recv(c.fd, buf, sizeof buf, 0);
                if (got == 0) {
                    Fail("the server closed " + c.name);
                }
                if (got < 0) {
                    break;
                }
                c.partial.append(buf, static_cast<std::size_t>(got));
            }
            // Hands out each complete message and keeps the tail: "LOGIN:OK;CHAT:1" delivers
            // "LOGIN:OK", moves `from` to 9 and leaves "CHAT:1". The view points into the buffer,
            // so a handler must copy what it wants to keep.
            std::size_t from = 0;
            for (std::size_t semi; (semi = c.partial.find(';', from)) != std::string::npos;
                 from = semi + 1) {
                if (onMessage) {
                    onMessage(i, std::string_view(c.partial).substr(from, semi - from));
                }
            }
            c.partial.erase(0, from);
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
    int m_port;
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
    PGresult* r = PQexec(conn, "DELETE FROM accounts WHERE name_key ~ '^[DN][0-9]+$'");
    PQclear(r);
    PQfinish(conn);
}

} // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int logins = argc > 2 ? std::atoi(argv[2]) : 200;
    std::string binary = argc > 3 ? argv[3] : "";
    const std::string postgres = argc > 4 ? argv[4] : "";
    if (binary.empty()) {
        // Goes from the program's own path up two levels and down to the server, so the current
        // directory does not matter.
        binary = (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                  "src/lobbyd/qorsa-lobbyd")
                     .string();
    }
    // Each client is a descriptor here and one in the server.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one. This must come before StartServer, because the child
    // inherits it and needs as many descriptors. A default run asks for 2,264: 2,000 + 200 + 64 to
    // spare.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < static_cast<rlim_t>(clients + logins + 64)) {
        Fail("too few file descriptors allowed: " + std::to_string(files.rlim_cur));
    }
    // A signal ignored here stays ignored across execv, so the server also starts with this
    // setting, and StartServer closes the pipe behind its output after the first line.
    signal(SIGPIPE, SIG_IGN);

    char dirTemplate[] = "/tmp/bench_lobby_load.XXXXXX";
    // A new directory each run means a SQLite file without accounts, so the same names can
    // register again.
    const std::string dir = mkdtemp(dirTemplate);
    if (!postgres.empty()) {
        ClearPostgres(postgres);
    }
    const Server server = StartServer(binary, postgres.empty() ? dir + "/lobby.db" : postgres);
    std::printf("accounts in:                  %s\n", postgres.empty() ? "SQLite" : "PostgreSQL");
    Swarm swarm(server.port);

    // The crowd logs in, a hundred at a time.
    std::vector<int> state; // 0 waiting, 1 logged in
    swarm.onMessage = [&](std::size_t i, std::string_view m) {
        // Tested first, because the good answer also begins with "LOGIN:", which otherwise counts
        // as a refusal.
        if (m == "LOGIN:OK") {
            state[i] = 1;
        } else if (m.rfind("LOGIN:", 0) == 0 ||
                   (m.rfind("REGISTER:", 0) == 0 && m != "REGISTER:OK")) {
            Fail(swarm.Name(i) + ": " + std::string(m));
        }
    };
    const auto setupStart = Clock::now();
    for (int i = 0; i < clients; ++i) {
        const std::string name = "D" + std::to_string(i);
        const auto id = swarm.Add(name);
        // Grows in step with the Swarm's ids, and before the first Send, which may pump and so let
        // the handler write state[id].
        state.push_back(0);
        // The three commands go out without waiting for answers; the connection keeps their order,
        // so the registration arrives ahead of the login that needs it.
        swarm.Send(id, "VERSION:2.117");
        swarm.Send(id, "REGISTER:" + name + ",pw,Real,r@x.org,6,56000-512000");
        swarm.Send(id, "LOGIN:" + name + ",pw");
        // At i = 99 this waits for 100 logins, at i = 199 for 200. The result is not looked at
        // here, since the wait after the loop covers everyone, including a last group of fewer
        // than 100.
        if (i % 100 == 99) {
            swarm.PumpUntil([&] { return std::count(state.begin(), state.end(), 1) == i + 1; });
        }
    }
    if (!swarm.PumpUntil([&] { return std::count(state.begin(), state.end(), 1) == clients; })) {
        Fail("not every client logged in");
    }
    // Lets the traffic caused by the logins run out before memory and idle answers are measured.
    // The set-up time below includes this silence of half a second.
    swarm.Drain(500);
    const double setupMs = Ms(Clock::now() - setupStart);
    const long rssIdle = VmRssKiB(server.pid);

    // A command's answer with everybody idle: VERSION from each client in turn.
    std::vector<double> idle;
    {
        std::size_t waiting = 0;
        bool answered = false;
        // Refers to locals of this block, so the next phase has to install its own handler before
        // anything pumps again.
        swarm.onMessage = [&](std::size_t i, std::string_view m) {
            if (i == waiting && m == "VERSION:OK") {
                answered = true;
            }
        };
        // One client asks at a time, so no answer waits behind another command; 2,000 clients give
        // 4,000 samples.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < clients; ++i) {
                waiting = static_cast<std::size_t>(i);
                answered = false;
                const auto t0 = Clock::now();
                swarm.Send(waiting, "VERSION:2.117");
                swarm.PumpUntil([&] { return answered; });
                idle.push_back(Ms(Clock::now() - t0));
            }
        }
    }

    // One chat line to all: from the send until the last of the crowd has it.
    std::vector<double> fanout;
    for (int round = 0; round < 5; ++round) {
        // A text of its own for each round, so that a late line of an earlier round is not
        // counted.
        const std::string token = "MAIN:fan-out " + std::to_string(round);
        int reached = 0;
        swarm.onMessage = [&](std::size_t, std::string_view m) {
            // Adds 1 for each matching message. The sender is part of the crowd, so the target is
            // met only if it gets its own line back too.
            reached += m.rfind("CHAT:", 0) == 0 && m.find(token) != std::string_view::npos;
        };
        const auto t0 = Clock::now();
        // Clients 0 to 4 take turns as sender, so the run needs at least five.
        swarm.Send(static_cast<std::size_t>(round), Chat(swarm.Name(round), token));
        if (!swarm.PumpUntil([&] { return reached == clients; })) {
            Fail("a chat line did not reach everybody");
        }
        fanout.push_back(Ms(Clock::now() - t0));
        swarm.Drain(100);
    }

    // 200 logins at once, while 20 of the crowd keep asking and timing their answers.
    std::vector<std::size_t> newcomers;
    int registered = 0;
    // Newcomers register before the clock starts, so that the storm times logins alone.
    swarm.onMessage = [&](std::size_t, std::string_view m) { registered += m == "REGISTER:OK"; };
    for (int i = 0; i < logins; ++i) {
        const std::string name = "N" + std::to_string(i);
        newcomers.push_back(swarm.Add(name));
        state.push_back(0);
        swarm.Send(newcomers.back(), "VERSION:2.117");
        swarm.Send(newcomers.back(), "REGISTER:" + name + ",pw,Real,r@x.org,6,56000-512000");
    }
    if (!swarm.PumpUntil([&] { return registered == logins; })) {
        Fail("not every newcomer registered");
    }
    swarm.Drain(200);
    constexpr int kPingers = 20;
    std::vector<Clock::time_point> pingSent(kPingers);
    std::vector<double> during;
    int loggedIn = 0;
    bool storm = true;
    swarm.onMessage = [&](std::size_t i, std::string_view m) {
        if (m == "LOGIN:OK") {
            ++loggedIn;
        } else if (i < kPingers && m == "VERSION:OK") {
            // Each pinger has one question open at a time, so the stored time belongs to this
            // answer. Asking again from here keeps 20 questions in flight for as long as the storm
            // lasts.
            during.push_back(Ms(Clock::now() - pingSent[i]));
            if (storm) {
                pingSent[i] = Clock::now();
                swarm.Send(i, "VERSION:2.117");
            }
        }
    };
    const auto stormStart = Clock::now();
    // The pingers are the first 20 of the crowd, so at least 20 clients are needed. They start
    // before the logins, so that questions are already under way when those arrive.
    for (std::size_t p = 0; p < kPingers; ++p) {
        pingSent[p] = Clock::now();
        swarm.Send(p, "VERSION:2.117");
    }
    for (const auto id : newcomers) {
        swarm.Send(id, "LOGIN:" + swarm.Name(id) + ",pw");
    }
    if (!swarm.PumpUntil([&] { return loggedIn == logins; })) {
        Fail("not every newcomer logged in");
    }
    const double stormMs = Ms(Clock::now() - stormStart);
    // Stops the pingers from asking again; otherwise every answer would bring another and Drain
    // would never see silence. Answers still open are recorded during the drain.
    storm = false;
    swarm.Drain(500);
    const long rssAfter = VmRssKiB(server.pid);

    std::printf("clients logged in:            %d (set-up %.0f ms)\n", clients, setupMs);
    std::printf("command answer, all idle:     p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu)\n",
                Percentile(idle, 0.5), Percentile(idle, 0.99),
                *std::max_element(idle.begin(), idle.end()), idle.size());
    std::printf("chat line to all %d:        median %.1f ms  max %.1f ms  (%zu lines)\n", clients,
                Percentile(fanout, 0.5), *std::max_element(fanout.begin(), fanout.end()),
                fanout.size());
    std::printf("%d logins at once:           all answered in %.1f ms\n", logins, stormMs);
    std::printf("answers to others meanwhile:  p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu)\n",
                Percentile(during, 0.5), Percentile(during, 0.99),
                during.empty() ? 0.0 : *std::max_element(during.begin(), during.end()),
                during.size());
    std::printf("server VmRSS:                 %ld KiB idle, %ld KiB after the logins\n", rssIdle,
                rssAfter);

    kill(server.pid, SIGTERM);
    // Waits until the server is gone before the directory with its database is removed.
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    return 0;
}
