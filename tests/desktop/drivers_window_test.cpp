// The drivers window, the driver profile and private chat against the real lobby server: the
// desktop client Ann and the client cores of Bob and Cid.
#include "list_rows.h"
#include "lobby_cores_fixture.h"

#include "core/wire/wire_rig.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/driver_windows.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop/windows/accounts/drivers_model.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/accounts/teams_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"
#include "support/fifo_watch.h"
#include "support/idle_lobby_ports.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

namespace qorsa::desktop::test {
namespace {

using wire_test::WireClient;

class DriversWindowTest : public LobbyCoresTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        const std::string db = Db();
        ASSERT_EQ(qorsa::test::RunProgram(qorsa::test::LobbydBinary(),
                                          {"--db", db, "--add-team", "Blue", "--team-admin", "Ann",
                                           "--team-members", "Ann"}),
                  0);
        ASSERT_EQ(qorsa::test::RunProgram(qorsa::test::LobbydBinary(),
                                          {"--db", db, "--add-team", "Red", "--team-admin", "Bob",
                                           "--team-members", "Bob Cid Dan"}),
                  0);
        // A team whose names are markup.
        ASSERT_EQ(
            qorsa::test::RunProgram(qorsa::test::LobbydBinary(),
                                    {"--db", db, "--add-team", "<u>Rogues</u>", "--team-admin",
                                     "<i>Eve</i>", "--team-members", "<i>Eve</i> <b>Fay</b>"}),
            0);
        ASSERT_NO_FATAL_FAILURE(StartLobby());
        NewClient().shell.balloon = [this](const std::string& t) { m_balloons.push_back(t); };
        ASSERT_NO_FATAL_FAILURE(LogInAnn(
            [this](MainFrameDeps& d) {
                d.send = [this](const std::string& c) {
                    m_sent.push_back(c);
                    m_link->Send(c);
                };
            },
            [] { return true; }));
    }

    // Clicks the driver's row; with `twice`, a person's double click (a press and release, then
    // the double click).
    void Click(const std::string& driver, bool twice = false) {
        const QModelIndex row = m_drivers->RowOf(driver);
        ASSERT_TRUE(row.isValid()) << driver;
        QTreeView* list = m_drivers->List();
        list->scrollTo(row);
        const QPoint at = list->visualRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice) {
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }
    }

    // Opens the driver's profile with a double click on his row, and waits for it.
    void OpenProfileOf(const std::string& driver) {
        ASSERT_NO_FATAL_FAILURE(Click(driver, true));
        ASSERT_TRUE(Pump({}, [&] {
            return m_profile->IsOpen() && m_profile->Model().Shown().name == driver;
        })) << driver;
    }

    void Say(WireClient& from, const std::string& to, const std::string& text) {
        from.session.SelectedDriver() = to;
        ASSERT_TRUE(from.commands.DriverChat(wire_test::NameFont(), wire_test::TextFont(),
                                             lobby::ComposeChatText("MAIN", text)));
    }

    QStringList Names() const {
        QStringList names;
        const QAbstractItemModel* rows = m_drivers->List()->model();
        for (int i = 0; i < rows->rowCount(); ++i) {
            names << rows->index(i, 0).data().toString();
        }
        return names;
    }

    std::vector<std::string> m_balloons;
};

