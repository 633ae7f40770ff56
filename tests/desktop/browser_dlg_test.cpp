// The browser panel as a person uses it: typed addresses, links, Back, Forward, Home, the two
// favourites buttons, and links handed over from other windows.
#include "desktop_fixture.h"

#include "core/chat/chat_links.h"
#include "core/content/http_text_fetcher.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/shell/browser_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"
#include "support/fifo_watch.h"
#include "support/http_fixture.h"
#include "support/temp_folder.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace qorsa::desktop::test {
namespace {

// A timer of the test's own, firing every 20 ms: the longest wait between two of its ticks
// shows whether the program kept answering.
class GapWatch {
public:
    GapWatch() {
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.elapsed() - m_last);
            m_last = m_clock.elapsed();
        });
        m_clock.start();
        m_tick.start(20);
    }
    qint64 LongestGapMs() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

class BrowserTest : public DesktopTest {
protected:
    CBrowserDlg& OpenBrowser() {
        m_fetcher.pages["http://partner/"] =
            "<h1>Partner home</h1><p><a href=\"http://partner/news.htm\">News</a></p>";
        m_fetcher.pages["http://partner/news.htm"] = "<h1>News</h1>";
        m_fetcher.pages["http://example.org/a"] = "<h1>Page A</h1>";
        CMainFrameDlg& main = StartMain();
        LogIn();
        main.StartPanel()->MenuButton()->Toggle();
        main.MenuPanel()->BrowserButton()->Toggle();
        CBrowserDlg* web = main.MenuPanel()->BrowserPanel();
        EXPECT_TRUE(web->isVisible());
        return *web;
    }
    static void Type(CBrowserDlg& web, const QString& text) {
        web.AddressEdit()->setFocus();
        web.AddressEdit()->setText(text);
        QTest::keyClick(web.AddressEdit(), Qt::Key_Return);
    }
};

TEST_F(BrowserTest, BackForwardAndHomeWalkThePagesSeen) {
    CBrowserDlg& web = OpenBrowser();
    EXPECT_EQ(web.Browser()->Address(), "http://partner/");
    Type(web, QStringLiteral("example.org/a"));
    EXPECT_EQ(web.Browser()->Address(), "http://example.org/a");

    QPushButton* backButton = nullptr;
    QPushButton* forwardButton = nullptr;
    QPushButton* homeButton = nullptr;
    for (QPushButton* b : web.findChildren<QPushButton*>()) {
        if (b->toolTip() == "Back")
            backButton = b;
        if (b->toolTip() == "Forward")
            forwardButton = b;
        if (b->toolTip() == "Home")
            homeButton = b;
    }
    ASSERT_TRUE(backButton && forwardButton && homeButton);
    backButton->click();
    EXPECT_EQ(web.Browser()->Address(), "http://partner/");
    forwardButton->click();
    EXPECT_EQ(web.Browser()->Address(), "http://example.org/a");
    homeButton->click();
    EXPECT_EQ(web.Browser()->Address(), "http://partner/");
    ASSERT_TRUE(PagesLoaded());
    EXPECT_TRUE(web.Browser()->toPlainText().contains("Partner home"));
}

TEST_F(BrowserTest, TheAddressFieldShowsThePagesTheMenuOpens) {
    m_fetcher.pages["http://partner/forum/index.php?c=9"] = "<h1>Forum</h1>";
    CBrowserDlg& web = OpenBrowser();
    EXPECT_EQ(web.AddressEdit()->text(), "partner/");
    // The forum button of the menu, with the field not being typed in.
    web.Browser()->setFocus();
    CMainFrameDlg& main = *m_main;
    main.StartPanel()->MenuButton()->Toggle();
    main.MenuPanel()->ForumButton()->click();
    EXPECT_EQ(web.Browser()->Address(), "http://partner/forum/index.php?c=9");
    EXPECT_EQ(web.AddressEdit()->text(), "partner/forum/index.php?c=9");
    // Enter on it loads that same page again.
    web.AddressEdit()->setFocus();
    QTest::keyClick(web.AddressEdit(), Qt::Key_Return);
    EXPECT_EQ(web.Browser()->Address(), "http://partner/forum/index.php?c=9");
}

