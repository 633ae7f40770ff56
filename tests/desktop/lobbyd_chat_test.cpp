// The chat window of two programs against the real lobby server.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/chat/chat_format.h"
#include "core/chat/chat_links.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/chat/chat_options_dlg.h"
#include "desktop/windows/chat/chat_room_panels.h"
#include "support/fifo_watch.h"
#include "support/idle_lobby_ports.h"
#include "support/lobbyd_process.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

namespace qorsa::desktop::test {
namespace {

// One running program: its settings, main window, lobby link and chat window.
struct Client {
    // The settings are filled by a test between construction and Start(), so a program can be
    // given stored choices before its window reads them.
    test_support::InMemorySettings settings;
    SkinLibrary& skin;
    // Made in Start() from `settings` and `skin`. It is declared before `rig` and `main`, so the
    // window that is handed a reference to it goes first.
    std::unique_ptr<ShellContext> context;
    PageFetcher fetcher;
    MarkingProtector protector;
    ::qorsa::test::NoProcesses processes;
    // The rig is given the addresses of the fetcher, settings and processes, so those three must
    // be declared above it: members are built from the top down and destroyed from the bottom up.
    ClientRig rig{{&fetcher, &settings, &processes}};
    // `link` and `appearance` point into the rig and are valid just as long as it is. Changing
    // `appearance` in a test changes what this client sends.
    LobbyLink* link = &rig.Link();
    chat::ChatAppearance& appearance = rig.Client().Appearance();
    std::unique_ptr<CMainFrameDlg> main;
    // Collects the texts the main window would put in a message box, so a test can read them and
    // no modal box stops the run.
    std::vector<std::string> messages;
    std::vector<QString> links;
    // A plain pointer, set by Start() once the window exists. A test that deletes or rebuilds the
    // window has to set it again itself.
    CChatDlg* chat = nullptr;

    // The page fetcher must name the lobby's port before Start() brings up the window. The shell's
    // callbacks capture `this`, so a Client must stay at one address, which is why the fixture
    // holds it by pointer.
    Client(SkinLibrary& s, int port) : skin(s) {
        fetcher.ServeLobbyAt(port);
        rig.shell.protector = &protector;
        rig.shell.openLink = [this](const QString& url) { links.push_back(url); };
    }
    // The main window goes first by hand. Left to member order, `messages` and `links` would be
    // destroyed before it, and its callbacks write to them.
    ~Client() { main.reset(); }

    // Brings the program from nothing to a driver in MAIN: window, registration, login, chat pane,
    // room list. Each step waits for the one before it, because the server answers later than the
    // call returns. It returns void since ASSERT_TRUE can be used only in such functions.
    void Start(const std::string& name) {
        context = std::make_unique<ShellContext>(settings, skin);
        context->fade = false;
        main =
            rig.ShowMainWindow(*context, [this](const std::string& t) { messages.push_back(t); });
        ASSERT_TRUE(WaitUntil([this] { return main->LoginButton()->IsOpen(); }));
        lobby::Registration form{name, "pw",    "Real " + name, name + "@example.org",
                                 3,    "56000", "512000"};
        ASSERT_TRUE(link->Commands()->Register(form));
        // The login uses the account just asked for, so it has to wait until the status line
        // confirms that the server made it.
        ASSERT_TRUE(WaitUntil(
            [this] { return main->StatusText() == "User Created. You can now login to QORSA"; }));
        CLoginDlg* login = main->LoginPanel();
        login->NameEdit()->setText(QString::fromStdString(name));
        login->PasswordEdit()->setText(QStringLiteral("pw"));
        login->LoginButton()->click();
        ASSERT_TRUE(WaitUntil([this] { return main->IsLoggedIn(); }));
        // The server asks every new driver into MAIN; the window shows its pane.
        ASSERT_TRUE(WaitUntil([this] {
            // The pointer is fetched again on each poll, because the factory may have no window
            // yet. Once the wait succeeds, `chat` is set and has a MAIN pane.
            chat = rig.Factory().ChatWindow();
            return chat != nullptr && chat->Pane("MAIN") != nullptr;
        }));
        // The list is filled separately from the panes, and Row() finds nothing before it has
        // rows.
        ASSERT_TRUE(WaitUntil([this] { return chat->RoomsList()->topLevelItemCount() > 0; }));
    }

