/*
 * Drives the lobby's main window as a user would, from the connection before login to the panels,
 * tray icon, ticker and pages after it. A test first sets any hook or page it needs, then calls
 * StartMain and, for most behaviour, LogIn. Results are read from the widgets and from what the
 * fixture records: messages in m_sent, page requests in m_fetcher and stored values in m_settings.
 * Tests of remembered state call CloseMain and StartMain again, so the second window can know the
 * first only through what was stored. Painting is checked by comparing pixels, and timed effects
 * by running the event loop until they finish.
 */
#include "desktop_fixture.h"
#include "paint_log.h"

#include "desktop/app/single_instance.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/fade_out_wnd.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/shell/browser_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"

#include <QBackingStore>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStaticText>
#include <QTest>

namespace qorsa::desktop::test {
namespace {

// Presses the button, drags the pointer by `by` in two steps and lets go.
void Drag(QWidget* button, QPoint by) {
    const QPoint start = button->rect().center();
    const QPoint global = button->mapToGlobal(start);
    // The last argument is the set of buttons down after the event, which is why the release
    // passes none while the moves still pass the left one.
    auto send = [button](QEvent::Type type, QPoint local, QPoint globalPos, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(local), QPointF(globalPos), Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    };
    send(QEvent::MouseButtonPress, start, global, Qt::LeftButton);
    // The halfway move makes the drag arrive in steps: a drag by 2000 passes through 1000. Local
    // points are reckoned as if the button stayed still, although a title strip travels with its
    // window; the global points hold in both cases.
    send(QEvent::MouseMove, start + by / 2, global + by / 2, Qt::LeftButton);
    send(QEvent::MouseMove, start + by, global + by, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + by, global + by, Qt::NoButton);
}

TEST_F(DesktopTest, BeforeLoginTheWindowConnectsAndOffersTheLoginPanel) {
    CMainFrameDlg& main = StartMain();
    EXPECT_EQ(main.windowTitle(), "QORSA 2");
    EXPECT_EQ(m_connects, 1);
    EXPECT_EQ(main.StatusText(), "Connecting To QORSA Server...");
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.front(), "http://svc/login.htm");
    EXPECT_FALSE(main.Grip()->isEnabled());
    EXPECT_FALSE(main.ZoomButton()->isEnabled());
    EXPECT_FALSE(main.Ticker()->isVisibleTo(&main));

    main.AskForLogin();
    EXPECT_EQ(main.StatusText(), "Please Login or Register as a new User");
    EXPECT_TRUE(main.LoginButton()->IsOpen());
    EXPECT_TRUE(main.LoginPanel()->isVisible());

    // Closing before login stores nothing.
    CloseMain();
    EXPECT_TRUE(m_sent.empty());
    EXPECT_FALSE(m_settings.GetBinary("QORSA\\WinPos3\\QORSA2.10", "left").has_value());
    EXPECT_FALSE(m_settings.GetBinary("QORSA\\WinPos3", "Zoom").has_value());
}

TEST_F(DesktopTest, LoginGrowsTheWindowAndOpensStartAndChatPanels) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    EXPECT_EQ(m_sent.front(), "LOGIN:Ann,pw");
    EXPECT_TRUE(main.IsLoggedIn());
    EXPECT_EQ(main.UserName(), "Ann");
    // Built from two corners, both inside the rectangle, so the window is 799 - 50 + 1 = 750 wide
    // and 599 - 50 + 1 = 550 high. The drag tests below start from this size.
    EXPECT_EQ(main.geometry(), QRect(QPoint(50, 50), QPoint(799, 599)));
    EXPECT_FALSE(main.LoginButton()->IsOpen());
    EXPECT_TRUE(main.StartButton()->IsOpen());
    EXPECT_TRUE(main.Ticker()->isVisibleTo(&main));
    EXPECT_FALSE(main.StatusLine()->isVisibleTo(&main));
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.back(), "http://svc/qorsa2.htm");
    ASSERT_NE(main.MenuPanel(), nullptr);
    EXPECT_FALSE(main.StartPanel()->MenuButton()->IsOpen());
    EXPECT_TRUE(main.MenuPanel()->ChatButton()->IsOpen());
    EXPECT_FALSE(main.MenuPanel()->RoomsButton()->IsOpen());
    // The title buttons followed the right edge.
    EXPECT_EQ(main.CloseButton()->geometry().right(), main.width() - 1);
    // QRect::right is the last column inside the button; one more is the first column after it, so
    // the two buttons touch without a gap.
    EXPECT_EQ(main.ZoomButton()->geometry().right() + 1, main.MinimiseButton()->geometry().left());
}

