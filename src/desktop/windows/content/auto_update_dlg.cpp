/*
 * Runs a self-update from a short repeating timer and shows how far it has come. The update is
 * started with this dialog as its progress view, then polled on each tick until its step is
 * Finished. Progress calls go to the bar, and status texts are passed on to the prompts object
 * given at construction.
 */
#include "desktop/windows/content/auto_update_dlg.h"

#include "desktop/platform/windows1252.h"

#include <QProgressBar>
#include <QTimerEvent>

#include <climits>

namespace qorsa::desktop {
namespace {

constexpr int kPollMs = 50;

} // namespace

CAutoUpdateDlg::CAutoUpdateDlg(ShellContext& context, CPopupButton* owner,
                               std::unique_ptr<content::SelfUpdate> update,
                               platform::Prompts& status)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kAutoUpdatePlace), owner, true,
                    QPoint(40, 60), QSize(200, 40)),
      m_update(std::move(update)), m_status(status), m_bar(new QProgressBar(this)) {}

void CAutoUpdateDlg::OnInitDialog() {
    PlaceDlu(m_bar, 6, 18, 188, 12);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setAccessibleName(QStringLiteral("Update download progress"));
    RegisterControl(m_bar, "Progress", app::kStretchRight);
    SetTitleText(QStringLiteral("QORSA Auto Update"));
    CQORSABaseDlg::OnInitDialog();
    m_update->Start(this);
    m_poll.start(kPollMs, this);
}

void CAutoUpdateDlg::timerEvent(QTimerEvent* event) {
    // Ticks of other timers belong to the base class; polling on them would advance the update off
    // its own rhythm.
    if (event->timerId() != m_poll.timerId()) {
        CQORSABaseDlg::timerEvent(event);
        return;
    }
    m_update->Poll();
    if (m_update->CurrentStep() == content::SelfUpdate::Step::Finished) {
        m_poll.stop();
    }
}

void CAutoUpdateDlg::SetProgressRange(std::int64_t maximum) {
    m_shift = 0;
    // Example: 3,000,000,000 bytes exceed INT_MAX, so one round sets the shift to 10 and the bar's
    // maximum becomes 2,929,687. Positions must be shifted by the same amount, so the range has to
    // be set before them.
    while ((maximum >> m_shift) > INT_MAX) {
        m_shift += 10;
    }
    m_bar->setRange(0, static_cast<int>(maximum >> m_shift));
}

void CAutoUpdateDlg::SetProgressPosition(std::int64_t position) {
    m_bar->setValue(static_cast<int>(position >> m_shift));
}

void CAutoUpdateDlg::SetStatusText(const std::string& text) {
    m_status.SetStatusText(text);
}

} // namespace qorsa::desktop
