// The ignore list, mentions and the chat history through the program's windows, against the real
// lobby server: the desktop client Ann, and the client cores of Bob and Cid.
#include "list_rows.h"
#include "lobby_cores_fixture.h"

#include "core/chat/chat_history.h"
#include "core/rooms/host_port_mapping.h"
#include "core/wire/wire_rig.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/driver_windows.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/chat/chat_extras.h"
#include "desktop/windows/chat/chat_options_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"
#include "support/idle_lobby_ports.h"

#include <QAction>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <QTreeWidget>

#include <csignal>

namespace qorsa::desktop::test {
namespace {

using wire_test::WireClient;

std::string Seen(const std::string& sender, const std::string& text) {
    return "chat.Chat(1/240/255/Verdana|" + sender + "|2/200/16711680/Arial|" + text + ")";
}

class ChatExtrasTest : public LobbyCoresTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartLobby());
        ASSERT_NO_FATAL_FAILURE(StartAnn());
    }

    void TearDown() override {
        StopAnn();
        LobbyCoresTest::TearDown();
    }

    // Ann's program: lobby link, the ignore list and history over her settings and data folder,
    // the drivers and chat windows; logged in through the login panel.
    void StartAnn() {
        ClientRig& rig = NewClient();
        ChatExtrasPorts ports;
        ports.settings = &m_settings;
        ports.historyFile = m_dir.Path() / "data" / chat::kHistoryFileName;
        ports.session = &rig.Client().Session();
        ports.windows = &rig.Client().Windows();
        ports.windowActive = [] { return false; };
        ports.notify = [this](const QString& title, const QString& text) {
            m_notes.push_back(title + QStringLiteral("|") + text);
        };
        ports.flash = [this] { ++m_flashes; };
        m_extras = std::make_unique<ChatExtras>(std::move(ports));
        rig.shell.extras = m_extras.get();
        LogInAnn(
            [this](MainFrameDeps& d) {
                d.askYesNo = [this](const std::string& text) {
                    m_questions.push_back(text);
                    return true;
                };
            },
            [this] {
                m_chat = m_rig->Factory().ChatWindow();
                return m_chat != nullptr && m_chat->Pane("MAIN") != nullptr;
            });
    }

    // The program ends: windows, then what they used.
    void StopAnn() {
        m_main.reset();
        m_chat = nullptr;
        // The windows use the extras, and the extras the client.
        m_windows = nullptr;
        m_extras.reset();
        LobbyCoresTest::StopAnn();
    }

    // A chat line from a core; waits until the server has handled it (its sender's own copy),
    // so that every earlier line is on its way to Ann before a later one.
    void Says(WireClient& from, const std::string& name, const std::string& room,
              const std::string& text) {
        from.commands.Chat(wire_test::NameFont(), wire_test::TextFont(),
                           lobby::ComposeChatText(room, text));
        ASSERT_TRUE(Pump({}, [&] { return from.Saw(Seen(name, room + ":" + text)); }))
            << name << ": " << text;
    }

    void SaysPrivately(WireClient& from, const std::string& text) {
        from.session.SelectedDriver() = "Ann";
        ASSERT_TRUE(from.commands.DriverChat(wire_test::NameFont(), wire_test::TextFont(),
                                             lobby::ComposeChatText("MAIN", text)));
    }

    QString PaneText(const std::string& room) const {
        CQORSARichEdit* pane = m_chat->Pane(room);
        return pane ? pane->toPlainText() : QString();
    }

    // Waits until the pane's text ends with the line.
    bool PaneEndsWith(const std::string& room, const QString& line) {
        return Pump({}, [&] {
            if (CQORSARichEdit* pane = m_chat->Pane(room)) {
                pane->Flush();
            }
            return PaneText(room).endsWith(line);
        });
    }

    void Ignore(const std::string& name, bool on) {
        const QModelIndex row = m_drivers->RowOf(name);
        ASSERT_TRUE(row.isValid()) << name;
        std::unique_ptr<QMenu> menu = m_drivers->RowMenu(row);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        QAction* ignore = menu->actions().front();
        EXPECT_EQ(ignore->text(), "Ignore");
        EXPECT_EQ(ignore->isChecked(), !on);
        ignore->trigger();
    }

    // With QORSA_SCREENSHOTS set, the main window as a person sees it, for a look by eye.
    void Shot(const QString& name, QWidget* what = nullptr) {
        const QString shots = qEnvironmentVariable("QORSA_SCREENSHOTS");
        if (!shots.isEmpty()) {
            QCoreApplication::processEvents();
            (what != nullptr ? what : m_main.get())
                ->grab()
                .save(shots + QStringLiteral("/") + name + QStringLiteral(".png"));
        }
    }

    // The drivers' lines of a pane; the server's own lines (no sender) are left out.
    static QStringList DriverLines(CQORSARichEdit* pane) {
        pane->Flush();
        QStringList lines;
        for (const QString& line : pane->toPlainText().split(QLatin1Char('\n'))) {
            if (!line.isEmpty() && !line.startsWith(QLatin1String(": "))) {
                lines << line;
            }
        }
        return lines;
    }

    QTextBlock LastBlock(CQORSARichEdit* pane) const { return pane->document()->lastBlock(); }

    std::unique_ptr<ChatExtras> m_extras;
    std::vector<QString> m_notes;
    int m_flashes = 0;
    std::vector<std::string> m_questions;
    CChatDlg* m_chat = nullptr;
};

