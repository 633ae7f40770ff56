#pragma once
// The real client program started for a test, with its standard error stream in a file; killed
// if still running at the end.
#include <fcntl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qorsa::test {

inline const char* const kClientProgram = QORSA_BINARY_DIR "/src/desktop/qorsa";

// Points the user's folders at `home`, runs Qt offscreen, and makes message boxes go to the
// standard error stream instead of waiting for a click; for this process and the clients it starts.
inline void UseTestHome(const std::filesystem::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const std::filesystem::path runtime = home / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QORSA_ECHO_PROMPTS", "1", 1);
}

class ClientRun {
public:
    ClientRun(const std::vector<std::string>& args, const std::filesystem::path& errorFile)
        : m_errorFile(errorFile) {
        std::vector<std::string> all{kClientProgram};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::execv(kClientProgram, argv.data());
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
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!m_status && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

    std::string ErrorText() const {
        std::ifstream in(m_errorFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Waits until the error stream holds `text`; false when it did not come within `timeout`.
    bool WaitForError(const std::string& text, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (ErrorText().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || WaitForEnd({}).has_value()) {
                return ErrorText().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::filesystem::path m_errorFile;
};

} // namespace qorsa::test
