#pragma once
// The download jobs: files fetched to disk by one worker thread each, optionally waited for while
// the user interface keeps running.
#include "core/content/download_job.h"
#include "core/content/download_progress_view.h"
#include "core/content/http_client.h"
#include "core/platform/clock.h"
#include "core/platform/event_pump.h"
#include "core/platform/prompts.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qorsa::content {

// The cap of a download that names none: far above any table, sound or game file it fetches.
inline constexpr std::uint64_t kDefaultDownloadCap = 64ull << 20;

// What one download is asked to do.
struct DownloadRequest {
    // Its blanks are sent as "%20".
    std::string url;
    // Replaced only by a complete file; a failed or cancelled download leaves it as it was.
    std::filesystem::path destination;
    // A file larger than this (announced, or counted as it arrives when the server sends no
    // length) fails with a text that names the cap.
    std::uint64_t maxBytes = kDefaultDownloadCap;
    // The call returns when the worker has ended, keeping the event loop running meanwhile.
    bool wait = false;
    // Shows a waited download's progress; may be null, must outlive the call.
    DownloadProgressView* view = nullptr;
};

struct DownloadResult {
    // Numbers from 1; for CancelDownload and State.
    int job = 0;
    // Running for a download that was not waited for.
    DownloadStatus status = DownloadStatus::Running;
    // The text shown to the user for a failure, empty for none.
    std::string error;

    bool Done() const { return status == DownloadStatus::Done; }
};

// Status texts of a waited download.
std::string SizeKnownText(std::int64_t size);
// `elapsedSeconds` since the wait began; rate and remaining time are 0 until a second has passed.
std::string ProgressText(std::int64_t received, std::int64_t size, std::int64_t elapsedSeconds);

// Every member is called on the user-interface thread. The worker threads never talk to the user:
// a failure is recorded in its job and shown through Prompts on this thread, by the waiting
// DownloadFile or by ReportFinished.
class Downloads {
public:
    Downloads(platform::Prompts& prompts, platform::EventPump& pump, const platform::Clock& clock,
              HttpLimits limits = {});
    // Cancels every job and joins every worker.
    ~Downloads();

    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Starts a job for the request. A waited one lets any event handler run inside the wait, a
    // CancelDownload included; its view learns the job number before the wait begins, so its
    // window can cancel the job.
    DownloadResult DownloadFile(const DownloadRequest& request);

    // Asks the job to stop; false when no such job was ever started.
    bool CancelDownload(int job);
    // Cancels every job and waits for their workers to end.
    void CancelAll();

    std::optional<DownloadState> State(int job) const;

    // Shows the failure of every job that has ended since the last report (each one once) and
    // releases their threads. A waited download reports by itself; for jobs that nobody waits for
    // the shell calls this from its event loop.
    void ReportFinished();

private:
    struct Entry {
        std::unique_ptr<DownloadJob> job;
        std::thread worker;
    };

    void WaitFor(Entry& entry, DownloadProgressView* view);

    platform::Prompts& m_prompts;
    platform::EventPump& m_pump;
    const platform::Clock& m_clock;
    const HttpLimits m_limits;
    int m_lastJob = 0;
    // Entries are never removed, so references to them stay valid while the process runs.
    std::map<int, Entry> m_jobs;
};

} // namespace qorsa::content
