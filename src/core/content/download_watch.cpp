#include "core/content/download_watch.h"

namespace qorsa::content {

DownloadWatch::DownloadWatch(Downloads& downloads, int job, DownloadProgressView* view,
                             const platform::Clock& clock, std::uint64_t cap)
    : m_downloads(downloads), m_job(job), m_view(view), m_clock(clock), m_cap(cap),
      m_startSeconds(clock.NowSeconds()) {}

DownloadWatch::Status DownloadWatch::Poll() {
    const auto state = m_downloads.State(m_job);
    if (!state) {
        return Status::Failed;
    }
    const auto over = [this](std::int64_t n) {
        return n > 0 && static_cast<std::uint64_t>(n) > m_cap;
    };
    if (!m_oversized && (over(state->size) || over(state->received))) {
        m_oversized = true;
        m_downloads.CancelDownload(m_job);
    }
    if (m_view != nullptr && !m_oversized) {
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
    if (!state->finished) {
        return Status::Running;
    }
    // A cancelled job has no failure text, so an oversized download shows nothing here.
    m_downloads.ReportFinished();
    if (m_oversized) {
        return Status::Oversized;
    }
    return state->result != 0 ? Status::Succeeded : Status::Failed;
}

} // namespace qorsa::content
