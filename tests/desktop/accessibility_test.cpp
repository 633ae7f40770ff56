// What a screen reader and a keyboard user get from every window: a name for every control
// (through Qt's accessibility interfaces, which Qt publishes over AT-SPI), captions kept apart
// from values, lists and combo boxes chosen through the accessibility selection, skinned buttons
// pressed from the keyboard, Tab in reading order, Escape closing a panel.
#include "desktop_fixture.h"
#include "every_window_fixture.h"
#include "list_rows.h"

#include "desktop/widgets/accessible.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_base_dlg.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop/windows/accounts/game_profiles_dlg.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/rooms/room_dlg.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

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
    case QAccessible::LayeredPane:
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
        // Parts of composite controls speak through their control; a tab bar is read as its
        // tabs (Qt names it after the current one).
        if (qobject_cast<QTabBar*>(w) != nullptr ||
            qobject_cast<QAbstractScrollArea*>(w->parentWidget()) != nullptr ||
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

// The window whose control `w` is: its nearest skinned-window ancestor (panels are children of
// the main window, but each is a window of its own).
const QWidget* OwnerWindow(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (qobject_cast<const CQORSABaseDlg*>(p) != nullptr) {
            return p;
        }
    }
    return nullptr;
}

QString Caption(const QString& text) {
    return QString(text).remove(QLatin1Char('&')).simplified();
}

QString TextOf(QAccessibleInterface* a) {
    QAccessibleTextInterface* t = a->textInterface();
    return t == nullptr ? QStringLiteral("<no text>") : t->text(0, t->characterCount());
}

// What a screen reader could not read in `window`: a value control whose name is not its caption
// (the label whose buddy it is, else its own accessible name) or whose value is not readable as
// its value and text; a control the keyboard cannot reach. "Class 'caption': fault" each.
std::vector<std::string> ReadingFaults(QWidget* window) {
    std::vector<std::string> faults;
    auto fault = [&](QWidget* w, const QString& caption, const QString& what) {
        faults.push_back(std::string(w->metaObject()->className()) + " '" + caption.toStdString() +
                         "': " + what.toStdString());
    };
    std::map<QWidget*, QString> captions;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            captions[label->buddy()] = Caption(label->text());
        }
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || OwnerWindow(w) != window) {
            continue;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A caption set as the accessible name is more precise than the label beside it
        // ("Name font" for the "Font" of the "Name" page).
        const auto found = captions.find(w);
        const QString caption = !w->accessibleName().isEmpty() || found == captions.end()
                                    ? Caption(w->accessibleName())
                                    : found->second;
        const QString name = a->text(QAccessible::Name);
        const QString value = a->text(QAccessible::Value);
        auto expectValue = [&](const QString& shown, bool asText) {
            if (name != caption || caption.isEmpty()) {
                fault(w, caption, "named '" + name + "'");
            }
            if (value != shown) {
                fault(w, caption, "value '" + value + "' instead of '" + shown + "'");
            }
            if (asText && TextOf(a) != shown) {
                fault(w, caption, "text '" + TextOf(a) + "' instead of '" + shown + "'");
            }
        };
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            expectValue(box->currentText(), true);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label that shows a value under a caption; a plain caption reads as itself, as
            // drawn (no mnemonic marker).
            if (!caption.isEmpty()) {
                expectValue(label->text(), true);
            } else if (label->buddy() != nullptr && name != Caption(label->text())) {
                fault(w, Caption(label->text()), "named '" + name + "'");
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            expectValue(edit->echoMode() == QLineEdit::Normal ? edit->text() : value, false);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            expectValue(spin->text(), false);
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
            if (qobject_cast<QScrollBar*>(w) == nullptr) {
                QAccessibleValueInterface* v = a->valueInterface();
                if (name.isEmpty()) {
                    fault(w, caption, QStringLiteral("unnamed"));
                }
                if (v == nullptr || v->currentValue().toInt() != slider->value()) {
                    fault(w, caption, QStringLiteral("value not readable"));
                }
            }
        }
        // Whatever takes input is reached with Tab.
        const bool input = qobject_cast<QAbstractButton*>(w) != nullptr ||
                           qobject_cast<QComboBox*>(w) != nullptr ||
                           qobject_cast<QLineEdit*>(w) != nullptr ||
                           qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
                           (qobject_cast<QAbstractSlider*>(w) != nullptr &&
                            qobject_cast<QScrollBar*>(w) == nullptr) ||
                           (qobject_cast<QAbstractItemView*>(w) != nullptr &&
                            qobject_cast<QHeaderView*>(w) == nullptr);
        const bool dragOnly = qobject_cast<CMouseButton*>(w) != nullptr ||
                              w->testAttribute(Qt::WA_TransparentForMouseEvents);
        if (input && !dragOnly && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == 0) {
            fault(w, name, QStringLiteral("not reached with Tab"));
        }
    }
    return faults;
}

