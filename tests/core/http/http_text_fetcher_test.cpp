#include "core/content/http_text_fetcher.h"
#include "support/http_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using qorsa::content::CurlTextFetcher;
using qorsa::test::HttpFixture;
using namespace std::string_literals;

namespace {

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(CurlTextFetcher, ReadsTheWholeBodyAsTheUserAgentApp) {
    HttpFixture http;
    const std::string body = "127.0.0.1:4000\r\nsecond line\0with a zero\xff"s;
    http.ServeBody("/server_ip.txt", body);
    CurlTextFetcher fetcher;

    const auto result = fetcher.FetchText(http.Url("/server_ip.txt"));

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, body);
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line, "GET /server_ip.txt HTTP/1.1");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "App");
}

TEST(CurlTextFetcher, ReadsTheBodyOfAnErrorPageLikeAnyOther) {
    HttpFixture http;
    http.ServeBody("/news.txt", "<html>Not Found</html>", 404);
    CurlTextFetcher fetcher;

    const auto result = fetcher.FetchText(http.Url("/news.txt"));

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "<html>Not Found</html>");
}

TEST(CurlTextFetcher, FailsWhenNothingAnswers) {
    CurlTextFetcher fetcher;
    const auto result = fetcher.FetchText(
        "http://127.0.0.1:" + std::to_string(qorsa::test::ClosedPort()) + "/game.txt");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "");
}

TEST(CurlTextFetcher, SpeaksOnlyHttp) {
    CurlTextFetcher fetcher;
    const auto result = fetcher.FetchText("file:///etc/passwd");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "");
}

TEST(CurlTextFetcher, GoesThroughTheProxyOfTheEnvironment) {
    HttpFixture proxy;
    // A proxy receives the whole address as the request target.
    proxy.ServeBody("http://qorsa.invalid/game.txt", "through the proxy");
    const ScopedEnv httpProxy("http_proxy", proxy.BaseUrl().c_str());
    const ScopedEnv noProxy("no_proxy", nullptr);
    const ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    CurlTextFetcher fetcher;

    const auto result = fetcher.FetchText("http://qorsa.invalid/game.txt");

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "through the proxy");
    const auto lines = proxy.RequestLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "GET http://qorsa.invalid/game.txt HTTP/1.1");
}

// The capped fetch of the in-program browser: a body within its cap arrives whole; one past its
// cap, announced or streamed, is refused with the cap's text; an empty error answer is refused; a
// cancel from another thread ends a transfer that would otherwise run until its time cap.
TEST(CurlTextFetcher, CappedFetchStopsAtItsSizeCapAndOnACancel) {
    using qorsa::content::FetchCancel;
    using qorsa::content::FetchCaps;
    HttpFixture http;
    http.ServeBody("/small.htm", std::string(1000, 'a'));
    http.ServeBody("/announced.htm", std::string(5000, 'b'));
    http.ServeWithoutLength("/streamed.htm", std::string(5000, 'c'));
    http.ServeEndless("/endless.htm");
    http.ServeTrickle("/trickle.htm", std::chrono::seconds(1));
    http.ServeBody("/gone.htm", std::string(1000, 'e'), 404);
    CurlTextFetcher fetcher;
    const FetchCaps caps{4096, std::chrono::minutes(1)};

    struct Case {
        std::string path;
        bool ok;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/small.htm", true, ""},
        // A server's own error page is a page; an empty answer says what went wrong.
        {"/gone.htm", true, ""},
        {"/missing.htm", false,
         "The server has no page at this address (HTTP 404) - " + http.Url("/missing.htm")},
        {"/announced.htm", false, "The page is larger than 4 KB - " + http.Url("/announced.htm")},
        {"/streamed.htm", false, "The page is larger than 4 KB - " + http.Url("/streamed.htm")},
        {"/endless.htm", false, "The page is larger than 4 KB - " + http.Url("/endless.htm")},
    };
    for (const Case& c : cases) {
        FetchCancel cancel;
        const auto result = fetcher.FetchCapped(http.Url(c.path), caps, cancel);
        EXPECT_EQ(result.ok, c.ok) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        EXPECT_EQ(result.text.size(), c.ok ? 1000u : 0u) << c.path;
    }

    // Cancelled while the server trickles: no error text, and long before the minute is up (a
    // time-capped end would carry its text).
    FetchCancel cancel;
    qorsa::content::FetchResult trickled{true, "unset"};
    std::thread worker(
        [&] { trickled = fetcher.FetchCapped(http.Url("/trickle.htm"), caps, cancel); });
    for (int i = 0; i < 1000 && http.Requests().size() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel.Cancel();
    worker.join();
    EXPECT_FALSE(trickled.ok);
    EXPECT_EQ(trickled.error, "");
}

// A fetcher that never touches the network gets the size cap applied to its whole answer.
TEST(TextFetcher, DefaultCappedFetchAppliesTheSizeCap) {
    struct Memory final : qorsa::content::TextFetcher {
        qorsa::content::FetchResult FetchText(const std::string&) override {
            return {true, std::string(10, 'x')};
        }
    } memory;
    qorsa::content::FetchCancel cancel;
    EXPECT_TRUE(memory.FetchCapped("http://a/", {10, std::chrono::seconds(1)}, cancel).ok);
    const auto over = memory.FetchCapped("http://a/", {9, std::chrono::seconds(1)}, cancel);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.error, "The page is larger than 9 bytes - http://a/");
    cancel.Cancel();
    EXPECT_FALSE(memory.FetchCapped("http://a/", {10, std::chrono::seconds(1)}, cancel).ok);
}
