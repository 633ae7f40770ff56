// The create-room window and the track download panel against the real lobby server and its web
// service, which serves the sample catalogue and the sample partner site's track archives.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/content/catalogue.h"
#include "core/content/downloads.h"
#include "core/content/http_text_fetcher.h"
#include "core/games/game_profile.h"
#include "core/lobby/lobby_commands.h"
#include "core/platform/path_resolver.h"
#include "core/rooms/room_defaults.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/rooms/create_room_panels.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "desktop/windows/rooms/track_download_dlg.h"
#include "support/http_fixture.h"
#include "support/idle_lobby_ports.h"
#include "support/lobby_recorders.h"
#include "support/lobbyd_process.h"
#include "support/recording_prompts.h"
#include "support/temp_folder.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <deque>

namespace qorsa::desktop::test {
namespace {

namespace fs = std::filesystem;
namespace ctl = rooms::ctl;

constexpr int kSepang = 102; // not installed in the sample F1 2002 folder
constexpr int kSuzuka = 117; // not installed either
constexpr int kMonza = 115;  // installed

// Each test starts with Ann logged in on a running lobby server, a main window on screen and a
// closed create-room window. Questions are answered from m_answers and recorded in m_questions.
// Downloads are waited for inside the click that starts them, so a test can check their outcome on
// the next line, while the server's answers need WaitUntil.
class CreateRoomTest : public DesktopTest {
protected:
    // The steps depend on each other: the server needs the copied web root, the fetcher and
    // catalogue need the server's ports, and the windows need the client with its catalogue and
    // game profile. A failed ASSERT leaves the later members null, which TearDown allows for.
    void SetUp() override {
        DesktopTest::SetUp();
        // The sample web root, and the sample F1 2002 installation on a private drive C.
        fs::copy(QORSA_SOURCE_DIR "/share/web", m_dir / "web", fs::copy_options::recursive);
        // A recursive copy makes the target folder itself but not its missing parents, so "Games"
        // has to exist before the installation is copied into it.
        fs::create_directories(m_dir / "drive_c" / "Games");
        fs::create_directories(m_dir / "tmp");
        fs::copy(QORSA_SOURCE_DIR "/share/games/drive_c/Games/F1 2002",
                 m_dir / "drive_c" / "Games" / "F1 2002", fs::copy_options::recursive);
        m_server = ::qorsa::test::StartLobbydWithWeb(m_dir.Path());
        ASSERT_TRUE(m_server->Running());
        m_web = "http://127.0.0.1:" + std::to_string(m_server->WebPort());
        // The ports are known once the server runs, so the fetcher learns the lobby's here.
        m_fetcher.ServeLobbyAt(m_server->LobbyPort());

        m_paths = std::make_unique<platform::PathResolver>(m_dir / "drive_c");
        m_rig =
            std::make_unique<ClientRig>(ClientRig::Ports{&m_fetcher, &m_settings, &m_processes});
        m_link = &m_rig->Link();
        app::Client& client = m_rig->Client();
        content::CurlTextFetcher http;
        // The catalogue comes over real HTTP from the server's web port, with the partner site as
        // a folder below the same root.
        client.SetCatalogue(content::Catalogue::Load(http, {m_web, m_web + "/partner"}, m_quiet));
        ASSERT_NE(client.Catalogue().FindGame(1), nullptr);
        client.LoadGameProfiles(games::MarkerCheck());
        // Game 12 is given the sample installation and class 121, the game and class the rooms in
        // these tests use. The C: path lands below m_dir through the resolver made on drive_c.
        client.GameProfiles()->Replace({{12, {"C:\\Games\\F1 2002", "Player", {{121, 1201}}}}});
        // These shell ports must be set before the factory is first used. SetUpRacing then finds
        // shell.paths filled and leaves it alone.
        m_rig->shell.protector = &m_protector;
        m_rig->shell.paths = m_paths.get();
        m_rig->shell.tempRoot = m_dir / "tmp";
        m_rig->SetUpRacing(*m_paths, m_dir.Path());
        UseClient(*m_rig, [this](MainFrameDeps& deps) {
            // Commands are noted and still go to the server, so the windows get real answers.
            deps.send = [this](const std::string& c) {
                m_sent.push_back(c);
                m_link->Send(c);
            };
            deps.askYesNo = [this](const std::string& q) {
                m_questions.push_back(q);
                // A question with no prepared answer counts as No. It is recorded all the same, so
                // a test can detect it by comparing m_questions.
                if (m_answers.empty()) {
                    return false;
                }
                const bool yes = m_answers.front();
                m_answers.pop_front();
                return yes;
            };
        });
        StartMain();
        // The open login panel is the sign to go on; the account is then registered straight over
        // the link, since the temporary server starts without this test's user.
        ASSERT_TRUE(WaitUntil([this] { return m_main->LoginButton()->IsOpen(); }));
        m_link->Send("REGISTER:Ann,pw1,Ann Lee,ann@example.org,6,56000-512000");
        ASSERT_TRUE(WaitUntil([this] {
            return m_main->StatusText() ==
                   QLatin1String("User Created. You can now login to QORSA");
        }));
        CLoginDlg* login = m_main->LoginPanel();
        login->NameEdit()->setText(QStringLiteral("Ann"));
        login->PasswordEdit()->setText(QStringLiteral("pw1"));
        login->LoginButton()->click();
        ASSERT_TRUE(WaitUntil([this] { return m_main->IsLoggedIn(); }));
        // Drops the commands recorded while logging in.
        m_sent.clear();

        // The rooms list as the lobby sees it: records what the server's answers ask of it.
        m_link->Windows().rooms = &m_rooms;
        MakePanels(m_web + "/partner");
    }

