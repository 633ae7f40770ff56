/*
 * Runs Downloads against a server on loopback and checks the file on disk, the job's state, the
 * progress shown and the message boxes. The fixture hands Downloads recording prompts, a scripted
 * pump and a scripted clock. A waited DownloadFile calls the pump's handler inside its wait, and
 * there the tests release a held body or cancel the job. Held bodies stop at a fixed byte count,
 * so a test can rely on reaching that progress. An unwaited download returns while it runs; the
 * test then polls State, and a failure's text appears only at ReportFinished.
 */
#include "core/content/downloads.h"
#include "support/http_fixture.h"
#include "support/temp_folder.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace qorsa::content;
using qorsa::test::HttpFixture;
using qorsa::test::ReadFile;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;

namespace {

// A waited download of `url` to `destination`.
DownloadRequest Waited(std::string url, fs::path destination, DownloadProgressView* view = nullptr,
                       std::uint64_t cap = kDefaultDownloadCap) {
    // With `cap` left out the request carries kDefaultDownloadCap, which the failure cases later
    // use as the sign that no size limit is under test.
    return {.url = std::move(url),
            .destination = std::move(destination),
            .maxBytes = cap,
            .wait = true,
            .view = view};
}

// One that nobody waits for.
DownloadRequest Started(std::string url, fs::path destination) {
    // `wait`, `view` and the cap keep the defaults of DownloadRequest, so DownloadFile returns
    // with status Running and the outcome has to be read through State.
    return {.url = std::move(url), .destination = std::move(destination)};
}

// Records each message box with the thread that raised it.
class ThreadRecordingPrompts final : public qorsa::platform::Prompts {
public:
    // Both vectors grow together, so one index gives a text and the thread it was raised on. That
    // lets a test prove that a worker's failure is shown by the waiting thread.
    void MessageBox(const std::string& text) override {
        messages.push_back(text);
        threads.push_back(std::this_thread::get_id());
    }
    bool AskYesNo(const std::string&) override { return false; }
    void SetStatusText(const std::string&) override {}

    std::vector<std::string> messages;
    std::vector<std::thread::id> threads;
};

// Keeps every status text in order but only the latest range and position, so tests can look for a
// text that later ones have replaced.
class RecordingView final : public DownloadProgressView {
public:
    void SetProgressRange(std::int64_t maximum) override { range = maximum; }
    void SetProgressPosition(std::int64_t value) override { position = value; }
    void SetStatusText(const std::string& text) override { texts.push_back(text); }

    // Both numbers start at -1, which tells a value that was never reported from a reported 0.
    std::int64_t range = -1;
    std::int64_t position = -1;
    std::vector<std::string> texts;
};

// Gives the readings it was handed one after the other, then keeps the last one.
class ScriptedClock final : public qorsa::platform::Clock {
public:
    // Starts the new script from its first reading, however many readings were taken before.
    void Script(std::vector<std::int64_t> readingsMs) {
        std::lock_guard lock(m_mutex);
        m_readings = std::move(readingsMs);
        m_next = 0;
    }
    std::int64_t NowMs() const override {
        std::lock_guard lock(m_mutex);
        // Without a script the time stands at 0. The early return also keeps `size() - 1` below
        // from wrapping around on an empty vector.
        if (m_readings.empty()) {
            return 0;
        }
        // The index stops at the last reading: with {5000, 15000} the first call gives 5000 and
        // the second and all later calls give 15000.
        const std::int64_t now = m_readings[std::min(m_next, m_readings.size() - 1)];
        ++m_next;
        return now;
    }

private:
    // Mutable, like `m_next`, because NowMs() is const but still has to lock and to move on to the
    // next reading.
    mutable std::mutex m_mutex;
    std::vector<std::int64_t> m_readings;
    mutable std::size_t m_next = 0;
};

// Stands for the user interface's event loop: runs whatever the test wants inside the wait.
class ScriptedPump final : public qorsa::platform::EventPump {
public:
    void ProcessPendingEvents() override {
        ++calls;
        // A test that sets no handler gets a pump that only counts its calls; calling an empty
        // std::function would throw.
        if (onEvents) {
            onEvents();
        }
    }
    std::function<void()> onEvents;
    int calls = 0;
};

// Makes a repeatable body: the same count and seed give the same bytes, so two calls can be
// compared without keeping the data.
std::string Bytes(std::size_t count, unsigned seed) {
    std::string out(count, '\0');
    unsigned state = seed;
    for (char& c : out) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of such a generator repeat after a short
        // period. Seed 1 gives the state 1103527590, which shifted is 16838, so the first byte is
        // 198.
        c = static_cast<char>(state >> 16);
    }
    return out;
}

