/*
 * Brings up a real lobby server and a complete client main window, then walks through the client's
 * windows and hands each one to a callback. SetUp starts the server on a copied web root, loads
 * the catalogue over HTTP, wires the client rig and logs Ann in, while a bare socket registers Bob
 * as a second driver. VisitEveryWindow relies on that state: it opens Bob's profile from the
 * drivers list and creates a room whose window opens on the server's answers. Those answers arrive
 * asynchronously, so both methods wait for visible results before they go on.
 */
#include "every_window_fixture.h"

#include "list_rows.h"

#include "core/app/window_places.h"
#include "core/content/http_text_fetcher.h"
#include "core/rooms/create_room_controls.h"
#include "desktop/app/lobby_link.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/driver_windows.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop/windows/accounts/game_profiles_dlg.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/chat/chat_extras.h"
#include "desktop/windows/chat/chat_options_dlg.h"
#include "desktop/windows/chat/chat_room_panels.h"
#include "desktop/windows/rooms/create_room_dlg.h"
#include "desktop/windows/rooms/create_room_panels.h"
#include "desktop/windows/rooms/room_dlg.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "desktop/windows/rooms/track_download_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace qorsa::desktop::test {

namespace fs = std::filesystem;

// Both are defined here because the header only declares ChatExtras, and the unique_ptr member
// needs the complete type wherever it may be destroyed.
EveryWindowTest::EveryWindowTest() = default;
EveryWindowTest::~EveryWindowTest() = default;

