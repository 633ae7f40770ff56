#include "lobbyd_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>

extern char** environ;

namespace qorsa::lobbyd::testing {

namespace {

// Generous bound for any single wait; tests never depend on how fast the answer comes.
constexpr int kWaitMs = 10000;

int ParsePort(const std::string& line, const std::string& prefix) {
    if (line.rfind(prefix, 0) != 0) {
        return 0;
    }
    const auto colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

} // namespace

std::string LobbydBinary() {
    return QORSA_BINARY_DIR "/src/lobbyd/qorsa-lobbyd";
}

TempDir::TempDir() {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("qorsa-lobbyd-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

LobbydProcess::LobbydProcess(std::vector<std::string> args, bool expectWeb) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    args.insert(args.begin(), LobbydBinary());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    m_stdout = pipeFds[0];
    if (rc != 0) {
        m_pid = -1;
        return;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_stdout, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            continue;
        }
        char buf[512];
        const ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
        std::size_t pos;
        while ((pos = text.find('\n')) != std::string::npos) {
            const auto line = text.substr(0, pos);
            text.erase(0, pos + 1);
            if (const int port = ParsePort(line, "lobby listening on ")) {
                m_lobbyPort = port;
            }
            if (const int port = ParsePort(line, "web listening on ")) {
                m_webPort = port;
            }
        }
        if (m_lobbyPort > 0 && (!expectWeb || m_webPort > 0)) {
            break;
        }
    }
}

LobbydProcess::~LobbydProcess() {
    Stop(SIGKILL);
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

std::optional<int> LobbydProcess::Stop(int signal) {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    kill(m_pid, signal);
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (done < 0) {
        return std::nullopt;
    }
    return status;
}

int RunLobbyd(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), LobbydBinary());
    std::vector<char*> argv;
    for (auto& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LobbyClient::LobbyClient(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

LobbyClient::~LobbyClient() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void LobbyClient::Send(std::string_view command) {
    SendRaw(std::string(command) + "\r\n");
}

void LobbyClient::SendRaw(std::string_view bytes) {
    while (m_fd >= 0 && !bytes.empty()) {
        const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool LobbyClient::ReadSome(int timeoutMs) {
    if (m_fd < 0 || m_closed) {
        return false;
    }
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    char buf[65536];
    const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_partial.append(buf, static_cast<std::size_t>(n));
    std::size_t pos;
    while ((pos = m_partial.find(';')) != std::string::npos) {
        m_messages.push_back(m_partial.substr(0, pos));
        m_partial.erase(0, pos + 1);
    }
    return true;
}

std::optional<std::string> LobbyClient::WaitFor(std::string_view prefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        while (m_next < m_messages.size()) {
            const auto& m = m_messages[m_next++];
            if (m.rfind(prefix, 0) == 0) {
                return m;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        ReadSome(100);
        if (m_closed && m_next >= m_messages.size()) {
            return std::nullopt;
        }
    }
}

std::vector<std::string> LobbyClient::Sync() {
    Send("VERSION:2.117");
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        while (m_next < m_messages.size()) {
            auto m = m_messages[m_next++];
            if (m == "VERSION:OK") {
                return seen;
            }
            seen.push_back(std::move(m));
        }
        ReadSome(100);
        if (m_closed) {
            break;
        }
    }
    seen.push_back("<no VERSION answer>");
    return seen;
}

bool LobbyClient::WaitClosed() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!m_closed && std::chrono::steady_clock::now() < deadline) {
        ReadSome(100);
    }
    return m_closed;
}

bool LobbyClient::RegisterAndLogin(const std::string& name, const std::string& password) {
    Send("VERSION:2.117");
    Send("REGISTER:" + name + "," + password + ",Real " + name + "," + name +
         "@example.org,6,56000-512000");
    if (WaitFor("REGISTER:") != "REGISTER:OK") {
        return false;
    }
    Send("LOGIN:" + name + "," + password);
    return WaitFor("LOGIN:") == "LOGIN:OK" && WaitFor("JOIN_CHAT_ROOM:").has_value();
}

std::string RoomRecord(const std::string& host, const std::string& name,
                       const std::string& password, int driverLimit) {
    return "0," + host + ",N,1.000,,," + name + "," + password + ",12,3,Y,Y," +
           std::to_string(driverLimit) +
           ",N,N,N,Y,Y,Y,0,0,,Y,Y,Y,Y,Y,Y,Y,Y,,0,1,1,10,3,,0,,0,11,8,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,"
           "100,,Y,0";
}

std::string ChatPayload(const std::string& sender, const std::string& text) {
    return "1,240,255,Verdana," + sender + ",2,200,16711680,Arial," + text;
}

} // namespace qorsa::lobbyd::testing
