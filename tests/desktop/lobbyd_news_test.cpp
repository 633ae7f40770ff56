// A new driver registers and logs in against the real lobby server and its web service serving
// the sample service content: the start page and the news ticker show what the service holds.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/content/catalogue.h"
#include "core/content/http_text_fetcher.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "support/idle_lobby_ports.h"
#include "support/lobbyd_process.h"
#include "support/recording_prompts.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <iterator>

namespace qorsa::desktop::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are, so the result can be compared byte for byte with what
// the service delivered. A file that can't be opened gives an empty string, which is why the
// caller checks for one.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using NoProcesses = ::qorsa::test::NoProcesses;

// Here the client fetches the address file and the news over HTTP from the server's own web
// service, and then connects to the lobby port directly, with no relay between. SetUp stops short
// of opening the window; the test does that itself.
class LobbydNewsTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        const fs::path web = m_dir.Path() / "web";
        // A copy is served, because the address file is written into it below and the source
        // folder must stay as it is.
        fs::copy(QORSA_SOURCE_DIR "/share/web", web, fs::copy_options::recursive);
        m_server = qorsa::test::StartLobbydWithWeb(m_dir.Path(), {"--fast-hash"});
        ASSERT_TRUE(m_server->Running());
        // Can only be written once the server runs, since its port is not known earlier. The
        // unnamed stream closes at the end of the statement, so the file is complete before the
        // client asks for it.
        std::ofstream(web / "server_ip.txt", std::ios::binary)
            << "127.0.0.1:" << m_server->LobbyPort() << "\r\n";
        m_urls.service = "http://127.0.0.1:" + std::to_string(m_server->WebPort());
        m_urls.partner = m_urls.service;

        // As the program does at start-up: the catalogue brings the news before the window.
        ClientRig::Ports ports(&m_curl, &m_settings, &m_processes);
        // Set before the rig is built from these ports, so that the catalogue is fetched from this
        // server.
        ports.urls = m_urls;
        m_rig = std::make_unique<ClientRig>(ports);
        m_rig->Client().LoadCatalogue(30000);
        m_link = &m_rig->Link();
        UseClient(*m_rig, [this](MainFrameDeps& deps) {
            deps.newsText = m_rig->Client().Catalogue().News();
            deps.send = [this](const std::string& c) {
                m_sent.push_back(c);
                m_link->Send(c);
            };
        });
    }

    // The window goes first because its send hook reaches through m_link into the rig. The server
    // goes last, when no client is left.
    void TearDown() override {
        m_main.reset();
        m_rig.reset();
        m_server.reset();
        DesktopTest::TearDown();
    }

    qorsa::test::TempDir m_dir;
    std::unique_ptr<qorsa::test::LobbydProcess> m_server;
    content::ServiceUrls m_urls;
    content::CurlTextFetcher m_curl;
    NoProcesses m_processes;
    std::unique_ptr<ClientRig> m_rig;
    LobbyLink* m_link = nullptr;
};

TEST_F(LobbydNewsTest, RegisterLogInAndTheTickerRunsTheServiceNews) {
    CMainFrameDlg& main = StartMain();
    ASSERT_TRUE(WaitUntil([&] { return main.LoginButton()->IsOpen(); }));
    // The start page shown before login. The same view is checked again after login for the lobby
    // page's words.
    EXPECT_TRUE(WaitUntil([&] { return main.Browser()->toPlainText().contains("Welcome"); }));

    CLoginDlg* login = main.LoginPanel();
    login->NameEdit()->setText(QStringLiteral("Newcomer"));
    login->PasswordEdit()->setText(QStringLiteral("pw1"));
    login->RegisterButton()->click();
    CRegisterDlg* reg = login->RegisterPanel();
    reg->ConfirmEdit()->setText(QStringLiteral("pw1"));
    reg->RealNameEdit()->setText(QStringLiteral("New Comer"));
    reg->EmailEdit()->setText(QStringLiteral("new@example.org"));
    reg->CountryBox()->setCurrentIndex(3);
    reg->UploadBox()->setCurrentIndex(1);
    reg->DownloadBox()->setCurrentIndex(1);
    reg->RegisterNewDriverButton()->click();
    // Waits for the success text itself; any other answer runs into the time limit, and the status
    // line is then printed with the failure.
    ASSERT_TRUE(WaitUntil([&] {
        return main.StatusText() == "User Created. You can now login to QORSA";
    })) << main.StatusText().toStdString();

    login->LoginButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return main.IsLoggedIn(); })) << main.StatusText().toStdString();
    EXPECT_TRUE(
        WaitUntil([&] { return main.Browser()->toPlainText().contains("You are in the lobby"); }));
    EXPECT_TRUE(main.StartButton()->IsOpen());
    EXPECT_TRUE(main.MenuPanel()->ChatButton()->IsOpen());

    // The ticker holds the service's news, segment by segment, and its timer moves it.
    CNewsTicker* ticker = main.Ticker();
    // Read from the source folder, not from the served copy, so the text has to come through the
    // service and the catalogue unchanged.
    const std::string news = ReadFile(QORSA_SOURCE_DIR "/share/web/news.txt");
    ASSERT_FALSE(news.empty());
    EXPECT_TRUE(ticker->isVisible());
    EXPECT_EQ(ticker->Model().Text(), news);
    EXPECT_TRUE(ticker->Model().IsRunning());
    std::vector<std::string> texts;
    for (const app::TickerSegment& s : ticker->Layout()) {
        texts.push_back(s.text);
    }
    EXPECT_EQ(texts, app::TickerSegments(news));
    // Ties the test to the sample news.txt: a news text that splits into another number of
    // segments fails here. It also makes sure that front() below has something to return.
    ASSERT_EQ(texts.size(), 4u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(texts.front().rfind("Welcome to QORSA", 0), 0u);
    // The text runs to the left, so the position falls. Nothing calls Tick() during this wait,
    // which leaves the move to the ticker's own timer.
    const int start = ticker->Model().Position();
    EXPECT_TRUE(WaitUntil([&] { return ticker->Model().Position() < start; }));

    // Moved on until the first segment fills the strip's left half: it is drawn there in the
    // first colour (dark blue on the grey ground, give or take the smoothing of the glyphs' edges).
    while (ticker->Layout().front().x > -10) {
        ticker->Tick();
    }
    const QImage image = ticker->grab().toImage();
    const QColor first = ticker->FirstColour();
    int inked = 0;
    // Half of the picture's own width, not the widget's, so the same part is examined on a scaled
    // display, where a grab has more pixels than the widget has units.
    for (int x = 0; x < image.width() / 2; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Sums the distance over the three channels. A pixel that is off by 5, 5 and 15 gives
            // 25 and counts; one that is off by 10 in each gives 30 and does not.
            const int off = std::abs(c.red() - first.red()) + std::abs(c.green() - first.green()) +
                            std::abs(c.blue() - first.blue());
            inked += off < 30 ? 1 : 0;
        }
    }
    // Asks for a good number of matching pixels, so that a few stray ones can't pass for drawn
    // text.
    EXPECT_GT(inked, 100);
}

} // namespace
} // namespace qorsa::desktop::test
