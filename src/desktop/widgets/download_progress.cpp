/*
 * Shows a download's range, position and status in a window's widgets, and turns the closing of
 * that window into a cancel of the job. An event filter on the window, in place for this object's
 * lifetime, watches for the close; the job number set by SetJob tells it what to cancel, and 0
 * means nothing.
 */
#include "desktop/widgets/download_progress.h"

#include <QEvent>
#include <QProgressBar>
#include <QWidget>

#include <limits>

namespace qorsa::desktop {

CDownloadProgress::CDownloadProgress(content::Downloads& downloads, QWidget* window,
                                     QProgressBar* bar,
                                     std::function<void(const std::string&)> status)
    : m_downloads(downloads), m_window(window), m_bar(bar), m_status(std::move(status)) {
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

CDownloadProgress::~CDownloadProgress() {
    if (m_window != nullptr) {
        m_window->removeEventFilter(this);
    }
}

// The bar counts in int, so a larger maximum is divided by 1024 until it fits: 3,000,000,000
// becomes 2,929,687 with a shift of 10. Positions are scaled by the same shift, so the range has
// to be set first.
void CDownloadProgress::SetProgressRange(std::int64_t maximum) {
    m_shift = 0;
    while ((maximum >> m_shift) > std::numeric_limits<int>::max()) {
        m_shift += 10;
    }
    if (m_bar != nullptr) {
        m_bar->setRange(0, static_cast<int>(maximum >> m_shift));
        m_bar->setValue(0);
    }
}

void CDownloadProgress::SetProgressPosition(std::int64_t position) {
    if (m_bar != nullptr) {
        m_bar->setValue(static_cast<int>(position >> m_shift));
    }
}

void CDownloadProgress::SetStatusText(const std::string& text) {
    if (m_status) {
        m_status(text);
    }
}

bool CDownloadProgress::eventFilter(QObject* watched, QEvent* event) {
    // Only the window's own close counts: isHidden() stays false when just a parent is hidden.
    const bool closed = event->type() == QEvent::Close ||
                        (event->type() == QEvent::Hide && m_window != nullptr &&
                         m_window->isHidden());
    if (watched == m_window && closed && m_job != 0) {
        m_downloads.CancelDownload(m_job);
    }
    // The event is passed on, so the window still closes or hides as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace qorsa::desktop
