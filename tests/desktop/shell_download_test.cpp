// Downloads in the running shell: a waited download keeps the lobby's windows alive through the Qt
// event pump and is cancelled by closing the window that shows it; closing the program stops every
// download before anything else happens.
#include "desktop_fixture.h"

#include "core/content/downloads.h"
#include "desktop/platform/qt_event_pump.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/download_progress.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/shell/empty_panel_dlg.h"
#include "support/http_fixture.h"
#include "support/temp_folder.h"

#include <QProgressBar>
#include <QTimer>

#include <filesystem>

namespace qorsa::desktop::test {
namespace {

namespace fs = std::filesystem;

class ShellDownloadTest : public DesktopTest {
protected:
    test_support::RecordingPrompts m_downloadPrompts;
    QtEventPump m_pump;
    platform::SteadyClock m_clock;
    content::Downloads m_downloads{m_downloadPrompts, m_pump, m_clock};
    qorsa::test::HttpFixture m_http;
    qorsa::test::TempFolder m_dir;
};

TEST_F(ShellDownloadTest, ClosingTheWindowOfAWaitedDownloadCancelsIt) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    auto* button = new CPopupButton(m_skin, &main);
    auto* panel = new CEmptyPanelDlg(*m_context, button, QStringLiteral("TrackDownload"),
                                     QStringLiteral("Download"), QSize(200, 60));
    button->Attach(panel, false, true);
    button->Toggle();
    ASSERT_TRUE(panel->isVisible());
    auto* bar = new QProgressBar(panel);

    // A third of the file comes at once, the rest never: the wait goes on until the user acts.
    m_http.ServeHeld("/tracks/monza.zip", std::string(90000, 'z'), 30000);
    CDownloadProgress progress(m_downloads, panel, bar, [panel](const std::string& t) {
        panel->SetStatusText(FromWire(t));
    });
    int ticks = 0;
    QTimer ticker;
    // Timers keep firing inside the wait; once the bytes have shown, the user closes the panel.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (bar->value() == 30000 && panel->isVisible()) {
            panel->CloseButton()->click();
        }
    });
    ticker.start(20);
    const fs::path target = m_dir.Path() / "monza.zip";

    const content::DownloadResult result =
        m_downloads.DownloadFile({.url = m_http.Url("/tracks/monza.zip"),
                                  .destination = target,
                                  .wait = true,
                                  .view = &progress});

    EXPECT_EQ(result.status, content::DownloadStatus::Cancelled);
    EXPECT_EQ(progress.Job(), result.job);
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(button->IsOpen());
    EXPECT_EQ(bar->maximum(), 90000);
    EXPECT_TRUE(panel->StatusText().startsWith(QStringLiteral("Downloaded 30000 of 90000 bytes.")))
        << panel->StatusText().toStdString();
    // A cancel is no failure to report, and it leaves nothing behind.
    EXPECT_TRUE(m_downloadPrompts.Messages().empty());
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_F(ShellDownloadTest, WindowHiddenWithTheLobbyKeepsItsDownload) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    auto* button = new CPopupButton(m_skin, &main);
    auto* panel = new CEmptyPanelDlg(*m_context, button, QStringLiteral("TrackDownload"),
                                     QStringLiteral("Download"), QSize(200, 60));
    button->Attach(panel, false, true);
    button->Toggle();
    m_http.ServeHeld("/cars/f1.zip", std::string(5000, 'c'), 1000);
    CDownloadProgress progress(m_downloads, panel, nullptr, {});
    QTimer::singleShot(50, &main, [&] {
        // Off to the notification area and back: the download goes on and then completes.
        main.HideToTray();
        main.ComeBackFromTray();
        m_http.ReleaseHeld();
    });

    const content::DownloadResult result =
        m_downloads.DownloadFile({.url = m_http.Url("/cars/f1.zip"),
                                  .destination = m_dir.Path() / "f1.zip",
                                  .wait = true,
                                  .view = &progress});

    EXPECT_TRUE(result.Done());
    EXPECT_EQ(fs::file_size(m_dir.Path() / "f1.zip"), 5000u);
}

TEST_F(ShellDownloadTest, ClosingTheProgramStopsEveryDownloadBeforeTheLogout) {
    std::size_t sentWhenCancelled = 99;
    m_customise = [&](MainFrameDeps& deps) {
        deps.cancelDownloads = [&] {
            sentWhenCancelled = m_sent.size();
            m_downloads.CancelAll();
        };
    };
    StartMain();
    LogIn();
    m_http.ServeHeld("/big.zip", std::string(50000, 'b'), 100);
    const int job =
        m_downloads
            .DownloadFile({.url = m_http.Url("/big.zip"), .destination = m_dir.Path() / "big.zip"})
            .job;
    const std::size_t sentBefore = m_sent.size();

    CloseMain();

    EXPECT_EQ(sentWhenCancelled, sentBefore);
    EXPECT_EQ(m_sent.back(), "LOGOUT:Ann");
    const auto state = m_downloads.State(job);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->status, content::DownloadStatus::Cancelled);
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

} // namespace
} // namespace qorsa::desktop::test
