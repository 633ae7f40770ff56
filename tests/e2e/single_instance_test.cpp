// The real client started twice for one user: the second start tells the user that the program
// is already running and ends without touching the lobby, while the first goes on.
#include "core/platform/posix_process_runner.h"
#include "support/client_run.h"
#include "support/http_fixture.h"
#include "support/lobbyd_process.h"
#include "support/tcp_listener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using Listener = qorsa::test::TcpListener;
using qorsa::test::ClientRun;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SingleInstance, SecondStartReportsTheRunningOneAndEnds) {
    qorsa::test::TempDir home;
    qorsa::test::UseTestHome(home.Path());

    Listener lobby;
    qorsa::test::HttpFixture web;
    web.ServeBody("/server_ip.txt", "127.0.0.1:" + std::to_string(lobby.Port()) + "\r\n");
    web.ServeBody("/ring.wav", std::string("RIFF\x24\0\0\0WAVE", 12));

    ClientRun first({"--service", web.BaseUrl()}, home.Path() / "first.err");
    // The first one holds the instance name once it connects to the lobby.
    const int connection = lobby.Accept(std::chrono::seconds(60));
    ASSERT_GE(connection, 0) << "the first client never connected to the lobby";

    ClientRun second({"--service", web.BaseUrl()}, home.Path() / "second.err");
    const std::optional<int> status = second.WaitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the second client did not end";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_NE(ReadFile(home.Path() / "second.err").find("QORSA 2: QORSA is already running !\n"),
              std::string::npos)
        << ReadFile(home.Path() / "second.err");
    // It never came as far as the lobby, and the first one is still there.
    EXPECT_LT(lobby.Accept(std::chrono::milliseconds(0)), 0);
    EXPECT_FALSE(first.WaitForEnd(std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(ReadFile(home.Path() / "first.err").find("already running"), std::string::npos);
    ::close(connection);
}

} // namespace
