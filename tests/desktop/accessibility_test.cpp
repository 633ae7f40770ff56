// What a screen reader and a keyboard user get from the login, registration and main windows and
// the menu panels: a name for every control (through Qt's accessibility interfaces, which Qt
// publishes over AT-SPI), skinned buttons pressed from the keyboard, Tab in reading order, Escape
// closing a panel.
#include "desktop_fixture.h"

#include "desktop/accounts/login_dlg.h"
#include "desktop/ui/mouse_button.h"
#include "desktop/ui/news_ticker.h"
#include "desktop/ui/popup_button.h"
#include "desktop/ui/qorsa_main_dlg.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace qorsa::desktop::test {
namespace {

// Roles of things that hold controls rather than being one.
bool IsContainer(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Grouping:
    case QAccessible::Pane:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::Border:
    case QAccessible::NoRole:
        return true;
    default:
        return false;
    }
}

// "Class 'text'" of each shown control of `window` that a screen reader would read without a name.
std::vector<std::string> Unnamed(QWidget* window) {
    std::vector<std::string> unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible()) {
            continue;
        }
        // Parts of composite controls speak through their control.
        if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()) != nullptr ||
            qobject_cast<QComboBox*>(w->parentWidget()) != nullptr ||
            qobject_cast<QScrollBar*>(w) != nullptr) {
            continue;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a == nullptr || IsContainer(a->role())) {
            continue;
        }
        if (a->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed.push_back(std::string(w->metaObject()->className()) + " '" +
                              w->objectName().toStdString() + "'");
        }
    }
    return unnamed;
}

TEST_F(DesktopTest, EveryControlOfTheLoginRegistrationAndMainWindowsHasAName) {
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    CLoginDlg* login = main.LoginPanel();
    login->RegisterButton()->click();
    CRegisterDlg* reg = login->RegisterPanel();
    ASSERT_TRUE(reg->isVisible());

    EXPECT_EQ(Unnamed(&main), std::vector<std::string>{});
    EXPECT_EQ(Unnamed(login), std::vector<std::string>{});
    EXPECT_EQ(Unnamed(reg), std::vector<std::string>{});
    // Edits are named by their labels, icon buttons by their tooltips.
    auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(login->NameEdit()), "Name");
    EXPECT_EQ(name(login->PasswordEdit()), "Password");
    EXPECT_EQ(name(reg->ConfirmEdit()), "Confirm Password");
    EXPECT_EQ(name(reg->DownloadBox()), "Download Speed");
    EXPECT_EQ(name(main.HideButton()), "Hide in the notification area");
    EXPECT_EQ(name(main.CloseButton()), "Close");

    login->RegisterButton()->click();
    LogIn();
    main.StartPanel()->Create();
    CQORSAMainDlg* menu = main.MenuPanel();
    ASSERT_NE(menu, nullptr);
    menu->Owner()->click();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(Unnamed(&main), std::vector<std::string>{});
    EXPECT_EQ(Unnamed(main.StartPanel()), std::vector<std::string>{});
    EXPECT_EQ(Unnamed(menu), std::vector<std::string>{});
    EXPECT_EQ(name(menu->RoomsButton()), "View Open Rooms");
}

TEST_F(DesktopTest, SkinnedButtonsTakeFocusAndAnswerSpaceAndEnter) {
    CMainFrameDlg& main = StartMain();
    LogIn();
    CQORSAMainDlg* menu = main.MenuPanel();
    ASSERT_NE(menu, nullptr);
    CPopupButton* rooms = menu->RoomsButton();
    menu->Owner()->click();
    ASSERT_TRUE(rooms->isVisible());
    EXPECT_TRUE(rooms->focusPolicy() & Qt::TabFocus);

    QSignalSpy clicks(rooms, &QAbstractButton::clicked);
    QTest::keyClick(rooms, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(rooms->IsOpen());
    // The menu closes itself after use; open it again for the second key.
    menu->Owner()->click();
    QTest::keyClick(rooms, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(rooms->IsOpen());
    // The news ticker pauses and starts again from the keyboard as it does from a click.
    ASSERT_TRUE(main.Ticker()->Model().IsRunning());
    QTest::keyClick(main.Ticker(), Qt::Key_Space);
    EXPECT_FALSE(main.Ticker()->Model().IsRunning());
    QTest::keyClick(main.Ticker(), Qt::Key_Space);
    EXPECT_TRUE(main.Ticker()->Model().IsRunning());
    // Buttons that only drag the window and the status line are no stops for Tab.
    EXPECT_EQ(main.TitleStrip()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(main.Grip()->focusPolicy(), Qt::NoFocus);
}

// The Tab stops of `window`'s own focus chain from `first` on, by accessible name.
std::vector<std::string> TabStops(QWidget* first, QWidget* window, std::size_t count) {
    std::vector<std::string> stops;
    QWidget* w = first;
    while (stops.size() < count) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && window->isAncestorOf(w)) {
            stops.push_back(
                QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString());
        }
        w = w->nextInFocusChain();
        if (w == first) {
            break;
        }
    }
    return stops;
}

TEST_F(DesktopTest, TabFollowsTheReadingOrderAndEscapeClosesAPanel) {
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    CLoginDlg* login = main.LoginPanel();
    EXPECT_EQ(
        TabStops(login->NameEdit(), login, 5),
        (std::vector<std::string>{"Name", "Password", " Save Password", "Login", "Register"}));

    login->RegisterButton()->click();
    CRegisterDlg* reg = login->RegisterPanel();
    EXPECT_EQ(
        TabStops(reg->ConfirmEdit(), reg, 7),
        (std::vector<std::string>{"Confirm Password", "Real Name", "E-Mail Address", "Country",
                                  "Upload Speed", "Download Speed", "Register New Driver"}));

    QTest::keyClick(reg->EmailEdit(), Qt::Key_Escape);
    EXPECT_FALSE(login->RegisterButton()->IsOpen());
    EXPECT_FALSE(reg->isVisible());
    EXPECT_TRUE(login->isVisible());
    QTest::keyClick(login->NameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(main.LoginButton()->IsOpen());
    // The main window itself is no panel: Escape leaves the program open.
    QTest::keyClick(&main, Qt::Key_Escape);
    EXPECT_TRUE(main.isVisible());
}

} // namespace
} // namespace qorsa::desktop::test