// Chooses row `row` of a list through the accessibility selection, as assistive technology does.
void SelectThroughAccessibility(QWidget* list, int row) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    if (auto* box = qobject_cast<QComboBox*>(list)) {
        a = a->child(0);
    }
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->tableInterface(), nullptr);
    // A tree's accessible rows are its laid-out rows, laid out after a rebuild once events run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->tableInterface()->selectRow(row));
}

TEST_F(EveryWindowTest, EveryWindowReadsCaptionsAndValuesAndIsReachedByKeyboard) {
    std::vector<std::string> seen;
    VisitEveryWindow([&](const std::string& window, QWidget& w) {
        seen.push_back(window);
        EXPECT_EQ(Unnamed(&w), std::vector<std::string>{}) << window;
        EXPECT_EQ(ReadingFaults(&w), std::vector<std::string>{}) << window;
        if (window == "room") {
            // The title names the room; its name is said with it too.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Description),
                      "Ann's");
        }
        // The title strip reads as the window's title bar, not as one more button named like
        // the button that opened the window.
        if (auto* base = qobject_cast<CQORSABaseDlg*>(&w); base && base->TitleStrip()) {
            QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(base->TitleStrip());
            EXPECT_EQ(strip->role(), QAccessible::TitleBar) << window;
            EXPECT_EQ(strip->text(QAccessible::Name), base->TitleStrip()->text()) << window;
            EXPECT_TRUE(strip->actionInterface() == nullptr ||
                        strip->actionInterface()->actionNames().isEmpty())
                << window;
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"main",
                                              "start",
                                              "menu",
                                              "chat",
                                              "chat options",
                                              "chat options page 2",
                                              "chat options page 3",
                                              "chat options page 4",
                                              "chat room password",
                                              "drivers",
                                              "driver profile",
                                              "driver profile of another, Profile",
                                              "driver profile of another, Chat",
                                              "driver profile of another, Lap Records",
                                              "teams",
                                              "game profiles",
                                              "browser",
                                              "rooms list",
                                              "room password",
                                              "create room page 1",
                                              "create room page 2",
                                              "create room page 3",
                                              "create room page 4",
                                              "track download",
                                              "track download on a narrow main window",
                                              "rooms list with a room",
                                              "room",
                                              "room drivers"}));
}