    // Sends a line by key events, as a person would, to whichever room is current. It returns
    // before the line has been to the server, so callers wait for the text to show up in a pane.
    void Type(const QString& text) {
        chat->Input()->setFocus();
        QTest::keyClicks(chat->Input(), text);
        QTest::keyClick(chat->Input(), Qt::Key_Return);
    }

    // Finds a room by its whole name in the first column, or null when it is not listed. The item
    // belongs to the list, so tests look it up afresh instead of keeping it.
    QTreeWidgetItem* Row(const QString& name) const {
        const auto found = chat->RoomsList()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }

    // A chat line is one text block, so the last block is the newest line. Without a pane for the
    // room the result is empty, which lets a wait start before the pane exists.
    QString LastLine(const std::string& room) const {
        CQORSARichEdit* pane = chat->Pane(room);
        return pane ? pane->document()->lastBlock().text() : QString();
    }
};

// Two complete programs, Ann's and Bob's, on one server process. Each test gets a new server with
// an empty database in its own temporary folder, so the same two names can be registered every
// time.
class LobbydChatTest : public ::testing::Test {
protected:
    // The application object comes first because Qt cannot build widgets without one. Ann is fully
    // in MAIN before Bob starts.
    void SetUp() override {
        App();
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the clients
        // then ask the server process which one it got.
        m_server = std::make_unique<::qorsa::test::LobbydProcess>(
            ::qorsa::test::LobbydBinary(),
            std::vector<std::string>{"--port", "0", "--db", (m_dir.Path() / "lobby.db").string(),
                                     "--fast-hash"});
        ASSERT_TRUE(m_server->Running());
        ann = std::make_unique<Client>(m_skin, m_server->LobbyPort());
        bob = std::make_unique<Client>(m_skin, m_server->LobbyPort());
        ann->Start("Ann");
        bob->Start("Bob");
    }
    // The programs end while the server is still up, so no window sees its connection drop during
    // the shutdown.
    void TearDown() override {
        bob.reset();
        ann.reset();
        m_server.reset();
    }

