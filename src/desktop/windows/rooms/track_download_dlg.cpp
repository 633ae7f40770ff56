/*
 * Shows the progress of one track download and lets the user cancel it. The work is done by
 * games::TrackDownload, which receives this panel as its view and reports through the view
 * methods. Range and position share m_scale, so the range has to be set before positions that
 * belong to it. Closing takes two routes: the close button only cancels, while CloseWindow
 * performs the base class's close.
 */
#include "desktop/windows/rooms/track_download_dlg.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/skin.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include <climits>

namespace qorsa::desktop {

// The download gets this panel as its view before the label and the bar are created, so its
// constructor must not call the view.
CTrackDownloadDlg::CTrackDownloadDlg(ShellContext& context, CPopupButton* owner,
                                     games::TrackDownloadDeps deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kTrackDownloadPlace), owner, true,
                    QPoint(0, 0), QSize(200, 58)),
      m_download(std::make_unique<games::TrackDownload>(std::move(deps), *this)),
      m_body(new QFrame(this)), m_status(PlainLabel(new QLabel(this))),
      m_progress(new QProgressBar(this)) {}

CTrackDownloadDlg::~CTrackDownloadDlg() = default;

void CTrackDownloadDlg::OnInitDialog() {
    const QSize s = TemplateSize();
    m_body->setObjectName(QStringLiteral("panelBody"));
    m_body->setAutoFillBackground(true);
    m_body->setGeometry(0, DluY(14), s.width(), s.height() - 2 * DluY(14));
    // The filled frame is a sibling of the label and the bar and would hide them if it were above
    // them in the stack.
    m_body->lower();
    RegisterControl(m_body, "Body", app::kStretchRightDown);
    PlaceDlu(m_status, 6, 17, 188, 11);
    PlaceDlu(m_progress, 6, 30, 188, 10);
    m_status->setAccessibleName(QStringLiteral("Download status"));
    m_progress->setAccessibleName(QStringLiteral("Download progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // Where the main window is too narrow for the whole status, it wraps and the panel grows.
    m_status->setWordWrap(true);
    RegisterControl(m_status, "DownloadStatus", app::kStretchRightDown);
    RegisterControl(m_progress, "Progress", app::kFollowBottomStretchRight);
    SetTitleText(QStringLiteral("Track Download"));
    CQORSABaseDlg::OnInitDialog();
}

bool CTrackDownloadDlg::DownloadTrack(int game, int mod, int track, const std::string& roomPassword,
                                      bool joinAfter) {
    Create();
    // Drops the scale and bar position an earlier download left behind.
    m_scale = 1;
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    return m_download->DownloadTrack(game, mod, track, roomPassword, joinAfter);
}

void CTrackDownloadDlg::SetProgressRange(std::int64_t maximum) {
    m_scale = 1;
    // For 3,000,000,000 bytes one pass is enough: the scale becomes 1024 and the bar's maximum
    // 2,929,687.
    while (maximum / m_scale > INT_MAX) {
        m_scale *= 1024;
    }
    // The maximum is at least 1, because Qt shows a bar with range 0 to 0 as a busy indicator.
    m_progress->setRange(0, static_cast<int>(std::max<std::int64_t>(maximum / m_scale, 1)));
}

void CTrackDownloadDlg::SetProgressPosition(std::int64_t position) {
    // Capped at the maximum, since QProgressBar ignores values outside its range and would stay at
    // the old position.
    m_progress->setValue(
        static_cast<int>(std::min<std::int64_t>(position / m_scale, m_progress->maximum())));
}

void CTrackDownloadDlg::SetStatusText(const std::string& text) {
    // Shown once, in the panel's own status line, which can wrap; the bottom strip has one line.
    m_status->setText(FromWire(text));
    // Width first, for the text on one line; then the height is worked out from the width the
    // label really has, which covers the lines it wraps into.
    GrowFor(m_status, {m_status->fontMetrics().horizontalAdvance(m_status->text()) + 1, 0});
    GrowFor(m_status, {0, m_status->heightForWidth(m_status->width())});
}

void CTrackDownloadDlg::CloseWindow() {
    if (Owner() != nullptr && Owner()->IsOpen()) {
        // Names the base class on purpose: the override in this class would cancel the download
        // instead of closing the panel.
        CQORSABaseDlg::OnCloseButton();
    }
}

void CTrackDownloadDlg::OnCloseButton() {
    m_download->Cancel();
}

} // namespace qorsa::desktop
