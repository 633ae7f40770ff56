/*
 * Checks how a track archive is named, fetched from a partner site, unpacked into a mod's folder
 * and followed by a join of the pending room. One fixture holds a local HTTP server, a temporary
 * folder, a sample catalogue and recorders, and Deps() ties them to a TrackDownload. What the
 * server answers must be set up before DownloadTrack, because the call runs the whole path before
 * it returns. Whatever has to happen during the transfer goes through the event pump's hook. A
 * true return does not mean success, since failed and cancelled downloads give it too, so the
 * tests read LastOutcome, the recorders and the files on disk.
 */
#include "core/games/track_download.h"

#include "core/content/downloads.h"
#include "core/lobby/lobby_session.h"
#include "core/platform/zip_writer.h"
#include "create_room_fixture.h"
#include "support/http_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qorsa::content;
using namespace qorsa::games;
using qorsa::test::HttpFixture;
using qorsa::test::TempFolder;
using qorsa::test_support::RecordingPrompts;
namespace fs = std::filesystem;

namespace {

TEST(TrackArchive, NameIsTheLowerCaseDatabaseNameWithXrlMarked) {
    struct Case {
        const char* database;
        const char* game;
        const char* name;
    } cases[] = {
        {"MONZA", "F1 2002", "monza"},
        {"Monza02", "F1 2002", "monza02"},
        {"XrlOval", "XRL", "xrloval-xrl"},
        {"XrlOval", "xrl", "xrloval"}, // only the exact game name
        {"XrlOval", "XRL ", "xrloval"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrackArchiveName(c.database, c.game), c.name) << c.database << "/" << c.game;
    }
    // The base address is used as given, with no slash added, and an XRL track is looked up under
    // the same f12002 folder as the others.
    EXPECT_EQ(TrackArchiveUrl("http://p/partner", "MONZA", "F1 2002"),
              "http://p/partner/dloads/Games/f12002/tracks/monza.zip");
    EXPECT_EQ(TrackArchiveUrl("http://p", "XrlOval", "XRL"),
              "http://p/dloads/Games/f12002/tracks/xrloval-xrl.zip");
}

// Keeps the last range and position but a list of status texts and a count of closes, so a test
// can tell one close from two.
class RecordingTrackView : public TrackDownloadView {
public:
    void SetProgressRange(std::int64_t maximum) override { range = maximum; }
    // The parameter hides the field of the same name, hence this->.
    void SetProgressPosition(std::int64_t position) override { this->position = position; }
    void SetStatusText(const std::string& text) override { texts.push_back(text); }
    void CloseWindow() override { ++closes; }
    std::int64_t range = 0;
    std::int64_t position = 0;
    std::vector<std::string> texts;
    int closes = 0;
};

// Lets a test act in the middle of DownloadTrack: Downloads is given this pump, and the hook runs
// on the caller's own stack while the download waits.
class HookPump : public qorsa::platform::EventPump {
public:
    void ProcessPendingEvents() override {
        // Calling an empty std::function throws, and the tests that need no hook leave it empty.
        if (onEvents) {
            onEvents();
        }
    }
    std::function<void()> onEvents;
};

// Members are built in the order they are declared, so prompts, pump and clock must stay above
// downloads, which is constructed from them.
class TrackDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TempIsEmpty needs this folder to exist, since fs::is_empty throws on a missing path.
        fs::create_directories(m_temp / "tmp");
        session.PendingRoomName() = "Sunday Cup";
    }
    // Runs before the members are destroyed, so a download still open is cancelled while the
    // server, pump and prompts are alive.
    void TearDown() override { downloads.CancelAll(); }

    // The result refers to the fixture's members and its lambdas capture this, so it must not
    // outlive the fixture. Each call gives a fresh value, which a test may change before handing
    // it over.
    TrackDownloadDeps Deps() {
        TrackDownloadDeps deps{catalogue, downloads, prompts, session};
        deps.partnerUrl = http.BaseUrl() + "/partner";
        // Only mod 12 has an install folder. The path is returned without being created, because
        // the failure tests check that Game does not exist.
        deps.installFolder = [this](int mod) -> std::optional<fs::path> {
            if (mod != 12) {
                return std::nullopt;
            }
            return m_temp / "Game" / "Locations";
        };
        // Room and password go into one string, so a single comparison covers both: "Sunday Cup"
        // with "pw" gives "Sunday Cup/pw".
        deps.joinRoom = [this](const std::string& room, const std::string& password) {
            joins.push_back(room + "/" + password);
        };
        deps.tempRoot = m_temp / "tmp";
        return deps;
    }

    std::string MonzaArchive() {
        // Written beside tmp and not inside it, so the archive does not count as a leftover in
        // TempIsEmpty.
        const fs::path zip = m_temp / "monza.zip";
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a string.
        EXPECT_TRUE(qorsa::platform::WriteZip(
            zip, {{"Monza/", ""}, {"Monza/MONZA.SCN", "scene"}, {"Monza/monza.aiw", "ai"}}));
        return qorsa::test::ReadFile(zip);
    }

    bool TempIsEmpty() const { return fs::is_empty(m_temp / "tmp"); }

    TempFolder m_temp;
    HttpFixture http;
    const Catalogue catalogue = qorsa::test::CreateRoomCatalogue();
    RecordingPrompts prompts;
    HookPump pump;
    qorsa::platform::SteadyClock clock;
    Downloads downloads{prompts, pump, clock};
    qorsa::lobby::LobbySession session;
    RecordingTrackView view;
    std::vector<std::string> joins;
};

