/*
 * Runs the lobby's main window from the logged-out state to closing. It opens centred and fixed in
 * place, shows either the update or the login page, and waits for the login panel to call
 * LoggedIn, which restores the stored place, zoom and panels. After that the window moves between
 * normal, zoomed, minimised and tray states, tracked by m_zoomed, m_wasZoomed and m_background.
 * Much of what it needs from the program comes as callbacks in m_deps, many of which may be empty
 * and are tested before the call. Closing passes through OnCloseButton, so that places are stored
 * and the logout is sent first.
 */
#include "desktop/app/main_frame_dlg.h"

#include "core/chat/chat_links.h"
#include "core/common/skin_images.h"
#include "core/lobby/lobby_dispatcher.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/shell/browser_dlg.h"
#include "desktop/windows/shell/empty_panel_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

namespace qorsa::desktop {
namespace {

// Serves both as the interval between flashes and as the length of each alert, so the flashing
// goes on without a gap.
constexpr int kFlashMs = 500;
// The place used after the first login, in screen coordinates.
const QRect kDefaultLoggedInRect(QPoint(50, 50), QPoint(799, 599));

} // namespace

// The browser takes its fetcher from m_deps and not from deps, whose contents have been moved
// away.
CMainFrameDlg::CMainFrameDlg(ShellContext& context, MainFrameDeps deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kMainWindowPlace), nullptr, true,
                    QPoint(100, 100), QSize(333, 281)),
      m_deps(std::move(deps)), m_zoom(new CSkinButton(context.skin, this)),
      m_minimise(new CSkinButton(context.skin, this)), m_hide(new CSkinButton(context.skin, this)),
      m_browser(new CBrowserView(m_deps.fetcher, this)),
      m_ticker(new CNewsTicker(context.skin, this)),
      m_cancelReconnect(new QPushButton(QStringLiteral("Cancel Reconnect"), this)),
      m_reconnectNow(new QPushButton(QStringLiteral("Reconnect now"), this)),
      m_loginButton(new CPopupButton(context.skin, this)),
      m_startButton(new CPopupButton(context.skin, this)),
      m_updateButton(new CPopupButton(context.skin, this)), m_tray(new QSystemTrayIcon(this)),
      m_trayMenu(new QMenu(this)) {
    context.mainWindow = this;
    m_gameWatch = m_deps.watch;
    if (m_gameWatch != nullptr) {
        m_gameWatch->AttachWindow(this);
    }
}

CMainFrameDlg::~CMainFrameDlg() {
    // The watch is not owned here, so it must not keep a pointer to a window that is gone.
    if (m_gameWatch != nullptr) {
        m_gameWatch->AttachWindow(nullptr);
    }
    Context().mainWindow = nullptr;
}

// Null until CreateLoginAndStartPanels has run, and possibly after it; callers must test the
// result.
CQORSAMainDlg* CMainFrameDlg::MenuPanel() const {
    return m_start ? m_start->MenuPanel() : nullptr;
}

// Joins the two parts as they are: the path brings its own leading slash, as in "/login.htm".
QString CMainFrameDlg::ServicePage(const char* path) const {
    return QString::fromStdString(m_deps.urls.service) + QLatin1String(path);
}

// The order matters: the panels attach to buttons that are already placed and registered, and
// OpenFirstPage comes last because it may connect to the lobby, whose replies need the login panel
// and the status line.
void CMainFrameDlg::OnInitDialog() {
    SetUpTitleAndTray();
    PlaceControls();
    RegisterControls();
    CreateLoginAndStartPanels();
    CQORSABaseDlg::OnInitDialog();

    SetUpTitleButtons();
    ShowLoggedOut();
    OpenFirstPage();
}