TEST_F(BrowserTest, TheSchemeIsAlwaysPutInFront) {
    CBrowserDlg& web = OpenBrowser();
    Type(web, QStringLiteral("http://example.org/a"));
    // The doubled prefix is navigated to as typed, and no page is found there.
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.back().rfind("http://http", 0), 0u) << m_fetcher.requests.back();
    EXPECT_FALSE(web.Browser()->toPlainText().contains("Page A"));
}

TEST_F(BrowserTest, FavouritesButtonsNeverChangeThePage) {
    CBrowserDlg& web = OpenBrowser();
    const QString page = web.Browser()->Address();
    ASSERT_TRUE(PagesLoaded());
    const std::size_t requests = m_fetcher.requests.size();
    web.FavouritesButton()->click();
    web.AddFavouriteButton()->click();
    EXPECT_EQ(web.Browser()->Address(), page);
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(m_fetcher.requests.size(), requests);
    EXPECT_EQ(web.FavouritesButton()->toolTip(), "Favourites");
    EXPECT_EQ(web.AddFavouriteButton()->toolTip(), "Add Favourite");
}

TEST_F(BrowserTest, LinksFromOtherWindowsOpenTheClosedPanel) {
    m_fetcher.pages["http://example.org/a"] = "<h1>Page A</h1>";
    CMainFrameDlg& main = StartMain();
    LogIn();
    CBrowserDlg* web = main.MenuPanel()->BrowserPanel();
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(main.MenuPanel()->BrowserButton()->IsOpen());
    main.OpenLink(QStringLiteral("http://example.org/a"));
    EXPECT_TRUE(main.MenuPanel()->BrowserButton()->IsOpen());
    EXPECT_TRUE(web->isVisible());
    EXPECT_EQ(web->Browser()->Address(), "http://example.org/a");
}

TEST_F(BrowserTest, EscapeClosesThePanel) {
    CBrowserDlg& web = OpenBrowser();
    QTest::keyClick(web.AddressEdit(), Qt::Key_Escape);
    EXPECT_FALSE(web.isVisible());
    EXPECT_FALSE(m_main->MenuPanel()->BrowserButton()->IsOpen());
}

TEST_F(BrowserTest, RendersAtItsSize) {
    CBrowserDlg& web = OpenBrowser();
    ASSERT_TRUE(PagesLoaded());
    const QImage image = web.grab().toImage();
    EXPECT_EQ(image.deviceIndependentSize().toSize(), web.size());
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + "/browser.png");
    }
}

// Web servers that never finish a page, through the real HTTP client: the panel stays
// responsive (a timer of the program keeps firing, no gap over a second), the load ends at its
// cap with a message in the panel, and closing the panel stops a load at once.
TEST_F(BrowserTest, AServerThatNeverFinishesNeitherHoldsTheProgramNorLoadsForEver) {
    qorsa::test::HttpFixture http;
    http.ServeTrickle("/trickle.htm", std::chrono::seconds(2));
    http.ServeEndless("/endless.htm");
    content::CurlTextFetcher curl;
    CBrowserDlg& web = OpenBrowser();
    ASSERT_TRUE(PagesLoaded());
    CBrowserView* view = web.Browser();
    view->SetFetcher(&curl);
    // A short time cap keeps the run short; the size cap is the program's own.
    view->SetCaps({CBrowserView::kPageCaps.maxBytes, std::chrono::seconds(5)},
                  CBrowserView::kImageCaps);

    struct Case {
        const char* what;
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a byte every two seconds", "/trickle.htm",
         content::OverTimeCapText(http.Url("/trickle.htm"), std::chrono::seconds(5))},
        {"bytes for ever", "/endless.htm",
         content::OverSizeCapText(http.Url("/endless.htm"), CBrowserView::kPageCaps.maxBytes)},
    };
    for (const Case& c : cases) {
        const GapWatch watch;
        web.Navigate(QString::fromStdString(http.Url(c.path)));
        EXPECT_TRUE(view->IsLoading()) << c.what;
        const QString message = QString::fromStdString(c.message);
        EXPECT_TRUE(WaitUntil([&] { return view->toPlainText().contains(message); }, 60000))
            << c.what << ": " << view->toPlainText().toStdString();
        EXPECT_LT(watch.LongestGapMs(), 1000) << c.what;
        EXPECT_FALSE(view->IsLoading()) << c.what;
    }
    if (const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        web.grab().save(dir + "/browser_capped.png");
    }

    // Closing the panel cancels the load; the page loads again when the panel comes back.
    web.Navigate(QString::fromStdString(http.Url("/trickle.htm")));
    ASSERT_TRUE(view->IsLoading());
    QTest::keyClick(web.AddressEdit(), Qt::Key_Escape);
    EXPECT_FALSE(web.isVisible());
    EXPECT_FALSE(view->IsLoading());
    m_main->MenuPanel()->BrowserButton()->Toggle();
    ASSERT_TRUE(web.isVisible());
    EXPECT_TRUE(view->IsLoading());
    // Another page replaces it at once.
    http.ServeBody("/good.htm", "<h1>Good page</h1>");
    web.Navigate(QString::fromStdString(http.Url("/good.htm")));
    EXPECT_TRUE(WaitUntil([&] { return view->toPlainText().contains("Good page"); }));
    EXPECT_TRUE(PagesLoaded(1000));
}