TEST_F(TrackDownloadTest, InstallsIntoTheTracksFolderThenJoins) {
    http.ServeBody("/partner/dloads/Games/f12002/tracks/monza.zip", MonzaArchive());
    TrackDownload download(Deps(), view);
    // The arguments are game 1, mod 12, track 103 and the password; the final true asks for the
    // join. Track 103 has the database name MONZA, which leads to monza.zip on the server.
    EXPECT_TRUE(download.DownloadTrack(1, 12, 103, "pw", true));
    EXPECT_EQ(download.LastOutcome(), TrackDownloadOutcome::Installed);
    EXPECT_EQ(qorsa::test::ReadFile(m_temp / "Game" / "Locations" / "Monza" / "MONZA.SCN"),
              "scene");
    // Must be an ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(view.texts.empty());
    EXPECT_EQ(view.texts.front(), "Download MONZA for F1 2002");
    EXPECT_EQ(joins, std::vector<std::string>{"Sunday Cup/pw"});
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(TrackDownloadTest, CreatingKeepsThePanelOpenAndJoinsNothing) {
    http.ServeBody("/partner/dloads/Games/f12002/tracks/monza.zip", MonzaArchive());
    TrackDownload download(Deps(), view);
    EXPECT_TRUE(download.DownloadTrack(1, 12, 103, "", false));
    EXPECT_EQ(download.LastOutcome(), TrackDownloadOutcome::Installed);
    // The fixture has set a pending room name here too, so it is the final false that keeps the
    // join from happening.
    EXPECT_TRUE(joins.empty());
    EXPECT_EQ(view.closes, 0);
}

TEST_F(TrackDownloadTest, FailedDownloadClosesAndDoesNotJoin) {
    // The rooms list marked the room being joined before the download.
    qorsa::lobby::RoomSettings room("Bob");
    room.RoomName = "Sunday Cup";
    session.Directory().InsertRoom(room);
    // Without a current room at the start, the null check after the download would pass without
    // showing anything.
    ASSERT_TRUE(session.SetCurrentRoom("Sunday Cup"));
    TrackDownload download(Deps(), view); // nothing served: 404
    EXPECT_TRUE(download.DownloadTrack(1, 12, 103, "pw", true));
    // Free to join another room at once.
    EXPECT_EQ(session.CurrentRoom(), nullptr);
    EXPECT_EQ(session.PendingRoomName(), "");
    EXPECT_EQ(download.LastOutcome(), TrackDownloadOutcome::DownloadFailed);
    EXPECT_TRUE(joins.empty());
    EXPECT_EQ(view.closes, 1);
    // Not even an empty install folder may be made when there is nothing to unpack.
    EXPECT_FALSE(fs::exists(m_temp / "Game"));
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_EQ(prompts.Messages().size(), 1u); // the download's own failure text
}

// A good archive one byte over the cap is refused whether the partner site announces its length
// or not: the message names the cap, nothing is installed and no file is left behind.
TEST_F(TrackDownloadTest, AnArchiveOverItsCapIsRefusedWithOrWithoutALength) {
    const std::string archive = MonzaArchive();
    const std::string path = "/partner/dloads/Games/f12002/tracks/monza.zip";
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "Content-Length" : "no Content-Length");
        // A new server for each pass, so the answer with a length cannot serve the pass without
        // one.
        HttpFixture site;
        if (announced) {
            site.ServeBody(path, archive);
        } else {
            site.ServeWithoutLength(path, archive);
        }
        const std::string url = site.Url(path);
        TrackDownloadDeps deps = Deps();
        // Cutting the path off the full address leaves the bare server address. "/partner" is put
        // back because DownloadTrack adds only the part from "/dloads" on.
        deps.partnerUrl = url.substr(0, url.size() - path.size()) + "/partner";
        deps.maxArchiveBytes = archive.size() - 1;
        TrackDownload download(std::move(deps), view);
        // Prompts and joins belong to the fixture and carry over from the first pass, so they are
        // cleared before the second.
        prompts.Clear();
        joins.clear();

        EXPECT_TRUE(download.DownloadTrack(1, 12, 103, "pw", true));

        EXPECT_EQ(download.LastOutcome(), TrackDownloadOutcome::DownloadFailed);
        // Comparing the whole list also proves that the refusal is reported once and with no
        // second message.
        EXPECT_EQ(prompts.Messages(),
                  std::vector<std::string>{"File is larger than the limit of " +
                                           std::to_string(archive.size() - 1) + " bytes - " + url});
        EXPECT_FALSE(fs::exists(m_temp / "Game"));
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_TRUE(joins.empty());
    }
}

