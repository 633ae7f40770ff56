#include "core/content/download_watch.h"

namespace qorsa::content {

DownloadWatch::DownloadWatch(Downloads& downloads, int job, DownloadProgressView* view,
                             const platform::Clock& clock)
    : m_downloads(downloads), m_job(job), m_view(view), m_clock(clock),
      m_startSeconds(clock.NowSeconds()) {}

DownloadStatus DownloadWatch::Poll() {
    const auto state = m_downloads.State(m_job);
    if (!state) {
        return DownloadStatus::Failed;
    }
    if (m_view != nullptr) {
        if (!m_sizeShown && state->size > 0) {
            m_sizeShown = true;
            m_view->SetProgressRange(state->size);
            m_view->SetStatusText(SizeKnownText(state->size));
        } else if (m_sizeShown && state->received != m_lastReceived) {
            m_lastReceived = state->received;
            m_view->SetStatusText(
                ProgressText(state->received, state->size, m_clock.NowSeconds() - m_startSeconds));
            m_view->SetProgressPosition(state->received);
        }
    }
    if (!state->Finished()) {
        return DownloadStatus::Running;
    }
    // A too large job's text, which names its cap, is shown here too.
    m_downloads.ReportFinished();
    return state->status;
}

} // namespace qorsa::content