void EveryWindowTest::SetUp() {
    DesktopTest::SetUp();
    // The sample web root, and the sample F1 2002 installation on a private drive C.
    fs::copy(QORSA_SOURCE_DIR "/share/web", m_dir / "web", fs::copy_options::recursive);
    // The parent has to exist first: a recursive copy creates its target folder, but not the
    // folders above that.
    fs::create_directories(m_dir / "drive_c" / "Games");
    fs::create_directories(m_dir / "tmp");
    // Two games set up, as a driver of both has them: every list that names the games holds
    // the longer names too.
    for (const char* game : {"F1 2002", "GTR 2002"}) {
        fs::copy(fs::path(QORSA_SOURCE_DIR "/share/games/drive_c/Games") / game,
                 m_dir / "drive_c" / "Games" / game, fs::copy_options::recursive);
    }
    // The web root must already be in place. The ports are read from the running server, so
    // everything that needs an address comes after this line.
    m_server = ::qorsa::test::StartLobbydWithWeb(m_dir.Path());
    ASSERT_TRUE(m_server->Running());
    const std::string web = "http://127.0.0.1:" + std::to_string(m_server->WebPort());
    m_fetcher.ServeLobbyAt(m_server->LobbyPort());
    content::CurlTextFetcher http;
    content::Catalogue catalogue = content::Catalogue::Load(http, {web, web + "/partner"}, m_quiet);
    // Stops here if the load brought nothing usable, before the windows are built on an empty
    // catalogue.
    ASSERT_NE(catalogue.FindGame(1), nullptr);
    m_paths = std::make_unique<platform::PathResolver>(m_dir / "drive_c");
    // The ports are plain pointers to members of the fixture, which therefore have to outlive the
    // rig.
    m_rig = std::make_unique<ClientRig>(ClientRig::Ports{&m_fetcher, &m_settings, &m_processes});
    m_link = &m_rig->Link();
    app::Client& client = m_rig->Client();
    client.SetCatalogue(std::move(catalogue));
    client.LoadGameProfiles(games::MarkerCheck());
    // The outer key is the mod and the inner pair maps a class to its chosen vehicle: mod 12 has
    // vehicle 1201 in class 121. The C: paths name the folders copied under drive_c above.
    client.GameProfiles()->Replace({{12, {"C:\\Games\\F1 2002", "Player", {{121, 1201}}}},
                                    {1, {"C:\\Games\\GTR 2002", "Player", {{11, 101}}}}});
    m_rig->SetUpRacing(*m_paths, m_dir.Path());
    m_rig->shell.protector = &m_protector;
    m_rig->shell.paths = m_paths.get();
    m_rig->shell.tempRoot = m_dir / "tmp";
    // Messages are collected instead of shown, and VisitEveryWindow prints them when the room does
    // not open.
    m_rig->shell.messageBox = [this](const std::string& t) { m_messages.push_back(t); };
    m_rig->shell.openLink = [](const QString&) {};
    // Answers as if no folder had been picked, so no dialog waits for a person.
    m_rig->shell.pickFolder = [](const std::string&) { return std::nullopt; };
    // The chat extras, as the program has them: the options gain their alerts page.
    ChatExtrasPorts extras;
    extras.settings = &m_settings;
    extras.historyFile = ":memory:";
    extras.session = &client.Session();
    extras.windows = &client.Windows();
    extras.windowActive = [] { return true; };
    extras.notify = [](const QString&, const QString&) {};
    extras.flash = [] {};
    m_extras = std::make_unique<ChatExtras>(std::move(extras));
    // The shell gets a plain pointer while m_extras keeps ownership. It is set before StartMain so
    // that the windows find the extras when they are built.
    m_rig->shell.extras = m_extras.get();
    UseClient(*m_rig, [this](MainFrameDeps& deps) {
        // Notes each command before passing it to the real link, so a failed wait can show what
        // was sent.
        deps.send = [this](const std::string& c) {
            m_sent.push_back(c);
            m_link->Send(c);
        };
        deps.askYesNo = [](const std::string&) { return false; };
    });
    StartMain();
    ASSERT_TRUE(Wait([this] { return m_main->LoginButton()->IsOpen(); }));
    // Goes straight through the link and so does not appear in m_sent. The login below waits for
    // the confirmation, because the account must exist first.
    m_link->Send("REGISTER:Ann,pw1,Ann Lee,ann@example.org,6,56000-512000");
    ASSERT_TRUE(Wait([this] {
        return m_main->StatusText() == QLatin1String("User Created. You can now login to QORSA");
    }));
    CLoginDlg* login = m_main->LoginPanel();
    login->NameEdit()->setText(QStringLiteral("Ann"));
    login->PasswordEdit()->setText(QStringLiteral("pw1"));
    login->LoginButton()->click();
    ASSERT_TRUE(Wait([this] { return m_main->IsLoggedIn(); }));
    m_bob.connectToHost(QStringLiteral("127.0.0.1"), m_server->LobbyPort());
    // Qt buffers what is written while the socket is still connecting, so no wait is needed in
    // between.
    m_bob.write("VERSION:2.117\r\nREGISTER:Bob,pw2,Bob,bob@example.org,6,56000-512000\r\n");
    QByteArray answers;
    ASSERT_TRUE(Wait([&] {
        // Collects the pieces, since TCP may split an answer: "REGISTER:" in one read and "OK" in
        // the next would otherwise be missed.
        answers += m_bob.readAll();
        return answers.contains("REGISTER:OK");
    })) << answers.toStdString();
    m_bob.write("LOGIN:Bob,pw2\r\n");
}

// Runs even when SetUp stopped early, so the rig may be null. The main window goes first because
// it uses the extras and the rig; the extras go before the rig because they hold pointers into its
// client.
void EveryWindowTest::TearDown() {
    if (m_rig) {
        m_rig->Client().Close();
    }
    m_main.reset();
    m_extras.reset();
    m_rig.reset();
    m_server.reset();
    DesktopTest::TearDown();
}

namespace {

// Opens the panel of `button` when it is closed; the panel. A hidden button (the anchor of a
// prompt or a download) is opened the way its window opens it.
CQORSABaseDlg* Open(CPopupButton* button) {
    // A click toggles the panel, so an open one is left alone; clicking it would close it.
    if (!button->IsOpen()) {
        button->isVisible() ? button->click() : button->Open();
    }
    return button->Panel();
}

void Close(CPopupButton* button) {
    if (button->IsOpen()) {
        button->isVisible() ? button->click() : button->Close();
    }
}

} // namespace

