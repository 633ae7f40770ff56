#pragma once
// Password hashing and verification, which cost about 0.1 s and 64 MiB each at real strength,
// kept off the event loop: a job runs on a worker and its answer comes back to the loop.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qorsa::lobbyd {

enum class HashStrength {
    Interactive, // libsodium's interactive limits, for real use
    Minimal,     // the smallest limits libsodium allows, for tests and fuzzing only
};

// libsodium's Argon2id password hashes; safe to use from several threads.
class PasswordHasher {
public:
    explicit PasswordHasher(HashStrength strength);
    std::optional<std::string> Hash(std::string_view password) const;
    // With no stored hash, a hash of the same strength is still checked, so that an unknown name
    // costs as much time as a wrong password.
    bool Verify(const std::optional<std::string>& storedHash, std::string_view password) const;

private:
    HashStrength m_strength;
};

// Runs a job somewhere and hands its result to `done` on the loop's thread.
class CredentialWork {
public:
    using Job = std::function<std::string()>;
    using Done = std::function<void(std::string)>;
    virtual ~CredentialWork() = default;
    // False when too many jobs wait already; `done` is then never called.
    virtual bool Post(Job job, Done done) = 0;
};

// Runs every job at once on the caller's thread: for the state machine's tests and the fuzzer.
class InlineCredentialWork : public CredentialWork {
public:
    bool Post(Job job, Done done) override {
        done(job());
        return true;
    }
};

// A small pool of worker threads. Finished jobs wait in a queue until the loop calls
// RunFinished, which it does when EventFd() becomes readable.
class CredentialPool : public CredentialWork {
public:
    CredentialPool(std::size_t threads, std::size_t maxQueued);
    // Joins the workers; answers not yet delivered are dropped.
    ~CredentialPool() override;
    CredentialPool(const CredentialPool&) = delete;
    CredentialPool& operator=(const CredentialPool&) = delete;

    bool Post(Job job, Done done) override;
    int EventFd() const { return m_eventFd; }
    // Hands at most `max` answers to their `done`, so that a crowd of logins finishing together
    // is spread over several loop rounds with the other clients served between them.
    void RunFinished(std::size_t max);

private:
    struct Item {
        Job job;
        Done done;
        std::string result;
    };
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_waiting;
    std::deque<Item> m_finished;
    std::vector<std::thread> m_threads;
    std::size_t m_maxQueued;
    bool m_stop = false;
    int m_eventFd = -1;
};

} // namespace qorsa::lobbyd