TEST_F(DesktopTest, PanelsAreHeldInsideTheMainWindow) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    // A remembered place far outside the window is pulled back in, 20 and 25 pixels short of
    // the right and bottom edges.
    m_context->places.StoreRect("Rooms5", {5000, 5000, 5300, 5200});
    CPopupButton* rooms = main.MenuPanel()->RoomsButton();
    rooms->Toggle();
    const QRect g = rooms->Panel()->geometry();
    // The stored numbers are left, top, right and bottom: 5300 - 5000 gives 300 and 5200 - 5000
    // gives 200. Pulling the panel in moves it but does not shrink it.
    EXPECT_EQ(g.size(), QSize(300, 200));
    // In the 750 by 550 window the panel ends at 730 and 525, which puts its top left corner at
    // 430, 325.
    EXPECT_EQ(g.right() + 1, main.width() - 20);
    EXPECT_EQ(g.bottom() + 1, main.height() - 25);

    // Dragging its title towards the right edge stops short of it.
    CQORSABaseDlg* panel = rooms->Panel();
    panel->move(100, 100);
    Drag(panel->TitleStrip(), QPoint(2000, 0));
    // Already the halfway move, by 1000, would put the panel outside the 750 pixel window. A move
    // that does not fit is refused as a whole, so the panel keeps its place and is not pushed up
    // against the edge.
    EXPECT_EQ(panel->pos(), QPoint(100, 100));
    Drag(panel->TitleStrip(), QPoint(30, 40));
    // The steps are (15, 20) and then (30, 40), both measured from the press. Adding them up would
    // end at 145, 160 instead.
    EXPECT_EQ(panel->pos(), QPoint(130, 140));
}

TEST_F(DesktopTest, TheGripStopsAt300By100AndAnchorsFollow) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    const QRect browserBefore = main.Browser()->geometry();
    Drag(main.Grip(), QPoint(40, 30));
    // 750 + 40 and 550 + 30.
    EXPECT_EQ(main.size(), QSize(790, 580));
    // Only the right and bottom edges of the page move; its top left corner stays.
    EXPECT_EQ(main.Browser()->geometry(), browserBefore.adjusted(0, 0, 40, 30));
    EXPECT_EQ(main.Grip()->geometry().bottomRight(), QPoint(789, 579));

    Drag(main.Grip(), QPoint(-2000, -2000));
    // Both sizes would fall below zero, so the lower limits decide.
    EXPECT_EQ(main.size(), QSize(300, 100));
    // The icon is not anchored and stays where it was.
    EXPECT_EQ(main.IconButton()->pos(), QPoint(0, 0));
}

TEST_F(DesktopTest, TheNextLoginOpensTheWindowAtItsRememberedPlace) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    Drag(main.Grip(), QPoint(-150, -100));
    Drag(main.TitleStrip(), QPoint(70, 20));
    const QRect place = main.geometry();
    // The grip takes 750 by 550 down to 600 by 450, and the title strip then moves the corner from
    // 50, 50 to 120, 70. Asserted, since the rest of the test means nothing if the place is not
    // the expected one.
    ASSERT_EQ(place, QRect(120, 70, 600, 450));
    CloseMain();

    // Before login the window keeps its small login size; the place comes back with the login.
    CMainFrameDlg& again = StartMain();
    EXPECT_NE(again.size(), place.size());
    LogIn();
    EXPECT_EQ(again.geometry(), place);
}

