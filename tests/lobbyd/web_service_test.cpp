// The static web service of qorsa-lobbyd.
#include "lobbyd_harness.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace qorsa::lobbyd::testing;

namespace {

// Sends a request as written, without any client-side path clean-up, and returns the reply.
std::string RawRequest(int port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect gives an empty reply, which the caller tells apart from a refusal by the
    // server.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return {};
    }
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // The server may already have closed; without MSG_NOSIGNAL the resulting SIGPIPE would end the
    // whole test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    // "Connection: close" makes the end of the stream the end of the reply, so no length is
    // parsed. The 10 s bound applies to each wait, not to the whole reply.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) {
            break;
        }
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        reply.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

} // namespace

// Runs one server with both services: files below the web root are served, paths that climb out of
// it are not, vehicle pages are chosen by query, and the lobby still answers and ends cleanly.
TEST(LobbydWeb, ServesFilesOfTheRootAndNothingOutsideIt) {
    TempFolder dir;
    const auto root = dir.Path() / "web";
    std::filesystem::create_directories(root / "tables");
    std::ofstream(root / "server_ip.txt") << "127.0.0.1:4000";
    std::ofstream(root / "tables" / "games2.txt") << "1,F1 2002\r\n";
    // This file and lobby.db lie beside the root, one step up, as the targets for the climbing
    // paths below.
    std::ofstream(dir.Path() / "outside.txt") << "private";

    // Port 0 lets the system pick free ports, so tests can run side by side; the real numbers are
    // asked from the harness.
    LobbydProcess server({"--port", "0", "--db", (dir.Path() / "lobby.db").string(), "--fast-hash",
                          "--web-root", root.string(), "--web-port", "0"},
                         true);
    ASSERT_TRUE(server.Running());
    ASSERT_GT(server.WebPort(), 0);

    httplib::Client client("127.0.0.1", server.WebPort());
    const auto address = client.Get("/server_ip.txt");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->status, 200);
    EXPECT_EQ(address->body, "127.0.0.1:4000");
    const auto table = client.Get("/tables/games2.txt");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->body, "1,F1 2002\r\n");
    const auto missing = client.Get("/nothing.txt");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // The same climb in several spellings: plain, from a subfolder, with the dots encoded, and
    // with the slash encoded. The last one aims at the lobby's database.
    for (const char* target : {"/../outside.txt", "/tables/../../outside.txt",
                               "/%2e%2e/outside.txt", "/..%2foutside.txt", "/../lobby.db"}) {
        const auto reply = RawRequest(server.WebPort(), target);
        EXPECT_EQ(reply.find("private"), std::string::npos) << target;
        // A SQLite database file begins with "SQLite format 3", so this word would show that
        // lobby.db was sent.
        EXPECT_EQ(reply.find("SQLite"), std::string::npos) << target;
        // rfind from position 0 matches only at the very start, so this tests the status line and
        // not the body.
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), std::string::npos) << target;
        // Without a reply the three checks above would pass for nothing.
        EXPECT_FALSE(reply.empty()) << target;
    }

    // The vehicle pages of the game profiles window: a static page per query, then the mod's
    // page for a car without its own; numbers only.
    std::filesystem::create_directories(root / "profiles" / "profile_settings");
    // These pages are written while the server runs, so they are found only if the folder is
    // looked at per request.
    std::ofstream(root / "profiles" / "profile_settings" / "12_1201.htm") << "<p>F2002</p>";
    std::ofstream(root / "profiles" / "profile_settings" / "12_default.htm") << "<p>F1 2002</p>";
    // Car -1 has no page and falls back to 12_default.htm; mod 3 has neither. A car that is no
    // number, or none at all, gives 404 even though mod 12 has a default page.
    const struct {
        const char* query;
        int status;
        const char* body;
    } pages[] = {
        {"mod_id=12&veh_id=1201", 200, "<p>F2002</p>"},
        {"mod_id=12&veh_id=-1", 200, "<p>F1 2002</p>"},
        {"mod_id=3&veh_id=1", 404, ""},
        {"mod_id=12&veh_id=../../../outside", 404, ""},
        {"mod_id=12", 404, ""},
    };
    for (const auto& page : pages) {
        const auto reply = client.Get(std::string("/profiles/profile_settings.php?") + page.query);
        ASSERT_TRUE(reply) << page.query;
        EXPECT_EQ(reply->status, page.status) << page.query;
        // The body of an error reply is left open; the empty texts in the table are not compared.
        if (page.status == 200) {
            EXPECT_EQ(reply->body, page.body) << page.query;
        }
    }

    // The lobby keeps working beside it.
    LobbyClient lobby(server.LobbyPort());
    lobby.Send("VERSION:2.117");
    EXPECT_EQ(lobby.WaitFor("VERSION:"), "VERSION:OK");

    // Both services stop on the signal.
    const auto status = server.Stop(SIGINT);
    // A normal exit with status 0 means the process handled SIGINT itself; being killed by it
    // would fail WIFEXITED.
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

namespace {

// The answer to GET `target` over `fd`, read until the server closes or nothing comes for
// `boundMs`.
std::string Answer(int fd, const std::string& target, int boundMs) {
    // The descriptor stays open and belongs to the caller.
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    for (char buf[4096];;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, boundMs) <= 0) {
            break;
        }
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        reply.append(buf, static_cast<std::size_t>(n));
    }
    return reply;
}

// True when the server closes `fd` within the bound; whatever it sends is read and dropped.
bool ClosedWithin(int fd, int boundMs) {
    // The bound starts anew whenever data arrives. An orderly close (0) and a reset (-1) both
    // count as closed.
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    while (poll(&p, 1, boundMs) > 0) {
        if (recv(fd, buf, sizeof buf, 0) <= 0) {
            return true;
        }
    }
    return false;
}