// The faults the walk is there to find, as Qt's own interfaces give them: a value label speaking
// only its caption or only its value, a combo box named by its entry, a list the keyboard skips.
TEST_F(DesktopTest, TheReadingWalkFindsValuesAndCaptionsLostToEachOther) {
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    CLoginDlg* login = main.LoginPanel();
    ASSERT_EQ(ReadingFaults(login), std::vector<std::string>{});
    UninstallAccessibleFactory();
    auto* caption = new QLabel(QStringLiteral("Login Name"), login);
    auto* value = new QLabel(QStringLiteral("Ann"), login);
    caption->setBuddy(value);
    auto* named = new QLabel(QStringLiteral("Bob"), login);
    named->setAccessibleName(QStringLiteral("Driver"));
    auto* gameCaption = new QLabel(QStringLiteral("&Game"), login);
    auto* game = new QComboBox(login);
    game->addItem(QStringLiteral("F1 2002"));
    gameCaption->setBuddy(game);
    auto* list = new QTreeWidget(login);
    list->setAccessibleName(QStringLiteral("Drivers"));
    list->setFocusPolicy(Qt::NoFocus);
    const std::vector<QWidget*> added{caption, value, named, gameCaption, game, list};
    for (QWidget* w : added) {
        w->show();
    }
    EXPECT_EQ(ReadingFaults(login), (std::vector<std::string>{
                                        "QLabel 'Login Name': named 'Ann'",
                                        "QLabel 'Login Name': value '' instead of 'Ann'",
                                        "QLabel 'Login Name': text '<no text>' instead of 'Ann'",
                                        "QLabel 'Driver': value '' instead of 'Bob'",
                                        "QLabel 'Driver': text '<no text>' instead of 'Bob'",
                                        "QComboBox 'Game': named 'F1 2002'",
                                        "QComboBox 'Game': text '<no text>' instead of 'F1 2002'",
                                        "QTreeWidget 'Drivers': not reached with Tab",
                                    }));
    // The program's interfaces read them right; only the list stays out of reach.
    InstallAccessibleFactory();
    for (QWidget* w : added) {
        QAccessible::deleteAccessibleInterface(
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(w)));
    }
    EXPECT_EQ(ReadingFaults(login),
              std::vector<std::string>{"QTreeWidget 'Drivers': not reached with Tab"});
}

// Choosing through the accessibility selection acts as choosing with the pointer: the entry
// becomes current, and the registration sends it.
TEST_F(DesktopTest, RegistrationListsAreChosenThroughTheAccessibilitySelection) {
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    CLoginDlg* login = main.LoginPanel();
    login->NameEdit()->setText(QStringLiteral("Ann"));
    login->PasswordEdit()->setText(QStringLiteral("pw"));
    login->RegisterButton()->click();
    CRegisterDlg* reg = login->RegisterPanel();
    reg->ConfirmEdit()->setText(QStringLiteral("pw"));
    SelectThroughAccessibility(reg->CountryBox(), 5);
    SelectThroughAccessibility(reg->UploadBox(), 8);
    SelectThroughAccessibility(reg->DownloadBox(), 11);
    EXPECT_EQ(reg->UploadBox()->currentIndex(), 8);
    auto* upload = QAccessible::queryAccessibleInterface(reg->UploadBox());
    EXPECT_EQ(upload->text(QAccessible::Name), "Upload Speed");
    EXPECT_EQ(upload->text(QAccessible::Value), reg->UploadBox()->itemText(8));
    reg->RegisterNewDriverButton()->click();
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0], "REGISTER:Ann,pw,,," +
                             std::to_string(reg->CountryBox()->itemData(5).toInt()) +
                             ",1024000-8192000");
    // A list that is not enabled is not chosen from outside either.
    reg->UploadBox()->setEnabled(false);
    SelectThroughAccessibility(reg->UploadBox(), 2);
    EXPECT_EQ(reg->UploadBox()->currentIndex(), 8);
    // The keyboard still chooses as before.
    reg->DownloadBox()->setEnabled(true);
    reg->DownloadBox()->setFocus();
    QTest::keyClick(reg->DownloadBox(), Qt::Key_Up);
    EXPECT_EQ(reg->DownloadBox()->currentIndex(), 10);
}

// Opens the game profiles window from the lobby menu.
CGameProfilesDlg* OpenGameProfiles(CQORSAMainDlg& menu) {
    menu.Owner()->click();
    menu.GameProfilesButton()->click();
    return static_cast<CGameProfilesDlg*>(menu.GameProfilesButton()->Panel());
}