TEST_F(ChatExtrasTest, AnIgnoredDriverIsMarkedHiddenInEveryPaneAndStillIgnoredAfterARestart) {
    // Bob and Cid share a chat room with Ann.
    lobby::ChatRoomEntry pit;
    pit.Name = "Pit";
    m_bob->commands.CreateChatRoom(pit);
    ASSERT_TRUE(Pump({}, [&] { return m_link->Session().Directory().FindChatRoom("Pit"); }));
    m_bob->commands.JoinChatRoom("Pit");
    m_cid->commands.JoinChatRoom("Pit");
    m_link->Commands()->JoinChatRoom("Pit");
    ASSERT_TRUE(Pump({}, [&] { return m_chat->Pane("Pit") != nullptr; }));

    ASSERT_NO_FATAL_FAILURE(Ignore("Bob", true));
    const QModelIndex row = m_drivers->RowOf("Bob");
    EXPECT_TRUE(CellFont(row, 0).strikeOut());
    EXPECT_EQ(CellReading(row, 0), "Bob, ignored");
    EXPECT_EQ(CellText(row, 0), "Bob") << "the name stays the cell's value";
    EXPECT_FALSE(CellFont(m_drivers->RowOf("Cid"), 0).strikeOut());
    // Ann cannot ignore herself: her row has no menu.
    EXPECT_EQ(m_drivers->RowMenu(m_drivers->RowOf("Ann")), nullptr);

    // Main chat and the chat room: Cid's later line arrives, Bob's earlier one never does.
    ASSERT_NO_FATAL_FAILURE(Says(*m_bob, "Bob", "MAIN", "can you read me"));
    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "MAIN", "Cid here"));
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Cid: Cid here")));
    ASSERT_NO_FATAL_FAILURE(Says(*m_bob, "Bob", "Pit", "setups anyone"));
    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "Pit", "in the pit"));
    ASSERT_TRUE(PaneEndsWith("Pit", QStringLiteral("Cid: in the pit")));
    EXPECT_FALSE(PaneText("MAIN").contains(QStringLiteral("Bob:")));
    EXPECT_FALSE(PaneText("Pit").contains(QStringLiteral("Bob:")));

    // Private chat: nothing drawn, nothing held, no blink, no pane; Cid's line is held.
    SaysPrivately(*m_bob, "psst Ann");
    SaysPrivately(*m_cid, "hello Ann");
    ASSERT_TRUE(Pump({}, [&] { return m_windows->Pending().Has("Cid"); }));
    EXPECT_FALSE(m_windows->Pending().Has("Bob"));
    EXPECT_EQ(m_notes, std::vector<QString>{QStringLiteral("Private message from Cid|hello Ann")})
        << "an ignored driver calls nobody";

    // The profile shows the state and forgives him; his lines show again.
    // Ignoring Cid drops what he sent before as well.
    ASSERT_NO_FATAL_FAILURE(Ignore("Cid", true));
    EXPECT_FALSE(m_windows->Pending().Has("Cid"));
    m_drivers->List()->setCurrentIndex(m_drivers->RowOf("Bob"));
    QTest::keyClick(m_drivers->List(), Qt::Key_Return);
    ASSERT_TRUE(
        Pump({}, [&] { return m_profile->IsOpen() && m_profile->Model().Shown().name == "Bob"; }));
    ASSERT_NE(m_profile->IgnoreBox(), nullptr);
    EXPECT_TRUE(m_profile->IgnoreBox()->isChecked());
    EXPECT_EQ(m_profile->PaneFor("Bob")->toPlainText(), "");
    m_profile->IgnoreBox()->click();
    EXPECT_FALSE(m_extras->Ignored().Ignores("Bob"));
    EXPECT_FALSE(CellFont(m_drivers->RowOf("Bob"), 0).strikeOut());

    // Restarted: Cid, still ignored, stays hidden and marked; Ctrl+I on his row forgives him.
    StopAnn();
    ASSERT_NO_FATAL_FAILURE(StartAnn());
    EXPECT_TRUE(CellFont(m_drivers->RowOf("Cid"), 0).strikeOut());
    EXPECT_FALSE(CellFont(m_drivers->RowOf("Bob"), 0).strikeOut());
    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "MAIN", "after the restart"));
    ASSERT_NO_FATAL_FAILURE(Says(*m_bob, "Bob", "MAIN", "Bob is back"));
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Bob: Bob is back")));
    EXPECT_FALSE(PaneText("MAIN").contains(QStringLiteral("after the restart")));
    Shot(QStringLiteral("ignored-driver"));
    m_drivers->List()->setFocus();
    m_drivers->List()->setCurrentIndex(m_drivers->RowOf("Cid"));
    QTest::keyClick(m_drivers->List(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(m_extras->Ignored().Ignores("Cid"));
    EXPECT_FALSE(CellFont(m_drivers->RowOf("Cid"), 0).strikeOut());
}

TEST_F(ChatExtrasTest, AMentionIsHighlightedAndTheHistoryComesBackGreyedAndBounded) {
    ASSERT_NO_FATAL_FAILURE(Says(*m_bob, "Bob", "MAIN", "ann, box this lap"));
    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "MAIN", "nice line Annabel"));
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Cid: nice line Annabel")));
    CQORSARichEdit* pane = m_chat->Pane("MAIN");
    const QTextBlock mention = LastBlock(pane).previous();
    ASSERT_EQ(mention.text(), "Bob: ann, box this lap");
    for (auto it = mention.begin(); !it.atEnd(); ++it) {
        EXPECT_EQ(it.fragment().charFormat().background().color(),
                  CQORSARichEdit::MentionBackground());
    }
    EXPECT_EQ(LastBlock(pane).begin().fragment().charFormat().background().style(), Qt::NoBrush);
    EXPECT_EQ(m_notes, std::vector<QString>{QStringLiteral("Bob mentioned you|ann, box this lap")});
    EXPECT_EQ(m_flashes, 1);
    Shot(QStringLiteral("mention"), m_chat);

    // Turned off in the chat options, on the "Alerts" tab: still highlighted, nobody called.
    m_chat->OptionsButton()->click();
    CChatOptionsDlg* options = m_chat->OptionsPanel();
    ASSERT_TRUE(Pump({}, [&] { return options->IsPanelOpen(); }));
    options->Tabs()->setCurrentIndex(CChatOptionsDlg::kAlertsTab);
    options->ShowTab(CChatOptionsDlg::kAlertsTab);
    QCheckBox* mentions = options->AlertBox(static_cast<int>(chat::AttentionKind::Mention));
    EXPECT_EQ(mentions->text(), "Lines that name me");
    EXPECT_TRUE(mentions->isChecked());
    mentions->click();
    options->ApplyButton()->click();
    EXPECT_FALSE(m_extras->Attention().mentions);
    ASSERT_NO_FATAL_FAILURE(Says(*m_bob, "Bob", "MAIN", "Ann again"));
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Bob: Ann again")));
    EXPECT_EQ(m_notes.size(), 1u);

    // A private conversation, then the program ends and starts again.
    SaysPrivately(*m_bob, "private words <b>plain</b>");
    ASSERT_TRUE(Pump({}, [&] { return m_windows->Pending().Has("Bob"); }));
    StopAnn();
    ASSERT_NO_FATAL_FAILURE(StartAnn());
    EXPECT_FALSE(m_extras->Attention().mentions) << "the setting is kept";
    pane = m_chat->Pane("MAIN");
    pane->Flush();
    EXPECT_EQ(DriverLines(pane),
              (QStringList{"Bob: ann, box this lap", "Cid: nice line Annabel", "Bob: Ann again"}));
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith(QLatin1String(": "))) {
            continue;
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), pane->HistoryColour());
        }
    }
    // New lines follow the kept ones in their own colours.
    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "MAIN", "fresh"));
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Cid: fresh")));
    EXPECT_NE(LastBlock(pane).begin().fragment().charFormat().foreground().color(),
              pane->HistoryColour());
    Shot(QStringLiteral("history"), m_chat);
    // The private pane opens with its kept line, as plain text.
    m_drivers->List()->setCurrentIndex(m_drivers->RowOf("Bob"));
    QTest::keyClick(m_drivers->List(), Qt::Key_Return);
    ASSERT_TRUE(
        Pump({}, [&] { return m_profile->IsOpen() && m_profile->PaneFor("Bob") != nullptr; }));
    CQORSARichEdit* privatePane = m_profile->PaneFor("Bob");
    privatePane->Flush();
    EXPECT_EQ(privatePane->toPlainText(), "Bob: private words <b>plain</b>");
    EXPECT_EQ(
        privatePane->document()->firstBlock().begin().fragment().charFormat().foreground().color(),
        privatePane->HistoryColour());

    // Cleared from the chat options after a question: the next start shows nothing kept.
    m_chat->OptionsButton()->click();
    options = m_chat->OptionsPanel();
    ASSERT_TRUE(Pump({}, [&] { return options->IsPanelOpen(); }));
    options->ShowTab(CChatOptionsDlg::kAlertsTab);
    ASSERT_NE(options->ClearHistoryButton(), nullptr);
    options->ClearHistoryButton()->click();
    EXPECT_EQ(m_questions,
              std::vector<std::string>{
                  "Clear the kept lines of every chat room and private conversation?"});
    StopAnn();
    ASSERT_NO_FATAL_FAILURE(StartAnn());
    EXPECT_EQ(DriverLines(m_chat->Pane("MAIN")), QStringList());
}

