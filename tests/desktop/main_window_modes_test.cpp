// The main window while a race game runs (the game process watch), in the self-update mode, and
// its notification-area icon.
#include "desktop_fixture.h"

#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/shell/empty_panel_dlg.h"

#include <QDeadlineTimer>
#include <QMenu>
#include <QSignalSpy>

namespace qorsa::desktop::test {
namespace {

// One game process that runs until the test ends it.
class OneGame final : public platform::ProcessRunner {
public:
    // Keeps the program and its command line, joined by one space, for the test to compare; the
    // third field of the request is left out. Every start gets the same id 4242, so a second start
    // could not be told from the first except by the length of the list.
    std::optional<platform::ProcessId> Start(const platform::ProcessSpec& request) override {
        started.push_back(request.program.string() + " " + request.commandLine);
        running = true;
        return 4242;
    }
    // An id other than 4242 reads as ended even while the game runs.
    bool IsRunning(platform::ProcessId id) override { return id == 4242 && running; }
    std::optional<int> ExitCode(platform::ProcessId) override { return 0; }
    void Terminate(platform::ProcessId) override { running = false; }
    std::vector<platform::ProcessId>
    FindByExecutableName(const std::vector<std::string>&) override {
        return {};
    }
    std::vector<std::string> started;
    // The test clears this to play the game's own exit; Terminate has the same effect.
    bool running = false;
};

TEST_F(DesktopTest, LobbyHidesWhileTheGameRunsAndComesBackAsItWas) {
    OneGame game;
    games::GameProcessWatch watch(game, nullptr);
    // Set before StartMain, as the hook changes the dependencies the window is built from.
    m_customise = [&](MainFrameDeps& deps) { deps.watch = &watch; };
    CMainFrameDlg& main = StartMain();
    LogIn();
    // Zoomed before the game starts, so that the last check can tell a restored zoom from a window
    // that merely came back.
    main.ToggleZoom();
    std::vector<std::string> order;
    // Notes what the window looks like at the moment of the call, so one string shows both that
    // the step ran and that it ran before the lobby was shown.
    main.SetGameEndedStep([&] {
        order.push_back(main.isVisible() ? "return step, lobby shown"
                                         : "return step, lobby hidden");
    });

    main.WatchGame({"/games/F1_2002.exe", "+connect 10.0.0.2", "/games"});

    EXPECT_EQ(game.started, std::vector<std::string>{"/games/F1_2002.exe +connect 10.0.0.2"});
    EXPECT_TRUE(main.IsGameRunning());
    EXPECT_TRUE(main.IsGameWatchTimerActive());
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.Ticker()->Model().IsRunning());
    EXPECT_TRUE(order.empty());

    game.running = false;
    // The end of the game is noticed later, from the event loop, so the test waits for the window
    // instead of checking at once.
    ASSERT_TRUE(WaitUntil([&] { return main.isVisible(); }, 5000));
    EXPECT_EQ(order, std::vector<std::string>{"return step, lobby hidden"});
    EXPECT_FALSE(main.IsGameRunning());
    EXPECT_FALSE(main.IsGameWatchTimerActive());
    EXPECT_TRUE(main.Ticker()->Model().IsRunning());
    EXPECT_TRUE(main.IsZoomed());
}

TEST_F(DesktopTest, AutoUpdateModeOpensTheUpdatePanelWithTheCloseButtonDisabled) {
    // No panel has been asked for while this is -1; the factory must receive the 7 set below.
    int builtFor = -1;
    m_customise = [&](MainFrameDeps& deps) {
        deps.autoUpdate = true;
        deps.updateNumber = 7;
        deps.autoUpdatePanel = [&](ShellContext& context, CPopupButton* owner, int number) {
            builtFor = number;
            return new CEmptyPanelDlg(context, owner, QStringLiteral("Update"),
                                      QStringLiteral("Auto Update"), QSize(200, 80));
        };
    };
    CMainFrameDlg& main = StartMain();
    ASSERT_TRUE(WaitUntil([&] { return main.UpdateButton()->IsOpen(); }, 2000));

    EXPECT_EQ(builtFor, 7);
    EXPECT_EQ(main.UpdateButton()->text(), "Auto Update");
    ASSERT_NE(main.UpdatePanel(), nullptr);
    EXPECT_TRUE(main.UpdatePanel()->isVisible());
    EXPECT_FALSE(main.CloseButton()->isEnabled());
    EXPECT_FALSE(main.LoginButton()->IsOpen());
    // No lobby connection in this mode; the update page is shown instead of the login page.
    EXPECT_EQ(m_connects, 0);
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.back(), "http://svc/update.htm");
}

TEST_F(DesktopTest, AutoUpdateWithoutAnUpdatePanelSaysSoAndCanBeClosed) {
    // The mode is switched on without a panel factory, so the window has to supply a panel of its
    // own that gives the reason.
    m_customise = [](MainFrameDeps& deps) { deps.autoUpdate = true; };
    CMainFrameDlg& main = StartMain();
    ASSERT_TRUE(WaitUntil([&] { return main.UpdateButton()->IsOpen(); }, 2000));
    ASSERT_NE(main.UpdatePanel(), nullptr);
    EXPECT_EQ(main.UpdatePanel()->StatusText(), "This build cannot update itself.");
    EXPECT_TRUE(main.CloseButton()->isEnabled());
}

} // namespace
} // namespace qorsa::desktop::test

namespace qorsa::desktop::test {
namespace {

TEST_F(DesktopTest, WithoutANotificationAreaHideOnlyMinimises) {
    m_customise = [](MainFrameDeps& deps) { deps.trayAvailable = [] { return false; }; };
    CMainFrameDlg& main = StartMain();
    LogIn();
    // Counted after the login message, so an unchanged size means that hiding announced no
    // background state.
    const std::size_t sent = m_sent.size();

    main.HideButton()->click();

    EXPECT_TRUE(main.isMinimized());
    EXPECT_FALSE(main.IsInBackground());
    EXPECT_FALSE(main.TrayIcon()->isVisible());
    EXPECT_EQ(m_sent.size(), sent);
}

TEST_F(DesktopTest, TrayMenuShowsTheLobbyAgainAndQuits) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    QMenu* menu = main.TrayMenu();
    ASSERT_EQ(main.TrayIcon()->contextMenu(), menu);
    const QList<QAction*> actions = menu->actions();
    // Asserted, since the test goes on to use entries 0 and 1.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Show");
    EXPECT_EQ(actions[1]->text(), "Quit");

    main.HideToTray();
    ASSERT_FALSE(main.isVisible());
    // Triggering the action runs what a choice in the menu would run, without opening the menu.
    actions[0]->trigger();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.IsInBackground());
    EXPECT_EQ(m_sent.back(), "BACKGROUND:Ann,N");

    // A spy counts only signals emitted after it is made, so it comes before Quit.
    QSignalSpy closed(&main, &CMainFrameDlg::Closed);
    actions[1]->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(m_sent.back(), "LOGOUT:Ann");
}

} // namespace
} // namespace qorsa::desktop::test