// Lists the entries directly in the folder, subfolders included. They are sorted because
// directory_iterator promises no order, and tests compare the whole list to prove that no partial
// file is left.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Real time only bounds a wait that would otherwise hang a broken build; nothing asserts on it.
bool PollUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        // `done` is asked before the deadline is looked at, so a condition that already holds
        // succeeds without a sleep. After 30 seconds the caller gets false and should assert on
        // it.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Every test gets a new fixture and so a new Downloads, which is why tests can expect the first
// job to be number 1.
class DownloadsTest : public ::testing::Test {
protected:
    // Workers end before their folder goes.
    void TearDown() override { downloads.CancelAll(); }

    fs::path Dir() const { return m_dir.Path(); }

    // Declared first so that they outlive the workers of `downloads`.
    TempFolder m_dir;
    HttpFixture http;
    ThreadRecordingPrompts prompts;
    ScriptedPump pump;
    ScriptedClock clock;
    // Built from the three members above, so it must stay below them: members are destroyed in
    // reverse order, and `downloads` has to go before the prompts, pump and clock it was given.
    Downloads downloads{prompts, pump, clock};
};

TEST_F(DownloadsTest, WaitedDownloadReplacesTheDestinationByteForByte) {
    const std::string body = Bytes(300000, 7);
    // Held after 100000 bytes so that the wait surely sees the size and some progress: the end of
    // the worker takes priority over both, and on loopback the end can come first.
    http.ServeHeld("/tracks/monza.zip", body, 100000);
    const fs::path dest = Dir() / "temp.zip";
    // An existing file with other content shows that the download replaces it rather than
    // appending to it or refusing.
    WriteFile(dest, "an older archive");
    RecordingView view;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pump.onEvents = [&] {
        // The server stops at exactly 100000 bytes, so the position stays at that value until the
        // release and the equality can't be missed. The deadline releases the body anyway, so that
        // a failing test ends.
        if (view.position == 100000 || std::chrono::steady_clock::now() > deadline) {
            http.ReleaseHeld();
        }
    };

    const DownloadResult result =
        downloads.DownloadFile(Waited(http.Url("/tracks/monza.zip"), dest, &view));

    EXPECT_EQ(result.status, DownloadStatus::Done);
    EXPECT_EQ(result.job, 1);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(ReadFile(dest) == body);
    // The finished file is the only entry, so whatever the download used while it was running is
    // gone.
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"temp.zip"});
    const auto state = downloads.State(1);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->status, DownloadStatus::Done);
    EXPECT_EQ(state->size, 300000);
    EXPECT_EQ(state->received, 300000);
    EXPECT_EQ(view.range, 300000);
    ASSERT_FALSE(view.texts.empty());
    EXPECT_EQ(view.texts.front(), "Downloading 300000 bytes...");
    // Whether progress after the release is still shown depends on timing, so only the held amount
    // is certain.
    EXPECT_GE(view.position, 100000);
    EXPECT_TRUE(prompts.messages.empty());
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "App");
    EXPECT_EQ(requests[0].headers.at("cache-control"), "no-cache");
}

TEST_F(DownloadsTest, SmallFileFromAFolderArrivesWhole) {
    // The served folder lies inside the test's own folder, but the download goes beside it, so
    // source and destination are different files.
    const fs::path served = Dir() / "served";
    fs::create_directories(served / "tables");
    const std::string body = Bytes(70000, 11);
    WriteFile(served / "tables" / "tracks2.txt", body);
    http.ServeFolder(served);

    const auto result =
        downloads.DownloadFile(Waited(http.Url("/tables/tracks2.txt"), Dir() / "tracks2.txt"));

    EXPECT_TRUE(result.Done());
    EXPECT_TRUE(ReadFile(Dir() / "tracks2.txt") == body);
    EXPECT_EQ(downloads.State(result.job)->status, DownloadStatus::Done);
}

