// The rooms list as the program carries it: built by the menu panel's rooms button, with the race
// run under the main window's own game process watch.
#include "desktop_fixture.h"

#include "core/games/game_profile.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/rooms/race_wiring.h"
#include "support/fake_settings.h"
#include "support/game_files.h"
#include "support/idle_lobby_ports.h"
#include "support/sample_catalogue.h"

namespace qorsa::desktop::test {
namespace {

// Starts nothing: the watch finds the game ended at its first tick.
using NoGame = ::qorsa::test::NoProcesses;

class RoomsMainWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        m_catalogue = ::qorsa::test::SampleCatalogue(m_lobbyPrompts);
        m_profiles = std::make_unique<games::GameProfiles>(
            m_catalogue, m_profileSettings, m_lobbyPrompts,
            [](std::int32_t, const std::string&) { return true; });
        m_profiles->Replace({{3, {"C:\\Games\\RS3", "", {{31, 1}}}}});
        std::filesystem::copy(std::filesystem::path(QORSA_SOURCE_DIR) / "share" / "games" /
                                  "drive_c",
                              m_folder / "drive_c", std::filesystem::copy_options::recursive);
        m_customise = [this](MainFrameDeps& deps) {
            deps.processes = &m_noGame;
            deps.inGame = [this] { return m_race && m_race->InGame(); };
            deps.panels.rooms = [this](ShellContext& context, CPopupButton* owner) {
                return m_race->BuildRoomsPanel(context, owner);
            };
        };
        m_beforeCreate = [this](CMainFrameDlg& main) {
            RaceWiringDeps deps;
            deps.session = &m_session;
            deps.commands = &m_commands;
            deps.windows = &m_windows;
            deps.prompts = &m_lobbyPrompts;
            deps.catalogue = &m_catalogue;
            deps.profiles = m_profiles.get();
            deps.paths = &m_paths;
            deps.processes = &m_noGame;
            deps.journalFile = m_folder / "journal";
            deps.download = [](const std::string&, const std::filesystem::path&) { return false; };
            deps.watch = main.GameWatch();
            deps.setGameEndedStep = [&main](std::function<void()> step) {
                main.SetGameEndedStep(std::move(step));
            };
            m_race = std::make_unique<RaceWiring>(std::move(deps));
        };
    }
    void TearDown() override {
        m_main.reset();
        m_race.reset();
        DesktopTest::TearDown();
    }

    ::qorsa::test::TempFolder m_folder;
    NoGame m_noGame;
    content::Catalogue m_catalogue;
    test_support::FakeSettings m_profileSettings;
    std::unique_ptr<games::GameProfiles> m_profiles;
    platform::PathResolver m_paths{m_folder / "drive_c"};
    std::unique_ptr<RaceWiring> m_race;
};

TEST_F(RoomsMainWindowTest, MenuOpensTheListAndTheMainWindowBringsTheLobbyBack) {
    CMainFrameDlg& main = StartMain();
    LogIn("Ann");
    ASSERT_NE(main.MenuPanel(), nullptr);
    CPopupButton* button = main.MenuPanel()->RoomsButton();
    button->Toggle();
    ASSERT_EQ(button->Panel(), m_race->RoomsPanel());
    EXPECT_EQ(m_windows.rooms, m_race->RoomsPanel());
    EXPECT_EQ(m_race->RoomsPanel()->windowTitle(), "Active Rooms");

    // Ann hosts an RS3 room; her game cannot start here, so the first tick of the main
    // window's watch ends the race and the lobby comes back.
    lobby::RoomSettings room("Ann");
    room.RoomName = "R";
    room.RoomGame = 3;
    room.Class = 31;
    room.RoomStatus = "OPEN";
    m_session.Directory().InsertRoom(room);
    m_windows.rooms->OpenRoomWindow();
    CRoomDlg* roomWindow = m_race->RoomsPanel()->RoomWindow();
    roomWindow->Visit().JoinedRoom({"Ann", "", "Ann", "R", "", "0"});
    const auto before = ::qorsa::test::TakeSnapshot(m_folder / "drive_c");
    roomWindow->ActionButton()->click();
    EXPECT_EQ(m_sent.back(), "START_RACE:R");
    roomWindow->Visit().RunStartStep();
    ASSERT_TRUE(main.IsGameRunning()) << testing::PrintToString(m_lobbyPrompts.Messages());
    EXPECT_TRUE(roomWindow->Visit().InGame());
    EXPECT_TRUE(m_race->InGame());
    EXPECT_TRUE(main.isHidden()) << "the lobby hides while the game runs";
    ASSERT_TRUE(WaitUntil([&] { return !main.IsGameRunning(); }, 10000));
    EXPECT_FALSE(main.isHidden());
    EXPECT_FALSE(m_race->InGame());
    const auto resume = std::find(m_sent.begin(), m_sent.end(), "RESUME:Ann");
    ASSERT_NE(resume, m_sent.end());
    EXPECT_EQ(std::vector<std::string>(resume, m_sent.end()),
              (std::vector<std::string>{"RESUME:Ann", "REQUEST_DRIVERS:Ann", "REQUEST_ROOMS:Ann",
                                        "REQUEST_CHAT_ROOMS:Ann"}));
    EXPECT_TRUE(roomWindow->ActionButton()->isEnabled());
    EXPECT_EQ(::qorsa::test::Differences(m_folder / "drive_c", before), std::vector<std::string>{})
        << "ubi.ini and MNSET.PDS are back as they were";
}

} // namespace
} // namespace qorsa::desktop::test