std::string NestedTables(int depth, const std::string& inside) {
    std::string html;
    for (int i = 0; i < depth; ++i) {
        html += "<table><tr><td>";
    }
    html += inside;
    for (int i = 0; i < depth; ++i) {
        html += "</td></tr></table>";
    }
    return html;
}

// A 4096 x 4096 picture in a few kilobytes of PNG.
std::string BigPicture() {
    QImage image(4096, 4096, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Pages made to freeze or end the program, from a hostile web server through the real HTTP
// client, shown as the service's page before login and opened from a chat link after it: the
// program keeps answering (no gap of a second in a timer of the test), shows what it can of each,
// and then a harmless page as ever.
TEST_F(BrowserTest, PagesMadeToFreezeOrEndTheProgramDoNeither) {
    qorsa::test::HttpFixture http;
    const std::string picture = BigPicture();
    std::string pictures = "<p>Sixteen pictures</p>";
    for (int i = 0; i < 16; ++i) {
        http.ServeBody("/big" + std::to_string(i) + ".png", picture);
        pictures += "<img src=\"/big" + std::to_string(i) + ".png\">";
    }
    http.ServeBody("/qorsa2.htm", "<h1>Start</h1>");
    http.ServeBody("/good.htm", "<h1>Good page</h1>");
    content::CurlTextFetcher curl;
    m_customise = [&](MainFrameDeps& deps) {
        deps.urls = {http.BaseUrl(), http.BaseUrl()};
        deps.fetcher = &curl;
    };
    const struct Case {
        const char* what;
        std::string body;
        const char* shown;
    } cases[] = {
        {"30 nested tables", NestedTables(30, "deep inside"), "deep inside"},
        {"10,000 nested tables", NestedTables(10000, "far inside"), "far inside"},
        {"a table 10,000,000 pixels wide",
         "<table width=10000000 cellpadding=10000000 border=10000000><tr><td>wide</td></tr>"
         "</table>",
         "wide"},
        {"16 pictures of 4096 x 4096", pictures, "Sixteen pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        http.ServeBody("/login.htm", c.body);
        http.ServeBody("/hostile.htm", c.body);
        const GapWatch watch;
        CMainFrameDlg& main = StartMain();
        CBrowserView* page = main.Browser();
        EXPECT_TRUE(WaitUntil([&] { return page->toPlainText().contains(c.shown); }, 30000))
            << page->toPlainText().toStdString();
        ASSERT_TRUE(PagesLoaded(30000));

        LogIn();
        main.OpenLink(QString::fromStdString(http.Url("/hostile.htm")));
        CBrowserView* view = main.MenuPanel()->BrowserPanel()->Browser();
        EXPECT_TRUE(WaitUntil([&] { return view->toPlainText().contains(c.shown); }, 30000))
            << view->toPlainText().toStdString();
        ASSERT_TRUE(PagesLoaded(30000));
        main.OpenLink(QString::fromStdString(http.Url("/good.htm")));
        EXPECT_TRUE(WaitUntil([&] { return view->toPlainText().contains("Good page"); }));
        EXPECT_LT(watch.LongestGapMs(), 1000);
        if (const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            view->Navigate(QString::fromStdString(http.Url("/hostile.htm")));
            ASSERT_TRUE(PagesLoaded(30000));
            main.grab().save(dir + "/browser_hostile_" + QString::number(&c - cases) + ".png");
        }
    }
}

// A page that, even reduced, takes the view longer to lay out than its budget is named, not
// shown; the next page shows as ever.
TEST_F(BrowserTest, APageOverTheLayoutBudgetIsNamedInstead) {
    m_fetcher.pages["http://example.org/slow"] = "<h1>Heavy page</h1>";
    CBrowserDlg& web = OpenBrowser();
    ASSERT_TRUE(PagesLoaded());
    // No page lays out in no time.
    web.Browser()->SetLayoutBudget(std::chrono::milliseconds(0));
    web.Navigate(QStringLiteral("http://example.org/slow"));
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(web.Browser()->toPlainText(),
              "The page http://example.org/slow is too complex to show here. Open it in the "
              "system browser from this view's menu.");
    web.Browser()->SetLayoutBudget(CBrowserView::kLayoutBudget);
    web.Navigate(QStringLiteral("http://example.org/a"));
    ASSERT_TRUE(PagesLoaded());
    EXPECT_EQ(web.Browser()->toPlainText(), "Page A");
}

// A page's pictures are fetched over the web only; one that names a local file is never read.
TEST_F(BrowserTest, APageCannotMakeTheViewReadALocalFile) {
    qorsa::test::TempFolder dir;
    qorsa::test::FifoWatch pipe(dir.Path() / "pipe");
    const std::string path = pipe.Path();
    m_fetcher.pages["http://example.org/pictures"] =
        "<h1>Pictures</h1><img src=\"file://" + path + "\"><img src=\"" + path + "\">";
    CBrowserDlg& web = OpenBrowser();
    web.Navigate(QStringLiteral("http://example.org/pictures"));
    ASSERT_TRUE(WaitUntil([&] { return web.Browser()->toPlainText().contains("Pictures"); }));
    ASSERT_TRUE(PagesLoaded());
    EXPECT_FALSE(web.grab().isNull());
    // A link to the file shows nothing of it either.
    web.Navigate(QString::fromStdString("file://" + path));
    EXPECT_FALSE(web.grab().isNull());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(pipe.Opened());
}

// Chat links open in the browser panel, or in the desktop's web browser once the chat options
// say so; a link that is not a web address is never handed to the desktop.
TEST_F(BrowserTest, ChatLinksOpenInTheDesktopBrowserWhenChosen) {
    // The desktop's handler, standing in for its web browser: a text view whose slot
    // setSource(QUrl) records each address it is handed in its history.
    QTextBrowser desktop;
    desktop.setOpenLinks(false);
    auto opened = [&] {
        QStringList urls;
        for (int i = -desktop.backwardHistoryCount(); i <= 0; ++i) {
            urls << desktop.historyUrl(i).toString();
        }
        return urls.join(' ');
    };
    for (const char* scheme : {"http", "https", "file"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "setSource");
    }
    CMainFrameDlg& main = StartMain();
    LogIn();
    main.OpenLink(QStringLiteral("http://example.org/a"));
    EXPECT_TRUE(main.MenuPanel()->BrowserPanel()->isVisible());
    EXPECT_EQ(opened(), "");
    main.MenuPanel()->BrowserButton()->Toggle();
    ASSERT_FALSE(main.MenuPanel()->BrowserPanel()->isVisible());

    ASSERT_TRUE(chat::StoreChatLinksOpenOutside(m_settings, true));
    main.OpenLink(QStringLiteral("http://example.org/b"));
    main.OpenLink(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(opened(), "http://example.org/b");
    EXPECT_FALSE(main.MenuPanel()->BrowserPanel()->isVisible());
    for (const char* scheme : {"http", "https", "file"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

} // namespace
} // namespace qorsa::desktop::test