    ::qorsa::test::TempFolder m_dir;
    // Both clients keep a reference to this one library, so it must be declared before them and
    // outlive them.
    SkinLibrary m_skin;
    std::unique_ptr<::qorsa::test::LobbydProcess> m_server;
    std::unique_ptr<Client> ann;
    std::unique_ptr<Client> bob;
};

TEST_F(LobbydChatTest, TypedLineArrivesInTheOtherMainPaneWithTheSendersFonts) {
    // The fields are mask, effects, height, colour and face. The height is in twentieths of a
    // point: 240 arrives as 12 points. The colour has red in its lowest byte, so 255 is pure red
    // and 16711680 (0xFF0000) is pure blue.
    ann->appearance.name = {chat::kChatFormatMask, chat::kEffectBold, 240, 255, "Verdana"};
    ann->appearance.text = {chat::kChatFormatMask, chat::kEffectItalic, 200, 16711680, "Arial"};
    EXPECT_EQ(ann->chat->windowTitle(), "QORSA - Chat - MAIN");
    ann->Type(QStringLiteral("hi there; see www.qorsa.net ok"));
    // A semicolon travels as a comma.
    const QString expected = QStringLiteral("Ann: hi there, see www.qorsa.net ok");
    ASSERT_TRUE(WaitUntil([&] { return bob->LastLine("MAIN") == expected; }));
    EXPECT_TRUE(WaitUntil([&] { return ann->LastLine("MAIN") == expected; }));
    EXPECT_EQ(ann->chat->Input()->toPlainText(), "");

    CQORSARichEdit* pane = bob->chat->Pane("MAIN");
    EXPECT_EQ(bob->chat->ShownPane(), pane);
    QTextBlock block = pane->document()->lastBlock();
    std::vector<QTextFragment> parts;
    // Qt keeps one fragment for each run of equal formatting. The line splits into "Ann: " in the
    // name font, "hi there, see " in the text font, the link, and " ok", which makes the four
    // parts checked below.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        parts.push_back(it.fragment());
    }
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].text(), "Ann: ");
    EXPECT_EQ(parts[0].charFormat().fontFamilies().toStringList(), QStringList{"Verdana"});
    EXPECT_EQ(parts[0].charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(parts[0].charFormat().fontPointSize(), 12.0);
    EXPECT_EQ(parts[0].charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(parts[1].charFormat().fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_TRUE(parts[1].charFormat().fontItalic());
    EXPECT_EQ(parts[1].charFormat().foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(parts[2].text(), "www.qorsa.net");
    EXPECT_TRUE(parts[2].charFormat().fontUnderline());

    // A left click on the link asks for it in the browser.
    bob->chat->resize(bob->chat->size());
    QTextCursor at(pane->document());
    // A cursor position counts from the start of the document, so the block's own position is
    // added. "qorsa" stands at 23 in the line and the link starts at 19, which puts the click
    // inside the link and not on its edge.
    at.setPosition(block.position() + static_cast<int>(block.text().indexOf("qorsa")));
    // The click goes to the viewport, since that is the widget that takes mouse events and
    // cursorRect() is in its coordinates.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->cursorRect(at).center());
    EXPECT_EQ(bob->links, std::vector<QString>{"http://www.qorsa.net"});
}

// The chat rooms are the client's: lines that come while the chat window is closed, and while it
// is gone altogether, are in its panes when it opens; a window made again starts where the last
// one was.
TEST_F(LobbydChatTest, LinesThatCameWhileTheWindowWasClosedOrGoneShowWhenItOpens) {
    // The button outlives the window it opens, so it is kept here to attach the second window to
    // after the first is deleted.
    CPopupButton* button = ann->chat->Owner();
    ASSERT_NE(button, nullptr);
    const chat::ChatRooms& rooms = ann->rig.Client().ChatRooms();
    // Set while the first window's panes already exist, and those go on without times: the first
    // check below expects plain "Bob: while closed". Only the panes of the second window show
    // "[hh:mm]".
    ann->appearance.showTimes = true;
    // Looks in the client's rooms and not in a pane, so it can tell that a line has arrived while
    // there is no window to show it.
    const auto kept = [&](const std::string& text) {
        const std::vector<lobby::ChatLineFields> lines = rooms.PaneLines("MAIN");
        return !lines.empty() && lines.back().Text == text;
    };
    button->Close();
    bob->Type(QStringLiteral("while closed"));
    ASSERT_TRUE(WaitUntil([&] { return kept("while closed"); }));
    button->Open();
    EXPECT_TRUE(WaitUntil([&] { return ann->LastLine("MAIN") == "Bob: while closed"; }));

    button->Close();
    delete ann->chat;
    // Until the new window is stored here, LastLine(), Row() and Type() must not be called on Ann,
    // as they use this pointer unchecked.
    ann->chat = nullptr;
    bob->Type(QStringLiteral("while gone"));
    ASSERT_TRUE(WaitUntil([&] { return kept("while gone"); }));
    ann->chat = static_cast<CChatDlg*>(ann->rig.Factory().BuildChatWindow(*ann->context, button));
    button->Attach(ann->chat, false, false);
    button->Open();
    ASSERT_NE(ann->chat->Pane("MAIN"), nullptr);
    // Its panes are made with the times on, so each kept line starts with the time it came.
    const QRegularExpression gone(QStringLiteral("^\\[\\d\\d:\\d\\d\\] Bob: while gone$"));
    EXPECT_TRUE(WaitUntil([&] { return gone.match(ann->LastLine("MAIN")).hasMatch(); }))
        << ann->LastLine("MAIN").toStdString();
    const QString text = ann->chat->Pane("MAIN")->toPlainText();
    // This line had been shown only in the deleted window, so finding it here proves that the new
    // pane was filled from the client's rooms.
    EXPECT_TRUE(text.contains("Bob: while closed")) << text.toStdString();
    EXPECT_EQ(ann->chat->ShownPane(), ann->chat->Pane("MAIN"));
    EXPECT_EQ(ann->chat->windowTitle(), "QORSA - Chat - MAIN");
    ASSERT_NE(ann->Row("MAIN"), nullptr);
    EXPECT_EQ(ann->Row("MAIN")->data(0, Qt::AccessibleDescriptionRole).toString(), "joined");
    // And it takes part as the first one did.
    ann->Type(QStringLiteral("back"));
    EXPECT_TRUE(WaitUntil([&] { return bob->LastLine("MAIN") == "Ann: back"; }));
    // Ann's new pane puts the time before the line, so only its end is compared. Bob's pane has no
    // times and is compared whole.
    EXPECT_TRUE(WaitUntil([&] { return ann->LastLine("MAIN").endsWith("Ann: back"); }));
    if (const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR"); !dir.isEmpty()) {
        ann->chat->raise();
        ann->chat->grab().save(dir + "/chat-made-again.png");
    }
}

TEST_F(LobbydChatTest, PasswordedRoomIsCreatedJoinedWithItsPasswordAndLeft) {
    // Created by Ann through the create panel; the server's announcement makes her join.
    ann->chat->CreateButton()->click();
    CCreateChatRoomDlg* create = ann->chat->CreatePanel();
    ASSERT_TRUE(ann->chat->CreateButton()->IsOpen());
    // A one-letter name is refused in the program itself: the message is there at once, with no
    // wait, and the panel stays open for the next try.
    create->NameEdit()->setText(QStringLiteral("A"));
    create->AcceptButton()->click();
    EXPECT_EQ(ann->messages, std::vector<std::string>{"Room name is not valid"});
    create->NameEdit()->setText(QStringLiteral("Pit Lane"));
    create->PasswordEdit()->setText(QStringLiteral("s3cret"));
    create->DescriptionEdit()->setText(QStringLiteral("Setups"));
    create->StartupEdit()->setPlainText(QStringLiteral("Welcome to the pits"));
    create->AcceptButton()->click();
    // The panel closes as soon as the form is accepted, while the pane comes only with the
    // server's answer and has to be waited for.
    EXPECT_FALSE(ann->chat->CreateButton()->IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return ann->chat->Pane("Pit Lane") != nullptr; }));
    // The startup message is shown like a chat line with an empty sender, hence the text that
    // begins with ": ".
    EXPECT_TRUE(WaitUntil(
        [&] { return ann->LastLine("Pit Lane") == QStringLiteral(": Welcome to the pits"); }));
    EXPECT_EQ(ann->chat->windowTitle(), "QORSA - Chat - Pit Lane");
    EXPECT_EQ(ann->link->Session().CurrentChatRoom(), "Pit Lane");

    // Bob sees the row; selecting it asks for the password and keeps MAIN selected.
    ASSERT_TRUE(WaitUntil([&] { return bob->Row("Pit Lane") != nullptr; }));
    QTreeWidget* list = bob->chat->RoomsList();
    // MAIN is selected first so that choosing the other row is a real change of the current item,
    // which is what makes the list react.
    list->setCurrentItem(bob->Row("MAIN"));
    list->setCurrentItem(bob->Row("Pit Lane"));
    EXPECT_TRUE(bob->chat->PasswordButton()->IsOpen());
    EXPECT_EQ(bob->chat->PasswordPanel()->windowTitle(), "QORSA - Pit Lane Passworded");
    EXPECT_EQ(list->currentItem(), bob->Row("MAIN"));
    EXPECT_EQ(bob->chat->Pane("Pit Lane"), nullptr);
    bob->chat->PasswordPanel()->PasswordEdit()->setText(QStringLiteral("wrong"));
    bob->chat->PasswordPanel()->AcceptButton()->click();
    // Accepting closes the panel whatever was typed; a wrong password shows up later, as a line in
    // MAIN.
    EXPECT_FALSE(bob->chat->PasswordButton()->IsOpen());
    // The lobby keeps the password: it checks the typed one and says why it refuses.
    EXPECT_TRUE(WaitUntil([&] { return bob->LastLine("MAIN").contains("password is not right"); }));
    EXPECT_EQ(bob->chat->Pane("Pit Lane"), nullptr);

    // The selection had gone back to MAIN, so choosing the row again is a change once more and
    // brings the password panel back.
    list->setCurrentItem(bob->Row("Pit Lane"));
    // Key clicks add to what a field holds. If the refused password were still there unselected,
    // this would send "wrongs3cret" and the join below would fail.
    QTest::keyClicks(bob->chat->PasswordPanel()->PasswordEdit(), QStringLiteral("s3cret"));
    QTest::keyClick(bob->chat->PasswordPanel()->PasswordEdit(), Qt::Key_Return);
    EXPECT_FALSE(bob->chat->PasswordButton()->IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return bob->chat->Pane("Pit Lane") != nullptr; }));
    EXPECT_EQ(bob->chat->ShownPane(), bob->chat->Pane("Pit Lane"));
    EXPECT_EQ(list->currentItem(), bob->Row("Pit Lane"));
    EXPECT_EQ(bob->link->Session().CurrentChatRoom(), "Pit Lane");

    // A line in the room reaches both panes and not MAIN.
    ASSERT_TRUE(WaitUntil([&] {
        // Ann's directory showing Bob in the room means the server has handled his join, so the
        // line he types next goes to the room for both.
        const lobby::DriverEntry* d = ann->link->Session().Directory().FindDriver("Bob");
        return d != nullptr && d->ChatRoom == "Pit Lane";
    }));
    const QString mainBefore = ann->LastLine("MAIN");
    bob->Type(QStringLiteral("tyres?"));
    ASSERT_TRUE(WaitUntil([&] { return ann->LastLine("Pit Lane") == "Bob: tyres?"; }));
    EXPECT_EQ(ann->LastLine("MAIN"), mainBefore);

    // Leaving: MAIN cannot be left; the room can, and MAIN becomes current again.
    list->setCurrentItem(bob->Row("MAIN"));
    bob->chat->LeaveButton()->click();
    EXPECT_EQ(bob->messages.back(), "You cannot leave the MAIN Chat");
    list->setCurrentItem(bob->Row("Pit Lane"));
    EXPECT_FALSE(bob->chat->PasswordButton()->IsOpen()); // its pane exists: no password again
    bob->chat->LeaveButton()->click();
    // Bob's own program changes rooms at once, without waiting for the server. Ann learns of it
    // through the directory, which is why her side is waited for below.
    EXPECT_EQ(bob->link->Session().CurrentChatRoom(), "MAIN");
    EXPECT_EQ(list->currentItem(), bob->Row("MAIN"));
    EXPECT_EQ(bob->chat->ShownPane(), bob->chat->Pane("MAIN"));
    // Leaving keeps the pane and its lines, so the end of this test can check that nothing is
    // added to it.
    EXPECT_NE(bob->chat->Pane("Pit Lane"), nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        const lobby::DriverEntry* d = ann->link->Session().Directory().FindDriver("Bob");
        return d != nullptr && d->ChatRoom == "MAIN";
    }));
    ann->Type(QStringLiteral("gone?"));
    ASSERT_TRUE(WaitUntil([&] { return ann->LastLine("Pit Lane") == "Ann: gone?"; }));
    // A line that must not come cannot be waited for. Ann's pane already has it, so Bob's gets a
    // short extra time in which a wrongly sent copy could arrive.
    QTest::qWait(200);
    EXPECT_EQ(bob->LastLine("Pit Lane"), "Bob: tyres?");
}

