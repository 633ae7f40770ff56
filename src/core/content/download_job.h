#pragma once
// One file download: what the worker thread and the waiting side share.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace qorsa::content {

// Where a download stands. Every status but Running is the end of its worker.
enum class DownloadStatus {
    Running,
    // Every announced byte arrived and the destination was replaced.
    Done,
    Cancelled,
    // Stopped because the file is larger than the job's cap.
    TooLarge,
    Failed,
};

// A consistent reading of a job, for callers that watch a download they did not wait for.
struct DownloadState {
    std::int64_t size = 0;     // the announced Content-Length, 0 until known
    std::int64_t received = 0; // bytes written so far
    DownloadStatus status = DownloadStatus::Running;

    bool Finished() const { return status != DownloadStatus::Running; }
};

class DownloadJob {
public:
    // `url` is the request address (blanks already encoded). The body goes to `partial` first and
    // replaces `destination` only once it is complete. A file larger than `maxBytes`, announced or
    // as it streams, is refused.
    DownloadJob(std::string url, std::filesystem::path destination, std::filesystem::path partial,
                std::uint64_t maxBytes);

    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    const std::string& Url() const { return m_url; }
    const std::filesystem::path& Destination() const { return m_destination; }
    const std::filesystem::path& Partial() const { return m_partial; }
    std::uint64_t MaxBytes() const { return m_maxBytes; }

    // Worker side.
    void SetSize(std::int64_t size); // signals "size known"
    // Marks "progress" without waking the waiting side: it looks at every pass of its loop, and
    // a wake-up per block would cost more than the block.
    void AddReceived(std::int64_t bytes);
    bool CancelRequested() const { return m_cancel.load(std::memory_order_acquire); }
    // The transfer that a cancel has to wake; null again before the transfer is destroyed.
    void AttachTransfer(CURLM* multi);
    void DetachTransfer();
    // Ends the job with a status other than Running. `failure` is the text to show the user,
    // empty for none.
    void Finish(DownloadStatus status, std::string failure);

    // Any thread.
    void Cancel();
    DownloadState State() const;

    // The waiting side. The events are taken in priority order: the end of the worker (which
    // stays signalled), then "size known", then "progress" (each cleared when taken).
    enum class Event { None, Finished, SizeKnown, Progress };
    Event TakeEvent();
    // Blocks up to `limit` or until the worker ends or the size is known.
    void WaitForEvent(std::chrono::milliseconds limit);
    // The failure text of a finished job, handed out once to be shown.
    std::optional<std::string> TakeFailure();
    // The same text for a result, as often as asked; empty for none.
    std::string FailureText() const;

private:
    const std::string m_url;
    const std::filesystem::path m_destination;
    const std::filesystem::path m_partial;
    const std::uint64_t m_maxBytes;

    std::atomic<bool> m_cancel{false};
    std::atomic<std::int64_t> m_size{0};
    std::atomic<std::int64_t> m_received{0};
    std::atomic<bool> m_progress{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    bool m_sizeKnown = false;
    DownloadStatus m_status = DownloadStatus::Running;
    std::string m_failure;
    bool m_failureTaken = false;
    CURLM* m_multi = nullptr;
};

} // namespace qorsa::content
