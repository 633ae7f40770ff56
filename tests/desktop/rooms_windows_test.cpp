// The rooms list, the room window and the member panel as the lobby's messages change them, with
// the lobby's commands recorded. QORSA_SHOTS=<folder> also renders the three windows to PNG.
#include "client_rig.h"
#include "desktop_fixture.h"
#include "list_rows.h"
#include "test_game_window.h"

#include "core/content/catalogue.h"
#include "core/games/game_profile.h"
#include "core/lobby/lobby_dispatcher.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/rooms/room_drivers_dlg.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "desktop/windows/rooms/rooms_model.h"
#include "desktop/windows/shell/empty_panel_dlg.h"
#include "support/fake_settings.h"
#include "support/idle_lobby_ports.h"
#include "support/recording_prompts.h"
#include "support/recording_transport.h"
#include "support/sample_catalogue.h"

#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>

namespace qorsa::desktop::test {
namespace {

namespace fs = std::filesystem;

// The commands the client sends, oldest first. RecordingTransport is built on this vector, so
// tests read it straight after an action.
struct Sender {
    std::vector<std::string> sent;
};

// Builds the serialized settings that follow "ROOM:" and "ROOM_CREATED:" in a lobby message. The
// numbers are catalogue ids: mod 12, class 121, track 101 shows in the list as "F1 2002" at
// "Melbourne - Albert Park".
std::string Room(const std::string& name, const std::string& host, int mod, int cls, int track,
                 const std::string& status, const std::string& password = "") {
    lobby::RoomSettings r(host);
    r.RoomName = name;
    r.HostName = host;
    r.RoomGame = mod;
    r.Class = cls;
    r.TrackID = track;
    r.RoomStatus = status;
    r.Password = password;
    // The echo measure set up by the fixture ignores its argument, so the tests don't depend on
    // this address answering.
    r.RoomInfo = "127.0.0.1";
    r.ManualDatarates = false;
    return r.Serialize();
}

// Drives the real client and windows without a network. Lobby text goes in through Receive and the
// dispatcher, which updates the session and windows; commands come out through the recording
// transport into m_sender.sent. Both directions finish within the call, so most checks follow
// directly, and just the echo times need WaitUntil.
class RoomsWindowsTest : public ::testing::Test {
protected:
    // The order matters: the application comes before any widget, the catalogue, profiles and
    // racing setup before Connect, and the main window before the button and list that hang on it.
    // Each test starts connected as Ann, with an empty rooms list open.
    void SetUp() override {
        App();
        m_rig.Client().SetCatalogue(::qorsa::test::SampleCatalogue(m_prompts));
        // The callback accepts whatever it is asked about; the profiles the tests rely on are put
        // in by Replace just below. Games 12 and 3 get one and game 1 gets none, which is why
        // joining a game 1 room is answered with kGameNotInstalledText.
        m_rig.Client().LoadGameProfiles([](std::int32_t, const std::string&) { return true; });
        // Only F1 2002 has a profile; its track folders are not installed here.
        m_rig.Client().GameProfiles()->Replace(
            {{12, {"C:\\Games\\F1 2002", "Player", {{121, 1201}}}},
             {3, {"C:\\Games\\RS3", "", {{31, 1}}}}});
        // A short tick, so that tests waiting for the Ping column end quickly. It is set before
        // the racing setup and the rooms list are made.
        m_rig.shell.echoTickMs = 50;
        app::RacePorts race;
        // A fixed answer for whatever address is asked, which the Ping column shows as "   42"
        // with its leading spaces.
        race.measureEcho = [](const std::string&) -> std::optional<int> { return 42; };
        m_rig.SetUpRacing(m_paths, m_dir, std::move(race));
        m_rig.Client().Connect();
        // Turned off before the first window is built from this context, so that opening and
        // closing can be checked without waiting for an animation.
        m_context.fade = false;
        m_main = new CEmptyPanelDlg(m_context, nullptr, QStringLiteral("Main"),
                                    QStringLiteral("QORSA"), QSize(520, 330));
        // The context can name the main window only once that window exists, and must do so before
        // MakeRoomsList builds the list from the same context.
        m_context.mainWindow = m_main;
        m_main->Create();
        m_main->show();
        // The name by which the client knows itself: a JOINED_ROOM for Ann is its own visit, while
        // one for Cid is another driver arriving.
        m_session.UserName() = "Ann";

        m_button = new CPopupButton(m_skin, m_main);
        m_button->setGeometry(2, 2, 4, 4);
        MakeRoomsList();
        // Opens the attached list, so tests begin with the panel open and can check that Escape
        // closes it.
        m_button->Toggle();
    }
    // Runs before the fixture's members are destroyed, so the widgets go while the skin, settings
    // and client they use still exist. The button is a child of the main window and is deleted
    // with it.
    void TearDown() override { delete m_main; }