TEST_F(LobbydChatTest, ListHidesAndTheChoiceIsKept) {
    EXPECT_TRUE(ann->chat->IsRoomsListShown());
    const int width = ann->chat->Input()->width();
    ann->chat->ShowHideButton()->click();
    EXPECT_FALSE(ann->chat->RoomsList()->isVisible());
    EXPECT_GT(ann->chat->Input()->width(), width);
    // The choice is stored as one byte, 0 for hidden and 1 for shown. The length is given because
    // a literal "\0" would turn into an empty string.
    EXPECT_EQ(ann->settings.GetBinary("QORSA\\WinPos3", "ChatRoomsOpen2"), std::string(1, '\0'));
    ann->chat->ShowHideButton()->click();
    EXPECT_TRUE(ann->chat->RoomsList()->isVisible());
    EXPECT_EQ(ann->chat->Input()->width(), width);
    EXPECT_EQ(ann->settings.GetBinary("QORSA\\WinPos3", "ChatRoomsOpen2"), std::string(1, '\1'));

    // The keyboard reaches the create panel and Escape closes it again.
    ann->chat->CreateButton()->setFocus();
    QTest::keyClick(ann->chat->CreateButton(), Qt::Key_Space);
    ASSERT_TRUE(ann->chat->CreateButton()->IsOpen());
    ann->chat->CreatePanel()->NameEdit()->setFocus();
    QTest::keyClick(ann->chat->CreatePanel()->NameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(ann->chat->CreateButton()->IsOpen());
    // Every control a person can reach says what it is.
    for (QWidget* w : ann->chat->findChildren<QWidget*>()) {
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus && w->isEnabled() &&
            qobject_cast<QAbstractScrollArea*>(w->parentWidget()) == nullptr) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    }

    // A program started with the list hidden shows it hidden, the input widened.
    Client cid(m_skin, m_server->LobbyPort());
    // This has to be stored before Start(), which builds the chat window that reads it.
    cid.settings.SetBinary("QORSA\\WinPos3", "ChatRoomsOpen2", std::string(1, '\0'));
    cid.Start("Cid");
    EXPECT_FALSE(cid.chat->IsRoomsListShown());
    EXPECT_FALSE(cid.chat->RoomsList()->isVisible());
    // Compared with the width measured in Ann's window while her list was shown.
    EXPECT_GT(cid.chat->Input()->width(), width);
}

