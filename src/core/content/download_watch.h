#pragma once
// Watches a download that nobody waits for: shows its progress the way a waited download does.
// Polled from the user-interface thread.
#include "core/content/download_progress_view.h"
#include "core/content/downloads.h"
#include "core/platform/clock.h"

#include <cstdint>

namespace qorsa::content {

class DownloadWatch {
public:
    // `view` may be null.
    DownloadWatch(Downloads& downloads, int job, DownloadProgressView* view,
                  const platform::Clock& clock);

    // Once the job has ended, its failure (if any) has been shown through the Downloads' prompts.
    DownloadStatus Poll();
    int Job() const { return m_job; }

private:
    Downloads& m_downloads;
    int m_job;
    DownloadProgressView* m_view;
    const platform::Clock& m_clock;
    std::int64_t m_startSeconds;
    bool m_sizeShown = false;
    std::int64_t m_lastReceived = -1;
};

} // namespace qorsa::content
