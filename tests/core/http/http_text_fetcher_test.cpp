#include "core/content/http_text_fetcher.h"
#include "support/http_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