    // The rooms list as the program makes it, but with no create-room window; with the view
    // mode, a recorded view.
    void MakeRoomsList() {
        // Starts from the factory's own dependencies, so whatever is not replaced below behaves as
        // in the program.
        RoomsDlgDeps deps = m_rig.Factory().RoomsPanelDeps(m_context);
        // An empty function means the feature is absent: the list then disables its Create button,
        // and likewise its View button without viewRoom and viewOpen.
        deps.buildCreateRoom = {};
        deps.viewRoom = {};
        deps.viewOpen = {};
        if (m_withView) {
            // Stands in for opening the view: it notes the room and marks the view as shown, which
            // viewOpen then reports back to the list.
            deps.viewRoom = [this](const std::string& room) {
                m_viewed.push_back(room);
                m_viewShown = true;
            };
            deps.viewOpen = [this] { return m_viewShown; };
        }
        m_rooms = new CRoomsDlg(m_context, m_button, std::move(deps));
        // Makes the list the button's panel, so it has to come before the button is toggled or
        // opened, also after an earlier list was deleted.
        m_button->Attach(m_rooms, false, false);
    }

    // Adds the ";" that ends a lobby message, so callers pass the text without it. Dispatching is
    // direct, and the effects can be checked on return.
    void Receive(const std::string& text) { m_rig.Client().Dispatcher().Dispatch(text + ";"); }
    // Copies the commands from index `from` to the end. Callers take m_sender.sent.size() before
    // an action and pass it here; it must not exceed the present size.
    std::vector<std::string> SentSince(std::size_t from) const {
        return {m_sender.sent.begin() + static_cast<std::ptrdiff_t>(from), m_sender.sent.end()};
    }
    // Reads the displayed text of one column from the model, top row first, so a comparison checks
    // the row order as well as the cells.
    QStringList Column(int column) const {
        QStringList out;
        const QAbstractItemModel* rows = &m_rooms->Model();
        for (int i = 0; i < rows->rowCount(); ++i) {
            out << rows->index(i, column).data().toString();
        }
        return out;
    }
    // Goes through the view's current index, so the list reacts as it does to a selection made by
    // the user.
    void Select(const std::string& room) { m_rooms->List()->setCurrentIndex(m_rooms->RowOf(room)); }
    // Does nothing unless QORSA_SHOTS is set. With it, the folder is created when needed and a
    // failed save fails the test.
    void Shot(QWidget* w, const char* name) {
        const QString dir = qEnvironmentVariable("QORSA_SHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(w->grab().save(dir + "/" + QString::fromLatin1(name) + ".png"));
        }
    }