// Connections that send a request one byte at a time, a byte every `every`, from a thread of
// their own until they are dropped.
class Drip {
public:
    // Takes over the descriptors and closes them in the destructor. The thread starts in the
    // initialiser list.
    Drip(std::vector<int> fds, std::chrono::milliseconds every)
        : m_fds(std::move(fds)), m_thread([this, every] {
              // There is no blank line at the end, and none arises where the text wraps round, so
              // the request never completes. At 38 bytes, one pass with a byte every 2 s takes 76
              // s.
              const std::string request = "GET /server_ip.txt HTTP/1.1\r\nHost: x\r\n";
              for (std::size_t i = 0; !m_stop; i = (i + 1) % request.size()) {
                  for (const int fd : m_fds) {
                      // Results are ignored: a connection the server dropped just fails here while
                      // the others go on.
                      send(fd, &request[i], 1, MSG_NOSIGNAL);
                  }
                  std::unique_lock lock(m_mutex);
                  // The wait ends early on a stop, so the destructor need not sit out a whole
                  // interval.
                  m_wake.wait_for(lock, every, [this] { return m_stop; });
              }
          }) {}
    ~Drip() {
        {
            // Setting the flag under the lock keeps the notification from falling between the
            // thread's check and its sleep, where it would be missed.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        // Closed only after the join, so the thread can't send to a descriptor number that has
        // been reused.
        for (const int fd : m_fds) {
            close(fd);
        }
    }

private:
    std::vector<int> m_fds;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // Must stay the last member: members are initialised in this order, and the thread uses those
    // above as soon as it starts.
    std::thread m_thread;
};

} // namespace

// Slow and crowding connections of other peers never keep the address file from the clients:
// each request has a deadline to arrive, each address a bound on its connections, and neither
// kind holds a worker while it waits.
TEST(LobbydWeb, SlowOrCrowdingConnectionsDoNotStopTheAddressFile) {
    TempFolder dir;
    const auto root = dir.Path() / "web";
    std::filesystem::create_directories(root);
    std::ofstream(root / "server_ip.txt") << "127.0.0.1:4000";
    // Each block below starts its own server with its own limits, on the same root and database;
    // it goes away at the end of the block, before the next one starts.
    const auto start = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--port",
                                         "0",
                                         "--db",
                                         (dir.Path() / "lobby.db").string(),
                                         "--fast-hash",
                                         "--web-root",
                                         root.string(),
                                         "--web-port",
                                         "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<LobbydProcess>(args, true);
    };
    const auto connect = [](int port, const std::string& from) {
        return ConnectFrom("127.0.0.1", port, from);
    };
    constexpr int kBoundMs = 5000;
    const auto drip = std::chrono::milliseconds(2000);
    {
        SCOPED_TRACE("more connections dripping a byte every 2 s than the web service has threads");
        auto server = start({});
        ASSERT_TRUE(server->Running());
        // With 8 hardware threads this is 14, with 32 it is 34; an unknown count is reported as 0
        // and also gives 14.
        const int slow = static_cast<int>(std::max(14u, std::thread::hardware_concurrency() + 2));
        std::vector<int> fds;
        for (int i = 0; i < slow; ++i) {
            // Spread over loopback addresses, eight each, within the per-address bound.
            fds.push_back(connect(server->WebPort(), "127.0.0." + std::to_string(2 + i / 8)));
            ASSERT_GE(fds.back(), 0);
        }
        Drip dripping(fds, drip);
        const int fd = connect(server->WebPort(), "127.0.0.1");
        // The reply includes the status line and headers, so the address is searched for, not
        // compared.
        EXPECT_NE(Answer(fd, "/server_ip.txt", kBoundMs).find("127.0.0.1:4000"), std::string::npos);
        close(fd);
    }
    {
        SCOPED_TRACE("a request still dripping at the request timeout is dropped");
        // 2 s is well inside the 5 s this test waits for the close.
        auto server = start({"--web-request-timeout", "2"});
        ASSERT_TRUE(server->Running());
        const int fd = connect(server->WebPort(), "127.0.0.2");
        // The duplicate refers to the same socket, so the drip can close its copy while this block
        // reads and closes fd. A byte every 500 ms never leaves a 2 s silence, so only a deadline
        // for the whole request can end it.
        Drip dripping({dup(fd)}, std::chrono::milliseconds(500));
        EXPECT_TRUE(ClosedWithin(fd, kBoundMs));
        close(fd);
    }
    {
        SCOPED_TRACE("an address past its connections is refused; another is served");
        auto server = start({"--web-connections-per-address", "3"});
        ASSERT_TRUE(server->Running());
        std::vector<int> idle;
        // These send nothing; being open is enough to use up the three places of 127.0.0.2.
        for (int i = 0; i < 3; ++i) {
            idle.push_back(connect(server->WebPort(), "127.0.0.2"));
        }
        const int fourth = connect(server->WebPort(), "127.0.0.2");
        // The refusal is expected without any HTTP reply, not even an error status.
        EXPECT_EQ(Answer(fourth, "/server_ip.txt", kBoundMs), "");
        // The count is kept per address, so the full one doesn't affect this client.
        const int other = connect(server->WebPort(), "127.0.0.1");
        EXPECT_NE(Answer(other, "/server_ip.txt", kBoundMs).find("127.0.0.1:4000"),
                  std::string::npos);
        for (const int fd : idle) {
            close(fd);
        }
        close(fourth);
        close(other);
    }
}
