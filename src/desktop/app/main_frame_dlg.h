#pragma once
// The program's only top-level window: login page before login, start page, news ticker and the
// lobby panels after it; hides into the notification area on request.
#include "core/accounts/login.h"
#include "core/content/downloads.h"
#include "core/content/text_fetcher.h"
#include "core/games/game_process_watch.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_views.h"
#include "core/platform/event_pump.h"
#include "core/platform/process.h"
#include "core/platform/prompts.h"
#include "desktop/widgets/qorsa_base_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"

#include <QBasicTimer>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace qorsa::desktop {

class CBrowserView;
class CLoginDlg;
class CNewsTicker;
class CPopupButton;
class CQORSAStartDlg;
class CSkinButton;

inline constexpr const char* kPleaseLoginText = "Please Login or Register as a new User";

// What the main window needs from the rest of the program.
struct MainFrameDeps {
    // Builds the self-update panel owned by the hidden "Auto Update" button, given the number of
    // the update to fetch. Without one the window shows a framed panel saying so.
    using UpdatePanelBuilder =
        std::function<CQORSABaseDlg*(ShellContext&, CPopupButton*, int updateNumber)>;

    content::ServiceUrls urls;
    content::TextFetcher* fetcher = nullptr;
    accounts::PasswordProtector* protector = nullptr;
    // Sends one lobby command (without the line end); the login panel's.
    accounts::CommandSender send;
    // The lobby's commands (logout, background); null until the lobby is wired.
    std::function<lobby::LobbyCommands*()> commands;
    std::function<void()> connectToLobby;
    // The program's download jobs and the pump of their waits, for the panels that download.
    content::Downloads* downloads = nullptr;
    platform::EventPump* pump = nullptr;
    // Stops every download; the first step of closing the program.
    std::function<void()> cancelDownloads;
    std::function<void()> announceGameProfiles;
    // A modal message box with one OK button.
    std::function<void(const std::string&)> messageBox;
    // A modal question with Yes and No; true for Yes.
    std::function<bool(const std::string&)> askYesNo;
    // The login was accepted for this driver.
    std::function<void(const std::string&)> userLoggedIn;
    // The login panel sent LOGIN with this name and password (kept in memory for reconnecting).
    std::function<void(const std::string&, const std::string&)> loginSent;
    // The lobby connected to now, where a password would go.
    std::function<std::optional<lobby::ServerAddress>()> lobbyAddress;
    // The user's cancel of an automatic reconnect.
    std::function<void()> cancelReconnect;
    // The user's "Reconnect now", offered while the next attempt is waited for.
    std::function<void()> reconnectNow;
    std::function<bool()> reconnectWaiting;
    std::function<bool()> inGame;
    // The lobby went to the notification area (true) or came back.
    std::function<void(bool)> backgroundChanged;
    // The lobby window became the active window again: the user is back at the lobby.
    std::function<void()> lobbyInFront;
    // Whether the desktop has a notification area; where it has none, "hide" only minimises.
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    LobbyPanelBuilders panels;
    UpdatePanelBuilder autoUpdatePanel;
    // The client's game process watch, which this window drives and hides for; null: none.
    games::GameProcessWatch* watch = nullptr;
    bool autoUpdate = false;
    int updateNumber = 0;
    std::string newsText;
};

