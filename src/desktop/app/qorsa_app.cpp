#include "desktop/app/qorsa_app.h"

#include "core/app/startup_restore.h"
#include "core/content/budgeted_fetcher.h"
#include "core/games/game_launcher_lookup.h"
#include "core/games/install_layout.h"
#include "core/games/mod_table.h"
#include "core/games/race_journal.h"
#include "core/lobby/lobby_connection.h"
#include "desktop/app/lobby_link.h"
#include "desktop/app/single_instance.h"
#include "desktop/platform/desktop_notifications.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/shell_context.h"
#include "desktop/widgets/shell_style.h"
#include "desktop/widgets/skin.h"
#include "desktop/windows/accounts/driver_windows.h"
#include "desktop/windows/accounts/game_profiles_dlg.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/chat/chat_extras.h"
#include "desktop/windows/content/auto_update_dlg.h"
#include "desktop/windows/rooms/create_room_panels.h"
#include "desktop/windows/rooms/race_wiring.h"
#include "desktop/windows/shell/browser_dlg.h"
#include "desktop/windows/shell/loading_dlg.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace qorsa::desktop {

CQORSAApp::CQORSAApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("QORSA 2"));
    setApplicationVersion(QString::fromLatin1(lobby::kClientVersion));
    // The application id: the desktop matches the windows to qorsa.desktop (icon, name).
    setDesktopFileName(QStringLiteral("qorsa"));
    setQuitOnLastWindowClosed(false);
    ApplyShellStyle(*this);
    m_echoPrompts = !qEnvironmentVariableIsEmpty(kEchoPromptsVariable);
}

CQORSAApp::~CQORSAApp() {
    // No worker may outlive what it reports to; then windows go before the context they point
    // into.
    m_downloadReports.stop();
    m_downloads.reset();
    m_main.reset();
    m_driverWindows.reset();
    m_race.reset();
    m_chatExtras.reset();
    m_notifications.reset();
    m_roomPanels.reset();
    m_profiles.reset();
    m_lobby.reset();
    m_loading.reset();
}

int CQORSAApp::Run(AppPorts ports, const content::ServiceUrls& compiledUrls,
                   const QString& instanceName) {
    m_ports = std::move(ports);
    m_urls = compiledUrls;
    m_instanceName = instanceName;

    std::vector<std::string> args;
    for (const QString& a : arguments().mid(1)) {
        args.push_back(a.toStdString());
    }
    app::StartupEnvironment env;
    env.programFile = applicationFilePath().toStdString();
    env.executableSuffix = "";
    env.commandLine = app::ParseCommandLine(args);
    m_lastUpdateFailed = env.commandLine.updateFailed;
    if (env.commandLine.serviceUrl) {
        m_urls.service = *env.commandLine.serviceUrl;
    }
    if (env.commandLine.partnerUrl) {
        m_urls.partner = *env.commandLine.partnerUrl;
    }
    env.urls = m_urls;
    env.resolvePath = m_ports.resolvePath;
    m_runTimeFolder = app::RunTimeFolder(env.programFile.parent_path(), m_ports.userDataFolder);
    env.runTimeFolder = m_runTimeFolder;

    m_skin = std::make_unique<SkinLibrary>();
    m_context = std::make_unique<ShellContext>(*m_ports.settings, *m_skin);
    setWindowIcon(m_skin->Icon(128));
    m_downloads = std::make_unique<content::Downloads>(m_downloadPrompts, m_pump, m_clock,
                                                       m_ports.httpLimits);
    m_downloadReports.setInterval(500);
    connect(&m_downloadReports, &QTimer::timeout, this, [this] { m_downloads->ReportFinished(); });
    m_downloadReports.start();

    app::Startup startup(*this, *m_ports.processes, *m_ports.fetcher);
    startup.Run(env);
    return 0;
}

void CQORSAApp::SendCommand(const std::string& command) {
    if (m_lobby) {
        m_lobby->Send(command);
    }
}