TEST_F(LobbydChatTest, OptionsApplyTheFacesAndColoursAndKeepThem) {
    ann->chat->OptionsButton()->click();
    CChatOptionsDlg* options = ann->chat->OptionsPanel();
    ASSERT_TRUE(ann->chat->OptionsButton()->IsOpen());
    // Index 0 is the sender's name and index 1 the text, as the checks after Apply show.
    QComboBox* nameFaces = options->FaceList(0);
    ASSERT_GT(nameFaces->count(), 0);
    const QString face = nameFaces->itemText(nameFaces->count() - 1);
    nameFaces->setCurrentIndex(nameFaces->count() - 1);
    // Setting the index from code does not emit textActivated, which Qt sends only for a choice
    // made by the user, so the test emits it itself.
    emit nameFaces->textActivated(face);
    options->ColourButton(1)->SetColour(QColor(0, 128, 0));
    EXPECT_FALSE(options->LinksOutsideBox()->isChecked());
    options->LinksOutsideBox()->click();
    // Without Apply nothing changes.
    EXPECT_EQ(ann->appearance.name.face, "Arial");
    EXPECT_FALSE(chat::ChatLinksOpenOutside(ann->settings));
    options->ApplyButton()->click();
    EXPECT_TRUE(chat::ChatLinksOpenOutside(ann->settings));
    EXPECT_FALSE(ann->chat->OptionsButton()->IsOpen());
    EXPECT_EQ(ann->appearance.name.face, face.toStdString());
    // Green 128 sits in the middle byte: 128 * 256 = 0x008000.
    EXPECT_EQ(ann->appearance.text.colour, 0x008000u);
    // Read back from the settings, which shows that Apply stored the choice and did not only
    // change the running program.
    const chat::ChatAppearance stored = chat::LoadChatAppearance(ann->settings);
    EXPECT_EQ(stored.name.face, face.toStdString());
    EXPECT_EQ(stored.text.colour, 0x008000u);
    EXPECT_EQ(ann->chat->Input()->currentCharFormat().foreground().color(), QColor(0, 128, 0));

    ann->Type(QStringLiteral("green"));
    ASSERT_TRUE(WaitUntil([&] { return bob->LastLine("MAIN") == "Ann: green"; }));
    QTextBlock block = bob->chat->Pane("MAIN")->document()->lastBlock();
    // The first fragment is "Ann: " in the name's face, the next one the text in its own colour.
    auto it = block.begin();
    EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList(), QStringList{face});
    ++it;
    EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(0, 128, 0));
}

