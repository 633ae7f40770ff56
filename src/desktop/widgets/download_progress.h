#pragma once
// The progress of a waited download shown in a window: a progress bar and a status text. The
// window's own close (its close button, Escape, or its owning button) cancels the job; a window
// merely hidden along with its parent (the lobby in the notification area) does not.
//
//     CDownloadProgress progress(downloads, this, m_bar,
//                                [this](const std::string& t) { SetStatusText(FromWire(t)); });
//     const bool ok = downloads.DownloadFile({.url = url, .destination = file, .wait = true,
//                                             .view = &progress}).Done();
#include "core/content/download_progress_view.h"
#include "core/content/downloads.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QProgressBar;
class QWidget;

namespace qorsa::desktop {

class CDownloadProgress final : public QObject, public content::DownloadProgressView {
    Q_OBJECT
public:
    // `bar` and `status` may be empty.
    CDownloadProgress(content::Downloads& downloads, QWidget* window, QProgressBar* bar,
                      std::function<void(const std::string&)> status);
    ~CDownloadProgress() override;

    void SetJob(int job) override { m_job = job; }
    void SetProgressRange(std::int64_t maximum) override;
    void SetProgressPosition(std::int64_t position) override;
    void SetStatusText(const std::string& text) override;

    int Job() const { return m_job; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    content::Downloads& m_downloads;
    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_bar;
    std::function<void(const std::string&)> m_status;
    int m_job = 0;
    // QProgressBar counts in int; large files are shown in kilobytes.
    int m_shift = 0;
};

} // namespace qorsa::desktop