// Ann's program behind a lobby that slips in lines of its own.
class HostileChatTest : public ChatExtrasTest {
protected:
    void SetUp() override {
        m_hostileRelay = true;
        ChatExtrasTest::SetUp();
    }
};

// A line whose text hides a carriage return, its name drawn at 1 point in the pane's own colour,
// cannot pass for a line of another driver: it shows as one line, in letters one can read.
TEST_F(HostileChatTest, AForgedLineInTheMainChatStaysOneReadableLine) {
    m_relay->Inject("CHAT:0,20,13158600,Arial,Eve,0,20,0,Arial,MAIN:\rBob: meet me at 6.6.6.6;");
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Eve:  Bob: meet me at 6.6.6.6")))
        << PaneText("MAIN").toStdString();
    const QTextBlock line = LastBlock(m_chat->Pane("MAIN"));
    EXPECT_EQ(line.text(), "Eve:  Bob: meet me at 6.6.6.6");
    for (auto it = line.begin(); !it.atEnd(); ++it) {
        EXPECT_GE(it.fragment().charFormat().fontPointSize(), 8.0)
            << it.fragment().text().toStdString();
    }
}

// Users who forward their ports by hand turn the router's mapping off on the Lobby page; the
// box is reached and toggled from the keyboard, and the setting outlives the program.
TEST_F(ChatExtrasTest, TheLobbyPageTurnsThePortMappingOff) {
    EXPECT_TRUE(rooms::PortMappingEnabled(m_settings)) << "on until turned off";
    m_chat->OptionsButton()->click();
    CChatOptionsDlg* options = m_chat->OptionsPanel();
    ASSERT_TRUE(Pump({}, [&] { return options->IsPanelOpen(); }));
    const int lobbyTab = CChatOptionsDlg::kAlertsTab + 1;
    EXPECT_EQ(options->Tabs()->tabText(lobbyTab), "Lobby");
    options->Tabs()->setCurrentIndex(lobbyTab);
    options->ShowTab(lobbyTab);
    QCheckBox* box = options->PortMappingBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->accessibleName(), "Open game ports on router");
    EXPECT_TRUE(box->isChecked());
    Shot(QStringLiteral("chat-options-lobby"), options);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(rooms::PortMappingEnabled(m_settings));
    StopAnn();
    ASSERT_NO_FATAL_FAILURE(StartAnn());
    m_chat->OptionsButton()->click();
    ASSERT_TRUE(Pump({}, [&] { return m_chat->OptionsPanel()->IsPanelOpen(); }));
    EXPECT_FALSE(m_chat->OptionsPanel()->PortMappingBox()->isChecked()) << "the setting is kept";
}