void CMainFrameDlg::SetUpTitleAndTray() {
    SetTitleText(QStringLiteral("QORSA 2"));
    // The start panel sits over the left end of the title row after login.
    TitleStrip()->SetTextAlignment(Qt::AlignCenter);
    const QIcon appIcon = Context().skin.Icon(common::skin::kProgramIcon);
    setWindowIcon(appIcon);
    m_tray->setIcon(appIcon);
    m_tray->setToolTip(QStringLiteral("QORSA 2"));
    m_trayMenu->addAction(QStringLiteral("Show"), this, [this] {
        if (m_background) {
            ComeBackFromTray();
        } else {
            Reopen();
        }
    });
    // Quit follows the close button, so it does nothing while an update has that button disabled.
    m_trayMenu->addAction(QStringLiteral("Quit"), this, [this] {
        if (CloseButton()->isEnabled()) {
            OnCloseButton();
        }
    });
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Only a plain left click brings the lobby back.
        if (r == QSystemTrayIcon::Trigger && m_background) {
            ComeBackFromTray();
        }
    });
}

void CMainFrameDlg::PlaceControls() {
    PlaceFrameControls(48);
    PlaceDlu(m_zoom, 269, 0, 16, 14);
    PlaceDlu(m_minimise, 285, 0, 16, 14);
    PlaceDlu(m_hide, 301, 0, 16, 14);
    PlaceDlu(m_browser, 0, 14, 333, 253);
    PlaceDlu(m_ticker, 16, 267, 301, 14);
    // The three popup buttons get no size and are hidden; the code opens and closes their panels
    // through them, not the user's clicks.
    m_loginButton->setGeometry(0, DluY(14), 0, 0);
    m_startButton->setGeometry(0, DluY(14), 0, 0);
    m_updateButton->setGeometry(0, DluY(14), 0, 0);
    m_loginButton->setText(QStringLiteral("Login"));
    m_updateButton->setText(QStringLiteral("Auto Update"));
    m_loginButton->hide();
    m_startButton->hide();
    m_updateButton->hide();
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setAccessibleName(QStringLiteral("QORSA page"));
    m_ticker->setAccessibleName(QStringLiteral("News"));
    m_startButton->setAccessibleName(QStringLiteral("Start"));
}

void CMainFrameDlg::RegisterControls() {
    RegisterControl(m_minimise, "Minimise", app::kFollowRight);
    RegisterControl(m_hide, "Hide", app::kFollowRight);
    RegisterControl(m_zoom, "Zoom", app::kFollowRight);
    RegisterControl(m_loginButton, "Login", app::kFixed);
    RegisterControl(m_startButton, "Start", app::kFixed);
    RegisterControl(m_browser, "Page", app::kStretchRightDown);
    RegisterControl(m_ticker, "News", app::kFollowBottomStretchRight);
    // The reconnect's buttons end where the ticker ends.
    const int cancelWidth =
        PlaceStatusButton(m_cancelReconnect, "CancelReconnect", 317, m_deps.cancelReconnect);
    // The second button ends where the first begins: with a cancel width of 83 units it ends at
    // 317 - 83 = 234.
    PlaceStatusButton(m_reconnectNow, "ReconnectNow", 317 - cancelWidth, m_deps.reconnectNow);
}

void CMainFrameDlg::CreateLoginAndStartPanels() {
    // A successful login comes back through the last argument, which starts LoggedIn.
    m_login = new CLoginDlg(Context(), m_loginButton, *m_deps.protector, StatusPrompts(),
                            m_deps.send, [this](const std::string& user) { LoggedIn(user); });
    m_loginButton->Attach(m_login, true, true);
    if (m_deps.loginSent) {
        m_login->SetLoginSent(m_deps.loginSent);
    }
    if (m_deps.lobbyAddress) {
        m_login->SetLobby(m_deps.lobbyAddress);
    }
    m_start = new CQORSAStartDlg(Context(), m_startButton, m_deps.panels, m_deps.fetcher,
                                 QString::fromStdString(m_deps.urls.partner));
    m_startButton->Attach(m_start, false, true);
}

