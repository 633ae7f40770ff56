// The real client started twice for one user: the second start tells the user that the program
// is already running and ends without touching the lobby, while the first goes on.
#include "core/platform/posix_process_runner.h"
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

const char* const kClient = QORSA_BINARY_DIR "/src/desktop/qorsa";

using Listener = qorsa::test::TcpListener;

// The client with its standard error stream in `errorFile`; killed if still running at the end.
class ClientRun {
public:
    ClientRun(const std::string& serviceUrl, const fs::path& errorFile) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::execl(kClient, kClient, "--service", serviceUrl.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ClientRun() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ClientRun(const ClientRun&) = delete;
    ClientRun& operator=(const ClientRun&) = delete;

    // The exit status once the process has ended within `timeout`; nullopt while it runs.
    std::optional<int> WaitForEnd(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (!m_status && Clock::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SingleInstance, SecondStartReportsTheRunningOneAndEnds) {
    qorsa::test::TempDir home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    const fs::path runtime = home.Path() / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Message boxes go to the standard error stream instead of waiting for a click.
    ::setenv("QORSA_ECHO_PROMPTS", "1", 1);

    Listener lobby;
    qorsa::test::HttpFixture web;
    web.ServeBody("/server_ip.txt", "127.0.0.1:" + std::to_string(lobby.Port()) + "\r\n");
    web.ServeBody("/ring.wav", std::string("RIFF\x24\0\0\0WAVE", 12));

    ClientRun first(web.BaseUrl(), home.Path() / "first.err");
    // The first one holds the instance name once it connects to the lobby.
    const int connection = lobby.Accept(std::chrono::seconds(60));
    ASSERT_GE(connection, 0) << "the first client never connected to the lobby";

    ClientRun second(web.BaseUrl(), home.Path() / "second.err");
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