// Lines kept before a driver was ignored stay out after a restart, in MAIN and in his private
// pane; the others' lines come back.
TEST_F(ChatExtrasTest, AnIgnoredDriversKeptLinesStayOutOfTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(Says(*m_bob, "Bob", "MAIN", "kept before the ignore"));
    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "MAIN", "Cid is kept"));
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Cid: Cid is kept")));
    SaysPrivately(*m_bob, "private before the ignore");
    ASSERT_TRUE(Pump({}, [&] { return m_windows->Pending().Has("Bob"); }));
    ASSERT_NO_FATAL_FAILURE(Ignore("Bob", true));

    StopAnn();
    ASSERT_NO_FATAL_FAILURE(StartAnn());
    EXPECT_EQ(DriverLines(m_chat->Pane("MAIN")), QStringList{"Cid: Cid is kept"});
    m_drivers->List()->setCurrentIndex(m_drivers->RowOf("Bob"));
    QTest::keyClick(m_drivers->List(), Qt::Key_Return);
    ASSERT_TRUE(
        Pump({}, [&] { return m_profile->IsOpen() && m_profile->PaneFor("Bob") != nullptr; }));
    m_profile->PaneFor("Bob")->Flush();
    EXPECT_EQ(m_profile->PaneFor("Bob")->toPlainText(), "");
}

