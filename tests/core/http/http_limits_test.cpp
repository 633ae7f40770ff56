// Web transfers against a server that accepts and never answers: each gives up after its stall
// limit with a text that says so, and start-up fetches stop being tried once their budget is
// spent.
#include "core/content/budgeted_fetcher.h"
#include "core/content/downloads.h"
#include "core/content/http_client.h"
#include "core/content/http_text_fetcher.h"
#include "support/http_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qorsa::content;
using qorsa::test::HttpFixture;
using qorsa::test::TempFolder;

namespace {

constexpr HttpLimits kShortLimits{2, 1};

class ListPrompts final : public qorsa::platform::Prompts {
public:
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string&) override { return false; }
    void SetStatusText(const std::string&) override {}
    std::vector<std::string> messages;
};

TEST(HttpLimits, SilentServerEndsATextFetchWithAStallText) {
    HttpFixture http;
    http.ServeSilent("/news.txt");
    CurlTextFetcher fetcher(kShortLimits);

    const FetchResult result = fetcher.FetchText(http.Url("/news.txt"));

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The web server sent nothing for 1 seconds - " + http.Url("/news.txt"));
    // The request did arrive: the wait was for an answer, not for the connect.
    EXPECT_EQ(http.RequestLines(), std::vector<std::string>{"GET /news.txt HTTP/1.1"});
}

TEST(HttpLimits, SilentServerEndsAWaitedDownloadWithAStallTextAndNoFile) {
    HttpFixture http;
    http.ServeSilent("/ring.wav");
    TempFolder dir;
    ListPrompts prompts;
    qorsa::platform::NoEventPump pump;
    qorsa::platform::SteadyClock clock;
    Downloads downloads(prompts, pump, clock, kShortLimits);
    const fs::path target = dir.Path() / "ring.wav";

    const DownloadResult result =
        downloads.DownloadFile({.url = http.Url("/ring.wav"), .destination = target, .wait = true});

    EXPECT_EQ(result.status, DownloadStatus::Failed);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"The web server sent nothing for 1 "
                                                         "seconds - " +
                                                         http.Url("/ring.wav")});
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(HttpLimits, OtherFailuresKeepTheClientsOwnWordsWithTheAddress) {
    CurlTextFetcher fetcher(kShortLimits);
    const std::string url = "http://127.0.0.1:" + std::to_string(qorsa::test::ClosedPort()) + "/x";

    const FetchResult result = fetcher.FetchText(url);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, std::string(curl_easy_strerror(CURLE_COULDNT_CONNECT)) + " - " + url);
}

// A text answer is kept up to the cap, announced or streamed without a length; past it the fetch
// fails with a text naming the cap and keeps nothing.
TEST(HttpLimits, TextFetchesStopAtTheirCap) {
    HttpFixture http;
    http.ServeBody("/news.txt", std::string(1000, 'n'));
    http.ServeWithoutLength("/streamed.txt", std::string(1000, 's'));
    for (const char* path : {"/news.txt", "/streamed.txt"}) {
        HttpLimits exact = kShortLimits;
        exact.maxTextBytes = 1000;
        const FetchResult whole = CurlTextFetcher(exact).FetchText(http.Url(path));
        EXPECT_TRUE(whole.ok) << path;
        EXPECT_EQ(whole.text.size(), 1000u) << path;

        HttpLimits small = kShortLimits;
        small.maxTextBytes = 999;
        const FetchResult cut = CurlTextFetcher(small).FetchText(http.Url(path));
        EXPECT_FALSE(cut.ok) << path;
        EXPECT_TRUE(cut.text.empty()) << path;
        EXPECT_EQ(cut.error, "File is larger than the limit of 999 bytes - " + http.Url(path));
    }
}

// Each fetch costs the time the script says; answers come from the table.
class TimedFetcher final : public TextFetcher {
public:
    explicit TimedFetcher(std::int64_t& now) : m_now(now) {}
    FetchResult FetchText(const std::string& url) override {
        asked.push_back(url);
        const auto& [costMs, result] = answers.at(url);
        m_now += costMs;
        return result;
    }
    std::map<std::string, std::pair<std::int64_t, FetchResult>> answers;
    std::vector<std::string> asked;

private:
    std::int64_t& m_now;
};

class ManualClock final : public qorsa::platform::Clock {
public:
    std::int64_t NowMs() const override { return now; }
    std::int64_t now = 1000;
};

// A redirect never takes a transfer that began on https to plain http.
TEST(HttpLimits, RedirectsFromHttpsStayOnHttps) {
    const std::map<std::string, std::string> cases = {
        {"https://qorsa.example.org/qorsa2.zip", "https"},
        {"HTTPS://qorsa.example.org/", "https"},
        {"http://qorsa.example.org/qorsa2.zip", "http,https"},
        {"http://https.example.org/", "http,https"},
        {"", "http,https"},
    };
    for (const auto& [url, protocols] : cases) {
        EXPECT_EQ(std::string(RedirectProtocols(url)), protocols) << url;
    }
}

TEST(BudgetedFetcher, StopsAskingOnceTheBudgetIsSpentAndListsEveryFailure) {
    ManualClock clock;
    TimedFetcher inner(clock.now);
    inner.answers["/game.txt"] = {100, {true, "1,F1 2002"}};
    inner.answers["/news.txt"] = {20000, {false, "", "The web server sent nothing for 20 seconds"}};
    inner.answers["/games2.txt"] = {5000, {false, "", ""}};
    inner.answers["/mods2.txt"] = {10, {true, "never asked"}};
    BudgetedFetcher fetcher(inner, clock, 25000);

    EXPECT_EQ(fetcher.FetchText("/game.txt").text, "1,F1 2002");
    EXPECT_FALSE(fetcher.FetchText("/news.txt").ok);
    // 20100 ms spent: still inside the budget, so it is tried (and fails without a text).
    EXPECT_FALSE(fetcher.FetchText("/games2.txt").ok);
    // 25100 ms spent: no more tries.
    const FetchResult skipped = fetcher.FetchText("/mods2.txt");

    EXPECT_FALSE(skipped.ok);
    EXPECT_EQ(inner.asked, (std::vector<std::string>{"/game.txt", "/news.txt", "/games2.txt"}));
    const std::vector<std::string> failures{"The web server sent nothing for 20 seconds",
                                            "Failed to load - /games2.txt",
                                            "Not tried, the web server took too long - /mods2.txt"};
    EXPECT_EQ(fetcher.Failures(), failures);
    EXPECT_EQ(StartupFetchFailureText(failures),
              "QORSA could not load everything from its web server:\n"
              "The web server sent nothing for 20 seconds\n"
              "Failed to load - /games2.txt\n"
              "Not tried, the web server took too long - /mods2.txt");
    EXPECT_EQ(StartupFetchFailureText({}), "");
}

} // namespace