// A rewritten row tells its views which cells read differently, so a status change repaints
// the status and not the row, and a line that changes nothing repaints nothing.
TEST(DriversModelTest, ARewrittenRowReportsTheCellsThatChanged) {
    App();
    accounts::DriverRow base;
    base.name = "Bob";
    base.status = "CHAT";
    base.icon = accounts::StatusIcon::Chat;
    struct Case {
        const char* what;
        std::function<void(accounts::DriverRow&)> change;
        int first;
        int last;
    };
    const Case cases[] = {
        {"nothing", [](accounts::DriverRow&) {}, -1, -1},
        {"the status text", [](accounts::DriverRow& r) { r.status = "Back at 9"; }, 1, 1},
        {"status and icon",
         [](accounts::DriverRow& r) {
             r.status = "RACING";
             r.icon = accounts::StatusIcon::Racing;
         },
         0, 1},
        {"the room", [](accounts::DriverRow& r) { r.room = "Sunday Cup"; }, 2, 2},
        {"the fifth game flag", [](accounts::DriverRow& r) { r.flags[4] = true; }, 7, 7},
        {"ignored", [](accounts::DriverRow& r) { r.ignored = true; }, 0, 0},
        {"dimmed: every cell's colour", [](accounts::DriverRow& r) { r.dimmed = true; }, 0, 11},
    };
    for (const Case& c : cases) {
        DriversModel model(accounts::kDriversColumns, nullptr);
        model.Put(base);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        accounts::DriverRow changed = base;
        c.change(changed);
        model.Put(changed);
        if (c.first < 0) {
            EXPECT_EQ(changes.size(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(changes.size(), 1) << c.what;
        EXPECT_EQ(changes[0][0].toModelIndex(), model.index(0, c.first)) << c.what;
        EXPECT_EQ(changes[0][1].toModelIndex(), model.index(0, c.last)) << c.what;
    }
}

TEST_F(DriversWindowTest, ListsTheDriversOnlineWithTheirColumns) {
    EXPECT_EQ(Names(), (QStringList{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(m_drivers->windowTitle(), "  3 Drivers Online");
    // Without a status line of his own a driver shows what he is doing.
    EXPECT_EQ(CellText(m_drivers->RowOf("Bob"), 1), "CHAT");
    QTreeView* list = m_drivers->List();
    ASSERT_EQ(list->model()->columnCount(), 12);
    EXPECT_EQ(list->model()->headerData(3, Qt::Horizontal).toString(), "G");
    EXPECT_EQ(list->model()->headerData(7, Qt::Horizontal).toString(), "s");
    // The layout's widths are the least; an icon column grows to show its icon whole.
    EXPECT_EQ(list->columnWidth(0), 75);
    EXPECT_GE(list->columnWidth(10), 20);
    EXPECT_GE(list->columnWidth(10), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(10));
    // A driver who logs out leaves the list.
    m_cid->commands.Logout();
    ASSERT_TRUE(Pump({}, [&] { return Names() == QStringList{"Ann", "Bob"}; }));
    EXPECT_EQ(m_drivers->windowTitle(), "  2 Drivers Online");
}

TEST_F(DriversWindowTest, PrivateLinesWaitUntilTheSendersProfileOpens) {
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Cid"));
    EXPECT_EQ(m_profile->PageTexts(), (QStringList{"Profile", "Chat", "Lap Records"}));
    ASSERT_NE(m_profile->PaneFor("Cid"), nullptr);

    Say(*m_bob, "Ann", "first; line");
    Say(*m_bob, "Ann", "second line");
    auto& pending = m_windows->Pending();
    ASSERT_TRUE(Pump({}, [&] { return pending.Has("Bob") && pending.Rings("Bob") > 0; }));
    ASSERT_TRUE(Pump({}, [&] {
        auto copy = pending;
        return copy.Take("Bob").lines.size() == 2;
    }));
    // Not drawn while Cid is shown, and Bob has no pane yet.
    EXPECT_EQ(m_profile->PaneFor("Cid")->toPlainText(), "");
    EXPECT_EQ(m_profile->PaneFor("Bob"), nullptr);

    // Bob's row blinks and rings three times at most.
    for (int i = 0; i < 8; ++i) {
        m_drivers->BlinkStep();
    }
    EXPECT_EQ(pending.Rings("Bob"), 3);
    EXPECT_EQ(m_drivers->RingCount(), 3);
    // A blink says nothing to a screen reader: the name is read with the waiting lines.
    const auto reading = [&](const std::string& name) {
        return CellReading(m_drivers->RowOf(name), 0);
    };
    EXPECT_EQ(reading("Bob"), "Bob, private message waiting");
    EXPECT_EQ(reading("Cid"), "Cid");
    // Both chat: the same icon, unless Bob's is blanked by the blink.
    const auto iconLikeCids = [&] {
        return CellIcon(m_drivers->RowOf("Bob"), 0).pixmap(16).toImage() ==
               CellIcon(m_drivers->RowOf("Cid"), 0).pixmap(16).toImage();
    };
    if (iconLikeCids()) {
        m_drivers->BlinkStep();
    }
    EXPECT_FALSE(iconLikeCids()) << "the blink blanks the icon every other step";
    // Each step changes Bob's icon cell alone, so only that cell is drawn again.
    QSignalSpy changes(&m_drivers->Model(), &QAbstractItemModel::dataChanged);
    m_drivers->BlinkStep();
    m_drivers->BlinkStep();
    ASSERT_EQ(changes.size(), 2);
    for (const QList<QVariant>& change : changes) {
        const QModelIndex bob = m_drivers->RowOf("Bob");
        EXPECT_EQ(change.at(0).toModelIndex(), bob);
        EXPECT_EQ(change.at(1).toModelIndex(), bob);
        EXPECT_EQ(change.at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
    }

    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Bob"));
    ASSERT_NE(m_profile->PaneFor("Bob"), nullptr);
    EXPECT_EQ(m_profile->PaneFor("Bob")->toPlainText(), "Bob: first, line\nBob: second line");
    EXPECT_FALSE(pending.Has("Bob"));
    EXPECT_EQ(m_profile->CurrentPane(), m_profile->PaneFor("Bob"));
    // Read, the row stops blinking with its icon shown and reads as before.
    m_drivers->BlinkStep();
    EXPECT_TRUE(iconLikeCids());
    EXPECT_EQ(reading("Bob"), "Bob");

    // A line from the driver on screen is drawn at once.
    Say(*m_bob, "Ann", "third");
    ASSERT_TRUE(Pump({}, [&] {
        return m_profile->PaneFor("Bob")->toPlainText().endsWith(QLatin1String("Bob: third"));
    }));
    EXPECT_FALSE(pending.Has("Bob"));
}

TEST_F(DriversWindowTest, APrivateLineWithTheDriversListClosedShowsOnTheMainWindowAndTheTray) {
    // The list closed with its close button, the main window the one in front.
    m_drivers->CloseButton()->click();
    ASSERT_FALSE(m_drivers->IsOpen());
    m_main->activateWindow();
    EXPECT_EQ(m_main->TitleStrip()->text(), "QORSA 2");

    Say(*m_bob, "Ann", "are you there?");
    ASSERT_TRUE(Pump({}, [&] { return m_windows->Pending().Has("Bob"); }));
    EXPECT_EQ(m_main->TitleStrip()->text(), "QORSA 2 - Private message waiting from Bob");
    EXPECT_EQ(m_main->windowTitle(), "QORSA 2 - Private message waiting from Bob");
    EXPECT_EQ(m_main->TrayIcon()->toolTip(), PlainToolTip(m_main->windowTitle()));
    Say(*m_cid, "Ann", "<b>me too</b>");
    ASSERT_TRUE(Pump({}, [&] { return m_windows->Pending().Has("Cid"); }));
    EXPECT_EQ(m_main->TitleStrip()->text(), "QORSA 2 - Private messages waiting from Bob and Cid");

    // Read in the profiles, one after the other: the sign follows and then goes.
    m_main->MenuPanel()->Owner()->Open();
    m_main->MenuPanel()->DriversButton()->click();
    ASSERT_TRUE(m_drivers->IsOpen());
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Bob"));
    EXPECT_EQ(m_main->TitleStrip()->text(), "QORSA 2 - Private message waiting from Cid");
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Cid"));
    ASSERT_TRUE(Pump({}, [&] { return !m_windows->Pending().Has("Cid"); }));
    EXPECT_EQ(m_main->TitleStrip()->text(), "QORSA 2");
    EXPECT_EQ(m_main->TrayIcon()->toolTip(), PlainToolTip(QStringLiteral("QORSA 2")));
}

TEST_F(DriversWindowTest, OwnLineComesBackIntoThePartnersPane) {
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Bob"));
    m_profile->SelectPage(QStringLiteral("Chat"));
    m_link->Session().CurrentChatRoom() = "MAIN";
    CChatInput* input = m_profile->ChatInput();
    input->setPlainText(QStringLiteral("hi bob"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->toPlainText(), "");
    ASSERT_TRUE(Pump({}, [&] {
        return m_profile->PaneFor("Bob")->toPlainText() == QLatin1String("Ann: hi bob") &&
               m_bob->Saw("private.Line(DRIVER_CHAT|Ann,0,200,0,Arial,Ann,0,200,0,Arial,MAIN:hi "
                          "bob)");
    })) << m_profile->PaneFor("Bob")->toPlainText().toStdString();
    // The copy that came back was drawn, not held.
    EXPECT_FALSE(m_windows->Pending().Has("Ann"));
    EXPECT_FALSE(m_windows->Pending().Has("Bob"));
}

TEST_F(DriversWindowTest, ActiveChatFilterFollowsTheCurrentChatRoom) {
    lobby::ChatRoomEntry pit;
    pit.Name = "Pit";
    m_bob->commands.CreateChatRoom(pit);
    ASSERT_TRUE(Pump({}, [&] { return m_link->Session().Directory().FindChatRoom("Pit"); }));
    m_bob->commands.ActiveChatRoom("Pit");
    ASSERT_TRUE(Pump({}, [&] {
        const auto* bob = m_link->Session().Directory().FindDriver("Bob");
        return bob != nullptr && bob->ChatRoom == "Pit";
    }));

    lobby::LobbyCommands& commands = *m_link->Commands();
    commands.ActiveChatRoom("MAIN");
    m_drivers->FilterBox()->setCurrentIndex(1);
    EXPECT_EQ(Names(), (QStringList{"Ann", "Cid"}));
    EXPECT_EQ(m_drivers->windowTitle(), "  2 Drivers Online");

    // Ann goes to Pit: the list follows, and her own row comes back with her new chat room.
    commands.ActiveChatRoom("Pit");
    ASSERT_TRUE(Pump({}, [&] {
        return Names() == QStringList{"Ann", "Bob"};
    })) << Names().join(',').toStdString();
    // Cid joining Pit appears without a rebuild.
    m_cid->commands.ActiveChatRoom("Pit");
    ASSERT_TRUE(Pump({}, [&] { return Names() == QStringList{"Ann", "Bob", "Cid"}; }));

    // Leaving Pit makes MAIN current again.
    ASSERT_TRUE(commands.LeaveChatRoom("Pit"));
    ASSERT_TRUE(Pump({}, [&] { return Names() == QStringList{"Ann"}; }))
        << Names().join(',').toStdString();

    m_drivers->FilterBox()->setCurrentIndex(0);
    EXPECT_EQ(Names(), (QStringList{"Ann", "Bob", "Cid"}));
}

TEST_F(DriversWindowTest, MyProfileRefusesAStatusWithAColon) {
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Ann"));
    EXPECT_EQ(m_profile->PageTexts(), QStringList{"My Profile"});
    // Pre-filled from her own entry.
    EXPECT_EQ(m_profile->EmailEdit()->text(), "Ann@example.org");
    EXPECT_EQ(m_profile->StatusEdit()->text(), "");

    m_profile->StatusEdit()->setText(QStringLiteral("Away: back at 9"));
    m_profile->SetStatusButton()->click();
    EXPECT_EQ(m_messages, std::vector<std::string>{"Status contains invalid characters"});

    m_profile->EmailEdit()->setText(QStringLiteral("ann;x@example.org"));
    m_profile->UpdateProfileButton()->click();
    EXPECT_EQ(m_messages.back(), "E-Mail Address contains invalid characters");

    // A status that passes reaches the others.
    m_profile->StatusEdit()->setText(QStringLiteral("Back at 9"));
    m_profile->SetStatusButton()->click();
    ASSERT_TRUE(Pump({}, [&] {
        const auto* ann = m_bob->session.Directory().FindDriver("Ann");
        return ann != nullptr && ann->ServerStatus == "Back at 9";
    }));
    // Her row shows the line she set; the icon stays that of her activity.
    ASSERT_TRUE(Pump({}, [&] { return CellText(m_drivers->RowOf("Ann"), 1) == "Back at 9"; }));
    EXPECT_EQ(m_link->Session().Directory().FindDriver("Ann")->UserStatus, "CHAT");
    EXPECT_EQ(m_messages.size(), 2u);
}

TEST_F(DriversWindowTest, TheTitleBarButtonSetsTheStatusOnlyOnMyProfile) {
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Ann"));
    m_profile->StatusEdit()->setText(QStringLiteral("Back at 9"));
    m_profile->TitleSetButton()->click();
    EXPECT_FALSE(m_profile->IsOpen());
    ASSERT_TRUE(Pump({}, [&] {
        const auto* ann = m_bob->session.Directory().FindDriver("Ann");
        return ann != nullptr && ann->ServerStatus == "Back at 9";
    }));

    // On Bob's profile it only closes: her status stays.
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Bob"));
    m_profile->TitleSetButton()->click();
    EXPECT_FALSE(m_profile->IsOpen());
    // A line after it: once Bob has it, anything sent before it has reached him too.
    m_link->Session().SelectedDriver() = "Bob";
    ASSERT_TRUE(m_link->Commands()->DriverChat(wire_test::NameFont(), wire_test::TextFont(),
                                               lobby::ComposeChatText("MAIN", "after")));
    ASSERT_TRUE(Pump({}, [&] {
        for (const auto& call : m_bob->log.Calls()) {
            if (call.rfind("private.Line(DRIVER_CHAT|Ann,", 0) == 0 &&
                call.find("MAIN:after") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(m_bob->session.Directory().FindDriver("Ann")->ServerStatus, "Back at 9");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DriversWindowTest, CornerButtonNeedsASelectedDriver) {
    m_drivers->List()->clearSelection();
    m_drivers->List()->setCurrentIndex(QModelIndex());
    m_drivers->OptionsButton()->click();
    EXPECT_EQ(m_messages, std::vector<std::string>{"Select driver before opening options"});
    EXPECT_FALSE(m_profile->IsOpen());

    Click("Cid");
    EXPECT_EQ(m_link->Session().SelectedDriver(), "Cid");
    EXPECT_FALSE(m_profile->IsOpen());
    m_drivers->OptionsButton()->click();
    ASSERT_TRUE(Pump({}, [&] { return m_profile->Model().Shown().name == "Cid"; }));
    EXPECT_TRUE(m_profile->IsOpen());
    EXPECT_EQ(m_profile->Browser()->Address(), "http://partner/profiles/profile.php?id=3");
    m_drivers->OptionsButton()->click();
    EXPECT_FALSE(m_profile->IsOpen());
    EXPECT_EQ(m_link->Session().SelectedDriver(), "");
}

TEST_F(DriversWindowTest, TeamsWindowShowsTheTeamsTheLobbySent) {
    m_main->MenuPanel()->TeamsButton()->click();
    CTeamsDlg* teams = m_windows->Teams();
    ASSERT_NE(teams, nullptr);
    ASSERT_TRUE(teams->IsOpen());
    QTreeWidget* list = teams->List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    auto row = [&](int i) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) {
            cells << list->topLevelItem(i)->text(c);
        }
        return cells.join('|');
    };
    EXPECT_EQ(row(0), "1|Red|Bob|3");
    EXPECT_EQ(row(1), "2|<u>Rogues</u>|<i>Eve</i>|2");
    EXPECT_EQ(row(2), "3|Blue|Ann|1");
    EXPECT_EQ(list->topLevelItem(0)->toolTip(3), "Bob Cid Dan");
    QTest::keyClick(teams, Qt::Key_Escape);
    EXPECT_FALSE(teams->IsOpen());
}

TEST_F(DriversWindowTest, ClosingTheDriversWindowClosesTheProfileAndForgetsTheDriver) {
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Cid"));
    EXPECT_EQ(m_link->Session().SelectedDriver(), "Cid");
    QTest::keyClick(m_drivers, Qt::Key_Escape);
    EXPECT_FALSE(m_drivers->IsOpen());
    EXPECT_FALSE(m_profile->IsOpen());
    EXPECT_EQ(m_link->Session().SelectedDriver(), "");
    // A line from Cid now waits for his profile.
    Say(*m_cid, "Ann", "still there?");
    ASSERT_TRUE(Pump({}, [&] { return m_windows->Pending().Has("Cid"); }));
}

// What a person sees of a tooltip: the text its rich text comes to.
QString ToolTipAsSeen(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A driver whose name, status and words are markup, and a team whose names are: every view that
// shows them shows them as typed, and no view opens the local files his pictures name (pipes
// that tell when they are opened; a view that opened one would otherwise hang).
TEST_F(DriversWindowTest, HostileWordsShowAsTypedAndOpenNoFile) {
    qorsa::test::FifoWatch namePipe("/tmp/q", 4);
    qorsa::test::FifoWatch textPipe(m_dir.Path() / "pipe");
    // The longest name the rules allow.
    const std::string name = "<img src=" + namePipe.Path() + ">";
    ASSERT_EQ(name.size(), 20u);
    const std::string status = "<b>busy</b><img src=" + textPipe.Path() + ">";
    const std::string line = "<img src=\"file://" + textPipe.Path() + "\"> &amp <i>hi</i>";
    std::unique_ptr<WireClient> eve = Online(name);
    ASSERT_TRUE(eve->commands.SetStatus(status));
    ASSERT_TRUE(Pump({eve.get()}, [&] {
        const QModelIndex row = m_drivers->RowOf(name);
        return row.isValid() && CellText(row, 1) == QString::fromStdString(status);
    }));
    Say(*eve, "Ann", line);
    ASSERT_TRUE(Pump({eve.get()}, [&] { return m_windows->Pending().Has(name); }));
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf(name));
    ASSERT_TRUE(Pump({eve.get()}, [&] { return m_profile->PaneFor(name) != nullptr; }));
    m_main->MenuPanel()->TeamsButton()->click();
    CTeamsDlg* teams = m_windows->Teams();
    ASSERT_TRUE(teams != nullptr && teams->IsOpen());

    // Every label of the window that shows the text is plain, and shows it whole.
    auto labelsShow = [](QWidget* window, const QString& text) {
        int showing = 0;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().contains(text)) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
                ++showing;
            }
        }
        return showing > 0;
    };
    const QString qName = QString::fromStdString(name);
    const QString qStatus = QString::fromStdString(status);
    const QString qLine = QString::fromStdString(line);
    struct View {
        const char* what;
        std::function<bool()> showsAsTyped;
    };
    const std::vector<View> views = {
        {"drivers list: name and status",
         [&] {
             const QModelIndex row = m_drivers->RowOf(name);
             return row.isValid() && CellText(row, 0) == qName && CellText(row, 1) == qStatus;
         }},
        {"driver profile: login name", [&] { return labelsShow(m_profile, qName); }},
        {"private chat pane",
         [&] { return m_profile->PaneFor(name)->toPlainText().contains(qLine); }},
        {"teams list and members tooltip",
         [&] {
             QTreeWidgetItem* row = teams->List()->topLevelItem(1);
             return row->text(1) == "<u>Rogues</u>" &&
                    ToolTipAsSeen(row->toolTip(3)) == "<i>Eve</i> <b>Fay</b>";
         }},
    };
    for (const View& view : views) {
        EXPECT_TRUE(view.showsAsTyped()) << view.what;
    }
    // Drawn as a person would see them, the tooltip shown too.
    const QString shots = qEnvironmentVariable("QORSA_SHOT_DIR");
    const std::vector<std::pair<QWidget*, QString>> windows = {
        {m_drivers, "drivers"}, {m_profile, "profile"}, {teams, "teams"}};
    for (const auto& [window, shot] : windows) {
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            image.save(shots + "/hostile_" + shot + ".png");
        }
    }
    QToolTip::showText(QPoint(10, 10), teams->List()->topLevelItem(1)->toolTip(3), teams);
    QToolTip::hideText();

    // A message box that quotes the driver.
    QString boxText;
    Qt::TextFormat boxFormat = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            boxText = box->text();
            boxFormat = box->textFormat();
            box->grab();
            box->accept();
        }
    });
    ShowPlainMessage(nullptr, QMessageBox::Information, QStringLiteral("QORSA 2"),
                     qName + QStringLiteral(" says ") + qLine);
    EXPECT_EQ(boxText, qName + QStringLiteral(" says ") + qLine);
    EXPECT_EQ(boxFormat, Qt::PlainText);

    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(namePipe.Opened());
    EXPECT_FALSE(textPipe.Opened());
}

// Ann's program behind a lobby that slips in messages of its own, with chat limits high enough
// for a flood.
class HostileLobbyTest : public DriversWindowTest {
protected:
    void SetUp() override {
        m_hostileRelay = true;
        m_lobbyArgs = {"--chat-per-second", "100000", "--chat-burst", "100000"};
        DriversWindowTest::SetUp();
    }
};

// A driver who writes while his profile is closed: his newest lines wait, the oldest are dropped
// beyond the cap, and his pane says so when it opens.
TEST_F(HostileLobbyTest, HeldLinesAreCappedAndThePaneSaysSo) {
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Cid"));
    const int sent = static_cast<int>(accounts::PendingPrivateLines::kMaxLinesPerSender) + 3;
    for (int i = 0; i < sent; ++i) {
        Say(*m_bob, "Ann", "line " + std::to_string(i));
    }
    auto& pending = m_windows->Pending();
    ASSERT_TRUE(Pump({}, [&] {
        auto copy = pending;
        const auto held = copy.Take("Bob").lines;
        return !held.empty() && held.back().Text == "Bob:line " + std::to_string(sent - 1);
    }));
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Bob"));
    QTextDocument* pane = m_profile->PaneFor("Bob")->document();
    ASSERT_EQ(pane->blockCount(), 101);
    EXPECT_EQ(pane->firstBlock().text(),
              QStringLiteral(": ") + QString::fromStdString(accounts::DroppedLinesNotice(3)));
    EXPECT_EQ(pane->findBlockByNumber(1).text(), "Bob: line 3");
    EXPECT_EQ(pane->lastBlock().text(), "Bob: line 102");
    EXPECT_FALSE(pending.Has("Bob"));
    if (const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        m_profile->SelectPage(QStringLiteral("Chat"));
        m_profile->PaneFor("Bob")->moveCursor(QTextCursor::Start);
        m_profile->grab().save(dir + "/profile_held_lines.png");
    }
}

// A private line whose text hides line ends, and whose name is drawn at 1 point, cannot pass for
// lines of another driver: it shows as one line in readable letters.
TEST_F(HostileLobbyTest, ALineEndInAPrivateLineStartsNoLine) {
    m_relay->Inject("DRIVER_CHAT:Ann,0,20,13158600,Arial,Bob,0,20,0,Arial,MAIN:hi\r\nCid: "
                    "forged\rCid: again\vCid: and again;");
    auto& pending = m_windows->Pending();
    ASSERT_TRUE(Pump({}, [&] { return pending.Has("Bob"); }));
    ASSERT_NO_FATAL_FAILURE(OpenProfileOf("Bob"));
    QTextDocument* pane = m_profile->PaneFor("Bob")->document();
    EXPECT_EQ(pane->blockCount(), 1);
    EXPECT_EQ(pane->firstBlock().text(), "Bob: hi  Cid: forged Cid: again Cid: and again");
    for (auto it = pane->firstBlock().begin(); !it.atEnd(); ++it) {
        EXPECT_GE(it.fragment().charFormat().fontPointSize(), 8.0)
            << it.fragment().text().toStdString();
    }
}

} // namespace
} // namespace qorsa::desktop::test
