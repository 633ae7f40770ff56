// The catalogue loaded over HTTP from the sample web content, as the program does at start-up.
#include "core/content/catalogue.h"
#include "core/content/http_text_fetcher.h"
#include "support/http_fixture.h"
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qorsa::content;

// Covers the path through a real HTTP transfer, where the request lines show what the server
// received and in which order.
TEST(CatalogueOverHttp, SampleWebContentLoadsInOrder) {
    qorsa::test::HttpFixture http;
    http.ServeFolder(std::string(QORSA_SOURCE_DIR) + "/share/web");
    CurlTextFetcher fetcher;
    qorsa::test_support::RecordingPrompts prompts;
    // The second address is left empty, since loading requests nothing from it.
    const auto catalogue = Catalogue::Load(fetcher, ServiceUrls{http.BaseUrl(), ""}, prompts);

    const std::vector<std::string> expected = {"GET /game.txt HTTP/1.1",
                                               "GET /news.txt HTTP/1.1",
                                               "GET /tables/games2.txt HTTP/1.1",
                                               "GET /tables/mods2.txt HTTP/1.1",
                                               "GET /tables/tracks2.txt HTTP/1.1",
                                               "GET /tables/game_class2.txt HTTP/1.1",
                                               "GET /tables/vehicles2.txt HTTP/1.1"};
    // An exact comparison, so an additional, repeated or reordered request fails the test as well.
    EXPECT_EQ(http.RequestLines(), expected);
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_EQ(catalogue.Games().size(), 5u);
    EXPECT_EQ(catalogue.ModNameOf(12), "F1 2002");
    // The lookups return null for an unknown identifier, so each is asserted before the next line
    // follows the pointer.
    ASSERT_NE(catalogue.FindGame(1), nullptr);
    ASSERT_NE(catalogue.FindGame(1)->FindTrack(114), nullptr);
    EXPECT_EQ(catalogue.FindGame(1)->FindTrack(114)->folder, "SPA");
    // The news must arrive with its leading bar intact.
    EXPECT_EQ(catalogue.News().front(), '|');
}

TEST(CatalogueOverHttp, ServerNotListeningGivesAnEmptyCatalogue) {
    CurlTextFetcher fetcher;
    qorsa::test_support::RecordingPrompts prompts;
    // Nothing listens on this loopback port, so the connection fails without leaving the machine.
    const ServiceUrls urls{"http://127.0.0.1:" + std::to_string(qorsa::test::ClosedPort()), ""};
    const auto catalogue = Catalogue::Load(fetcher, urls, prompts);
    EXPECT_TRUE(catalogue.Games().empty());
    EXPECT_TRUE(catalogue.HasNoMods());
    EXPECT_TRUE(catalogue.News().empty());
    // An unreachable server is not reported to the user; the only signs are the empty games, mods
    // and news.
    EXPECT_TRUE(prompts.Messages().empty());
}