// Markup from another driver: his chat line and his chat room's name and startup message show as
// typed in Ann's pane, list and title, and nothing opens the local file his picture names (a pipe
// that tells when it is opened; a view that opened it would otherwise hang).
TEST_F(LobbydChatTest, HostileWordsShowAsTypedAndOpenNoFile) {
    ::qorsa::test::FifoWatch pipe(m_dir.Path() / "pipe");
    const QString picture =
        QStringLiteral("<img src=\"%1\">").arg(QString::fromStdString(pipe.Path()));
    // The entity is written without its semicolon, because a semicolon arrives as a comma and the
    // line would then not compare equal.
    const QString line = picture + QStringLiteral("<b>look</b> &amp");
    bob->Type(line);
    ASSERT_TRUE(WaitUntil([&] { return ann->LastLine("MAIN") == QStringLiteral("Bob: ") + line; }))
        << ann->LastLine("MAIN").toStdString();

    const QString room = QStringLiteral("<b>Pit</b>");
    bob->chat->CreateButton()->click();
    CCreateChatRoomDlg* create = bob->chat->CreatePanel();
    create->NameEdit()->setText(room);
    create->StartupEdit()->setPlainText(QStringLiteral("<i>hello</i>") + picture);
    create->AcceptButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return ann->Row(room) != nullptr; }));
    // The room has no password, so selecting its row joins it directly.
    ann->chat->RoomsList()->setCurrentItem(ann->Row(room));
    ASSERT_TRUE(WaitUntil([&] { return ann->chat->Pane(room.toStdString()) != nullptr; }));
    EXPECT_TRUE(WaitUntil([&] {
        return ann->LastLine(room.toStdString()) == QStringLiteral(": <i>hello</i>") + picture;
    })) << ann->LastLine(room.toStdString()).toStdString();
    EXPECT_EQ(ann->chat->windowTitle(), QStringLiteral("QORSA - Chat - ") + room);
    EXPECT_EQ(ann->Row(room)->text(0), room);
    // Drawn as a person would see them.
    EXPECT_FALSE(ann->chat->grab().isNull());
    ann->chat->RoomsList()->setCurrentItem(ann->Row("MAIN"));
    EXPECT_FALSE(ann->chat->grab().isNull());
    // Work still queued by the painting is run before the pipe is asked, so a late opening is seen
    // too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(pipe.Opened());
}