// The third case shows the limits of the encoding: an existing %41 is passed on as it is and the
// server decodes it to A, while the blank in the query still becomes %20.
TEST_F(DownloadsTest, BlanksAreSentAsPercent20AndNothingElseIsEncoded) {
    struct Case {
        const char* requested; // what the caller asks for
        const char* served;    // the path the server finds after decoding
        const char* sent;      // the request target on the wire
    } cases[] = {
        {"/tracks/Monza 2002.zip", "/tracks/Monza 2002.zip", "/tracks/Monza%202002.zip"},
        {"/a  b/ c.bin", "/a  b/ c.bin", "/a%20%20b/%20c.bin"},
        {"/x%41+y~(z)'!.bin?id=3&n=a b", "/xA+y~(z)'!.bin", "/x%41+y~(z)'!.bin?id=3&n=a%20b"},
    };
    // Counts the downloads made so far; it names each destination file and, once raised, is also
    // the number of requests the server must have seen.
    int job = 0;
    for (const Case& c : cases) {
        // The body is the expected request target itself, so the content of the downloaded file
        // tells which case the server answered.
        http.ServeBody(c.served, c.sent);
        const fs::path dest = Dir() / ("case" + std::to_string(job));
        const auto result = downloads.DownloadFile(Waited(http.BaseUrl() + c.requested, dest));
        ++job;
        EXPECT_TRUE(result.Done()) << c.requested;
        EXPECT_EQ(ReadFile(dest), c.sent) << c.requested;
        const auto lines = http.RequestLines();
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(job));
        EXPECT_EQ(lines.back(), std::string("GET ") + c.sent + " HTTP/1.1");
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// Every failure: the worker ends as too large or failed, the waiting call returns that with the
// text and shows the text once, on its own thread, and an existing destination keeps its content
// with no partial file left.
TEST_F(DownloadsTest, FailuresShowTheirTextOnceOnTheWaitingThreadAndKeepTheDestination) {
    // One byte more than the cap of 39999 used below, the smallest body that must be refused.
    const std::string long40 = Bytes(40000, 9);
    http.ServeWithoutLength("/streamed.zip", long40);
    http.ServeBody("/announced.zip", long40);
    // 1048577 bytes against a cap of 1048576. This cap is a whole megabyte, so the message says 1
    // MB where the cap of 39999 is given in bytes.
    http.ServeWithoutLength("/megabyte.zip", Bytes((1u << 20) + 1, 2));
    http.ServeBody("/gone.zip", "<html>404 Not Found</html>", 404);
    http.ServeBody("/empty.zip", "");
    // Announces 100000 bytes but sends 40000 before the connection ends.
    http.ServeTruncated("/dropped.zip", 100000, Bytes(40000, 3));
    const std::string closedPort = std::to_string(qorsa::test::ClosedPort());
    // Asks libcurl for its own wording, so the expectation holds whatever text the installed
    // library uses.
    const std::string partial = curl_easy_strerror(CURLE_PARTIAL_FILE);

    struct Case {
        std::string url;
        std::string destName;
        std::string message;
        // Also decides the expected status: a case that sets its own cap must end as TooLarge, one
        // that leaves the default as Failed.
        std::uint64_t cap = kDefaultDownloadCap;
    } cases[] = {
        // One byte over the cap, counted as it streams or refused from its Content-Length.
        {http.Url("/streamed.zip"), "a.zip",
         "File is larger than the limit of 39999 bytes - " + http.Url("/streamed.zip"), 39999},
        {http.Url("/announced.zip"), "h.zip",
         "File is larger than the limit of 39999 bytes - " + http.Url("/announced.zip"), 39999},
        {http.Url("/megabyte.zip"), "i.zip",
         "File is larger than the limit of 1 MB - " + http.Url("/megabyte.zip"), 1u << 20},
        {http.Url("/gone.zip"), "b.zip",
         "File does not exist on Server - " + http.Url("/gone.zip")},
        {http.Url("/empty.zip"), "c.zip",
         "File does not exist on Server - " + http.Url("/empty.zip")},
        {http.Url("/dropped.zip"), "d.zip", partial},
        {"http://127.0.0.1:" + closedPort + "/x.zip", "e.zip", "Failed to download file"},
        {"file:///etc/passwd", "f.zip", "Failed to download file"},
        {http.Url("/empty.zip") + " ", "g.zip",
         "File does not exist on Server - " + http.Url("/empty.zip") + "%20"},
    };
    std::vector<std::string> expectedFiles;
    for (const Case& c : cases) {
        // All nine destinations exist before the first download, so the folder listing must be the
        // same after every case, and a lost or extra file shows up at once.
        WriteFile(Dir() / c.destName, "kept " + c.destName);
        expectedFiles.push_back(c.destName);
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());
    for (const Case& c : cases) {
        // The prompts live as long as the fixture, so they are emptied for each case; otherwise
        // the check for exactly one message would fail from the second case on.
        prompts.messages.clear();
        prompts.threads.clear();
        RecordingView view;

        const auto result = downloads.DownloadFile(Waited(c.url, Dir() / c.destName, &view, c.cap));

        const DownloadStatus expected =
            c.cap != kDefaultDownloadCap ? DownloadStatus::TooLarge : DownloadStatus::Failed;
        EXPECT_EQ(result.status, expected) << c.url;
        EXPECT_EQ(result.error, c.message) << c.url;
        EXPECT_EQ(downloads.State(result.job)->status, expected) << c.url;
        EXPECT_EQ(prompts.messages, std::vector<std::string>{c.message}) << c.url;
        // A vector of one id checks two things: a single box was raised, and it came from the
        // thread that called DownloadFile.
        EXPECT_EQ(prompts.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(ReadFile(Dir() / c.destName), "kept " + c.destName) << c.url;
        EXPECT_EQ(FilesIn(Dir()), expectedFiles) << c.url;
    }
}

// A body of exactly the cap arrives, announced or not; without a length its end is the end of
// the connection and nothing tells a complete file from a short one.
TEST_F(DownloadsTest, ABodyOfExactlyTheCapArrivesWithOrWithoutALength) {
    const std::string body = Bytes(40000, 4);
    http.ServeWithoutLength("/streamed.zip", body);
    http.ServeBody("/announced.zip", body);
    for (const char* path : {"/streamed.zip", "/announced.zip"}) {
        // `path + 1` skips the leading slash, as in streamed.zip.got; with the slash the name
        // would be an absolute path and replace Dir() when joined.
        const fs::path dest = Dir() / (std::string(path + 1) + ".got");
        RecordingView view;
        const auto result =
            downloads.DownloadFile(Waited(http.Url(path), dest, &view, body.size()));
        EXPECT_EQ(result.status, DownloadStatus::Done) << path;
        EXPECT_TRUE(ReadFile(dest) == body) << path;
        const auto state = downloads.State(result.job);
        EXPECT_EQ(state->status, DownloadStatus::Done) << path;
        // The received count has to be right for the streamed body too, where no announced size
        // could stand in for it.
        EXPECT_EQ(state->received, 40000) << path;
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DownloadsTest, DestinationThatCannotBeCreatedIsReported) {
    http.ServeBody("/game.gdb", Bytes(1000, 1));
    // The parent folder is missing, so the file can't be opened although the server has the body.
    // The empty listing at the end shows that the folder isn't created either.
    const fs::path dest = Dir() / "no such folder" / "game.gdb";

    const auto result = downloads.DownloadFile(Waited(http.Url("/game.gdb"), dest));

    EXPECT_EQ(result.status, DownloadStatus::Failed);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"Failed to Open dest file"});
    EXPECT_TRUE(FilesIn(Dir()).empty());
}

TEST_F(DownloadsTest, DroppedConnectionIsNeitherCompleteNorASuccess) {
    http.ServeTruncated("/dropped.zip", 100000, Bytes(40000, 3));
    const fs::path dest = Dir() / "temp.zip";

    const auto result = downloads.DownloadFile(Waited(http.Url("/dropped.zip"), dest));

    EXPECT_EQ(result.status, DownloadStatus::Failed);
    const auto state = downloads.State(result.job);
    // The state keeps both numbers after the failure: 100000 announced and 40000 received. Their
    // difference is what marks the file as incomplete.
    EXPECT_EQ(state->size, 100000);
    EXPECT_EQ(state->received, 40000);
    EXPECT_EQ(state->status, DownloadStatus::Failed);
    // There was no older file here, so the short body must not show up under the destination's
    // name at all.
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(FilesIn(Dir()).empty());
}

TEST_F(DownloadsTest, CancelInsideTheWaitStopsTheDownloadAndRemovesThePartialFile) {
    http.ServeHeld("/slow.zip", Bytes(1000000, 5), 200000);
    const fs::path dest = Dir() / "temp.zip";
    WriteFile(dest, "previous archive");
    bool sawPartial = false;
    bool cancelled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pump.onEvents = [&] {
        // State and CancelDownload are called here while DownloadFile is still waiting, so the
        // wait must not hold a lock that either of them needs.
        const auto state = downloads.State(1);
        // The server holds at 200000 bytes, so this count is reached and stays. The `cancelled`
        // flag keeps later pump calls from cancelling again and from overwriting `sawPartial`.
        if (!cancelled && state && state->received == 200000) {
            // Two entries are the previous archive and the partial file beside it, so the download
            // doesn't write into the destination while it runs.
            sawPartial = FilesIn(Dir()).size() == 2;
            cancelled = downloads.CancelDownload(1);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            http.ReleaseHeld(); // a broken build would otherwise hang here
        }
    };

    const auto result = downloads.DownloadFile(Waited(http.Url("/slow.zip"), dest));

    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(sawPartial);
    EXPECT_EQ(result.status, DownloadStatus::Cancelled);
    // A cancel is not a failure: the error stays empty and no box is shown.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(downloads.State(1)->status, DownloadStatus::Cancelled);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(ReadFile(dest), "previous archive");
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"temp.zip"});
}

