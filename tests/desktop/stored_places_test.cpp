// Places stored before the controls had names, when each window numbered its controls in the order
// it registered them, come back to the same controls.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/platform/path_resolver.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/rooms/room_dlg.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "support/idle_lobby_ports.h"
#include "support/recording_transport.h"
#include "support/temp_folder.h"

#include <QTreeView>

namespace qorsa::desktop::test {
namespace {

class StoredPlacesTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        m_rig = std::make_unique<ClientRig>(
            ClientRig::Ports{&m_fetcher, &m_settings, &m_noGame, &m_transport});
        // With racing set up the menu carries the real rooms list.
        m_rig->Client().LoadGameProfiles([](std::int32_t, const std::string&) { return true; });
        m_rig->SetUpRacing(m_paths, m_folder.Path());
        UseClient(*m_rig);
    }
    void TearDown() override {
        m_main.reset();
        m_rig.reset();
        DesktopTest::TearDown();
    }

    // Stores `window` and a place of its own for each of `controls`, the n-th as
    // "ChildControl<n>", as the program stored them so far.
    void StoreAsBefore(const char* place, QRect window, const std::vector<QWidget*>& controls) {
        app::WindowPlaces& places = m_context->places;
        places.StoreRect(place, Rect(window));
        for (std::size_t n = 0; n < controls.size(); ++n) {
            places.StoreChild(place, static_cast<int>(n), Rect(Place(n)));
        }
    }
    void ExpectPlacesAsStored(const char* place, const std::vector<QWidget*>& controls) {
        for (std::size_t n = 0; n < controls.size(); ++n) {
            EXPECT_EQ(controls[n]->geometry(), Place(n))
                << place << " control " << n << " (" << controls[n]->metaObject()->className()
                << " " << controls[n]->accessibleName().toStdString() << ")";
        }
    }
    // Wide and tall enough for any caption, one apart from the next.
    static QRect Place(std::size_t n) {
        const int i = static_cast<int>(n);
        return QRect(3 + i, 20 + 2 * i, 200 + i, 24 + i);
    }
    static app::Rect Rect(const QRect& r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }

    ::qorsa::test::TempFolder m_folder;
    platform::PathResolver m_paths{m_folder / "drive_c"};
    ::qorsa::test::NoProcesses m_noGame;
    ::qorsa::test::RecordingTransport m_transport{m_sent};
    std::unique_ptr<ClientRig> m_rig;
};

TEST_F(StoredPlacesTest, TheMainWindowAndTheRoomsListGetTheirControlsStoredPlacesBack) {
    CMainFrameDlg& main = StartMain();
    // The order the main window registered its controls in, its frame's last.
    const std::vector<QWidget*> mainControls = {main.MinimiseButton(),
                                                main.HideButton(),
                                                main.ZoomButton(),
                                                main.LoginButton(),
                                                main.StartButton(),
                                                main.Browser(),
                                                main.Ticker(),
                                                main.CancelReconnectButton(),
                                                main.ReconnectNowButton(),
                                                main.IconButton(),
                                                main.TitleStrip(),
                                                main.CloseButton(),
                                                main.OptionsButton(),
                                                main.Grip(),
                                                main.StatusLine()};
    StoreAsBefore("QORSA2.10", QRect(40, 30, 700, 520), mainControls);
    LogIn();
    ASSERT_EQ(main.geometry(), QRect(40, 30, 700, 520));
    ExpectPlacesAsStored("QORSA2.10", mainControls);

    // The rooms list, with a column the user had widened; its create room panel's anchor is the
    // one of its hidden buttons that carries neither the room window nor the password prompt.
    CRoomsDlg* rooms = m_rig->Factory().RoomsWindow();
    ASSERT_NE(rooms, nullptr);
    QWidget* createAnchor = nullptr;
    for (CPopupButton* b : rooms->findChildren<CPopupButton*>(Qt::FindDirectChildrenOnly)) {
        if (b != rooms->RoomWindow()->Owner() && b != rooms->PasswordPrompt()->Owner() &&
            b != rooms->OptionsButton()) {
            createAnchor = b;
        }
    }
    ASSERT_NE(createAnchor, nullptr);
    const std::vector<QWidget*> roomsControls = {rooms->RoomWindow()->Owner(),
                                                 rooms->PasswordPrompt()->Owner(),
                                                 createAnchor,
                                                 rooms->List(),
                                                 rooms->CreateButton(),
                                                 rooms->JoinButton(),
                                                 rooms->ViewButton(),
                                                 rooms->IconButton(),
                                                 rooms->TitleStrip(),
                                                 rooms->CloseButton(),
                                                 rooms->OptionsButton(),
                                                 rooms->Grip(),
                                                 rooms->StatusLine()};
    StoreAsBefore("Rooms5", QRect(10, 10, 400, 300), roomsControls);
    m_context->places.StoreColumnWidth("Rooms5", 3, 1, 123);
    CPopupButton* button = main.MenuPanel()->RoomsButton();
    ASSERT_FALSE(button->IsOpen());
    button->Toggle();
    ASSERT_EQ(button->Panel(), rooms);
    EXPECT_EQ(rooms->size(), QSize(400, 300));
    ExpectPlacesAsStored("Rooms5", roomsControls);
    EXPECT_EQ(rooms->List()->columnWidth(1), 123);
}

} // namespace
} // namespace qorsa::desktop::test
