/*
 * Hashes and checks passwords with libsodium and runs such jobs on worker threads. Post puts a job
 * in m_waiting, a worker runs it and moves it to m_finished, and the eventfd then wakes the loop,
 * whose RunFinished calls each `done`. One mutex guards both queues and the stop flag, and neither
 * jobs nor callbacks run while it is held.
 */
#include "lobbyd/credential_work.h"

#include <sodium.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace qorsa::lobbyd {

PasswordHasher::PasswordHasher(HashStrength strength) : m_strength(strength) {
    (void)sodium_init();
}

std::optional<std::string> PasswordHasher::Hash(std::string_view password) const {
    const bool real = m_strength == HashStrength::Interactive;
    const auto ops = real ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    const auto mem = real ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), ops, mem) != 0) {
        return std::nullopt;
    }
    return std::string(hash);
}

bool PasswordHasher::Verify(const std::optional<std::string>& storedHash,
                            std::string_view password) const {
    if (!storedHash) {
        (void)Hash(password);
        return false;
    }
    return crypto_pwhash_str_verify(storedHash->c_str(), password.data(), password.size()) == 0;
}

CredentialPool::CredentialPool(std::size_t threads, std::size_t maxQueued)
    : m_maxQueued(maxQueued), m_eventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    for (std::size_t i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { Work(); });
    }
}

CredentialPool::~CredentialPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) {
        t.join();
    }
    // Workers write to the descriptor, so it is closed only after they are joined.
    if (m_eventFd >= 0) {
        close(m_eventFd);
    }
}

bool CredentialPool::Post(Job job, Done done) {
    {
        std::lock_guard lock(m_mutex);
        // Only jobs not yet picked up count towards the limit; running and finished ones do not.
        if (m_waiting.size() >= m_maxQueued) {
            return false;
        }
        m_waiting.push_back({std::move(job), std::move(done), {}});
    }
    m_wake.notify_one();
    return true;
}

void CredentialPool::Work() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
            // Stop is looked at before the queue, so jobs still waiting at shutdown are never run.
            if (m_stop) {
                return;
            }
            item = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        item.result = item.job();
        {
            std::lock_guard lock(m_mutex);
            m_finished.push_back(std::move(item));
        }
        const std::uint64_t one = 1;
        (void)!write(m_eventFd, &one, sizeof one);
    }
}

void CredentialPool::RunFinished(std::size_t max) {
    // Resets the counter before the queue is read. A job finishing in between signals again, which
    // costs at most an empty round; the other order could lose its wake-up.
    std::uint64_t count = 0;
    (void)!read(m_eventFd, &count, sizeof count);
    std::deque<Item> finished;
    bool more = false;
    {
        std::lock_guard lock(m_mutex);
        while (!m_finished.empty() && finished.size() < max) {
            finished.push_back(std::move(m_finished.front()));
            m_finished.pop_front();
        }
        more = !m_finished.empty();
    }
    if (more) {
        // The rest wakes the next round.
        const std::uint64_t one = 1;
        (void)!write(m_eventFd, &one, sizeof one);
    }
    // The lock is released by now, so a `done` may call Post.
    for (auto& item : finished) {
        item.done(std::move(item.result));
    }
}

} // namespace qorsa::lobbyd