TEST_F(DownloadsTest, CancelOfAJobNeverIssuedIsRefused) {
    // No job has been issued yet, so even the number 1 is refused.
    EXPECT_FALSE(downloads.CancelDownload(1));
    http.ServeBody("/a.bin", "a");
    const auto first = downloads.DownloadFile(Waited(http.Url("/a.bin"), Dir() / "a.bin"));
    const auto second = downloads.DownloadFile(Waited(http.Url("/a.bin"), Dir() / "b.bin"));

    EXPECT_EQ(first.job, 1);
    EXPECT_EQ(second.job, 2);
    // Jobs 1 and 2 exist by now, so 0 and 3 are the nearest numbers on either side that were never
    // given out.
    EXPECT_FALSE(downloads.CancelDownload(0));
    EXPECT_FALSE(downloads.CancelDownload(3));
    EXPECT_FALSE(downloads.State(3).has_value());
    // Finished jobs stay in the table.
    EXPECT_TRUE(downloads.CancelDownload(1));
    // Cancelling a finished job is accepted but leaves its status as it was.
    EXPECT_EQ(downloads.State(1)->status, DownloadStatus::Done);
}

TEST_F(DownloadsTest, ProgressShowsBytesTimeToFinishAndRate) {
    http.ServeHeld("/big.zip", Bytes(2000000, 9), 1000000);
    // The wait begins at 5 s; every later reading is 15 s.
    clock.Script({5000, 15000});
    // The clock shows 10 seconds for 1000000 bytes, which is 100000 bytes per second, or 97K after
    // dividing by 1024 and dropping the rest. The other 1000000 bytes need 10 more seconds at that
    // rate.
    const std::string expected = "Downloaded 1000000 of 2000000 bytes. E.T.F. = 0m 10s @ 97K/s";
    RecordingView view;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pump.onEvents = [&] {
        // The server holds the second half back until the first half has been shown.
        if ((!view.texts.empty() && view.texts.back() == expected) ||
            std::chrono::steady_clock::now() > deadline) {
            http.ReleaseHeld();
        }
    };

    const auto result =
        downloads.DownloadFile(Waited(http.Url("/big.zip"), Dir() / "big.zip", &view));

    EXPECT_TRUE(result.Done());
    ASSERT_FALSE(view.texts.empty());
    EXPECT_EQ(view.texts.front(), "Downloading 2000000 bytes...");
    // Searched for in the whole list rather than expected last, since more progress may be shown
    // once the second half is released.
    EXPECT_NE(std::find(view.texts.begin(), view.texts.end(), expected), view.texts.end());
    EXPECT_EQ(view.range, 2000000);
    // The worker's end outranks its last progress, so the bar may stop short of the end.
    EXPECT_GE(view.position, 1000000);
    EXPECT_EQ(downloads.State(result.job)->status, DownloadStatus::Done);
}