void CMainFrameDlg::SetUpTitleButtons() {
    m_minimise->SetSkin(common::skin::kMinimise);
    m_zoom->SetSkin(common::skin::kZoom);
    m_hide->SetSkin(common::skin::kHideToTray);
    m_minimise->setToolTip(QStringLiteral("Minimise"));
    m_zoom->setToolTip(QStringLiteral("Zoom"));
    m_hide->setToolTip(QStringLiteral("Hide in the notification area"));
    connect(m_zoom, &QAbstractButton::clicked, this, &CMainFrameDlg::ToggleZoom);
    connect(m_minimise, &QAbstractButton::clicked, this, &CMainFrameDlg::Minimise);
    connect(m_hide, &QAbstractButton::clicked, this, &CMainFrameDlg::HideToTray);
}

void CMainFrameDlg::ShowLoggedOut() {
    // Before login the window is neither moved, sized nor zoomed, and the status line stands
    // where the news will run; it opens in the middle of the screen.
    SetFrameControlsEnabled(false);
    m_ticker->hide();
    StatusLine()->show();
    m_ticker->SetInGameQuery(m_deps.inGame);
    ConfigureTicker();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // rect() starts at 0,0, so the difference of the centres is the new top left corner. A 500
        // x 400 window on a 1920 x 1080 area gets (959 - 249, 539 - 199) = (710, 340).
        move(screen->availableGeometry().center() - rect().center());
    }
}

void CMainFrameDlg::OpenFirstPage() {
    if (m_deps.autoUpdate) {
        m_browser->Navigate(ServicePage("/update.htm"));
        // As the posted update message does: once the window is up.
        QTimer::singleShot(0, this, &CMainFrameDlg::StartAutoUpdate);
        // While an update is due the lobby is not connected here and the login page is not loaded.
        return;
    }
    m_browser->Navigate(ServicePage("/login.htm"));
    if (m_deps.connectToLobby) {
        m_deps.connectToLobby();
    }
    SetStatusText(QString::fromLatin1(lobby::kConnectingText));
}

int CMainFrameDlg::PlaceStatusButton(QPushButton* button, std::string_view name, int rightDlu,
                                     const std::function<void()>& action) {
    // As wide as its caption needs in the font it is drawn with, ending at `rightDlu`.
    const int pixels = button->fontMetrics().horizontalAdvance(button->text()) + 24;
    // The division rounds down, so the extra unit keeps the caption from being cut. A 100 pixel
    // caption gives 124 pixels, 124 * 2 / 3 = 82, and so 83 units or 124.5 pixels.
    const int width = pixels * 2 / 3 + 1; // 1.5 pixels a unit
    PlaceDlu(button, rightDlu - width, 267, width, 14);
    button->setAccessibleName(button->text());
    button->hide();
    RegisterControl(button, name, app::kFollowBottomRight);
    // The click holds its own copy of the action, and an empty action leaves the button without
    // effect.
    connect(button, &QPushButton::clicked, this, [action] {
        if (action) {
            action();
        }
    });
    return width;
}

void CMainFrameDlg::StartAutoUpdate() {
    // The update replaces the running program: it must not be closed halfway.
    CloseButton()->setEnabled(false);
    m_loginButton->Close();
    // The panel is made once and kept. Without a factory, or when the factory returns null, a
    // plain panel with a message takes its place.
    if (m_updatePanel == nullptr) {
        if (m_deps.autoUpdatePanel) {
            m_updatePanel = m_deps.autoUpdatePanel(Context(), m_updateButton, m_deps.updateNumber);
        }
        if (m_updatePanel == nullptr) {
            auto* panel = new CEmptyPanelDlg(Context(), m_updateButton,
                                             QString::fromLatin1(app::kAutoUpdatePlace),
                                             QStringLiteral("Auto Update"), QSize(200, 60));
            m_updatePanel = panel;
            panel->Create();
            panel->SetStatusText(QStringLiteral("This build cannot update itself."));
            // Nothing will end the program for the user here.
            CloseButton()->setEnabled(true);
        }
        m_updateButton->Attach(m_updatePanel, false, true);
    }
    m_updateButton->Open();
}