class CMainFrameDlg : public CQORSABaseDlg,
                      public lobby::MainView,
                      private platform::Prompts,
                      private games::GameWindow {
    Q_OBJECT
public:
    CMainFrameDlg(ShellContext& context, MainFrameDeps deps);
    ~CMainFrameDlg() override;

    // After the server has accepted the client's version.
    void AskForLogin();
    void LoggedIn(const std::string& userName);
    // Another process asked for the lobby to come back.
    void Reopen();
    void HideToTray();
    void ComeBackFromTray();
    void Notify(const QString& text);
    // The lobby's calls: the version was accepted; a balloon while in the background.
    void OpenLoginPanel() override { AskForLogin(); }
    void Notify(const std::string& text) override;
    void Flash();
    // The sign of held private lines on the title strip, the window's title and the tray icon's
    // tooltip; empty takes it away.
    void ShowWaitingLines(const std::string& sign);
    const QString& WaitingLinesSign() const { return m_waitingSign; }
    void ToggleZoom();
    // While the lobby reconnects: the status line (in place of the news ticker) with this text
    // and, when `cancellable`, the cancel button. An empty text brings the ticker back.
    void ShowReconnect(const std::string& status, bool cancellable);
    QPushButton* CancelReconnectButton() const { return m_cancelReconnect; }
    QPushButton* ReconnectNowButton() const { return m_reconnectNow; }

    // The game process watch (timer 777, every 3000 ms): the launch hands it the game's process;
    // the lobby hides, the ticker stops, and once the process has ended the return step runs and
    // the lobby comes back as it was. Valid after construction when `watch` was given.
    games::GameProcessWatch* GameWatch() const { return m_gameWatch; }
    // Starts the game through the watch.
    void WatchGame(const platform::ProcessSpec& game);
    // Run when the watched game has ended, before the lobby is shown again (the room window's
    // return step: restore the game files, "RESUME:" and the requests).
    void SetGameEndedStep(std::function<void()> step);
    bool IsGameRunning() const { return m_gameWatch && m_gameWatch->GameRunning(); }
    bool IsGameWatchTimerActive() const { return m_gameTimer.isActive(); }
    void OpenBrowserPanelIfClosed();
    // A link clicked in a chat pane or a profile page: shown in the browser panel, which opens
    // when it is closed (before the lobby panels exist, in the main page), or handed to the
    // desktop's web browser when the chat options say so.
    void OpenLink(const QString& address);

    using CQORSABaseDlg::SetStatusText;

    bool IsLoggedIn() const { return m_loggedIn; }
    bool IsZoomed() const { return m_zoomed; }
    bool IsInBackground() const { return m_background; }
    bool IsFlashing() const { return m_flashTimer.isActive(); }
    const std::string& UserName() const { return m_userName; }
    platform::Prompts& StatusPrompts() { return *this; }
    // The news text shown by the ticker; set before the window is built.
    void SetNewsText(std::string text) { m_deps.newsText = std::move(text); }

    CLoginDlg* LoginPanel() const { return m_login; }
    CQORSAStartDlg* StartPanel() const { return m_start; }
    CQORSAMainDlg* MenuPanel() const;
    CPopupButton* LoginButton() const { return m_loginButton; }
    CPopupButton* StartButton() const { return m_startButton; }
    CPopupButton* UpdateButton() const { return m_updateButton; }
    CQORSABaseDlg* UpdatePanel() const { return m_updatePanel; }
    CSkinButton* ZoomButton() const { return m_zoom; }
    CSkinButton* MinimiseButton() const { return m_minimise; }
    CSkinButton* HideButton() const { return m_hide; }
    CBrowserView* Browser() const { return m_browser; }
    CNewsTicker* Ticker() const { return m_ticker; }
    QSystemTrayIcon* TrayIcon() const { return m_tray; }
    QMenu* TrayMenu() const { return m_trayMenu; }

signals:
    void Closed();

protected:
    void OnInitDialog() override;
    void OnCloseButton() override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Prompts: status line and message box.
    void MessageBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void SetStatusText(const std::string& text) override;

    // The game window the watch drives.
    bool IsMaximized() const override { return m_zoomed; }
    void HideForGame() override;
    void ShowAfterGame(bool maximized) override;
    void SetTickerRunning(bool running) override;
    void SetWatchTimer(bool on) override;

    // The steps of OnInitDialog, in its order: every control is placed before the frame's own
    // step, which orders the tab chain by the places.
    void SetUpTitleAndTray();
    void PlaceControls();
    void RegisterControls();
    void CreateLoginAndStartPanels();
    void SetUpTitleButtons();
    void ShowLoggedOut();
    // The update page and the update, or the login page and the connection to the lobby.
    void OpenFirstPage();

    // Minimised, keeping whether it was zoomed for when it comes back.
    void Minimise();
    void StartAutoUpdate();
    // A button on the status row for the reconnect, registered as `name`. Returns its width in
    // dialog units.
    int PlaceStatusButton(QPushButton* button, std::string_view name, int rightDlu,
                          const std::function<void()>& action);
    // The logged-in window inside its screen's work area (the stored or default place, fitted).
    void FitToScreen();
    void WatchScreen();
    // The title strip, icon and grip, which move and size the window, and the zoom button.
    void SetFrameControlsEnabled(bool enabled);
    void SetMoveControlsEnabled(bool enabled);
    lobby::LobbyCommands* Commands() const { return m_deps.commands ? m_deps.commands() : nullptr; }
    void ConfigureTicker();
    QString ServicePage(const char* path) const;

    MainFrameDeps m_deps;
    CSkinButton* m_zoom;
    CSkinButton* m_minimise;
    CSkinButton* m_hide;
    CBrowserView* m_browser;
    CNewsTicker* m_ticker;
    QPushButton* m_cancelReconnect;
    QPushButton* m_reconnectNow;
    CPopupButton* m_loginButton;
    CPopupButton* m_startButton;
    CPopupButton* m_updateButton;
    CLoginDlg* m_login = nullptr;
    CQORSAStartDlg* m_start = nullptr;
    QSystemTrayIcon* m_tray;
    QMenu* m_trayMenu;
    QBasicTimer m_flashTimer;
    QBasicTimer m_gameTimer;
    games::GameProcessWatch* m_gameWatch = nullptr;
    CQORSABaseDlg* m_updatePanel = nullptr;

    bool m_loggedIn = false;
    bool m_zoomed = false;
    bool m_wasZoomed = false;
    bool m_background = false;
    bool m_closing = false;
    bool m_watchingScreen = false;
    QRect m_normalRect;
    std::string m_userName;
    QString m_waitingSign;
};

} // namespace qorsa::desktop
