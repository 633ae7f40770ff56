// The browser panel as a person uses it: typed addresses, links, Back, Forward, Home, the two
// favourites buttons, and links handed over from other windows.
#include "desktop_fixture.h"

#include "desktop/ui/browser_dlg.h"
#include "desktop/ui/browser_view.h"
#include "desktop/ui/mouse_button.h"
#include "desktop/ui/popup_button.h"
#include "desktop/ui/qorsa_main_dlg.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace qorsa::desktop::test {
namespace {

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
    EXPECT_TRUE(web.Browser()->toPlainText().contains("Partner home"));
}

TEST_F(BrowserTest, TheSchemeIsAlwaysPutInFront) {
    CBrowserDlg& web = OpenBrowser();
    Type(web, QStringLiteral("http://example.org/a"));
    // The doubled prefix is navigated to as typed, and no page is found there.
    EXPECT_EQ(m_fetcher.requests.back().rfind("http://http", 0), 0u) << m_fetcher.requests.back();
    EXPECT_FALSE(web.Browser()->toPlainText().contains("Page A"));
}

TEST_F(BrowserTest, FavouritesButtonsNeverChangeThePage) {
    CBrowserDlg& web = OpenBrowser();
    const QString page = web.Browser()->Address();
    const std::size_t requests = m_fetcher.requests.size();
    web.FavouritesButton()->click();
    web.AddFavouriteButton()->click();
    EXPECT_EQ(web.Browser()->Address(), page);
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
    const QImage image = web.grab().toImage();
    EXPECT_EQ(image.deviceIndependentSize().toSize(), web.size());
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + "/browser.png");
    }
}

} // namespace
} // namespace qorsa::desktop::test