TEST_F(EveryWindowTest, ListsOfTheLobbyWindowsAreChosenThroughTheAccessibilitySelection) {
    CQORSAMainDlg* menu = m_main->MenuPanel();
    ASSERT_NE(menu, nullptr);
    // The game profiles window takes a class chosen from outside as a click on it: the vehicle
    // list follows the class.
    CGameProfilesDlg* profiles = OpenGameProfiles(*menu);
    ASSERT_NE(profiles, nullptr);
    QComboBox* mods = profiles->ModList();
    const int f12002 = mods->findText(QStringLiteral("F1 2002"));
    const int other = f12002 == 0 ? 1 : 0;
    SelectThroughAccessibility(mods, other);
    EXPECT_EQ(mods->currentIndex(), other);
    EXPECT_EQ(profiles->Logic().State().mods.selected, other);
    SelectThroughAccessibility(mods, f12002);
    EXPECT_EQ(profiles->Logic().State().mods.selected, f12002);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(mods)->text(QAccessible::Name), "Mod");
    menu->GameProfilesButton()->click();

    // The drivers list: the driver chosen from outside is the one whose profile opens.
    menu->Owner()->click();
    menu->DriversButton()->click();
    auto* drivers = static_cast<CDriversDlg*>(menu->DriversButton()->Panel());
    ASSERT_TRUE(Wait([&] { return RowCount(drivers->List()) > 0; }));
    SelectThroughAccessibility(drivers->List(), 0);
    EXPECT_EQ(drivers->List()->currentIndex().row(), 0);
    drivers->OptionsButton()->click();
    EXPECT_EQ(m_messages, std::vector<std::string>{});
    ASSERT_NE(drivers->Profile(), nullptr);
    EXPECT_TRUE(drivers->Profile()->IsPanelOpen());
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

// Qt's warnings while it lives: a tab order Qt refuses is only reported this way.
class WarningRecorder {
public:
    WarningRecorder() {
        s_warnings.clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                s_warnings.push_back(text.toStdString());
            });
    }
    ~WarningRecorder() { qInstallMessageHandler(m_previous); }
    std::vector<std::string> Containing(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& w : s_warnings) {
            if (w.find(part) != std::string::npos) {
                found.push_back(w);
            }
        }
        return found;
    }

private:
    static inline std::vector<std::string> s_warnings;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(DesktopTest, TabFollowsTheReadingOrderAndEscapeClosesAPanel) {
    const WarningRecorder warnings;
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
    // No link of the order was refused (a drop-down list lives in a window of its own).
    EXPECT_EQ(warnings.Containing("setTabOrder"), std::vector<std::string>{});
}

TEST_F(EveryWindowTest, TabRunsThroughTheMainAndGameProfilesWindowsInTheirOrder) {
    const WarningRecorder warnings;
    // The title row's buttons in the order they stand, then the page and the bottom row.
    EXPECT_EQ(TabStops(m_main->ZoomButton(), m_main.get(), 7),
              (std::vector<std::string>{"Zoom", "Minimise", "Hide in the notification area",
                                        "Close", "QORSA page", "Options", "News"}));
    CQORSAMainDlg* menu = m_main->MenuPanel();
    ASSERT_NE(menu, nullptr);
    CGameProfilesDlg* profiles = OpenGameProfiles(*menu);
    ASSERT_NE(profiles, nullptr);
    // The choices in the order a newcomer makes them; the save on the title row comes after.
    EXPECT_EQ(TabStops(profiles->ModList(), profiles, 6),
              (std::vector<std::string>{"Mod", "Browse", "Game Profile Name", "Class", "Vehicle",
                                        "Save and close"}));
    EXPECT_EQ(warnings.Containing("setTabOrder"), std::vector<std::string>{});
}

} // namespace
} // namespace qorsa::desktop::test
