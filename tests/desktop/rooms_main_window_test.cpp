// The rooms list as the program carries it: built by the menu panel's rooms button, with the race
// run under the main window's own game process watch.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/games/game_profile.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/rooms/room_dlg.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "support/game_files.h"
#include "support/idle_lobby_ports.h"
#include "support/recording_transport.h"
#include "support/sample_catalogue.h"

namespace qorsa::desktop::test {
namespace {

// Starts nothing: the watch finds the game ended at its first tick.
using NoGame = ::qorsa::test::NoProcesses;

class RoomsMainWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        std::filesystem::copy(std::filesystem::path(QORSA_SOURCE_DIR) / "share" / "games" /
                                  "drive_c",
                              m_folder / "drive_c", std::filesystem::copy_options::recursive);
        m_rig = std::make_unique<ClientRig>(
            ClientRig::Ports{&m_fetcher, &m_settings, &m_noGame, &m_transport});
        app::Client& client = m_rig->Client();
        client.SetCatalogue(::qorsa::test::SampleCatalogue(m_lobbyPrompts));
        client.LoadGameProfiles([](std::int32_t, const std::string&) { return true; });
        client.GameProfiles()->Replace({{3, {"C:\\Games\\RS3", "", {{31, 1}}}}});
        m_rig->SetUpRacing(m_paths, m_folder.Path());
        UseClient(*m_rig);
    }
    void TearDown() override {
        m_main.reset();
        m_rig.reset();
        DesktopTest::TearDown();
    }

    ::qorsa::test::TempFolder m_folder;
    NoGame m_noGame;
    ::qorsa::test::RecordingTransport m_transport{m_sent};
    platform::PathResolver m_paths{m_folder / "drive_c"};
    std::unique_ptr<ClientRig> m_rig;
};

TEST_F(RoomsMainWindowTest, MenuOpensTheListAndTheMainWindowBringsTheLobbyBack) {
    CMainFrameDlg& main = StartMain();
    LogIn("Ann");
    ASSERT_NE(main.MenuPanel(), nullptr);
    CPopupButton* button = main.MenuPanel()->RoomsButton();
    button->Toggle();
    app::Client& client = m_rig->Client();
    CRoomsDlg* rooms = m_rig->Factory().RoomsWindow();
    ASSERT_NE(rooms, nullptr);
    ASSERT_EQ(button->Panel(), rooms);
    EXPECT_EQ(client.Windows().rooms, rooms);
    EXPECT_EQ(rooms->windowTitle(), "Active Rooms");

    // Ann hosts an RS3 room; her game cannot start here, so the first tick of the main
    // window's watch ends the race and the lobby comes back.
    lobby::RoomSettings room("Ann");
    room.RoomName = "R";
    room.RoomGame = 3;
    room.Class = 31;
    room.RoomStatus = "OPEN";
    client.Session().Directory().InsertRoom(room);
    client.Windows().rooms->OpenRoomWindow();
    CRoomDlg* roomWindow = rooms->RoomWindow();
    roomWindow->Visit().JoinedRoom({"Ann", "", "Ann", "R", "", "0"});
    const auto before = ::qorsa::test::TakeSnapshot(m_folder / "drive_c");
    roomWindow->ActionButton()->click();
    EXPECT_EQ(m_sent.back(), "START_RACE:R");
    roomWindow->Visit().RunStartStep();
    ASSERT_TRUE(main.IsGameRunning()) << testing::PrintToString(m_messages);
    EXPECT_TRUE(roomWindow->Visit().InGame());
    EXPECT_TRUE(client.InGame());
    EXPECT_TRUE(main.isHidden()) << "the lobby hides while the game runs";
    ASSERT_TRUE(WaitUntil([&] { return !main.IsGameRunning(); }, 10000));
    EXPECT_FALSE(main.isHidden());
    EXPECT_FALSE(client.InGame());
    const auto resume = std::find(m_sent.begin(), m_sent.end(), "RESUME:Ann");
    ASSERT_NE(resume, m_sent.end());
    EXPECT_EQ(std::vector<std::string>(resume, m_sent.end()),
              (std::vector<std::string>{"RESUME:Ann", "REQUEST_DRIVERS:Ann", "REQUEST_ROOMS:Ann",
                                        "REQUEST_CHAT_ROOMS:Ann"}));
    EXPECT_TRUE(roomWindow->ActionButton()->isEnabled());
    EXPECT_EQ(::qorsa::test::Differences(m_folder / "drive_c", before), std::vector<std::string>{})
        << "ubi.ini and MNSET.PDS are back as they were";
}

// The main window takes its menu's panels with it; the factory that built them must not hand out
// the old ones to whoever asks before the next main window builds new ones.
TEST_F(RoomsMainWindowTest, TheFactoryForgetsTheWindowsTheMainWindowTookWithIt) {
    StartMain();
    LogIn("Ann");
    ASSERT_NE(m_main->MenuPanel(), nullptr);
    ShellFactory& factory = m_rig->Factory();
    ASSERT_NE(factory.ChatWindow(), nullptr);
    ASSERT_NE(factory.RoomsWindow(), nullptr);
    ASSERT_EQ(factory.MainWindow(), m_main.get());

    m_main.reset();
    EXPECT_EQ(factory.MainWindow(), nullptr);
    EXPECT_EQ(factory.ChatWindow(), nullptr);
    EXPECT_EQ(factory.RoomsWindow(), nullptr);

    // The next main window, before its menu (built at the login) has built the panels again.
    StartMain();
    EXPECT_EQ(factory.MainWindow(), m_main.get());
    EXPECT_EQ(factory.ChatWindow(), nullptr);
    EXPECT_EQ(factory.RoomsWindow(), nullptr);
    LogIn("Ann");
    ASSERT_NE(factory.ChatWindow(), nullptr);
    EXPECT_EQ(m_main->MenuPanel()->ChatButton()->Panel(), factory.ChatWindow());
    EXPECT_EQ(m_main->MenuPanel()->RoomsButton()->Panel(), factory.RoomsWindow());
}

} // namespace
} // namespace qorsa::desktop::test