TEST_F(TrackDownloadTest, CancelLeavesNoFileNoRoomAndNoJoin) {
    const std::string archive = MonzaArchive() + std::string(200000, 'p');
    const std::string path = "/partner/dloads/Games/f12002/tracks/monza.zip";
    http.ServeHeld(path, archive, 1000);
    TrackDownloadDeps deps = Deps();
    // Held answers come from the fixture's other server.
    const std::string url = http.Url(path);
    deps.partnerUrl = url.substr(0, url.size() - path.size()) + "/partner";
    TrackDownload download(std::move(deps), view);
    // The answers are used in order: the first Cancel gets No and the download goes on, the second
    // gets Yes and ends it.
    prompts.QueueAnswers({false, true});
    int asked = 0;
    pump.onEvents = [&] {
        // The close button pressed while the download waits: first No, then Yes.
        if (view.position > 0 && asked < 2) {
            ++asked;
            download.Cancel();
        }
    };
    EXPECT_TRUE(download.DownloadTrack(1, 12, 103, "pw", true));
    EXPECT_EQ(download.LastOutcome(), TrackDownloadOutcome::Cancelled);
    EXPECT_EQ(prompts.Questions(),
              (std::vector<std::string>{kAskCancelDownload, kAskCancelDownload}));
    EXPECT_EQ(session.PendingRoomName(), "");
    EXPECT_EQ(session.CurrentRoom(), nullptr);
    EXPECT_TRUE(joins.empty());
    EXPECT_GE(view.closes, 1);
    EXPECT_FALSE(fs::exists(m_temp / "Game"));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(TrackDownloadTest, WhatTheCatalogueLacksIsAnsweredWithoutAFetch) {
    TrackDownload download(Deps(), view);
    // No game 99 exists in the catalogue, which gives false without a message; this has to be
    // checked before the next call adds one.
    EXPECT_FALSE(download.DownloadTrack(99, 12, 103, "", true));
    EXPECT_TRUE(prompts.Messages().empty());
    // Track 201 exists but belongs to game 2, so asking for it under game 1 counts as not found.
    EXPECT_FALSE(download.DownloadTrack(1, 12, 201, "", true));
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{kTrackNotFound});
    // A mod of another game: nothing fetched, the panel closes, the answer is still yes.
    EXPECT_TRUE(download.DownloadTrack(1, 9, 103, "", true));
    EXPECT_EQ(download.LastOutcome(), TrackDownloadOutcome::ModNotListed);
    // The count covers all three calls on this view, so the two that returned false must not have
    // closed the panel.
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_TRUE(joins.empty());
}

