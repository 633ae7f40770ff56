#pragma once
// The program's only top-level window: login page before login, start page, news ticker and the
// lobby panels after it; hides into the notification area on request.
#include "core/accounts/login.h"
#include "core/content/text_fetcher.h"
#include "core/lobby/lobby_views.h"
#include "core/platform/prompts.h"
#include "desktop/ui/qorsa_base_dlg.h"
#include "desktop/ui/qorsa_main_dlg.h"

#include <QBasicTimer>
#include <QSystemTrayIcon>

#include <functional>

namespace qorsa::desktop {

class CBrowserView;
class CLoginDlg;
class CNewsTicker;
class CPopupButton;
class CQORSAStartDlg;
class CSkinButton;

inline constexpr const char* kConnectingText = "Connecting To QORSA Server...";
inline constexpr const char* kPleaseLoginText = "Please Login or Register as a new User";
inline constexpr const char* kConnectionResetLine =
    "MAIN:CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND RECONNECT.";

// What the main window needs from the rest of the program.
struct MainFrameDeps {
    content::ServiceUrls urls;
    content::TextFetcher* fetcher = nullptr;
    accounts::PasswordProtector* protector = nullptr;
    // Sends one lobby command (without the line end).
    accounts::CommandSender send;
    std::function<void()> connectToLobby;
    std::function<void()> cancelDownloads;
    std::function<void()> announceGameProfiles;
    std::function<void()> leaveRoomIfOpen;
    // Feeds a line to the main chat's server-text handling.
    std::function<void(const std::string&)> serverChat;
    // A modal message box with one OK button.
    std::function<void(const std::string&)> messageBox;
    // A modal question with Yes and No; true for Yes.
    std::function<bool(const std::string&)> askYesNo;
    // The login was accepted for this driver.
    std::function<void(const std::string&)> userLoggedIn;
    std::function<bool()> inGame;
    // The lobby went to the notification area (true) or came back.
    std::function<void(bool)> backgroundChanged;
    LobbyPanelBuilders panels;
    // Builds the update copy's self-update panel, which runs the update once built; `status` is
    // the main window's status line and message boxes.
    std::function<CQORSABaseDlg*(ShellContext&, CPopupButton*, platform::Prompts& status)>
        autoUpdatePanel;
    bool autoUpdate = false;
    int updateNumber = 0;
    std::string newsText;
};

class CMainFrameDlg : public CQORSABaseDlg, public lobby::MainView, private platform::Prompts {
    Q_OBJECT
public:
    CMainFrameDlg(ShellContext& context, MainFrameDeps deps);
    ~CMainFrameDlg() override;

    // After the server has accepted the client's version.
    void AskForLogin();
    void LoggedIn(const std::string& userName);
    void ConnectionLost();
    // Another process asked for the lobby to come back.
    void Reopen();
    void HideToTray();
    void ComeBackFromTray();
    void Notify(const QString& text);
    // The lobby's calls: the version was accepted; a balloon while in the background.
    void OpenLoginPanel() override { AskForLogin(); }
    void Notify(const std::string& text) override;
    void Flash();
    void ToggleZoom();
    void OpenBrowserPanelIfClosed();
    // A link clicked in a chat pane or a profile page: shown in the browser panel, which opens
    // when it is closed. Before the lobby panels exist it is shown in the main page.
    void OpenLink(const QString& address);
    // The update copy's start: close disabled, login panel closed, the self-update panel opened.
    void StartSelfUpdate();
    CPopupButton* UpdateButton() const { return m_updateButton; }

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
    CSkinButton* ZoomButton() const { return m_zoom; }
    CSkinButton* MinimiseButton() const { return m_minimise; }
    CSkinButton* HideButton() const { return m_hide; }
    CBrowserView* Browser() const { return m_browser; }
    CNewsTicker* Ticker() const { return m_ticker; }
    QSystemTrayIcon* TrayIcon() const { return m_tray; }

signals:
    void Closed();

protected:
    void OnInitDialog() override;
    void OnCloseButton() override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Prompts: status line and message box.
    void MessageBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void SetStatusText(const std::string& text) override;

    void SetFrameControlsEnabled(bool enabled);
    void ConfigureTicker();
    QString ServicePage(const char* path) const;

    MainFrameDeps m_deps;
    CSkinButton* m_zoom;
    CSkinButton* m_minimise;
    CSkinButton* m_hide;
    CBrowserView* m_browser;
    CNewsTicker* m_ticker;
    CPopupButton* m_loginButton;
    CPopupButton* m_startButton;
    CPopupButton* m_updateButton;
    CLoginDlg* m_login = nullptr;
    CQORSAStartDlg* m_start = nullptr;
    QSystemTrayIcon* m_tray;
    QBasicTimer m_flashTimer;

    bool m_loggedIn = false;
    bool m_zoomed = false;
    bool m_wasZoomed = false;
    bool m_background = false;
    bool m_closing = false;
    QRect m_normalRect;
    std::string m_userName;
};

} // namespace qorsa::desktop
