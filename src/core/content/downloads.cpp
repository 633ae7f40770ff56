#include "core/content/downloads.h"

#include "core/content/download_worker.h"
#include "core/content/http_client.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <vector>

namespace qorsa::content {

namespace {

// Between two passes of the waiting loop: short enough to keep the interface fluid, long enough
// not to spin a core. The worker's end and the known size end the wait early.
constexpr std::chrono::milliseconds kWaitSlice{10};

// Appends to the whole file name: job 3 for "a.dat" writes "a.dat.part3". The number keeps two
// jobs with the same destination apart, and staying in the same folder lets the finished file be
// renamed into place.
std::filesystem::path PartialPath(const std::filesystem::path& destination, int job) {
    std::filesystem::path partial = destination;
    partial += ".part" + std::to_string(job);
    return partial;
}

} // namespace

std::string SizeKnownText(std::int64_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "Downloading %" PRId64 " bytes...", size);
    return text;
}

// Integer arithmetic throughout, averaged over the whole time. With 3000000 of 9000000 bytes after
// 10 seconds the rate is 300000, the remaining 6000000 bytes need 20 seconds, and the text ends in
// "0m 20s @ 292K/s".
std::string ProgressText(std::int64_t received, std::int64_t size, std::int64_t elapsedSeconds) {
    std::int64_t rate = 0;
    std::int64_t remaining = 0;
    if (elapsedSeconds != 0) {
        rate = received / elapsedSeconds;
        // Without an announced size nothing is known about the time left.
        if (rate != 0 && size > 0) {
            remaining = (size - received) / rate;
        }
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "Downloaded %" PRId64 " of %" PRId64 " bytes. E.T.F. = %" PRId64 "m %" PRId64
                  "s @ %" PRId64 "K/s",
                  received, size, remaining / 60, remaining % 60, rate / 1024);
    return text;
}

Downloads::Downloads(platform::Prompts& prompts, platform::EventPump& pump,
                     const platform::Clock& clock, HttpLimits limits)
    : m_prompts(prompts), m_pump(pump), m_clock(clock), m_limits(limits) {
    EnsureCurlReady();
}

Downloads::~Downloads() {
    CancelAll();
}

DownloadResult Downloads::DownloadFile(const DownloadRequest& request) {
    const int number = ++m_lastJob;
    Entry& entry = m_jobs[number];
    entry.job =
        std::make_unique<DownloadJob>(EncodeBlanks(request.url), request.destination,
                                      PartialPath(request.destination, number), request.maxBytes);
    try {
        entry.worker =
            std::thread([job = entry.job.get(), limits = m_limits] { RunDownload(*job, limits); });
    } catch (const std::system_error&) {
        entry.job->Finish(DownloadStatus::Failed, "Failed to download file");
    }
    if (!request.wait) {
        return {number, DownloadStatus::Running, {}};
    }
    if (request.view != nullptr) {
        request.view->SetJob(number);
    }
    WaitFor(entry, request.view);
    return {number, entry.job->State().status, entry.job->FailureText()};
}

void Downloads::WaitFor(Entry& entry, DownloadProgressView* view) {
    DownloadJob& job = *entry.job;
    const std::int64_t start = m_clock.NowSeconds();
    while (true) {
        const DownloadJob::Event event = job.TakeEvent();
        if (event == DownloadJob::Event::Finished) {
            break;
        }
        if (view != nullptr && event == DownloadJob::Event::SizeKnown) {
            const DownloadState state = job.State();
            view->SetProgressRange(state.size);
            view->SetStatusText(SizeKnownText(state.size));
        } else if (view != nullptr && event == DownloadJob::Event::Progress) {
            const DownloadState state = job.State();
            const std::int64_t elapsed = m_clock.NowSeconds() - start;
            view->SetStatusText(ProgressText(state.received, state.size, elapsed));
            view->SetProgressPosition(state.received);
        }
        m_pump.ProcessPendingEvents();
        // Progress is shown once per slice, however many blocks arrived meanwhile.
        if (event != DownloadJob::Event::SizeKnown) {
            job.WaitForEvent(kWaitSlice);
        }
    }
    ReportFinished();
}

bool Downloads::CancelDownload(int job) {
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end()) {
        return false;
    }
    // Only a request: the worker may still be running when this returns. A job that has already
    // ended also gives true.
    found->second.job->Cancel();
    return true;
}

void Downloads::CancelAll() {
    // All jobs are told to stop before the first join, so they wind down together instead of one
    // after another.
    for (auto& [number, entry] : m_jobs) {
        entry.job->Cancel();
    }
    for (auto& [number, entry] : m_jobs) {
        // Not joinable when ReportFinished has already joined it or the thread could not be
        // started.
        if (entry.worker.joinable()) {
            entry.worker.join();
        }
    }
}

std::optional<DownloadState> Downloads::State(int job) const {
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end()) {
        return std::nullopt;
    }
    return found->second.job->State();
}

void Downloads::ReportFinished() {
    // Collect first: a message box runs a nested event loop that may start or cancel downloads.
    std::vector<std::string> failures;
    for (auto& [number, entry] : m_jobs) {
        if (!entry.job->State().Finished()) {
            continue;
        }
        if (entry.worker.joinable()) {
            entry.worker.join();
        }
        if (auto failure = entry.job->TakeFailure()) {
            failures.push_back(std::move(*failure));
        }
    }
    for (const std::string& failure : failures) {
        m_prompts.MessageBox(failure);
    }
}

} // namespace qorsa::content