    // A test calls this again to point downloads at a partner site of its own. That replaces both
    // m_panels and m_createButton, so take references to the panels, and build the rooms list,
    // after the last call.
    void MakePanels(const std::string& partner) {
        RoomPanelPorts ports = m_rig->Factory().RoomPanelsPorts();
        ports.partnerUrl = partner;
        // Counts how often the window got as far as creating a room: 0 means it stopped at a
        // question, a failed download or a check.
        ports.creatingRoom = [this] { ++m_creatingMarks; };
        // This join goes directly to the lobby commands. BuildRoomsList replaces it with one that
        // runs through the client's rooms list.
        ports.joinRoom = [this](const std::string& room, const std::string& password) {
            m_joins.push_back(room + "/" + password);
            m_link->Commands()->JoinRoom(room, true, "Player", "0");
        };
        m_panels = std::make_unique<CreateRoomPanels>(ports);
        m_createButton = new CPopupButton(m_skin, m_main.get());
        m_createButton->hide();
        m_createButton->Attach(m_panels->BuildCreateRoom(*m_context, m_createButton), false, false);
    }

    // The rooms list with its room window, as the program makes it, on this test's create-room
    // and track download panels; the join after a download goes through the client's rooms list.
    CRoomsDlg* BuildRoomsList() {
        RoomsDlgDeps deps = m_rig->Factory().RoomsPanelDeps(*m_context);
        // The panels fill in their part of the deps before these are moved into the window;
        // afterwards it would be too late.
        m_panels->ConnectRoomsList(deps, *m_context);
        m_panels->SetJoinRoom([this](const std::string& room, const std::string& password) {
            m_rig->Client().RoomsList()->Join(room, password);
        });
        auto* button = new CPopupButton(m_skin, m_main.get());
        button->hide();
        auto* list = new CRoomsDlg(*m_context, button, std::move(deps));
        button->Attach(list, false, false);
        // Opens the list, as a press on its button would.
        button->Toggle();
        return list;
    }

    // A room on the server, in the directory before the rooms list is built (so that the list
    // does not join this run's own new room at once).
    void AnnounceRoom(const std::string& name, int track) {
        // Uses the game and class from the profile in SetUp, so what a join still lacks is the
        // track. It returns once the server has reported the room back into the session's
        // directory.
        lobby::RoomSettings room("Ann");
        room.RoomName = name;
        room.RoomGame = 12;
        room.Class = 121;
        room.TrackID = track;
        m_link->Commands()->CreateRoom(room);
        ASSERT_TRUE(
            WaitUntil([&] { return m_link->Session().Directory().Rooms().count(name) != 0; }));
    }