TEST_F(DesktopTest, OpenFlagsAndZoomComeBackAtTheNextLogin) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    CQORSAMainDlg* menu = main.MenuPanel();
    menu->DriversButton()->Toggle();
    menu->RoomsButton()->Toggle();
    // Rooms closed with its close button: stays closed next time.
    menu->RoomsButton()->Panel()->CloseButton()->click();
    EXPECT_FALSE(menu->RoomsButton()->IsOpen());
    main.ToggleZoom();
    ASSERT_TRUE(main.IsZoomed());
    // Taken while zoomed, because the panel is compared again in a zoomed window.
    const QRect drivers = menu->DriversButton()->Panel()->geometry();
    CloseMain();
    EXPECT_EQ(m_sent.back(), "LOGOUT:Ann");

    CMainFrameDlg& again = StartMain();
    // Zoom waits for the login, just as the remembered place does.
    EXPECT_FALSE(again.IsZoomed());
    LogIn();
    EXPECT_TRUE(again.IsZoomed());
    EXPECT_EQ(again.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    CQORSAMainDlg* menu2 = again.MenuPanel();
    // Four cases: Chat was opened by the login itself, Drivers by the test, Rooms was opened and
    // closed again, and Teams was never touched.
    EXPECT_TRUE(menu2->ChatButton()->IsOpen());
    EXPECT_TRUE(menu2->DriversButton()->IsOpen());
    EXPECT_FALSE(menu2->RoomsButton()->IsOpen());
    EXPECT_FALSE(menu2->TeamsButton()->IsOpen());
    EXPECT_EQ(menu2->DriversButton()->Panel()->geometry(), drivers);

    // Zooming back gives the remembered normal place and frees the title strip.
    again.ToggleZoom();
    EXPECT_FALSE(again.IsZoomed());
    EXPECT_TRUE(again.TitleStrip()->isEnabled());
}

TEST_F(DesktopTest, ClosingAPanelClosesThePanelsItCarries) {
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    CLoginDlg* login = main.LoginPanel();
    login->RegisterButton()->click();
    ASSERT_TRUE(login->RegisterButton()->IsOpen());
    EXPECT_FALSE(login->LoginButton()->isEnabled());
    // Closes the outer panel by its own button. The register panel inside it must go too, and its
    // button must no longer count as open, or the two would disagree at the next opening.
    main.LoginButton()->Toggle();
    EXPECT_FALSE(login->RegisterButton()->IsOpen());
    EXPECT_FALSE(login->RegisterPanel()->isVisible());
}

TEST_F(DesktopTest, TrayHideAndComeBackAnnounceTheBackground) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    main.ToggleZoom();
    // Drops the login message, so the whole list can be compared below.
    m_sent.clear();
    main.HideButton()->click();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.IsInBackground());
    EXPECT_EQ(m_sent, std::vector<std::string>{"BACKGROUND:Ann,Y"});

    // Right clicks and double clicks on the icon do nothing.
    emit main.TrayIcon()->activated(QSystemTrayIcon::Context);
    emit main.TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(main.isVisible());
    // The signal is emitted by hand, so the test needs no real click on a notification area.
    emit main.TrayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.IsInBackground());
    EXPECT_TRUE(main.IsZoomed());
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments; braces alone do not protect it.
    EXPECT_EQ(m_sent, (std::vector<std::string>{"BACKGROUND:Ann,Y", "BACKGROUND:Ann,N"}));
}

TEST_F(DesktopTest, ComingBackToTheLobbyWindowTellsTheClient) {
    int fronts = 0;
    m_customise = [&fronts](MainFrameDeps& deps) { deps.lobbyInFront = [&fronts] { ++fronts; }; };
    CMainFrameDlg& main = StartMain();
    LogIn();
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation is settled by the window system later, so the test waits for it before counting.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Starting and logging in may already have brought the window to the front, so only the
    // difference from here on counts.
    const int before = fronts;
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(fronts, before + 1);
    // Another window in front is no return to the lobby.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(fronts, before + 1);
}