// Without a watch the game is not followed, and the call has no effect.
void CMainFrameDlg::WatchGame(const platform::ProcessSpec& game) {
    if (m_gameWatch) {
        m_gameWatch->Start(game);
    }
}

void CMainFrameDlg::SetGameEndedStep(std::function<void()> step) {
    if (m_gameWatch) {
        m_gameWatch->SetReturnStep(std::move(step));
    }
}

// Remembers the zoom first, because ComeBackFromTray decides by m_wasZoomed whether to zoom again.
void CMainFrameDlg::Minimise() {
    m_wasZoomed = m_zoomed;
    showMinimized();
}

// Leaves the window both minimised and hidden, which is why ShowAfterGame needs show() as well as
// showNormal().
void CMainFrameDlg::HideForGame() {
    Minimise();
    hide();
}

// The caller says whether the window was maximised. ToggleZoom switches to the opposite state, so
// it may run only when the window is not zoomed yet.
void CMainFrameDlg::ShowAfterGame(bool maximized) {
    show();
    showNormal();
    if (maximized && !m_zoomed) {
        ToggleZoom();
    }
    raise();
    activateWindow();
}

void CMainFrameDlg::SetTickerRunning(bool running) {
    if (running) {
        m_ticker->Restart();
    } else {
        m_ticker->Stop();
    }
}

// Starts or stops the ticks that timerEvent hands on to the game watch.
void CMainFrameDlg::SetWatchTimer(bool on) {
    if (on) {
        m_gameTimer.start(games::GameProcessWatch::kTickMs, this);
    } else {
        m_gameTimer.stop();
    }
}

void CMainFrameDlg::ConfigureTicker() {
    m_ticker->Configure(m_deps.newsText, QColor(54, 77, 157), Qt::white, QStringLiteral("Tahoma"),
                        17, 3);
}

// Covers the zoom button too. ToggleZoom calls SetMoveControlsEnabled instead, since a zoomed
// window must keep that button to get back.
void CMainFrameDlg::SetFrameControlsEnabled(bool enabled) {
    SetMoveControlsEnabled(enabled);
    m_zoom->setEnabled(enabled);
}

void CMainFrameDlg::SetMoveControlsEnabled(bool enabled) {
    Grip()->setEnabled(enabled);
    IconButton()->setEnabled(enabled);
    TitleStrip()->setEnabled(enabled);
}

// Needs the login panel, so it may be called only after OnInitDialog.
void CMainFrameDlg::AskForLogin() {
    SetStatusText(QString::fromLatin1(kPleaseLoginText));
    m_login->Offered();
    m_loginButton->Open();
}