// Pictures of the chat window for a person to look at; written to QORSA_SHOT_DIR when it is set.
TEST_F(LobbydChatTest, WindowRendersLinesInTheirFontsWithALink) {
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    ann->appearance.name = {chat::kChatFormatMask, chat::kEffectBold, 240, 255, "Verdana"};
    ann->appearance.text = {chat::kChatFormatMask, chat::kEffectItalic, 200, 0x800000, "Arial"};
    bob->appearance.name = {chat::kChatFormatMask, 0, 200, 0x008000, "Courier New"};
    bob->appearance.text = {chat::kChatFormatMask, chat::kEffectBold, 280, 0x000080, "Tahoma"};
    ann->Type(QStringLiteral("anyone for a race at Monza?"));
    bob->Type(QStringLiteral("yes, setups on www.qorsa.net/setups tonight"));
    ann->Type(QStringLiteral("see http://qorsa.net/forum and ftp:files now"));
    // Three lines were typed by two programs. The count is a lower bound, since a pane may hold
    // other lines as well.
    ASSERT_TRUE(WaitUntil([&] { return bob->chat->Pane("MAIN")->LineCount() >= 3; }));
    ann->chat->ShownPane()->Flush();
    ASSERT_TRUE(WaitUntil([&] { return ann->chat->ShownPane()->LineCount() >= 4; }));
    // Bold is switched on before the keys, so it applies to the text typed after it. That text is
    // not sent and stays in the input for the picture.
    ann->chat->Input()->ToggleBold();
    QTest::keyClicks(ann->chat->Input(), QStringLiteral("typing in bold"));
    ann->chat->RoomsList()->setCurrentItem(ann->Row("MAIN"));
    ann->chat->raise();
    const QImage window = ann->chat->grab().toImage();
    // On a scaled screen the image has more pixels than the window has units: at a ratio of 2, an
    // 800 by 600 window gives 1600 by 1200. The device-independent size takes the ratio out again.
    EXPECT_EQ(window.deviceIndependentSize().toSize(), ann->chat->size());
    // The pane shows text: some of its pixels differ from the background.
    const QImage pane = ann->chat->ShownPane()->viewport()->grab().toImage();
    const QColor background(200, 200, 200);
    int inked = 0;
    // Every second pixel in both directions is enough, about a quarter of them. An empty pane
    // would count close to 0, and the limit of 50 leaves room for a few stray pixels.
    for (int y = 0; y < pane.height(); y += 2) {
        for (int x = 0; x < pane.width(); x += 2) {
            inked += pane.pixelColor(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 50);
    ann->chat->OptionsButton()->click();
    const QImage options = ann->chat->OptionsPanel()->grab().toImage();
    ann->chat->OptionsButton()->click();
    ann->chat->CreateButton()->click();
    const QImage create = ann->chat->CreatePanel()->grab().toImage();
    if (!dir.isEmpty()) {
        // QImage::save() does not create folders, so the path is made first. The checks above run
        // whether or not pictures are wanted.
        QDir().mkpath(dir);
        window.save(dir + "/chat_window.png");
        options.save(dir + "/chat_options.png");
        create.save(dir + "/chat_create_room.png");
        ann->main->grab().toImage().save(dir + "/chat_in_main.png");
    }
}

} // namespace
} // namespace qorsa::desktop::test
