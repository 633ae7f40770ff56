#include "core/content/download_job.h"

namespace qorsa::content {

DownloadJob::DownloadJob(std::string url, std::filesystem::path destination,
                         std::filesystem::path partial, std::uint64_t maxBytes)
    : m_url(std::move(url)), m_destination(std::move(destination)), m_partial(std::move(partial)),
      m_maxBytes(maxBytes) {}

void DownloadJob::SetSize(std::int64_t size) {
    {
        // Changing the state under the lock keeps a waiter from missing the signal between testing
        // its condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_size.store(size);
        m_sizeKnown = true;
    }
    m_changed.notify_all();
}

void DownloadJob::AddReceived(std::int64_t bytes) {
    m_received.fetch_add(bytes, std::memory_order_relaxed);
    // Released after the count, so whoever takes the event reads at least this count.
    m_progress.store(true, std::memory_order_release);
}

void DownloadJob::AttachTransfer(CURLM* multi) {
    std::lock_guard lock(m_mutex);
    m_multi = multi;
}

void DownloadJob::DetachTransfer() {
    std::lock_guard lock(m_mutex);
    m_multi = nullptr;
}

void DownloadJob::Finish(DownloadStatus status, std::string failure) {
    {
        std::lock_guard lock(m_mutex);
        // Running is no end: a waiter would never see the job finish.
        m_status = status == DownloadStatus::Running ? DownloadStatus::Failed : status;
        m_failure = std::move(failure);
    }
    m_changed.notify_all();
}

void DownloadJob::Cancel() {
    // Set before the lock is taken: a worker that attaches its transfer later finds the flag, and
    // one attached earlier is woken below. Holding the lock through the wake-up keeps
    // DetachTransfer waiting, so the handle still exists.
    m_cancel.store(true, std::memory_order_release);
    std::lock_guard lock(m_mutex);
    // A transfer that waits for the network would only notice the flag at its next wake-up.
    if (m_multi != nullptr) {
        curl_multi_wakeup(m_multi);
    }
}

DownloadState DownloadJob::State() const {
    std::lock_guard lock(m_mutex);
    return {m_size.load(), m_received.load(), m_status};
}

DownloadJob::Event DownloadJob::TakeEvent() {
    std::lock_guard lock(m_mutex);
    if (m_status != DownloadStatus::Running) {
        return Event::Finished;
    }
    if (m_sizeKnown) {
        m_sizeKnown = false;
        return Event::SizeKnown;
    }
    if (m_progress.exchange(false, std::memory_order_acquire)) {
        return Event::Progress;
    }
    return Event::None;
}

void DownloadJob::WaitForEvent(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit,
                       [this] { return m_status != DownloadStatus::Running || m_sizeKnown; });
}

std::optional<std::string> DownloadJob::TakeFailure() {
    std::lock_guard lock(m_mutex);
    if (m_status == DownloadStatus::Running || m_failureTaken || m_failure.empty()) {
        return std::nullopt;
    }
    m_failureTaken = true;
    return m_failure;
}

std::string DownloadJob::FailureText() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

} // namespace qorsa::content
