// The real client program against a service web server and a lobby stand-in: the first bytes
// it sends on the lobby connection, and that it keeps running when the lobby hangs up.
#include "core/platform/posix_process_runner.h"
#include "support/http_fixture.h"
#include "support/lobbyd_process.h"
#include "support/tcp_listener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

using Listener = qorsa::test::TcpListener;

// Reads from `fd` until `count` bytes have come, the peer closes, or the time is up.
std::string ReadBytes(int fd, size_t count, std::chrono::milliseconds timeout) {
    std::string got;
    const auto end = Clock::now() + timeout;
    while (got.size() < count && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1) {
            continue;
        }
        char buffer[256];
        const auto n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

} // namespace

TEST(ClientHandshake, SendsTheVersionFirstAndSurvivesTheLobbyHangingUp) {
    qorsa::test::TempDir home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    const auto runtime = home.Path() / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    Listener lobby;
    qorsa::test::HttpFixture web;
    web.ServeBody("/server_ip.txt", "127.0.0.1:" + std::to_string(lobby.Port()) + "\r\n");
    web.ServeBody("/ring.wav", std::string("RIFF\x24\0\0\0WAVE", 12));

    qorsa::platform::PosixProcessRunner runner;
    qorsa::platform::ProcessSpec client;
    client.program = QORSA_BINARY_DIR "/src/desktop/qorsa";
    client.commandLine = "--service " + web.BaseUrl();
    client.workingFolder = home.Path();
    const auto pid = runner.Start(client);
    ASSERT_TRUE(pid);

    const int connection = lobby.Accept(std::chrono::seconds(60));
    ASSERT_GE(connection, 0) << "the client never connected to the lobby";
    const std::string expected = "VERSION:2.117\r\n";
    EXPECT_EQ(ReadBytes(connection, expected.size(), std::chrono::seconds(30)), expected);
    ::close(connection);

    // The hang-up is reported to the user, not fatal: the program is still there a moment later.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(runner.IsRunning(*pid));
    runner.Terminate(*pid);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (runner.IsRunning(*pid) && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