    // Goes from the users to what they use: the client closes first, then the main window, the
    // panels, the rig that owns the link, and last the server. The check on m_rig covers a SetUp
    // that stopped before making it.
    void TearDown() override {
        if (m_rig) {
            m_rig->Client().Close();
            // The link's windows must not keep pointing at the recorder while the rest is taken
            // down.
            m_link->Windows().rooms = nullptr;
        }
        m_main.reset();
        m_panels.reset();
        m_rig.reset();
        m_server.reset();
        DesktopTest::TearDown();
    }

    // Toggles, so the window must be closed beforehand; a call on an open one would close it.
    CCreateRoomDlg& OpenCreate() {
        m_createButton->Toggle();
        return *m_panels->CreatePanel();
    }

    // Picks a track as a user does. Changing a combo box's index in code does not emit activated,
    // so the signal is emitted by hand; the emit alone moves nothing, and the last check shows
    // that the window's own handler took the choice.
    void ChooseTrack(CCreateRoomDlg& dlg, int trackId) {
        dlg.ShowPage(1);
        auto* box = static_cast<QComboBox*>(dlg.Control(ctl::kTrack));
        const int index = box->findData(trackId);
        ASSERT_GE(index, 0);
        emit box->activated(index);
        ASSERT_EQ(box->currentIndex(), index);
    }

    void NameRoom(CCreateRoomDlg& dlg, const QString& name) {
        static_cast<QLineEdit*>(dlg.Control(ctl::kName))->setText(name);
    }

    // For "Sepang" this gives GameData/Locations/Sepang/Sepang.SCN in the sample installation. The
    // tests take the presence of this file as the sign that the track is installed.
    fs::path TrackScene(const std::string& folder) const {
        return m_dir / "drive_c" / "Games" / "F1 2002" / "GameData" / "Locations" / folder /
               (folder + ".SCN");
    }

    // Whatever the downloads left in their temporary folder.
    std::vector<fs::path> TrackTemporaries() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(m_dir / "tmp")) {
            found.push_back(e.path());
        }
        return found;
    }

    ::qorsa::test::TempFolder m_dir;
    std::unique_ptr<::qorsa::test::LobbydProcess> m_server;
    std::string m_web;
    test_support::RecordingPrompts m_quiet;
    // Declared before m_rig because the rig's shell and racing ports hold pointers to it.
    std::unique_ptr<platform::PathResolver> m_paths;
    ::qorsa::test::NoProcesses m_processes;
    std::unique_ptr<ClientRig> m_rig;
    // Borrowed from m_rig, so it is valid only while the rig lives.
    LobbyLink* m_link = nullptr;
    std::unique_ptr<CreateRoomPanels> m_panels;
    CPopupButton* m_createButton = nullptr;
    lobby::testing::CallLog m_log;
    // Writes into m_log, which must therefore be declared first.
    lobby::testing::RecRooms m_rooms{m_log};
    // Used from the front, one for each question. Assigning a new list also discards answers left
    // over from an earlier step.
    std::deque<bool> m_answers;
    std::vector<std::string> m_questions;
    std::vector<std::string> m_joins;
    int m_creatingMarks = 0;
};

