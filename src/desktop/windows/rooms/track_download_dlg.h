#pragma once
// The track download panel: a status line, a progress bar and a close button that cancels. The
// rooms list and the create-room window each own one, attached to a hidden popup button.
#include "core/games/track_download.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <memory>

class QLabel;
class QProgressBar;

namespace qorsa::desktop {

class CTrackDownloadDlg : public CQORSABaseDlg, public games::TrackDownloadView {
    Q_OBJECT
public:
    CTrackDownloadDlg(ShellContext& context, CPopupButton* owner, games::TrackDownloadDeps deps);
    ~CTrackDownloadDlg() override;

    // The caller has opened the panel; returns when the track is installed or the download has
    // failed or been cancelled. False when the game or the track is not in the catalogue.
    bool DownloadTrack(int game, int mod, int track, const std::string& roomPassword,
                       bool joinAfter);
    games::TrackDownload& Download() { return *m_download; }

    // TrackDownloadView.
    void SetProgressRange(std::int64_t maximum) override;
    void SetProgressPosition(std::int64_t position) override;
    void SetStatusText(const std::string& text) override;
    void CloseWindow() override;

    QLabel* StatusLabel() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_progress; }

protected:
    void OnInitDialog() override;
    // The close button (and Escape) asks before it cancels.
    void OnCloseButton() override;

private:
    std::unique_ptr<games::TrackDownload> m_download;
    QWidget* m_body;
    QLabel* m_status;
    QProgressBar* m_progress;
    // Bytes per bar step, so that sizes beyond the bar's int range still fit.
    std::int64_t m_scale = 1;
};

} // namespace qorsa::desktop
