#pragma once
// A named pipe that tells whether anyone opened it for reading. A watcher thread keeps trying a
// non-blocking open for writing, which succeeds only while a reader has the pipe open; it then
// closes at once, so a reader that opened the pipe sees its end instead of waiting for ever.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace qorsa::test {

class FifoWatch {
public:
    // A pipe at `path`.
    explicit FifoWatch(std::filesystem::path path) : m_path(std::move(path)) {
        if (::mkfifo(m_path.c_str(), 0600) != 0) {
            throw std::runtime_error("FifoWatch: mkfifo failed for " + m_path.string());
        }
        Start();
    }
    // A pipe of a fresh name `prefix` + `letters` random letters, e.g. "/tmp/q" + 4.
    FifoWatch(const std::string& prefix, int letters) {
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix;
            for (int i = 0; i < letters; ++i) {
                name += static_cast<char>('a' + random() % 26);
            }
            if (::mkfifo(name.c_str(), 0600) == 0) {
                m_path = name;
                Start();
                return;
            }
        }
        throw std::runtime_error("FifoWatch: no free name under " + prefix);
    }
    ~FifoWatch() {
        m_stop = true;
        m_thread.join();
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    std::string Path() const { return m_path.string(); }
    bool Opened() const { return m_opened.load(); }

private:
    void Start() {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    std::filesystem::path m_path;
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace qorsa::test