TEST(ProgressText, RateAndRemainingTimeAreWholeNumbers) {
    struct Case {
        // Sizes are 64-bit because one case passes 5000000000 bytes, more than 32 bits can hold;
        // `elapsed` is in whole seconds.
        std::int64_t received, size, elapsed;
        const char* text;
    } cases[] = {
        {1000000, 2000000, 10, "Downloaded 1000000 of 2000000 bytes. E.T.F. = 0m 10s @ 97K/s"},
        // No whole second yet: no rate and no estimate.
        {1000000, 2000000, 0, "Downloaded 1000000 of 2000000 bytes. E.T.F. = 0m 0s @ 0K/s"},
        // Less than a byte per second: no estimate.
        {100, 2000000, 1000, "Downloaded 100 of 2000000 bytes. E.T.F. = 0m 0s @ 0K/s"},
        {500, 2000000, 1, "Downloaded 500 of 2000000 bytes. E.T.F. = 66m 39s @ 0K/s"},
        {3000000000, 5000000000, 100,
         "Downloaded 3000000000 of 5000000000 bytes. E.T.F. = 1m 6s @ 29296K/s"},
        // A server that sent no length: no estimate, never a negative one.
        {2000000, 0, 10, "Downloaded 2000000 of 0 bytes. E.T.F. = 0m 0s @ 195K/s"},
    };
    for (const Case& c : cases) {
        // The estimate uses the rate in bytes, not in K: 500 bytes in 1 second show as 0K/s, yet
        // the remaining 1999500 bytes give 3999 seconds, or 66m 39s. A rate of 0, as with 100
        // bytes in 1000 seconds, must not be divided by.
        EXPECT_EQ(ProgressText(c.received, c.size, c.elapsed), c.text);
    }
    EXPECT_EQ(SizeKnownText(2000000), "Downloading 2000000 bytes...");
}