TEST_F(DesktopTest, ReopenFromAnotherProcessBringsTheLobbyBack) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    // The process id keeps test runs going on at the same time from claiming each other's name.
    const QString name = QStringLiteral("qorsa-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    SingleInstance second(name);
    EXPECT_FALSE(second.Claim());
    // Both instances live in this process; the name they share is what connects them, as it would
    // between two processes.
    QObject::connect(&first, &SingleInstance::ReopenRequested, &main, &CMainFrameDlg::Reopen);

    main.HideToTray();
    ASSERT_FALSE(main.isVisible());
    QSignalSpy spy(&first, &SingleInstance::ReopenRequested);
    ASSERT_TRUE(SingleInstance::SendReopen(name));
    // Runs the event loop, in which the first instance receives the request. Reopen was connected
    // before the spy, so it has run by the time the wait returns.
    EXPECT_TRUE(spy.wait(2000));
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(m_sent.back(), "BACKGROUND:Ann,N");
}

TEST_F(DesktopTest, TickerDrawsSegmentsAndPausesOnClick) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    CNewsTicker* ticker = main.Ticker();
    const std::vector<app::TickerSegment> placed = ticker->Layout();
    ASSERT_EQ(placed.size(), 2u);
    // The text starts just outside the right edge and runs in from there.
    EXPECT_EQ(placed[0].x, ticker->width());
    EXPECT_EQ(placed[0].y, 0);
    EXPECT_EQ(placed[1].y, 3);
    EXPECT_EQ(placed[1].colour, 1);
    EXPECT_GT(placed[1].x, placed[0].x);

    ticker->Tick();
    // One tick moves the text 3 pixels to the left.
    EXPECT_EQ(ticker->Model().Position(), ticker->width() - 3);
    // Move the text into view and look at the pixels: grey ground, blue first segment (the
    // configured blue, darkened until it reads on the grey).
    EXPECT_NE(ticker->FirstColour(), QColor(54, 77, 157));
    EXPECT_GT(ticker->FirstColour().blue(), ticker->FirstColour().red() + 40);
    // With the tick above this makes 61 steps, so the text's start is 183 pixels in from the right
    // edge.
    for (int i = 0; i < 60; ++i) {
        ticker->Tick();
    }
    const QImage image = ticker->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, image.height() - 2), QColor(150, 150, 150));
    bool firstColour = false;
    for (int x = 0; x < image.width() - 30 && !firstColour; ++x) {
        for (int y = 0; y < image.height() && !firstColour; ++y) {
            // Only an exact match counts. Smoothed glyph edges blend with the ground, so the
            // search needs one pixel that the text covers fully.
            firstColour = image.pixelColor(x, y) == ticker->FirstColour();
        }
    }
    EXPECT_TRUE(firstColour);

    QTest::mouseClick(ticker, Qt::LeftButton);
    EXPECT_TRUE(ticker->Model().IsPaused());
    EXPECT_EQ(ticker->Model().PauseIndicator(), 1102);
    const int held = ticker->Model().Position();
    ticker->Tick();
    EXPECT_EQ(ticker->Model().Position(), held);
    QTest::mouseClick(ticker, Qt::LeftButton);
    EXPECT_FALSE(ticker->Model().IsPaused());
    // A second click does not go on from the held position but starts the run again at the right
    // edge.
    EXPECT_EQ(ticker->Model().Position(), ticker->width());
}

