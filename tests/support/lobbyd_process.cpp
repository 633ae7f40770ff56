/*
 * Starts a server as a child process, learns its ports from the lines it prints and ends it with a
 * signal. The constructor gives the child the write end of a pipe and reads the other end until
 * the expected ports are known, the output ends or the start limit passes. From then on a positive
 * m_pid means a child that has not been waited for; Stop() waits for it and sets -1, which turns
 * later Stop() and Signal() calls into no-ops. RunProgram() shares only the argument handling and
 * runs a program to its end.
 */
#include "support/lobbyd_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace qorsa::test {

namespace {

// Generous bound for the server to start; tests never depend on how fast it does.
constexpr int kStartWaitMs = 10000;

int ParsePort(const std::string& line, const std::string& prefix) {
    if (line.rfind(prefix, 0) != 0) {
        return 0;
    }
    const auto colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

// The result points into the strings of `args`, which must stay alive and unchanged until the
// spawn call is over. The closing null pointer marks the end of the list.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

bool HasArgument(const std::vector<std::string>& args, const std::string& name) {
    return std::find(args.begin(), args.end(), name) != args.end();
}

} // namespace

LobbydProcess::LobbydProcess(const std::string& binary, std::vector<std::string> args,
                             bool expectWeb, const std::filesystem::path& errorFile) {
    int pipeFds[2];
    // Close-on-exec keeps both original ends out of the child. The copy that dup2 makes as its
    // standard output does not carry the flag and survives.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    args.insert(args.begin(), binary);
    auto argv = Argv(args);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end too, read() would never report the end of output after the
    // child exits.
    close(pipeFds[1]);
    m_stdout = pipeFds[0];
    if (rc != 0) {
        // Keeps the destructor and Signal() from acting on a process id that was never assigned.
        m_pid = -1;
        return;
    }
    std::string text;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_stdout, POLLIN, 0};
        // The 200 ms limit brings the loop back to the deadline check even when the server prints
        // nothing.
        if (poll(&p, 1, 200) <= 0) {
            continue;
        }
        char buf[512];
        const ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        // A read can stop in the middle of a line, so the unfinished tail stays in `text` until
        // its newline arrives.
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
            if (const int port = ParsePort(line, "plain lobby listening on ")) {
                m_plainPort = port;
            }
        }
        // The plain port, when there is one, is announced right after the lobby's.
        if (m_lobbyPort > 0 && (!expectWeb || m_webPort > 0) &&
            (m_plainPort > 0 || !HasArgument(args, "--plain-port"))) {
            break;
        }
    }
}

LobbydProcess::~LobbydProcess() {
    // SIGKILL cannot be caught or ignored, so the blocking wait in Stop() comes to an end.
    Stop(SIGKILL);
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

void LobbydProcess::Signal(int signal) const {
    if (m_pid > 0) {
        kill(m_pid, signal);
    }
}

std::optional<int> LobbydProcess::Stop(int signal) {
    if (m_pid <= 0) {
        return std::nullopt;
    }
    kill(m_pid, signal);
    int status = 0;
    const pid_t done = waitpid(m_pid, &status, 0);
    // Once waited for, the id may be given to another process, so it is forgotten before the
    // result is looked at.
    m_pid = -1;
    if (done < 0) {
        return std::nullopt;
    }
    return status;
}

int RunProgram(const std::string& binary, const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), binary);
    auto argv = Argv(all);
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
    // Exit code 3 gives 3; an end by signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qorsa::test