TEST_F(DownloadsTest, UnwaitedFailureIsShownLaterOnTheUserInterfaceThread) {
    http.ServeBody("/gone.zip", "", 404);

    const auto result = downloads.DownloadFile(Started(http.Url("/gone.zip"), Dir() / "x.zip"));

    // The call comes back before the outcome is known, so the result holds only the job number to
    // ask State about.
    EXPECT_EQ(result.status, DownloadStatus::Running);
    EXPECT_EQ(result.job, 1);
    ASSERT_TRUE(PollUntil([&] { return downloads.State(1)->Finished(); }));
    EXPECT_EQ(downloads.State(1)->status, DownloadStatus::Failed);
    // The job has already failed, but nothing may be shown until the user interface thread calls
    // ReportFinished.
    EXPECT_TRUE(prompts.messages.empty());
    downloads.ReportFinished();
    // The second call must add nothing: each failure is reported once, and the comparison below
    // would see a repeated text.
    downloads.ReportFinished();
    EXPECT_EQ(prompts.messages,
              std::vector<std::string>{"File does not exist on Server - " + http.Url("/gone.zip")});
    EXPECT_EQ(prompts.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(DownloadsTest, CancelAllStopsAndJoinsEveryWorker) {
    http.ServeHeld("/one.zip", Bytes(500000, 1), 100000);
    http.ServeHeld("/two.zip", Bytes(500000, 2), 100000);
    const auto one = downloads.DownloadFile(Started(http.Url("/one.zip"), Dir() / "one.zip"));
    const auto two = downloads.DownloadFile(Started(http.Url("/two.zip"), Dir() / "two.zip"));
    // Waits until both workers have reached the held 100000 bytes, so that CancelAll surely meets
    // transfers in progress and not ones that haven't started.
    ASSERT_TRUE(PollUntil([&] {
        return downloads.State(one.job)->received == 100000 &&
               downloads.State(two.job)->received == 100000;
    }));

    downloads.CancelAll();

    for (int job : {one.job, two.job}) {
        // Checked without polling: when CancelAll returns, the workers must already have ended,
        // set their status and removed their partial files.
        EXPECT_EQ(downloads.State(job)->status, DownloadStatus::Cancelled);
    }
    EXPECT_TRUE(FilesIn(Dir()).empty());
    // Cancelled jobs leave nothing to report, so this call must not raise a box.
    downloads.ReportFinished();
    EXPECT_TRUE(prompts.messages.empty());
}

} // namespace
