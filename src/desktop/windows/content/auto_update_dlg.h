#pragma once
// The self-update panel of the update copy: one progress bar; the status line is the main
// window's. It runs the package update as soon as it is built and ends the process at the end.
#include "core/content/download_progress_view.h"
#include "core/content/self_update.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QBasicTimer>

#include <memory>

class QProgressBar;

namespace qorsa::desktop {

class CAutoUpdateDlg : public CQORSABaseDlg, private content::DownloadProgressView {
    Q_OBJECT
public:
    // `status` is where texts go (the main window's status line and message boxes).
    CAutoUpdateDlg(ShellContext& context, CPopupButton* owner,
                   std::unique_ptr<content::SelfUpdate> update, platform::Prompts& status);

    QProgressBar* ProgressBar() const { return m_bar; }
    content::SelfUpdate& Update() { return *m_update; }

protected:
    void OnInitDialog() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void SetProgressRange(std::int64_t maximum) override;
    void SetProgressPosition(std::int64_t position) override;
    void SetStatusText(const std::string& text) override;

    std::unique_ptr<content::SelfUpdate> m_update;
    platform::Prompts& m_status;
    QProgressBar* m_bar;
    QBasicTimer m_poll;
    // The bar counts in kilobytes when a package is larger than an int can count in bytes.
    int m_shift = 0;
};

} // namespace qorsa::desktop