// An archive from the partner site never writes outside the tracks folder: not by its names,
// and not through a symbolic link already in the folder (a link the user or another program made,
// say to a folder on another disk), which is left alone. The rest installs and the join follows.
TEST_F(TrackDownloadTest, NothingIsWrittenOutsideTheFolderAndTheJoinFollows) {
    const fs::path tracks = m_temp / "Game" / "Locations";
    const fs::path outside = m_temp / "outside";
    struct Case {
        const char* what;
        std::vector<qorsa::platform::ZipEntry> entries;
        // Made in the tracks folder before the download: a link name and where it points.
        std::pair<std::string, fs::path> link;
    } cases[] = {
        {"parent steps", {{"../../escape.txt", "x"}, {"ok.txt", "y"}}, {}},
        {"a folder link", {{"Monza/escape.txt", "x"}, {"ok.txt", "y"}}, {"Monza", outside}},
        {"a folder link matched in another case",
         {{"MONZA/Sub/escape.txt", "x"}, {"monza/", ""}, {"ok.txt", "y"}},
         {"Monza", outside}},
        {"a file link", {{"Monza.txt", "x"}, {"ok.txt", "y"}}, {"Monza.txt", outside / "a.txt"}},
        {"a dangling link",
         {{"Monza/escape.txt", "x"}, {"ok.txt", "y"}},
         {"Monza", outside / "not-yet"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and not its target, so each case starts from an empty
        // folder whatever the last one left.
        fs::remove_all(tracks);
        fs::remove_all(outside);
        fs::create_directories(tracks);
        fs::create_directories(outside);
        qorsa::test::WriteFile(outside / "a.txt", "mine");
        // The first case has no link, so its pair is empty.
        if (!c.link.first.empty()) {
            fs::create_symlink(c.link.second, tracks / c.link.first);
        }
        const fs::path zip = m_temp / "evil.zip";
        ASSERT_TRUE(qorsa::platform::WriteZip(zip, c.entries));
        http.ServeBody("/partner/dloads/Games/f12002/tracks/monza.zip", qorsa::test::ReadFile(zip));
        joins.clear();
        TrackDownload download(Deps(), view);
        EXPECT_TRUE(download.DownloadTrack(1, 12, 103, "", true));
        // One step up from Locations is Game and two steps up is the temporary folder, so both are
        // checked.
        EXPECT_FALSE(fs::exists(m_temp / "escape.txt"));
        EXPECT_FALSE(fs::exists(m_temp / "Game" / "escape.txt"));
        std::vector<std::string> outsideNow;
        // Listing everything in the outside folder also catches new folders, such as Sub or
        // not-yet, which a search for escape.txt would miss.
        for (const auto& entry : fs::recursive_directory_iterator(outside)) {
            outsideNow.push_back(fs::relative(entry.path(), outside).string());
        }
        EXPECT_EQ(outsideNow, std::vector<std::string>{"a.txt"});
        // Writing through the file link would add no name to the list but would turn "mine" into
        // "x", so the content is compared as well.
        EXPECT_EQ(qorsa::test::ReadFile(outside / "a.txt"), "mine");
        if (!c.link.first.empty()) {
            // is_symlink looks at the link and not its target, so it also holds for the dangling
            // link, where exists would be false.
            EXPECT_TRUE(fs::is_symlink(tracks / c.link.first));
        }
        // The ordinary entry is in every case's archive and shows that a refused entry does not
        // stop the rest.
        EXPECT_EQ(qorsa::test::ReadFile(tracks / "ok.txt"), "y");
        EXPECT_EQ(joins.size(), 1u);
    }
}

} // namespace