void CQORSAApp::DownloadPrompts::SetStatusText(const std::string& text) {
    if (m_app.m_main) {
        m_app.m_main->StatusPrompts().SetStatusText(text);
    }
}

void CQORSAApp::ShowLoadingWindow() {
    m_loading = std::make_unique<CLoadingDlg>();
    processEvents();
}

void CQORSAApp::Pause(int milliseconds) {
    // The splash stays painted and events keep flowing while the step waits.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

bool CQORSAApp::ClaimSingleInstance() {
    m_instance = std::make_unique<SingleInstance>(m_instanceName);
    return m_instance->Claim();
}

void CQORSAApp::ShowMessage(const std::string& text) {
    if (m_echoPrompts) {
        EchoPrompt(text);
        return;
    }
    // The loading window stays on top of everything; a box under it could not be answered.
    const bool loading = m_loading && m_loading->isVisible();
    if (loading) {
        m_loading->hide();
    }
    ShowPlainMessage(m_main && m_main->isVisible() ? m_main.get() : nullptr,
                     QMessageBox::Information, QStringLiteral("QORSA 2"), FromWire(text));
    if (loading && m_loading) {
        m_loading->show();
    }
}

bool CQORSAApp::AskUser(const std::string& text) {
    if (m_echoPrompts) {
        // Unattended: every question is answered No.
        EchoPrompt(text);
        return false;
    }
    const bool loading = m_loading && m_loading->isVisible();
    if (loading) {
        m_loading->hide();
    }
    const bool yes =
        ShowPlainMessage(m_main && m_main->isVisible() ? m_main.get() : nullptr,
                         QMessageBox::Question, QStringLiteral("QORSA 2"), FromWire(text),
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (loading && m_loading) {
        m_loading->show();
    }
    return yes;
}

void CQORSAApp::EchoPrompt(const std::string& text) {
    std::fprintf(stderr, "QORSA 2: %s\n", FromWire(text).toLocal8Bit().constData());
    std::fflush(stderr);
}

bool CQORSAApp::DownloadFile(const std::string& url, const std::filesystem::path& destination) {
    return m_downloads->DownloadFile({.url = url, .destination = destination, .wait = true}).Done();
}

void CQORSAApp::LoadChatFonts() {
    m_appearance = chat::LoadChatAppearance(*m_ports.settings);
}

void CQORSAApp::CreateMainWindow(const app::AutoUpdateMode& mode) {
    if (!panelBuilders.rooms) {
        panelBuilders.rooms = [this](ShellContext& context, CPopupButton* owner) -> CQORSABaseDlg* {
            return m_race ? m_race->BuildRoomsPanel(context, owner) : nullptr;
        };
        panelBuilders.refreshRooms = [this] {
            lobby::RoomsView* rooms = m_lobby->Windows().rooms;
            if (rooms != nullptr && rooms->IsOpen()) {
                rooms->RebuildList();
            }
        };
    }
    MainFrameDeps deps;
    deps.urls = m_urls;
    deps.fetcher = m_ports.fetcher;
    deps.protector = m_ports.protector;
    deps.send = [this](const std::string& command) { SendCommand(command); };
    deps.connectToLobby = [this] { m_lobby->Connect(); };
    deps.downloads = m_downloads.get();
    deps.pump = &m_pump;
    // Closing the program stops every download before anything else.
    deps.cancelDownloads = [this] { m_downloads->CancelAll(); };
    deps.commands = [this] { return m_lobby->Commands(); };
    deps.backgroundChanged = [this](bool background) {
        m_lobby->Session().SetBackground(background);
    };
    deps.announceGameProfiles = [this] {
        if (m_profiles) {
            m_profiles->AnnounceGames(m_lobby->Session().UserName(),
                                      [this](const std::string& c) { SendCommand(c); });
        }
    };
    deps.messageBox = [this](const std::string& text) { ShowMessage(text); };
    deps.inGame = [this] { return m_race && m_race->InGame(); };
    deps.askYesNo = [this](const std::string& text) { return AskUser(text); };
    deps.loginSent = [this](const std::string& user, const std::string& password) {
        if (lobby::Reconnector* reconnect = m_lobby->Reconnect()) {
            reconnect->LoginSent(user, password);
        }
    };
    deps.cancelReconnect = [this] {
        if (lobby::Reconnector* reconnect = m_lobby->Reconnect()) {
            reconnect->Cancel();
        }
    };
    deps.userLoggedIn = [this](const std::string& user) {
        m_userName = user;
        m_lobby->Session().UserName() = user;
    };
    if (!panelBuilders.chat) {
        panelBuilders.chat = [this](ShellContext& context, CPopupButton* button) {
            return BuildChatWindow(context, button);
        };
    }
    if (!panelBuilders.gameProfiles) {
        panelBuilders.gameProfiles = [this](ShellContext& context, CPopupButton* button) {
            return BuildGameProfilesPanel(context, button);
        };
    }
    if (!autoUpdatePanel) {
        autoUpdatePanel = [this](ShellContext& context, CPopupButton* button, int) {
            return BuildAutoUpdatePanel(context, button);
        };
    }
    deps.panels = panelBuilders;
    deps.autoUpdatePanel = autoUpdatePanel;
    deps.processes = m_ports.processes;
    deps.autoUpdate = mode.active;
    deps.updateNumber = mode.number;
    // The news arrives with the catalogue, after the window object exists; it is read when the
    // window is built below.
    m_lobby = std::make_unique<LobbyLink>(*m_ports.fetcher, m_urls, *m_ports.processes,
                                          applicationFilePath().toStdString(),
                                          [](int code) { std::exit(code); });
    m_lobby->SetRunTimeFolder(m_runTimeFolder);
    m_lobby->SetLastUpdateFailed(m_lastUpdateFailed);
    CreateChatExtras();
    ReconnectOptions reconnect;
    reconnect.enabled = [this] { return lobby::ReconnectEnabled(*m_ports.settings); };
    reconnect.inGame = [this] { return m_race && m_race->InGame(); };
    reconnect.loggedInAgain = [this] {
        if (m_profiles) {
            m_profiles->AnnounceGames(m_lobby->Session().UserName(),
                                      [this](const std::string& c) { SendCommand(c); });
        }
    };
    m_lobby->SetReconnectOptions(std::move(reconnect));
    InstallDriverWindows(deps.panels);
    m_main = std::make_unique<CMainFrameDlg>(*m_context, std::move(deps));
    m_lobby->AttachMain(*m_main);
    if (m_instance) {
        connect(m_instance.get(), &SingleInstance::ReopenRequested, m_main.get(),
                &CMainFrameDlg::Reopen);
    }
}

CreateRoomPanels& CQORSAApp::RoomPanels() {
    if (!m_roomPanels) {
        RoomPanelPorts ports;
        ports.catalogue = &m_catalogue;
        ports.profiles = m_profiles.get();
        ports.session = &m_lobby->Session();
        ports.commands = m_lobby->Commands();
        ports.prompts = &m_main->StatusPrompts();
        ports.protector = m_ports.protector;
        ports.downloads = m_downloads.get();
        ports.paths = m_ports.paths;
        ports.partnerUrl = m_urls.partner;
        // The join after a join's download is the rooms list's (SetJoinRoom); LobbyCommands
        // marks the session when CREATE_ROOM goes out.
        m_roomPanels = std::make_unique<CreateRoomPanels>(std::move(ports));
    }
    return *m_roomPanels;
}

CQORSABaseDlg* CQORSAApp::BuildChatWindow(ShellContext& context, CPopupButton* button) {
    auto openLink = [this](const QString& url) { m_main->OpenLink(url); };
    ChatDlgDeps deps{*m_lobby->Commands(),
                     m_lobby->Session(),
                     m_lobby->Windows(),
                     m_main->StatusPrompts(),
                     m_appearance,
                     openLink,
                     {},
                     m_chatExtras.get()};
    auto* chat = new CChatDlg(context, button, std::move(deps));
    m_lobby->Windows().chat = chat;
    return chat;
}

CQORSABaseDlg* CQORSAApp::BuildAutoUpdatePanel(ShellContext& context, CPopupButton* button) {
    platform::Prompts& status = m_main->StatusPrompts();
    content::SelfUpdateSettings settings;
    settings.programFolder = applicationDirPath().toStdString();
    settings.serviceUrl = m_urls.service;
    settings.runningVersion = lobby::kClientVersion;
    settings.buildKey = content::BuildPublicKey();
    settings.forwardedArguments = m_lobby->ForwardedArguments();
    auto update =
        std::make_unique<content::SelfUpdate>(std::move(settings), *m_downloads, *m_ports.processes,
                                              status, m_clock, [](int code) { std::exit(code); });
    return new CAutoUpdateDlg(context, button, std::move(update), status);
}

CQORSABaseDlg* CQORSAApp::BuildGameProfilesPanel(ShellContext& context, CPopupButton* button) {
    if (m_ports.paths == nullptr) {
        return nullptr;
    }
    GameProfilesDlgDeps deps;
    deps.catalogue = &m_catalogue;
    deps.paths = m_ports.paths;
    deps.prompts = &m_main->StatusPrompts();
    deps.fetcher = m_ports.fetcher;
    deps.downloads = m_downloads.get();
    deps.processes = m_ports.processes;
    deps.clock = &m_clock;
    deps.serviceUrl = m_urls.service;
    deps.key = content::BuildPublicKey();
    deps.tempRoot = QDir::tempPath().toStdString();
    deps.table = [this] { return m_profiles ? m_profiles->Table() : games::GameProfileTable(); };
    deps.driverName = [this] { return m_lobby->Session().UserName(); };
    deps.save = [this](const games::GameProfileTable& table) {
        if (!m_profiles) {
            return;
        }
        m_profiles->Replace(table);
        m_profiles->SaveGameProfiles(false);
        if (lobby::LobbyCommands* commands = m_lobby->Commands()) {
            accounts::AnnounceGames(*commands, m_profiles->Table(), m_catalogue);
        }
    };
    return new CGameProfilesDlg(context, button, std::move(deps));
}

void CQORSAApp::InstallDriverWindows(LobbyPanelBuilders& builders) {
    DriverWindowDeps d;
    d.session = &m_lobby->Session();
    d.commands = [this] { return m_lobby->Commands(); };
    d.appearance = &m_appearance;
    d.fetcher = m_ports.fetcher;
    d.partnerUrl = m_urls.partner;
    d.ringFile = applicationDirPath() + QStringLiteral("/") + QString::fromLatin1(app::kRingFile);
    d.openLink = [this](const QString& url) { m_main->OpenLink(url); };
    d.messageBox = [this](const std::string& text) { ShowMessage(text); };
    d.balloon = [this](const std::string& text) { m_main->Notify(text); };
    d.mainMinimised = [this] { return m_main && m_main->isMinimized(); };
    d.startAttention = [this] { m_main->Flash(); };
    d.inGame = [this] { return m_race && m_race->InGame(); };
    d.extras = m_chatExtras.get();
    m_driverWindows = std::make_unique<DriverWindows>(std::move(d), m_lobby->Windows());
    m_driverWindows->Install(builders);
}

void CQORSAApp::CreateChatExtras() {
    ChatExtrasPorts ports;
    ports.settings = m_ports.settings;
    ports.historyFile = m_ports.userDataFolder.empty()
                            ? std::filesystem::path(":memory:")
                            : m_ports.userDataFolder / chat::kHistoryFileName;
    ports.session = &m_lobby->Session();
    ports.windows = &m_lobby->Windows();
    ports.windowActive = [this] { return m_main && m_main->isActiveWindow(); };
    ports.notify = [this](const QString& title, const QString& text) {
        if (!m_main) {
            return;
        }
        if (!m_notifications) {
            m_notifications = MakeDesktopNotifications(*m_main->TrayIcon());
        }
        m_notifications->Notify(title, text);
    };
    // Until the user comes to the window.
    ports.flash = [this] {
        if (m_main) {
            QApplication::alert(m_main.get(), 0);
        }
    };
    m_chatExtras = std::make_unique<ChatExtras>(std::move(ports));
}

void CQORSAApp::LoadCatalogue() {
    content::BudgetedFetcher fetcher(*m_ports.fetcher, m_clock, m_ports.startupFetchBudgetMs);
    m_catalogue = content::Catalogue::Load(fetcher, m_urls, m_main->StatusPrompts());
    m_newsText = m_catalogue.News();
    m_startupFailures = content::StartupFetchFailureText(fetcher.Failures());
}

void CQORSAApp::LoadGameProfiles() {
    games::MarkerCheck markers = m_ports.paths
                                     ? games::MakeMarkerCheck(m_catalogue, *m_ports.paths,
                                                              [](std::string_view mod) {
                                                                  return games::ConfigFileName(mod);
                                                              })
                                     : games::MarkerCheck();
    m_profiles = std::make_unique<games::GameProfiles>(m_catalogue, *m_ports.settings,
                                                       m_main->StatusPrompts(), markers);
    m_profiles->LoadGameProfiles();
}

void CQORSAApp::RestoreMenuScripts() {
    if (m_ports.paths == nullptr || m_ports.raceJournalFile.empty() || !m_profiles) {
        return;
    }
    games::RaceJournal journal(m_ports.raceJournalFile);
    const games::CatalogueRaceLookup lookup(m_catalogue, *m_profiles);
    const games::InstallLayout layout(lookup, *m_ports.paths);
    app::RestoreGameFilesAtStartup(journal, m_main->StatusPrompts(), m_profiles->Table(), layout);
}

void CQORSAApp::CloseLoadingWindow() {
    m_loading.reset();
}

void CQORSAApp::CreateRaceWiring() {
    // Without paths, a journal or a game watch there is no race to run: the menu shows its empty
    // rooms panel.
    if (m_ports.paths == nullptr || m_ports.raceJournalFile.empty() || !m_profiles ||
        m_main->GameWatch() == nullptr) {
        return;
    }
    RaceWiringDeps deps;
    deps.session = &m_lobby->Session();
    deps.commands = m_lobby->Commands();
    deps.windows = &m_lobby->Windows();
    deps.prompts = &m_main->StatusPrompts();
    deps.catalogue = &m_catalogue;
    deps.profiles = m_profiles.get();
    deps.paths = m_ports.paths;
    deps.processes = m_ports.processes;
    deps.journalFile = m_ports.raceJournalFile;
    deps.physicsScratch = m_runTimeFolder / "physics-scratch";
    deps.download = [this](const std::string& servicePath, const std::filesystem::path& target) {
        const content::DownloadRequest request{
            .url = m_urls.service + servicePath, .destination = target, .wait = true};
        return m_downloads->DownloadFile(request).Done();
    };
    deps.watch = m_main->GameWatch();
    deps.setGameEndedStep = [this](std::function<void()> step) {
        m_main->SetGameEndedStep(std::move(step));
    };
    deps.appearance = &m_appearance;
    // The rooms list's create-room, "Room Details" and track download panels.
    RoomPanels().ConnectRoomsList(deps, *m_context);
    m_race = std::make_unique<RaceWiring>(std::move(deps));
    // After a join's download the rooms list goes on with the join.
    RoomPanels().JoinThrough(*m_race);
}

void CQORSAApp::RunMainWindow() {
    CreateRaceWiring();
    m_main->SetNewsText(m_newsText);
    m_main->Create();
    m_lobby->AttachPanels(*m_main);
    m_main->show();
    if (!m_startupFailures.empty()) {
        ShowMessage(m_startupFailures);
    }
    QEventLoop loop;
    connect(m_main.get(), &CMainFrameDlg::Closed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace qorsa::desktop