// Needs the logged-in state that SetUp leaves. A failed ASSERT ends the walk, and the windows
// after it are not visited.
void EveryWindowTest::VisitEveryWindow(
    const std::function<void(const std::string&, QWidget&)>& each) {
    CMainFrameDlg& main = *m_main;
    each("main", main);
    if (main.StartPanel() != nullptr) {
        each("start", *main.StartPanel());
    }
    CQORSAMainDlg* menu = main.MenuPanel();
    ASSERT_NE(menu, nullptr);
    Open(menu->Owner());
    each("menu", *menu);

    CQORSABaseDlg* chat = Open(menu->ChatButton());
    ASSERT_NE(chat, nullptr);
    each("chat", *chat);
    CQORSABaseDlg* options = Open(chat->OptionsButton());
    ASSERT_NE(options, nullptr);
    each("chat options", *options);
    // Its other pages: the alerts (with the history's button) and the lobby's switches.
    auto* chatOptions = static_cast<CChatOptionsDlg*>(options);
    // Starts at 1 because the first page was already shown as "chat options". Names count from
    // one, so index 1 is reported as "chat options page 2".
    for (int page = 1; page < chatOptions->Tabs()->count(); ++page) {
        chatOptions->Tabs()->setCurrentIndex(page);
        chatOptions->ShowTab(page);
        each("chat options page " + std::to_string(page + 1), *options);
    }
    chatOptions->Tabs()->setCurrentIndex(0);
    chatOptions->ShowTab(0);
    Close(chat->OptionsButton());
    // The prompt of a passworded chat room, titled with the room's name.
    auto* chatDlg = static_cast<CChatDlg*>(chat);
    chatDlg->PasswordPanel()->Prepare(QStringLiteral("QORSA - Sunday League Passworded"));
    each("chat room password", *Open(chatDlg->PasswordButton()));
    Close(chatDlg->PasswordButton());

    // Opens the menu again if it has closed in the meantime, and does nothing if it is still open.
    // The later sections begin the same way.
    Open(menu->Owner());
    CQORSABaseDlg* drivers = Open(menu->DriversButton());
    ASSERT_NE(drivers, nullptr);
    auto* driversDlg = static_cast<CDriversDlg*>(drivers);
    ASSERT_TRUE(Wait([&] { return RowCount(driversDlg->List()) > 0; }));
    each("drivers", *drivers);
    driversDlg->List()->setCurrentIndex(FirstRow(driversDlg->List()));
    // Setting the current index from code does not emit clicked, so the signal is sent by hand to
    // act as a person's click.
    emit driversDlg->List()->clicked(FirstRow(driversDlg->List()));
    CQORSABaseDlg* profile = Open(drivers->OptionsButton());
    ASSERT_NE(profile, nullptr);
    // Filled in once her career comes: the page tabs and her own profile's fields.
    ASSERT_TRUE(
        Wait([&] { return !static_cast<CDriverProfileDlg*>(profile)->PageTexts().empty(); }));
    each("driver profile", *profile);
    // Open leaves an open panel untouched, so this one has to be closed before the next driver's
    // can be opened.
    Close(drivers->OptionsButton());
    // Another driver's: his statistics, the private chat and the lap records.
    ASSERT_TRUE(Wait([&] { return RowCount(driversDlg->List()) > 1; }));
    // The second row exists because of the wait above, and is taken to be Bob's.
    const QModelIndex bob = driversDlg->List()->model()->index(1, 0);
    driversDlg->List()->setCurrentIndex(bob);
    emit driversDlg->List()->clicked(bob);
    auto* other = static_cast<CDriverProfileDlg*>(Open(drivers->OptionsButton()));
    ASSERT_TRUE(Wait([&] { return other->PageTexts().size() > 1; }));
    for (const QString& page : other->PageTexts()) {
        other->SelectPage(page);
        each("driver profile of another, " + page.toStdString(), *other);
    }
    Close(drivers->OptionsButton());

    Open(menu->Owner());
    CQORSABaseDlg* teams = Open(menu->TeamsButton());
    ASSERT_NE(teams, nullptr);
    each("teams", *teams);

    Open(menu->Owner());
    CQORSABaseDlg* profiles = Open(menu->GameProfilesButton());
    ASSERT_NE(profiles, nullptr);
    each("game profiles", *profiles);
    Close(menu->GameProfilesButton());

    Open(menu->Owner());
    CQORSABaseDlg* browser = Open(menu->BrowserButton());
    ASSERT_NE(browser, nullptr);
    each("browser", *browser);

    Open(menu->Owner());
    CQORSABaseDlg* roomsPanel = Open(menu->RoomsButton());
    ASSERT_NE(roomsPanel, nullptr);
    auto* rooms = static_cast<CRoomsDlg*>(roomsPanel);
    each("rooms list", *rooms);
    each("room password", *Open(rooms->PasswordPrompt()->Owner()));
    Close(rooms->PasswordPrompt()->Owner());
    rooms->CreateButton()->click();
    CCreateRoomDlg* create = m_rig->Factory().RoomPanels().CreatePanel();
    ASSERT_NE(create, nullptr);
    for (int page = 0; page < rooms::kCreateRoomPageCount; ++page) {
        create->ShowPage(page);
        each("create room page " + std::to_string(page + 1), *create);
    }
    CQORSABaseDlg* download = Open(create->TrackDownloadButton());
    ASSERT_NE(download, nullptr);
    // No download runs; fixed figures give the panel the same status text on every run.
    static_cast<CTrackDownloadDlg*>(download)->SetStatusText(
        content::ProgressText(240000, 4001934, 5));
    each("track download", *download);
    Close(create->TrackDownloadButton());
    // Again on a main window as narrow as its grip allows, narrower than the status.
    const QSize wide = main.size();
    main.resize(app::kMinWindowWidth, wide.height());
    // The panel was closed before the resize and is opened anew, so it is laid out against the
    // narrow window.
    download = Open(create->TrackDownloadButton());
    static_cast<CTrackDownloadDlg*>(download)->SetStatusText(
        content::ProgressText(240000, 4001934, 5));
    each("track download on a narrow main window", *download);
    Close(create->TrackDownloadButton());
    main.resize(wide);

    // A room of her own on Monza (installed in the sample folder): the server's answers open the
    // room window.
    create->ShowPage(1);
    auto* track = static_cast<QComboBox*>(create->Control(rooms::ctl::kTrack));
    // Finds the entry by its data, not its row; the result is -1 when the track is not offered.
    const int monza = track->findData(115);
    ASSERT_GE(monza, 0);
    track->setCurrentIndex(monza);
    // activated is only emitted for a person's choice, so it is sent by hand after the index is
    // set.
    emit track->activated(monza);
    create->ShowPage(0);
    static_cast<QLineEdit*>(create->Control(rooms::ctl::kName))->setText(QStringLiteral("Ann's"));
    create->AcceptButton()->click();
    ASSERT_TRUE(Wait([&] {
        return rooms->RoomWindow() != nullptr && rooms->RoomWindow()->IsPanelOpen();
    })) << m_main->StatusText().toStdString()
        << " " << ::testing::PrintToString(m_sent) << ::testing::PrintToString(m_messages);
    CRoomDlg* room = rooms->RoomWindow();
    // The list's row is waited for separately, as the room window being open does not show that
    // the list has been filled.
    ASSERT_TRUE(Wait([&] { return RowCount(rooms->List()) > 0; }));
    each("rooms list with a room", *rooms);
    each("room", *room);
    CQORSABaseDlg* roomDrivers = Open(room->DriversButton());
    ASSERT_NE(roomDrivers, nullptr);
    each("room drivers", *roomDrivers);
}

} // namespace qorsa::desktop::test