// Switches the window from logged out to logged in. The place is restored and fitted before the
// window is zoomed, and the zoom comes before the panels open, so each step builds on the final
// geometry of the one before.
void CMainFrameDlg::LoggedIn(const std::string& userName) {
    m_userName = userName;
    if (m_deps.userLoggedIn) {
        m_deps.userLoggedIn(userName);
    }
    StatusLine()->hide();
    m_ticker->show();
    ConfigureTicker();
    m_browser->Stop();
    m_browser->Navigate(ServicePage("/qorsa2.htm"));

    m_loginButton->Close();
    SetFrameControlsEnabled(true);

    // Without a stored place the default applies. QRect counts both corners as inside, so (50, 50)
    // to (799, 599) is 750 x 550.
    if (!LoadPlace()) {
        setGeometry(kDefaultLoggedInRect);
    }
    // The stored place may come from a larger screen or another arrangement of screens.
    FitToScreen();
    show();
    // Must follow show(): before the native window exists windowHandle() is null and nothing would
    // be watched.
    WatchScreen();

    m_startButton->Open();
    const app::PanelsAfterLogin reopen = app::PanelsToReopen(Context().places);
    m_loggedIn = true;
    update();

    // ToggleZoom keeps the current geometry as the normal one, so zooming only now lets the user
    // unzoom to the restored place.
    if (reopen.zoomed && !m_zoomed) {
        ToggleZoom();
    }
    if (m_deps.announceGameProfiles) {
        m_deps.announceGameProfiles();
    }
    CQORSAMainDlg* menu = MenuPanel();
    if (menu == nullptr) {
        return;
    }
    // The chat opens after every login; the other four panels open only if the stored state asks
    // for them.
    menu->ChatButton()->Open();
    const std::pair<bool, CPopupButton*> panels[] = {{reopen.drivers, menu->DriversButton()},
                                                     {reopen.rooms, menu->RoomsButton()},
                                                     {reopen.web, menu->BrowserButton()},
                                                     {reopen.teams, menu->TeamsButton()}};
    for (const auto& [open, button] : panels) {
        if (open) {
            button->Open();
        }
    }
}

// An empty status means that the connection is back: the buttons go and, after login, the news
// returns to the place of the status line.
void CMainFrameDlg::ShowReconnect(const std::string& status, bool cancellable) {
    const bool back = status.empty();
    // Before login the status line is the one shown in any case, so the two are exchanged only for
    // a logged-in user.
    if (m_loggedIn) {
        m_ticker->setVisible(back);
        StatusLine()->setVisible(!back);
    }
    if (!back) {
        SetStatusText(status);
    }
    // Read before the buttons change, because hiding a focused button takes the focus from it.
    const bool hadFocus = m_cancelReconnect->hasFocus() || m_reconnectNow->hasFocus();
    m_cancelReconnect->setVisible(!back && cancellable);
    // Offered only while a reconnect is waiting for its time; without a query to ask, the button
    // stays hidden.
    m_reconnectNow->setVisible(!back && cancellable && m_deps.reconnectWaiting &&
                               m_deps.reconnectWaiting());
    // The mask follows the visible controls.
    RecomputeShape();
    if (hadFocus && !m_cancelReconnect->isVisible()) {
        setFocus();
    }
}

// The sign follows the program's name in the title and the tray's tool tip; an empty sign restores
// the plain name.
void CMainFrameDlg::ShowWaitingLines(const std::string& sign) {
    m_waitingSign = FromWire(sign);
    const QString title = m_waitingSign.isEmpty()
                              ? QStringLiteral("QORSA 2")
                              : QStringLiteral("QORSA 2 - %1").arg(m_waitingSign);
    SetTitleText(title);
    TitleStrip()->setAccessibleDescription(m_waitingSign);
    m_tray->setToolTip(PlainToolTip(title));
}

void CMainFrameDlg::FitToScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A zoomed window takes its size from ToggleZoom, and fitting it here would work against that.
    if (screen == nullptr || m_zoomed) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // The right and bottom edges are computed as one past the last pixel, since QRect::right() is
    // one less: an area at 0 with width 1920 ends at 1920 here, not at 1919.
    const app::Rect fitted = app::FitToWorkArea(
        {x(), y(), x() + width(), y() + height()},
        {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()});
    const QRect target(fitted.left, fitted.top, fitted.Width(), fitted.Height());
    if (target != geometry()) {
        setGeometry(target);
    }
    // Walks through a copy, so a panel that opens or closes meanwhile cannot invalidate the loop.
    // The panels are checked even when the main window did not move.
    for (CQORSABaseDlg* panel : std::set<CQORSABaseDlg*>(Context().openPanels)) {
        panel->KeepInsideMain();
    }
}

