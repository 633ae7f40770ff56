// The real client against a service web server that accepts connections and never answers: the
// start is held for a bounded time only, and the user is told what could not be loaded.
#include "support/client_run.h"
#include "support/http_fixture.h"
#include "support/lobbyd_process.h"
#include "support/tcp_listener.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using qorsa::test::ClientRun;
using qorsa::test::HttpFixture;

// The limits of every web transfer, in seconds, on the client's command line.
const char* const kTimeout = "1";
// Only guards a broken build against hanging; the bound under test is the client's own.
constexpr std::chrono::seconds kPatience{90};

TEST(StartupSilentWeb, StalledNewsStillReachesTheLobbyAndIsReported) {
    qorsa::test::TempDir home;
    qorsa::test::UseTestHome(home.Path());
    qorsa::test::TcpListener lobby;
    HttpFixture web;
    web.ServeBody("/server_ip.txt", "127.0.0.1:" + std::to_string(lobby.Port()) + "\r\n");
    web.ServeBody("/ring.wav", std::string("RIFF\x24\0\0\0WAVE", 12));
    web.ServeBody("/game.txt", "");
    web.ServeSilent("/news.txt");

    ClientRun client({"--service", web.RawBaseUrl(), "--http-timeout", kTimeout},
                     home.Path() / "client.err");

    const int connection = lobby.Accept(kPatience);
    ASSERT_GE(connection, 0) << "the client never reached the lobby\n" << client.ErrorText();
    const std::string failure = "QORSA 2: QORSA could not load everything from its web server:\n"
                                "The web server sent nothing for 1 seconds - " +
                                web.RawBaseUrl() + "/news.txt\n";
    EXPECT_TRUE(client.WaitForError(failure, kPatience)) << client.ErrorText();
    EXPECT_FALSE(client.WaitForEnd(std::chrono::milliseconds(0)).has_value());
    ::close(connection);
}

TEST(StartupSilentWeb, SilentServerIsReportedAndTheProgramOpensAnyway) {
    qorsa::test::TempDir home;
    qorsa::test::UseTestHome(home.Path());
    HttpFixture web;
    web.SilenceEverythingElse();

    ClientRun client({"--service", web.RawBaseUrl(), "--http-timeout", kTimeout},
                     home.Path() / "client.err");

    ASSERT_TRUE(client.WaitForError("Not tried, the web server took too long - " +
                                        web.RawBaseUrl() + "/tables/vehicles2.txt\n",
                                    kPatience))
        << client.ErrorText();
    const std::string told = client.ErrorText();
    EXPECT_NE(told.find("QORSA 2: QORSA could not load everything from its web server:\n"
                        "The web server sent nothing for 1 seconds - " +
                        web.RawBaseUrl() + "/game.txt\n"),
              std::string::npos)
        << told;
    // Still running: the main window is up, waiting for the lobby.
    EXPECT_FALSE(client.WaitForEnd(std::chrono::milliseconds(500)).has_value());
}

} // namespace