    ::qorsa::test::TempFolder m_folder;
    // Members are built in the order they are declared, so m_folder has to stand above this, and
    // this above m_paths.
    fs::path m_dir = m_folder.Path();
    SkinLibrary m_skin;
    test_support::InMemorySettings m_settings;
    ShellContext m_context{m_settings, m_skin};
    Sender m_sender;
    ::qorsa::test::RecordingTransport m_transport{m_sender.sent};
    ::qorsa::test::NoProcesses m_processes;
    ::qorsa::test::NoFetcher m_fetcher;
    // The rig takes pointers to the four members named here, so they are declared before it and,
    // destroyed in reverse order, outlive it.
    ClientRig m_rig{{&m_fetcher, &m_settings, &m_processes, &m_transport}};
    // This and the two references below point into the rig, so they must stay declared after it.
    test_support::RecordingPrompts& m_prompts = m_rig.prompts;
    lobby::LobbySession& m_session = m_rig.Client().Session();
    lobby::LobbyWindows& m_windows = m_rig.Client().Windows();
    TestGameWindow m_gameWindow{m_rig.Client().GameWatch(), 100};
    platform::PathResolver m_paths{m_dir / "drive_c"};
    // Deleted by TearDown; the smart pointers used elsewhere play no part here.
    CEmptyPanelDlg* m_main = nullptr;
    CPopupButton* m_button = nullptr;
    // The current list. MakeRoomsList overwrites the pointer without deleting the old list, so a
    // test that makes a second one deletes the first itself.
    CRoomsDlg* m_rooms = nullptr;
    // Read by MakeRoomsList during SetUp, so setting it in a test body has no effect on the list
    // already built.
    bool m_withView = false;
    std::vector<std::string> m_viewed;
    // Set by viewRoom; a test clears it to play the user closing the view.
    bool m_viewShown = false;
};

// With the create-room window's view mode wired in.
class RoomsViewTest : public RoomsWindowsTest {
protected:
    // The flag goes first because the base SetUp already builds the list.
    void SetUp() override {
        m_withView = true;
        RoomsWindowsTest::SetUp();
    }
};

// Rooms are found by name through an index: a closed room moves the rows after it up, and
// every later change still lands on its own room's row.
TEST(RoomsModelTest, ChangesFindTheirRoomAfterRowsAreRemovedAndAdded) {
    // This test uses no fixture, so it has to make sure of the application itself.
    App();
    SkinLibrary skin;
    RoomsModel model(skin, nullptr);
    // Leaves the track unset, which gives the empty cell between the two bars in the expected "F1
    // 2002||OPEN".
    const auto row = [](const char* room, const char* status) {
        rooms::RoomRow r;
        r.room = room;
        r.game = "F1 2002";
        r.status = status;
        return r;
    };
    model.Reset({row("Alpha", "OPEN"), row("Beta", "OPEN"), row("Gamma", "OPEN")});
    model.SetPing("Alpha", "   9");
    // Alpha's row 0 goes, so Beta moves from 1 to 0 and Gamma from 2 to 1. The next two changes
    // would hit the wrong row, or none, if the index kept the old numbers.
    model.Remove("Alpha");
    model.PutStatus(row("Gamma", "RACING"));
    model.SetPing("Beta", "   7");
    // Alpha returns as a new last row, index 2, and without the ping of 9 it had before its
    // removal.
    model.Put(row("Alpha", "PASSWORDED"));
    // A name the model doesn't hold is ignored.
    model.Remove("Delta");
    const auto table = [&] {
        QStringList cells;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList line;
            for (int c = 0; c < model.columnCount(); ++c) {
                line << model.index(r, c).data().toString();
            }
            cells << line.join(QLatin1Char('|'));
        }
        return cells;
    };
    EXPECT_EQ(table(), (QStringList{"Beta|F1 2002||OPEN|   7", "Gamma|F1 2002||RACING|",
                                    "Alpha|F1 2002||PASSWORDED|"}));
    EXPECT_EQ(model.RowOf("Alpha"), 2);
    EXPECT_EQ(model.RowOf("Delta"), -1);
}

// The View button opens a view of the selected room. While viewOpen answers true, a new selection
// calls viewRoom again; otherwise a selection changes nothing in the view.
TEST_F(RoomsViewTest, ViewShowsTheSelectedRoomAndFollowsTheSelection) {
    Receive("ROOMS:");
    Receive("ROOM:" + Room("A", "Bob", 12, 121, 101, "OPEN"));
    Receive("ROOM:" + Room("B", "Cid", 3, 31, 401, "OPEN"));
    Receive("ROOMS_END:");
    ASSERT_TRUE(m_rooms->ViewButton()->isEnabled());
    m_rooms->ViewButton()->click();
    EXPECT_EQ(m_prompts.LastMessage(), rooms::kSelectRoomToViewText);
    Select("A");
    EXPECT_TRUE(m_viewed.empty()) << "a selection alone opens no view";
    m_rooms->ViewButton()->click();
    // The click above marked the view as shown, so this selection alone adds "B" to the record.
    Select("B");
    EXPECT_EQ(m_viewed, (std::vector<std::string>{"A", "B"}));
    m_viewShown = false;
    Select("A");
    EXPECT_EQ(m_viewed.size(), 2u) << "a closed view stays closed";
}

// Covers the list's life: rooms gathered between ROOMS and ROOMS_END appear together, sorted by
// name rather than in the order sent, and later messages change single rows.
TEST_F(RoomsWindowsTest, ListFollowsTheLobbyAndPingsOpenRooms) {
    EXPECT_EQ(m_windows.rooms, m_rooms);
    Receive("ROOMS:");
    Receive("ROOM:" + Room("Sunday Cup", "Bob", 12, 121, 101, "OPEN"));
    Receive("ROOM:" + Room("GT night", "Cid", 1, 11, 104, "PASSWORDED", "pw"));
    Receive("ROOM:" + Room("Practice", "Dan", 3, 31, 401, "PRACTICE"));
    EXPECT_EQ(RowCount(m_rooms->List()), 0) << "rows come with ROOMS_END";
    Receive("ROOMS_END:");
    EXPECT_EQ(Column(0), (QStringList{"GT night", "Practice", "Sunday Cup"}));
    EXPECT_EQ(Column(1), (QStringList{"GTR-GT", "RS3", "F1 2002"}));
    EXPECT_EQ(Column(2), (QStringList{"Imola", "Monza (RS3)", "Melbourne - Albert Park"}));
    EXPECT_EQ(Column(3), (QStringList{"PASSWORDED", "PRACTICE", "OPEN"}));

    // Echo times reach the open rooms only, in the Ping column.
    ASSERT_TRUE(WaitUntil([&] { return Column(4) == QStringList({"   42", "", "   42"}); }));

    // The fifth field is the new status, which replaces OPEN in the row found by the room's name.
    Receive("ROOM_STATUS:Sunday Cup,Bob,127.0.0.1,,RACING,Y,1.000");
    EXPECT_EQ(CellText(m_rooms->RowOf("Sunday Cup"), 3), "RACING");
    Receive("ROOM_CLOSED:Practice");
    EXPECT_EQ(Column(0), (QStringList{"GT night", "Sunday Cup"}));
    // Outside a ROOMS to ROOMS_END batch a new room gets its row at once.
    Receive("ROOM_CREATED:" + Room("Late", "Eve", 3, 31, 402, "OPEN"));
    EXPECT_EQ(CellText(m_rooms->RowOf("Late"), 2), "Magny-Cours (RS3)");

    m_rooms->List()->resize(m_rooms->List()->size());
    Select("Sunday Cup");
    Shot(m_rooms, "rooms_list");
    // Escape in the list closes the panel.
    QTest::keyClick(m_rooms->List(), Qt::Key_Escape);
    EXPECT_FALSE(m_rooms->IsOpen());
}

// The echo times are the client's: a rooms list made again starts with the rooms and the times
// measured for the one before it, before its own first measure.
TEST_F(RoomsWindowsTest, AListMadeAgainStartsWithTheRoomsAndTheirEchoTimes) {
    Receive("ROOMS:");
    Receive("ROOM:" + Room("Sunday Cup", "Bob", 12, 121, 101, "OPEN"));
    Receive("ROOM:" + Room("Practice", "Dan", 3, 31, 401, "PRACTICE"));
    Receive("ROOMS_END:");
    ASSERT_TRUE(WaitUntil([&] { return Column(4) == QStringList({"", "   42"}); }));

    // The panel is closed before it is deleted, so the button isn't left showing it.
    m_button->Close();
    delete m_rooms;
    // The list takes itself out of the client's windows when destroyed, and the next one enters
    // itself when built.
    EXPECT_EQ(m_windows.rooms, nullptr);
    MakeRoomsList();
    EXPECT_EQ(m_windows.rooms, m_rooms);
    // No ROOMS message was sent again: the rows come from what the client kept. The times are
    // compared without waiting, so they are the earlier ones.
    EXPECT_EQ(Column(0), (QStringList{"Practice", "Sunday Cup"}));
    EXPECT_EQ(Column(4), (QStringList{"", "   42"}));
    m_button->Open();
    EXPECT_TRUE(m_rooms->IsOpen());
}

// Takes the join attempts through the checks made before sending, in turn no selection, no game
// profile and race already started, then through one that is sent and refused by the lobby.
TEST_F(RoomsWindowsTest, JoinButtonsPasswordPromptAndServerRefusals) {
    Receive("ROOMS:");
    Receive("ROOM:" + Room("Sunday Cup", "Bob", 12, 121, 101, "RACING"));
    Receive("ROOM:" + Room("Locked", "Cid", 3, 31, 401, "PASSWORDED", "pw"));
    Receive("ROOM:" + Room("GT", "Dan", 1, 11, 104, "OPEN"));
    Receive("ROOMS_END:");
    EXPECT_FALSE(m_rooms->CreateButton()->isEnabled()) << "no create-room window in this build";
    EXPECT_FALSE(m_rooms->ViewButton()->isEnabled());

    m_rooms->JoinButton()->click();
    EXPECT_EQ(m_prompts.LastMessage(), rooms::kSelectRoomText);
    Select("GT");
    m_rooms->JoinButton()->click();
    EXPECT_EQ(m_prompts.LastMessage(), rooms::kGameNotInstalledText);
    // Emptied so that the double click's messages can be compared as a whole: exactly one shows
    // that the two presses don't join twice.
    m_prompts.Clear();
    QTreeView* list = m_rooms->List();
    const QPoint at = list->visualRect(m_rooms->RowOf("GT")).center();
    // The press of the double click's first click, then the second.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{rooms::kGameNotInstalledText})
        << "a double click joins as the button does";
    // Game 12 has a profile, so this attempt gets past that check and is stopped by the RACING
    // status.
    Select("Sunday Cup");
    QTest::keyClick(m_rooms->List(), Qt::Key_Return);
    EXPECT_EQ(m_prompts.LastMessage(), rooms::kRaceAlreadyStartedText);
    EXPECT_EQ(m_session.CurrentRoom(), nullptr);

    // The password prompt asks first; its OK joins.
    const std::size_t before = m_sender.sent.size();
    Select("Locked");
    m_rooms->JoinButton()->click();
    ASSERT_TRUE(m_rooms->PasswordPrompt()->IsPanelOpen());
    EXPECT_EQ(SentSince(before), std::vector<std::string>{});
    Shot(m_rooms->PasswordPrompt(), "password_prompt");
    m_rooms->PasswordPrompt()->PasswordEdit()->setText(QStringLiteral("pw"));
    m_rooms->PasswordPrompt()->OkButton()->click();
    EXPECT_FALSE(m_rooms->PasswordPrompt()->IsPanelOpen());
    ASSERT_EQ(SentSince(before).size(), 2u);
    EXPECT_EQ(SentSince(before)[0], "ROOM_PASSWORD:Locked,pw");
    // A prefix check: rfind with position 0 gives 0 only if the text starts that way. The rest of
    // the command is left uncompared.
    EXPECT_EQ(SentSince(before)[1].rfind("JOIN_ROOM:Locked,Ann,Ann,", 0), 0u);
    EXPECT_EQ(m_rooms->StatusText(), "Joining Room...");

    // A refusal ends the pending join; the next join is not "Active Room detected".
    Receive("ROOM_FULL:Locked");
    EXPECT_EQ(m_prompts.LastMessage(), rooms::kRoomFullText);
    EXPECT_EQ(m_session.CurrentRoom(), nullptr);
    // Calls the rules directly, past the prompt. Had ROOM_FULL left the first join pending, this
    // one would be answered with kActiveRoomText.
    m_rooms->Rules().Join("Locked", "pw");
    EXPECT_NE(m_prompts.LastMessage(), rooms::kActiveRoomText);
    Receive("ROOM_PROFILE_FOUND:Locked");
    EXPECT_EQ(m_prompts.LastMessage(), rooms::kProfileTakenText);
}

// Follows a host's visit from joining to leaving. Ann is both the user and the room's host, so her
// action button reads "Launch Game".
TEST_F(RoomsWindowsTest, RoomWindowAndMemberPanelThroughAVisit) {
    lobby::DriverEntry ann;
    ann.Name = "Ann";
    ann.UploadSpeed = 128000;
    ann.DownloadSpeed = 512000;
    // No driver list is received in this test, so Ann's entry is put into the directory by hand.
    m_session.Directory().InsertDriver(ann);
    Receive("ROOMS:");
    Receive("ROOM:" + Room("Sunday Cup", "Ann", 12, 121, 101, "OPEN"));
    Receive("ROOMS_END:");
    const std::size_t before = m_sender.sent.size();
    // The first field is the driver who joined and the third the host. As the driver is the user,
    // the room window opens and the client asks for the room's drivers.
    Receive("JOINED_ROOM:Ann,Player,Ann,Sunday Cup,,16");
    CRoomDlg* room = m_rooms->RoomWindow();
    ASSERT_TRUE(room->IsPanelOpen());
    EXPECT_EQ(room->ActionButton()->text(), "Launch Game");
    EXPECT_TRUE(room->ActionButton()->isEnabled());
    EXPECT_EQ(SentSince(before), std::vector<std::string>{"ROOM_DRIVERS:Ann,Sunday Cup"});
    // After the room name come groups of four fields per driver. The third is the ready flag: 0
    // for Ann and 1 for Bob, which the panel keeps under Qt::UserRole in column 0.
    Receive("ROOM_DRIVERS:Sunday Cup:Ann:Player:0:16:Bob:Bob:1:16:");
    // The driver isn't the user this time, so the same message adds a third member instead of
    // opening a window.
    Receive("JOINED_ROOM:Cid,Cid,Ann,Sunday Cup,,16");

    room->DriversButton()->click();
    CRoomDriversDlg* members = room->DriversPanel();
    ASSERT_TRUE(members->IsPanelOpen());
    QTreeWidget* list = members->List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(2), "Datarate");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Bob");
    EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "32");
    Receive("ROOM_DRIVER_READY:Cid,1");
    EXPECT_EQ(list->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_FALSE(members->KickButton()->isEnabled());

    Receive("SERVER_ROOM_CHAT:Welcome to Sunday Cup");
    Receive("ROOM_CHAT:Sunday Cup,1,200,255,Arial,Bob,0,200,0,Arial,MAIN:hello all");
    // Has the display take in waiting lines now, so its text can be read without running the event
    // loop.
    room->ChatDisplay()->Flush();
    // A server line has an empty sender; a chat line loses its chat-room prefix. Ann hosts:
    // her pane said when Cid came.
    EXPECT_EQ(room->ChatDisplay()->toPlainText().toStdString(),
              ": Cid joined the room\n: Welcome to Sunday Cup\nBob: hello all");
    // A ";" ends a lobby message, so typed text can't carry one; it is sent as "hi, there".
    room->ChatInput()->setPlainText(QStringLiteral("hi; there"));
    QTest::keyClick(room->ChatInput(), Qt::Key_Return);
    EXPECT_EQ(m_sender.sent.back().rfind("ROOM_CHAT:Sunday Cup,", 0), 0u);
    EXPECT_NE(m_sender.sent.back().find("hi, there"), std::string::npos);
    EXPECT_TRUE(room->ChatInput()->toPlainText().isEmpty());
    room->BoldButton()->click();
    EXPECT_TRUE(room->ChatInput()->IsBold());
    room->SetStatusText(QStringLiteral("Connecting to host. Please wait..."));
    Shot(room, "room_window");
    Shot(members, "member_panel");
    room->SetStatusText(QString());

    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(members->IsPanelOpen());
    room->DriversButton()->click();
    ASSERT_TRUE(members->IsPanelOpen());

    // Another driver leaves; then I leave with the close button.
    Receive("LEFT_ROOM:Cid");
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // Closing the room window is leaving the room: the command is sent, the panel closes and the
    // session has no current room.
    room->CloseButton()->click();
    EXPECT_EQ(m_sender.sent.back(), "LEAVE_ROOM:Ann");
    EXPECT_FALSE(room->IsPanelOpen());
    EXPECT_EQ(m_session.CurrentRoom(), nullptr);
}

} // namespace
} // namespace qorsa::desktop::test