// Presses Accept twice on the same window, first answering No and then Yes, to show that a refusal
// changes nothing and that the second press can still run the whole way from question to room.
TEST_F(CreateRoomTest, CreatingOnAMissingTrackAsksDownloadsInstallsAndSendsCreateRoom) {
    CCreateRoomDlg& dlg = OpenCreate();
    EXPECT_EQ(dlg.windowTitle(), "QORSA - Create Room");
    NameRoom(dlg, QStringLiteral("Sunday Cup"));
    ChooseTrack(dlg, kSepang);
    ASSERT_FALSE(fs::exists(TrackScene("Sepang")));

    // No: nothing fetched, nothing sent, the window stays.
    m_answers = {false};
    dlg.AcceptButton()->click();
    EXPECT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_creatingMarks, 0);
    EXPECT_TRUE(m_createButton->IsOpen());

    m_answers = {true};
    dlg.AcceptButton()->click();
    // m_questions is not cleared between the presses, so the second press's question is at index
    // 1.
    ASSERT_EQ(m_questions.size(), 2u);
    EXPECT_EQ(m_questions[1], rooms::kAskTrackDownload);
    EXPECT_EQ(m_messages, std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(TrackScene("Sepang")));
    // The download panel has closed itself again, and below, the create-room window has closed too
    // because the room was sent.
    EXPECT_FALSE(dlg.TrackDownloadButton()->IsOpen());
    EXPECT_EQ(m_creatingMarks, 1);
    EXPECT_FALSE(m_createButton->IsOpen());
    EXPECT_TRUE(TrackTemporaries().empty());
    ASSERT_TRUE(WaitUntil(
        [this] { return m_link->Session().Directory().Rooms().count("Sunday Cup") != 0; }));
    const lobby::RoomSettings& room = m_link->Session().Directory().Rooms().at("Sunday Cup");
    EXPECT_EQ(room.TrackID, kSepang);
    EXPECT_EQ(room.RoomGame, 12);
    EXPECT_EQ(room.HostName, "Ann");
    // Remembered for the next room, the password sealed.
    EXPECT_EQ(m_settings.GetString(rooms::kCreateRoomOptionsKey, "RoomName"), "Sunday Cup");
}

// The room is announced before the list is built, then joined with the list's own button. One Yes
// must carry the driver through download, installation and join without a second press.
TEST_F(CreateRoomTest, JoiningAnOpenRoomWhoseTrackIsMissingDownloadsInstallsAndJoins) {
    AnnounceRoom("Night Race", kSuzuka);
    CRoomsDlg* list = BuildRoomsList();
    list->RebuildList();
    ASSERT_FALSE(fs::exists(TrackScene("Suzuka")));

    list->List()->setCurrentIndex(list->RowOf("Night Race"));
    m_answers = {true};
    // The click returns once the waited download and the join after it are done.
    list->JoinButton()->click();
    EXPECT_EQ(m_questions, std::vector<std::string>{rooms::kDownloadTrackQuestion});
    EXPECT_TRUE(fs::exists(TrackScene("Suzuka")));
    // The join follows the download by itself, so the panel is closed and the temporary folder
    // empty by the time the status line speaks of joining.
    EXPECT_FALSE(m_panels->TrackDownloadOpen());
    EXPECT_TRUE(TrackTemporaries().empty());
    EXPECT_EQ(list->StatusText(), QString::fromLatin1(rooms::kJoiningText));
    // JOIN_ROOM went out: the server's JOINED_ROOM opens the room window, and the status line
    // has done its work.
    ASSERT_TRUE(WaitUntil([list] { return list->RoomWindow()->IsPanelOpen(); }));
    EXPECT_EQ(list->StatusText(), QString());
    ASSERT_NE(m_link->Session().CurrentRoom(), nullptr);
    EXPECT_EQ(m_link->Session().CurrentRoom()->RoomName, "Night Race");
    EXPECT_EQ(m_messages, std::vector<std::string>{});
}