TEST_F(DesktopTest, ATickerStepDrawsOnlyWhatItUncoversAndTheWindowShowsTheWholeText) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    CNewsTicker* ticker = main.Ticker();
    // Lets paints still waiting from the login happen first, so that the log holds those of the
    // single tick.
    QCoreApplication::processEvents();
    PaintLog paints;
    ticker->installEventFilter(&paints);
    // The text's run leaves out a square at the right end, as wide as the ticker is high.
    const QRect text(0, 0, ticker->width() - ticker->height(), ticker->height());
    ticker->Tick();
    QCoreApplication::processEvents();
    // The strip is the last 3 columns of the run, the ones a step of 3 uncovers: in a run 100
    // wide, right() is 99 and the strip covers 97 to 99. The rest must be moved, not painted
    // again.
    EXPECT_EQ(paints.painted, (std::vector<QRect>{QRect(text.right() - 2, 0, 3, text.height())}));
    ticker->removeEventFilter(&paints);

    // After many steps, each drawn as the timer's are, the window holds what a whole new
    // drawing of the ticker gives, over the text's run.
    // Until the text has come in from the right edge to the left one.
    for (int i = 0; i < ticker->width() / 3; ++i) {
        ticker->Tick();
        // Handled after each tick, because Qt would otherwise merge the waiting updates into one
        // larger paint and the steps would not be tested one by one.
        QCoreApplication::processEvents();
    }
    // Reads what the window really holds, without causing a new paint. The cast gives null where
    // the backing store is not an image, and the test then stops.
    const auto* shown = dynamic_cast<const QImage*>(main.backingStore()->paintDevice());
    ASSERT_NE(shown, nullptr);
    const qreal scale = shown->devicePixelRatio();
    // Widget positions are logical while the image is counted in device pixels: at a scale of 2,
    // the point 10, 5 lies at 20, 10.
    const QRect at(ticker->mapTo(&main, QPoint(0, 0)) * scale, text.size() * scale);
    const QImage drawn = ticker->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown->copy(at).convertToFormat(QImage::Format_RGB32),
              drawn.copy(QRect(QPoint(0, 0), text.size() * scale)));
    bool textShown = false;
    // Guards the comparison above, which two empty strips would also pass. Looking in the left
    // half alone shows that the text has come far enough across.
    for (int y = 0; y < drawn.height() && !textShown; ++y) {
        for (int x = 0; x < drawn.width() / 2 && !textShown; ++x) {
            textShown = drawn.pixelColor(x, y) != CNewsTicker::Ground();
        }
    }
    EXPECT_TRUE(textShown);
}

// The text as the ticker's segments give it, each laid out and drawn on the ground.
QImage DrawnSegments(CNewsTicker* ticker, qreal scale) {
    QImage image(ticker->size() * scale, QImage::Format_RGB32);
    // With the ratio set, the painter works in logical units on the larger image, so the segment
    // positions can be used as they are.
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(CNewsTicker::Ground());
    QPainter p(&image);
    p.setFont(ticker->TextFont());
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const app::TickerSegment& s : ticker->Layout()) {
        QStaticText text(QString::fromLatin1(s.text));
        // Left to itself, QStaticText guesses whether a string is rich text; news containing
        // markup would then be drawn differently.
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), ticker->TextFont());
        p.setPen(s.colour == 0 ? ticker->FirstColour() : ticker->SecondColour());
        p.drawStaticText(QPoint(s.x, s.y), text);
    }
    return image;
}

TEST_F(DesktopTest, TheTickerShowsItsLongTextAsItsSegmentsDrawnDirectly) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    CNewsTicker* ticker = main.Ticker();
    std::string news;
    for (int i = 0; i < 40; ++i) {
        news += "|Race night " + std::to_string(i) + ": the Sunday Cup starts at eight";
    }
    ticker->Configure(news + "|", QColor(54, 77, 157), Qt::white, QStringLiteral("Tahoma"), 15, 3);
    const QRect text(0, 0, ticker->width() - ticker->height(), ticker->height());
    // From the start, then far along the run, one place where two pieces of the text meet in
    // sight.
    for (int steps : {0, 700, 767, 1100, 1500, 2900}) {
        // The ticks add up over the rounds, as the ticker is not reset: the comparisons happen
        // after 0, 700, 1467, 2567, 4067 and 6967 of them.
        for (int i = 0; i < steps; ++i) {
            ticker->Tick();
        }
        const QImage shown = ticker->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal scale = shown.devicePixelRatio();
        const QRect at(QPoint(0, 0), text.size() * scale);
        // Only the text's run is compared, since the direct drawing has nothing of what the ticker
        // shows to the right of it.
        EXPECT_EQ(shown.copy(at), DrawnSegments(ticker, scale).copy(at))
            << "at " << ticker->Model().Position();
    }
}