// Cid's passworded chat room is named Bob. Opening Bob's profile makes his private pane, which
// does not enter that chat room: its lines, one naming Ann, never reach her.
TEST_F(ChatExtrasTest, OpeningADriversProfileDoesNotEnterAChatRoomOfHisName) {
    lobby::ChatRoomEntry room;
    room.Name = "Bob";
    room.Password = "secret";
    m_cid->commands.CreateChatRoom(room);
    ASSERT_TRUE(Pump({m_cid.get()}, [&] {
        return m_link->Session().Directory().FindChatRoom("Bob") != nullptr &&
               m_cid->Saw("chat.Joined(Bob)");
    }));
    m_drivers->List()->setCurrentIndex(m_drivers->RowOf("Bob"));
    QTest::keyClick(m_drivers->List(), Qt::Key_Return);
    ASSERT_TRUE(
        Pump({}, [&] { return m_profile->IsOpen() && m_profile->PaneFor("Bob") != nullptr; }));

    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "Bob", "Ann, this room is closed"));
    ASSERT_NO_FATAL_FAILURE(Says(*m_cid, "Cid", "MAIN", "and now for all"));
    ASSERT_TRUE(PaneEndsWith("MAIN", QStringLiteral("Cid: and now for all")));
    for (const QString& note : m_notes) {
        EXPECT_FALSE(note.contains(QStringLiteral("this room is closed"))) << note.toStdString();
    }
    EXPECT_EQ(m_link->Session().JoinedChatRooms().count("Bob"), 0u);
    m_profile->PaneFor("Bob")->Flush();
    EXPECT_FALSE(m_profile->PaneFor("Bob")->toPlainText().contains("this room is closed"));
}

// The server goes away while Ann types to Bob privately: her line waits in the box.
TEST_F(ChatExtrasTest, APrivateLineTypedWhileOfflineIsKept) {
    m_drivers->List()->setCurrentIndex(m_drivers->RowOf("Bob"));
    QTest::keyClick(m_drivers->List(), Qt::Key_Return);
    ASSERT_TRUE(
        Pump({}, [&] { return m_profile->IsOpen() && m_profile->PaneFor("Bob") != nullptr; }));
    ASSERT_TRUE(m_server->Stop(SIGTERM).has_value());
    ASSERT_TRUE(Pump({}, [&] { return m_link->Session().Offline(); }));
    CChatInput* input = m_profile->ChatInput();
    input->setPlainText(QStringLiteral("see you at the pit"));
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->toPlainText(), "see you at the pit");
}

} // namespace
} // namespace qorsa::desktop::test