// Fails the download in two ways and then serves the real archive, all on one list and one set of
// panels. Anything a failure left behind, such as a pending room name, would show up in the next
// press.
TEST_F(CreateRoomTest, AFailedOrRefusedDownloadLeavesTheDriverFreeToJoinAgainAtOnce) {
    ::qorsa::test::HttpFixture partner;
    const std::string path = "/partner/dloads/Games/f12002/tracks/suzuka02.zip";
    const std::string url = partner.Url(path);
    // Url(path) ends in path, so cutting off path's length leaves the server's root. With
    // "/partner" added, the panels ask for exactly the path served here.
    MakePanels(url.substr(0, url.size() - path.size()) + "/partner");
    AnnounceRoom("Lost Track", kSuzuka);
    CRoomsDlg* list = BuildRoomsList();
    list->RebuildList();
    const struct {
        const char* name;
        std::function<void()> serve;
    } cases[] = {
        {"failed: the archive is cut short",
         [&] { partner.ServeTruncated(path, 5000, std::string(100, 'z')); }},
        {"refused: the partner site has no such archive",
         [&] { partner.ServeBody(path, "gone", 404); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        m_messages.clear();
        // Cleared in each round, so that one recorded question proves this very press asked.
        m_questions.clear();
        list->List()->setCurrentIndex(list->RowOf("Lost Track"));
        m_answers = {true};
        list->JoinButton()->click();
        // Not "You are already in a room": each press asks again.
        EXPECT_EQ(m_questions, std::vector<std::string>{rooms::kDownloadTrackQuestion});
        EXPECT_FALSE(m_panels->TrackDownloadOpen());
        EXPECT_FALSE(m_panels->JoinDownloadPanel()->isVisible());
        EXPECT_EQ(m_messages.size(), 1u); // the download's failure, once
        EXPECT_EQ(m_link->Session().CurrentRoom(), nullptr);
        // With neither a current nor a pending room, the next press is treated as a fresh join.
        EXPECT_EQ(m_link->Session().PendingRoomName(), "");
        EXPECT_EQ(list->StatusText(), QString());
        EXPECT_TRUE(TrackTemporaries().empty());
        EXPECT_FALSE(fs::exists(TrackScene("Suzuka")));
    }

    // Then the archive is there: the join goes out and the server takes it.
    partner.ServeBody(path, ::qorsa::test::ReadFile(m_dir / "web" / path.substr(1)));
    m_messages.clear();
    // The same button, with no reset in between, now succeeds because the archive is whole.
    m_answers = {true};
    list->JoinButton()->click();
    EXPECT_EQ(m_messages, std::vector<std::string>{});
    ASSERT_TRUE(WaitUntil([list] { return list->RoomWindow()->IsPanelOpen(); }));
    EXPECT_EQ(m_link->Session().CurrentRoom()->RoomName, "Lost Track");
}

// Holds the download halfway and acts on the window from inside the wait. The first case changes
// the name in code and must be refused afterwards; the second uses keys and clicks, which a
// disabled window ignores, and must create the room once.
TEST_F(CreateRoomTest, AcceptDuringTheTrackDownloadSendsOneCreateRoomCheckedAfterTheWait) {
    // The archive arrives in part, then waits until released: meanwhile the user tries again.
    const std::string path = "/partner/dloads/Games/f12002/tracks/sepang02.zip";
    // substr(1) drops the leading slash; joining an absolute path with / would discard m_dir and
    // "web". The real archive is needed because the track has to install.
    const std::string archive = ::qorsa::test::ReadFile(m_dir / "web" / path.substr(1));
    ASSERT_FALSE(archive.empty());
    const struct {
        const char* name;
        // What happens in the window while the download waits.
        std::function<void(CCreateRoomDlg&)> meanwhile;
        // The message boxes expected over the whole round, in order.
        std::vector<std::string> messages;
        // Null where no room may be created.
        const char* created;
    } cases[] = {
        {"the name changes during the wait: it is checked after it",
         [](CCreateRoomDlg& dlg) {
             // Setting the text in code works on a disabled field too, so the name really is "x,y"
             // when the wait ends. The comma makes it a bad room name.
             static_cast<QLineEdit*>(dlg.Control(ctl::kName))->setText(QStringLiteral("x,y"));
         },
         {rooms::kBadRoomName},
         nullptr},
        {"the user types a comma and presses Accept again: the window takes neither",
         [](CCreateRoomDlg& dlg) {
             // Keys sent to a disabled field are ignored, and so is click() on a disabled button.
             // The name therefore stays "Sunday Cup" and no second create starts.
             QTest::keyClicks(dlg.Control(ctl::kName), QStringLiteral(",x"));
             dlg.AcceptButton()->click();
             QTest::keyClick(dlg.AcceptButton(), Qt::Key_Space);
         },
         {},
         "Sunday Cup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before installed the track. Without removing it, the next Accept would find it
        // present and ask for no download; in the first round there is nothing to remove.
        fs::remove_all(TrackScene("Sepang").parent_path());
        ::qorsa::test::HttpFixture partner;
        // Half the archive goes out at once and the rest waits for ReleaseHeld, which keeps the
        // download open for as long as the test needs.
        partner.ServeHeld(path, archive, archive.size() / 2);
        const std::string url = partner.Url(path);
        MakePanels(url.substr(0, url.size() - path.size()) + "/partner");
        m_messages.clear();
        m_creatingMarks = 0;

        CCreateRoomDlg& dlg = OpenCreate();
        NameRoom(dlg, QStringLiteral("Sunday Cup"));
        ChooseTrack(dlg, kSepang);
        m_answers = {true};
        bool tried = false;
        // Runs after each round of events during the wait. A progress above 0 shows that the first
        // half is arriving. `tried` is set before acting, so that the step happens once even if it
        // makes more events run, and the rest is released last, so the download cannot end before
        // it.
        m_rig->onEvents = [&] {
            if (!tried && dlg.TrackDownloadPanel()->ProgressBar()->value() > 0) {
                tried = true;
                EXPECT_FALSE(dlg.isEnabled());
                c.meanwhile(dlg);
                partner.ReleaseHeld();
            }
        };
        dlg.AcceptButton()->click();
        // The callback refers to locals of this round and must go before they do.
        m_rig->onEvents = nullptr;
        EXPECT_TRUE(tried);
        EXPECT_TRUE(dlg.isEnabled());
        // The track is installed in both cases: a name refused after the wait does not undo the
        // download.
        EXPECT_TRUE(fs::exists(TrackScene("Sepang")));
        EXPECT_EQ(m_messages, c.messages);
        if (c.created == nullptr) {
            EXPECT_EQ(m_creatingMarks, 0);
            EXPECT_TRUE(m_createButton->IsOpen());
            // The refused window stayed open, so it is closed by hand before the next round makes
            // new panels.
            m_createButton->Toggle();
            continue;
        }
        // Exactly one CREATE_ROOM, and the server made the room as typed before the wait.
        EXPECT_EQ(m_creatingMarks, 1);
        ASSERT_TRUE(
            WaitUntil([&] { return m_link->Session().Directory().Rooms().count(c.created) != 0; }));
        const lobby::RoomSettings& room = m_link->Session().Directory().Rooms().at(c.created);
        EXPECT_EQ(room.TrackID, kSepang);
        EXPECT_EQ(room.RoomGame, 12);
        // Counts the rooms of both rounds: one more would mean the refused name or the second
        // press had got through.
        EXPECT_EQ(m_link->Session().Directory().Rooms().size(), 1u);
    }
}

// Cancels from inside the wait, as the test above acts in it, and checks every trace a download
// could leave: files, the pending room, the open panel and a room on the server.
TEST_F(CreateRoomTest, CancellingLeavesNoFileAndNoPendingRoomAndCreatesNothing) {
    // An archive that arrives only in part until released: the close button is pressed meanwhile.
    ::qorsa::test::HttpFixture partner;
    const std::string path = "/partner/dloads/Games/f12002/tracks/sepang02.zip";
    // Filler bytes will do, since the rest is never released and nothing gets unpacked. The 1000
    // bytes sent first are there to move the progress bar off 0.
    partner.ServeHeld(path, std::string(300000, 'z'), 1000);
    const std::string url = partner.Url(path);
    MakePanels(url.substr(0, url.size() - path.size()) + "/partner");
    // Planted by hand, so the empty name checked below shows that cancelling clears it.
    m_link->Session().PendingRoomName() = "Somewhere";

    CCreateRoomDlg& dlg = OpenCreate();
    NameRoom(dlg, QStringLiteral("Cancelled Cup"));
    ChooseTrack(dlg, kSepang);
    m_answers = {true, true}; // download it; then yes, cancel
    bool pressed = false;
    m_rig->onEvents = [&] {
        CTrackDownloadDlg* panel = dlg.TrackDownloadPanel();
        // One press is enough: a second would ask again and upset the count of two questions.
        if (!pressed && panel->ProgressBar()->value() > 0) {
            pressed = true;
            panel->CloseButton()->click();
        }
    };
    dlg.AcceptButton()->click();
    m_rig->onEvents = nullptr;

    EXPECT_TRUE(pressed);
    // The first question was whether to download, the second whether to cancel; both were answered
    // Yes.
    ASSERT_EQ(m_questions.size(), 2u);
    EXPECT_EQ(m_questions[1], games::kAskCancelDownload);
    EXPECT_FALSE(dlg.TrackDownloadButton()->IsOpen());
    EXPECT_EQ(m_creatingMarks, 0);
    EXPECT_EQ(m_link->Session().PendingRoomName(), "");
    EXPECT_EQ(m_link->Session().CurrentRoom(), nullptr);
    EXPECT_FALSE(fs::exists(TrackScene("Sepang")));
    EXPECT_TRUE(TrackTemporaries().empty());
    // The window stays open with what was typed.
    EXPECT_TRUE(m_createButton->IsOpen());
    EXPECT_EQ(static_cast<QLineEdit*>(dlg.Control(ctl::kName))->text(), "Cancelled Cup");
}

// Checks each page's controls against the rule table, then the lap count, the read-only details
// panel, the progress display and the Escape key. No download runs here.
TEST_F(CreateRoomTest, PagesShowTheControlsOfTheFamilyAndRenderForALook) {
    CCreateRoomDlg& dlg = OpenCreate();
    ChooseTrack(dlg, kMonza);
    // Pictures are saved only when this variable names a folder; the checks are the same either
    // way.
    const QString shots = qEnvironmentVariable("QORSA_SCREENSHOTS");
    for (int page = 0; page < rooms::kCreateRoomPageCount; ++page) {
        dlg.Tabs()->setCurrentIndex(page);
        EXPECT_EQ(dlg.Form().Page(), page);
        for (const rooms::CreateRoomControl& c : rooms::CreateRoomControls()) {
            // The expected visibility comes from the same table the rooms code provides, so a
            // control added there is covered without a change here.
            const bool shown = rooms::ControlShown(c, page, true);
            EXPECT_EQ(dlg.Control(c.id)->isVisible(), shown) << c.id;
            // Controls that are not some kind of label must carry an accessible name; the three
            // label kinds may go without.
            EXPECT_FALSE(dlg.Control(c.id)->accessibleName().isEmpty() &&
                         c.kind != rooms::ControlKind::Label &&
                         c.kind != rooms::ControlKind::ValueLabel &&
                         c.kind != rooms::ControlKind::LapsLabel)
                << c.id;
        }
        if (!shots.isEmpty()) {
            dlg.grab().save(QStringLiteral("%1/create-room-page%2.png").arg(shots).arg(page));
        }
    }
    // Race length 50 on Monza (53 laps in the sample database).
    dlg.ShowPage(2);
    // Half of 53 laps is 26.5 and the label must read 26, so the fraction is dropped, not rounded
    // up.
    static_cast<QSlider*>(dlg.Control(ctl::kRaceLength))->setValue(50);
    EXPECT_EQ(static_cast<QLabel*>(dlg.Control(ctl::kRaceLengthLabel))->text(), "50%");
    EXPECT_EQ(static_cast<QLabel*>(dlg.Control(ctl::kLapsLabel))->text().trimmed(), "26 Laps");
    // The Ranked box never takes input.
    EXPECT_FALSE(dlg.Control(ctl::kRanked)->isEnabled());

    // The "Room Details" panel shows a listed room with every control disabled.
    lobby::RoomSettings listed("Eve");
    listed.RoomName = "Eve's Room";
    listed.RoomGame = 12;
    listed.Class = 121;
    listed.TrackID = kMonza;
    // Put straight into the local directory; the server does not know this room, and viewing it
    // needs no answer from there.
    m_link->Session().Directory().InsertRoom(listed);
    m_panels->ViewRoom(*m_context, "Eve's Room");
    CCreateRoomDlg* details = m_panels->DetailsPanel();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->Owner()->IsOpen());
    EXPECT_EQ(details->windowTitle(), "QORSA - Room Details");
    EXPECT_EQ(static_cast<QLineEdit*>(details->Control(ctl::kName))->text(), "Eve's Room");
    EXPECT_FALSE(details->Control(ctl::kName)->isEnabled());
    EXPECT_FALSE(details->Control(ctl::kTrack)->isEnabled());
    EXPECT_EQ(static_cast<QComboBox*>(details->Control(ctl::kTrack))->currentText(), "Monza");
    // Opens the panel with no download behind it, so the text and progress below are purely what
    // the test sets.
    dlg.TrackDownloadButton()->Toggle();
    CTrackDownloadDlg* panel = dlg.TrackDownloadPanel();
    panel->SetStatusText("Download Sepang02 for F1 2002");
    // The bar keeps the raw position: 400 of 1000 reads back as 400, not as 40 percent.
    panel->SetProgressRange(1000);
    panel->SetProgressPosition(400);
    EXPECT_EQ(panel->ProgressBar()->value(), 400);
    EXPECT_EQ(panel->StatusLabel()->text(), "Download Sepang02 for F1 2002");
    if (!shots.isEmpty()) {
        details->grab().save(shots + "/room-details.png");
        panel->grab().save(shots + "/track-download.png");
    }
    // Escape on the download panel asks before it cancels (No keeps it); on the window it closes.
    m_answers = {false};
    // Nothing was asked earlier in this test, so the whole of m_questions must be this one
    // question.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(m_questions, std::vector<std::string>{games::kAskCancelDownload});
    EXPECT_TRUE(dlg.TrackDownloadButton()->IsOpen());
    // The prepared answers are used up, so the window closes without needing a Yes.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(m_createButton->IsOpen());
}

// The rooms list as the program connects it: its Create button opens this create-room panel and
// its View button the "Room Details" panel with the selected room.
TEST_F(CreateRoomTest, TheRoomsListCreatesAndViewsThroughTheRoomPanels) {
    // Uses the list's own buttons, which reach these panels through what ConnectRoomsList put into
    // the list's deps.
    CRoomsDlg* list = BuildRoomsList();

    list->CreateButton()->click();
    EXPECT_EQ(m_messages, std::vector<std::string>{});
    ASSERT_NE(m_panels->CreatePanel(), nullptr);
    EXPECT_TRUE(m_panels->CreatePanel()->IsPanelOpen());
    EXPECT_EQ(m_panels->CreatePanel()->windowTitle(), "QORSA - Create Room");

    lobby::RoomSettings room("Eve");
    room.RoomName = "Eve's Room";
    room.RoomGame = 12;
    room.Class = 121;
    room.TrackID = kMonza;
    m_link->Session().Directory().InsertRoom(room);
    // The room was inserted behind the list's back, so the rows must be rebuilt before RowOf can
    // find it.
    list->RebuildList();
    const QModelIndex row = list->RowOf("Eve's Room");
    // An invalid index would clear the selection and leave View with no room to show.
    ASSERT_TRUE(row.isValid());
    list->List()->setCurrentIndex(row);
    list->ViewButton()->click();
    ASSERT_NE(m_panels->DetailsPanel(), nullptr);
    EXPECT_TRUE(m_panels->DetailsPanel()->IsPanelOpen());
    EXPECT_EQ(static_cast<QLineEdit*>(m_panels->DetailsPanel()->Control(ctl::kName))->text(),
              "Eve's Room");

    // Makes the recorder the lobby's rooms window before the real list goes with the main window,
    // so later answers reach an object that still exists. TearDown then finds m_main already
    // empty, which its reset accepts.
    m_link->Windows().rooms = &m_rooms;
    m_main.reset();
}

} // namespace
} // namespace qorsa::desktop::test