void CMainFrameDlg::WatchScreen() {
    QWindow* window = windowHandle();
    // Without a native window the flag stays unset, so a later call can still succeed. Once set,
    // it keeps a second login from connecting again.
    if (window == nullptr || m_watchingScreen) {
        return;
    }
    m_watchingScreen = true;
    // Another screen, another scale or a work area that changed (a panel added to the
    // desktop) fits the window again.
    const auto watch = [this](QScreen* screen) {
        if (screen == nullptr) {
            return;
        }
        // A window that returns to an earlier screen passes here again; the unique connection
        // keeps one change from fitting the window twice.
        connect(screen, &QScreen::availableGeometryChanged, this, &CMainFrameDlg::FitToScreen,
                Qt::UniqueConnection);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &CMainFrameDlg::FitToScreen,
                Qt::UniqueConnection);
    };
    watch(window->screen());
    // Qt cannot make a connection to a lambda unique, so m_watchingScreen alone guards this one
    // against doubling.
    connect(window, &QWindow::screenChanged, this, [this, watch](QScreen* screen) {
        watch(screen);
        FitToScreen();
    });
}

// Zooming stores the present geometry in m_normalRect before it is replaced, and unzooming goes
// back to it. Without a screen to ask, the window keeps its geometry but still counts as zoomed.
void CMainFrameDlg::ToggleZoom() {
    const bool zoom = !m_zoomed;
    QRect target = m_normalRect;
    if (zoom) {
        m_normalRect = geometry();
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        target = screen ? screen->availableGeometry() : geometry();
    }
    m_zoomed = zoom;
    m_wasZoomed = zoom;
    m_zoom->SetSkin(zoom ? common::skin::kUnzoom : common::skin::kZoom);
    // A zoomed window fills the work area: nothing to move or size by hand.
    SetMoveControlsEnabled(!zoom);
    // The anchors keep the title buttons at the right end, the browser between the rows and the
    // ticker and status line between the options button and the grip.
    setGeometry(target);
    update();
}

// Hides the window behind its tray icon and tells both the program and the lobby that the user is
// in the background. ComeBackFromTray takes back each of these steps.
void CMainFrameDlg::HideToTray() {
    if (!m_deps.trayAvailable || !m_deps.trayAvailable()) {
        // Nowhere to come back from: a hidden window would be lost, so it is only minimised.
        Minimise();
        return;
    }
    m_tray->show();
    m_background = true;
    if (m_deps.backgroundChanged) {
        m_deps.backgroundChanged(true);
    }
    Minimise();
    hide();
    // There may be no commands yet; the window is then hidden without a word to the lobby.
    if (lobby::LobbyCommands* commands = Commands()) {
        commands->Background(true);
    }
}

void CMainFrameDlg::ComeBackFromTray() {
    show();
    showNormal();
    // Zooms again only if the window was zoomed when it was hidden and is not zoomed now, as
    // ToggleZoom would otherwise undo the zoom.
    if (m_wasZoomed && !m_zoomed) {
        ToggleZoom();
    }
    m_tray->hide();
    m_background = false;
    if (m_deps.backgroundChanged) {
        m_deps.backgroundChanged(false);
    }
    if (lobby::LobbyCommands* commands = Commands()) {
        commands->Background(false);
    }
}

// Tests the tray first, because a window in the tray is minimised as well, and showNormal() alone
// would leave the tray icon and the background state standing.
void CMainFrameDlg::Reopen() {
    if (m_background) {
        ComeBackFromTray();
        return;
    }
    if (isMinimized()) {
        showNormal();
        return;
    }
    show();
    raise();
    activateWindow();
}

void CMainFrameDlg::Notify(const QString& text) {
    // Asks for ten seconds; the desktop may show the message for a shorter or longer time.
    m_tray->showMessage(QStringLiteral("QORSA"), text, QSystemTrayIcon::NoIcon, 10000);
}

void CMainFrameDlg::Notify(const std::string& text) {
    Notify(FromWire(text));
}