TEST_F(DesktopTest, PagesAreReadAsUtf8OrElseWindows1252) {
    m_fetcher.pages["http://svc/login.htm"] = "<p>Caf\xC3\xA9 \xE2\x82\xAC</p>";
    CMainFrameDlg& main = StartMain();
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(main.Browser()->toPlainText(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"));
    // The byte E9 followed by a space is not valid UTF-8, so the page is read as Windows-1252,
    // where E9 is é and 80 is the euro sign. Both pages must therefore show the same text. The
    // page is set before LogIn, which fetches it.
    m_fetcher.pages["http://svc/qorsa2.htm"] = "<p>Caf\xE9 \x80</p>";
    LogIn();
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(main.Browser()->toPlainText(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"));
}

TEST_F(DesktopTest, BrowserPanelPrefixesTypedAddresses) {
    m_fetcher.pages["http://example.org/page"] = "<p>page</p>";
    CMainFrameDlg& main = StartMain();
    LogIn();
    main.MenuPanel()->BrowserButton()->Toggle();
    CBrowserDlg* web = main.MenuPanel()->BrowserPanel();
    ASSERT_TRUE(web->isVisible());
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.back(), "http://partner/");
    web->AddressEdit()->setText(QStringLiteral("example.org/page"));
    QTest::keyClick(web->AddressEdit(), Qt::Key_Return);
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.back(), "http://example.org/page");
    EXPECT_TRUE(web->Browser()->toPlainText().contains(QStringLiteral("page")));

    const std::size_t before = m_fetcher.requests.size();
    web->FavouritesButton()->click();
    web->AddFavouriteButton()->click();
    ASSERT_TRUE(PagesLoaded());
    // Opening the favourites and adding one are done without fetching a page.
    EXPECT_EQ(m_fetcher.requests.size(), before);

    // The forum button opens the partner site's forum in the same panel and closes the menu.
    main.StartPanel()->MenuButton()->Toggle();
    main.MenuPanel()->ForumButton()->click();
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.back(), "http://partner/forum/index.php?c=9");
    EXPECT_FALSE(main.StartPanel()->MenuButton()->IsOpen());
}

} // namespace
} // namespace qorsa::desktop::test

namespace qorsa::desktop::test {
namespace {

// Runs the event loop until the condition holds or five seconds have passed, in slices of at most
// about 10 ms. The condition is asked once more at the end, so one met in the last slice still
// counts; it must therefore bear being called repeatedly.
bool Eventually(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST_F(DesktopTest, PanelsFadeInAndOut) {
    CMainFrameDlg& main = StartMain();
    // Set before the panel opens, since the effect is looked for straight after opening.
    m_context->fade = true;
    main.AskForLogin();
    QWidget* panel = main.LoginPanel();
    EXPECT_NE(panel->graphicsEffect(), nullptr);
    // Fully shown, the effect is dropped.
    EXPECT_TRUE(Eventually([&] { return panel->graphicsEffect() == nullptr; }));

    main.LoginButton()->Toggle();
    // The panel itself is gone at once. What fades is a separate child of the main window, which
    // removes itself when done.
    EXPECT_FALSE(panel->isVisible());
    auto fades = [&] { return main.findChildren<CFadeOutWnd*>().size(); };
    EXPECT_EQ(fades(), 1u);
    EXPECT_TRUE(Eventually([&] { return fades() == 0; }));
}

TEST_F(DesktopTest, FlashingStopsOnceTheWindowIsNotMinimised) {
    CMainFrameDlg& main = StartMain();
    // The window is not minimised here, so flashing begins and then has to end by itself.
    main.Flash();
    EXPECT_TRUE(main.IsFlashing());
    EXPECT_TRUE(Eventually([&] { return !main.IsFlashing(); }));
}

} // namespace
} // namespace qorsa::desktop::test