// The first alert comes after one interval, from timerEvent. Calling again while it flashes
// restarts that interval.
void CMainFrameDlg::Flash() {
    m_flashTimer.start(kFlashMs, this);
}

// Tells the two timers apart by their ids: the game timer drives the watch, the flash timer the
// alerts, and any other goes to the base class.
void CMainFrameDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_gameTimer.timerId()) {
        if (m_gameWatch) {
            m_gameWatch->Tick();
        }
        return;
    }
    if (event->timerId() != m_flashTimer.timerId()) {
        CQORSABaseDlg::timerEvent(event);
        return;
    }
    // Repeats the alert for as long as the window is minimised; the first tick that finds it
    // restored ends the flashing.
    if (isMinimized()) {
        QApplication::alert(this, kFlashMs);
    } else {
        m_flashTimer.stop();
    }
}

// Depending on the settings, a link goes to the system's browser or stays inside the program, in
// the browser panel or, without one, on the main window's own page.
void CMainFrameDlg::OpenLink(const QString& address) {
    if (chat::ChatLinksOpenOutside(Context().settings)) {
        // An address that is refused here is dropped; it does not open inside the program instead.
        if (chat::MayOpenOutside(ToWire(address))) {
            QDesktopServices::openUrl(QUrl(address));
        }
        return;
    }
    CQORSAMainDlg* menu = MenuPanel();
    if (menu == nullptr || menu->BrowserPanel() == nullptr) {
        m_browser->Navigate(address);
        return;
    }
    // The panel is opened first, so that the page loads where the user can see it.
    menu->OpenBrowserPanelIfClosed();
    menu->BrowserPanel()->Navigate(address);
}

void CMainFrameDlg::OpenBrowserPanelIfClosed() {
    if (CQORSAMainDlg* menu = MenuPanel()) {
        menu->OpenBrowserPanelIfClosed();
    }
}

// The one way out of the program, shared by the close button, the tray's Quit and a close request
// from the desktop. Downloads are cancelled in every case; places and logout matter only after a
// login.
void CMainFrameDlg::OnCloseButton() {
    if (m_deps.cancelDownloads) {
        m_deps.cancelDownloads();
    }
    if (m_loggedIn) {
        // Every place is stored before the logout, whose leaving of the room closes its window.
        Context().places.SetZoomed(m_zoomed);
        StorePlace();
        // Works on a copy of the set, so that a change to the open panels cannot break the loop.
        for (CQORSABaseDlg* panel : std::set<CQORSABaseDlg*>(Context().openPanels)) {
            panel->StorePlace();
        }
        // Leaves the room first when its window is open.
        if (lobby::LobbyCommands* commands = Commands()) {
            commands->Logout();
        }
    }
    // Must be set before close(), which calls closeEvent: with the flag unset, that would ignore
    // the event and come back here.
    m_closing = true;
    m_tray->hide();
    close();
}

void CMainFrameDlg::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        // A close request from the desktop takes the same way as the close button.
        event->ignore();
        OnCloseButton();
        return;
    }
    event->accept();
    emit Closed();
}

void CMainFrameDlg::changeEvent(QEvent* event) {
    CQORSABaseDlg::changeEvent(event);
    // This event also arrives when the window loses activation, so only a window that is now
    // active reports itself in front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_deps.lobbyInFront) {
        m_deps.lobbyInFront();
    }
}

void CMainFrameDlg::MessageBox(const std::string& text) {
    if (m_deps.messageBox) {
        m_deps.messageBox(text);
    }
}

// Without a way to ask, the answer counts as no.
bool CMainFrameDlg::AskYesNo(const std::string& text) {
    return m_deps.askYesNo && m_deps.askYesNo(text);
}

// Takes text in the lobby's encoding and converts it before the base class shows it.
void CMainFrameDlg::SetStatusText(const std::string& text) {
    CQORSABaseDlg::SetStatusText(FromWire(text));
}

} // namespace qorsa::desktop
