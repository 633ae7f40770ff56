/*
 * Runs the program from command line to exit code. Run stores the ports, settles the service
 * addresses and the run-time folder, makes the client through CreateClient, then hands control to
 * app::Startup, which calls back into the step methods here. CreateMainWindow builds the window
 * and its helpers, and RunMainWindow shows it and blocks until it reports Closed. The steps share
 * the members they fill: nearly all of them need m_lobby, and the later ones need m_main as well.
 * Until the window exists, messages go to plain boxes or standard error and status texts are
 * dropped.
 */
#include "desktop/app/qorsa_app.h"

#include "core/platform/router/router_port_mapper.h"

#include "core/app/startup_restore.h"
#include "core/common/skin_images.h"
#include "core/games/game_launcher_lookup.h"
#include "core/games/install_layout.h"
#include "core/games/mod_table.h"
#include "core/games/race_journal.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_security.h"
#include "desktop/app/lobby_link.h"
#include "desktop/app/single_instance.h"
#include "desktop/platform/desktop_notifications.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/shell_context.h"
#include "desktop/widgets/shell_style.h"
#include "desktop/widgets/skin.h"
#include "desktop/windows/chat/chat_extras.h"
#include "desktop/windows/content/auto_update_dlg.h"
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
    // The main window can hide into the notification area, leaving no window visible, so the
    // program must not end on that. RunMainWindow's loop waits for Closed instead.
    setQuitOnLastWindowClosed(false);
    ApplyShellStyle(*this);
    // A variable that is set but empty counts as not set.
    m_echoPrompts = !qEnvironmentVariableIsEmpty(kEchoPromptsVariable);
}

CQORSAApp::~CQORSAApp() {
    // No worker may outlive what it reports to; then windows go before the client and the
    // context they point into.
    m_downloadReports.stop();
    // Null when Run was never called.
    if (m_lobby) {
        m_lobby->Client().Close();
    }
    // reset() clears the pointer before it deletes the window, so a status text arriving during
    // the window's destruction finds m_main null and is dropped by ShellPrompts.
    m_main.reset();
    m_factory.reset();
    m_chatExtras.reset();
    m_notifications.reset();
    m_lobby.reset();
    m_loading.reset();
}

// Needs m_lobby, which CreateClient fills early in Run; before that there is no client to refer
// to.
app::Client& CQORSAApp::Client() const {
    return m_lobby->Client();
}

// Returns 0 whenever it returns at all; other exit codes come from the std::exit callbacks handed
// to the client and to the self-update.
int CQORSAApp::Run(AppPorts ports, const content::ServiceUrls& compiledUrls,
                   const QString& instanceName) {
    m_ports = std::move(ports);
    m_urls = compiledUrls;
    m_instanceName = instanceName;

    std::vector<std::string> args;
    // The first argument is the program's own name, so parsing starts at the second.
    for (const QString& a : arguments().mid(1)) {
        args.push_back(a.toStdString());
    }
    app::StartupEnvironment env;
    env.programFile = applicationFilePath().toStdString();
    env.executableSuffix = "";
    env.commandLine = app::ParseCommandLine(args);
    // The command line's addresses replace the compiled ones in m_urls before anything copies it:
    // env here, then CreateClient and MakeShellPorts. An override placed later would reach only
    // some of them.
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
    setWindowIcon(m_skin->Icon(common::skin::kProgramIcon));
    // Must come before the report timer starts and before the start-up steps run, since both reach
    // through m_lobby without a check.
    CreateClient(env);
    m_downloadReports.setInterval(500);
    connect(&m_downloadReports, &QTimer::timeout, this,
            [this] { m_lobby->Client().Downloads().ReportFinished(); });
    m_downloadReports.start();

    app::Startup startup(*this, *m_ports.processes, *m_ports.fetcher);
    startup.Run(env);
    return 0;
}

void CQORSAApp::CreateClient(const app::StartupEnvironment& env) {
    app::ClientPorts ports;
    ports.fetcher = m_ports.fetcher;
    ports.settings = m_ports.settings;
    ports.processes = m_ports.processes;
    // The client gets plain pointers to members of this object. They are declared before m_lobby
    // and so outlive it; keep that order when moving members.
    ports.pump = &m_pump;
    ports.clock = &m_clock;
    ports.prompts = &m_shellPrompts;
    ports.urls = m_urls;
    ports.httpLimits = m_ports.httpLimits;
    ports.programFile = env.programFile;
    ports.runTimeFolder = m_runTimeFolder;
    ports.lastUpdateFailed = env.commandLine.updateFailed;
    ports.lastUpdateFailure = env.commandLine.updateFailure;
    ports.httpTimeoutSeconds = env.commandLine.httpTimeoutSeconds;
    // std::exit does not return and does not unwind the stack, so local objects of the callers are
    // not destroyed.
    ports.endProcess = [](int code) { std::exit(code); };
    m_lobby = std::make_unique<LobbyLink>(std::move(ports));
    for (const std::string& file : lobby::LobbyAuthorityFiles(env.commandLine.lobbyCa)) {
        // Zero means that nothing was taken from the file. The user is told and the loop goes on
        // with the next one; neither the splash nor the main window exists yet, so the box has no
        // parent.
        if (m_lobby->AddAuthorities(file) == 0) {
            ShowMessage(lobby::LobbyAuthorityUnreadableText(file));
        }
    }
}

void CQORSAApp::ShellPrompts::SetStatusText(const std::string& text) {
    if (m_app.m_main) {
        m_app.m_main->StatusPrompts().SetStatusText(text);
    }
}

void CQORSAApp::ShowLoadingWindow() {
    m_loading = std::make_unique<CLoadingDlg>();
    // No event loop is running yet, so the splash is painted only if its events are handled here.
    processEvents();
}

void CQORSAApp::Pause(int milliseconds) {
    // The splash stays painted and events keep flowing while the step waits.
    QElapsedTimer timer;
    timer.start();
    // Time spent handling events counts towards the wait, and the sleep keeps the loop from
    // spinning. Pause(12) looks at the clock at about 0, 5, 10 and 15 ms, so it ends a little
    // late; zero or less returns at once.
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
    // A hidden main window is not used as the parent; the box then stands alone.
    ShowPlainMessage(m_main && m_main->isVisible() ? m_main.get() : nullptr,
                     QMessageBox::Information, QStringLiteral("QORSA 2"), FromWire(text));
    // Events are handled while the box is open, so m_loading is tested again before it is used.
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
    // Closing the box without choosing counts as No, as only the Yes button gives true.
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
    // The text is an argument and not the format, so percent signs in it are printed as they are.
    std::fprintf(stderr, "QORSA 2: %s\n", FromWire(text).toLocal8Bit().constData());
    std::fflush(stderr);
}

bool CQORSAApp::DownloadFile(const std::string& url, const std::filesystem::path& destination) {
    // With wait set, the call is meant to come back with a finished job, so Done() answers for the
    // outcome and not for the start.
    return m_lobby->Client()
        .Downloads()
        .DownloadFile({.url = url, .destination = destination, .wait = true})
        .Done();
}

void CQORSAApp::LoadChatFonts() {
    m_lobby->Client().Appearance() = chat::LoadChatAppearance(*m_ports.settings);
}

ShellPorts CQORSAApp::MakeShellPorts() {
    ShellPorts ports;
    ports.fetcher = m_ports.fetcher;
    ports.protector = m_ports.protector;
    ports.processes = m_ports.processes;
    ports.paths = m_ports.paths;
    ports.urls = m_urls;
    ports.ringFile = QString::fromStdString(app::RingSoundFile(m_runTimeFolder).string());
    // A plain pointer that is null until CreateChatExtras has run, which is why CreateMainWindow
    // calls that first.
    ports.extras = m_chatExtras.get();
    ports.messageBox = [this](const std::string& text) { ShowMessage(text); };
    ports.askYesNo = [this](const std::string& text) { return AskUser(text); };
    // The update number is ignored; the panel is built from the settings gathered in
    // BuildAutoUpdatePanel.
    ports.autoUpdatePanel = [this](ShellContext& context, CPopupButton* button, int) {
        return BuildAutoUpdatePanel(context, button);
    };
    return ports;
}

// The order matters: the factory's ports point to the chat extras, and the window is built from
// what the factory supplies. The destructor takes them down in reverse.
void CQORSAApp::CreateMainWindow(const app::AutoUpdateMode& mode) {
    CreateChatExtras();
    m_factory = std::make_unique<ShellFactory>(*m_lobby, MakeShellPorts());
    m_main = std::make_unique<CMainFrameDlg>(*m_context, m_factory->MainWindowDeps(mode));
    m_factory->AttachMainWindow(*m_main);
    if (m_instance) {
        connect(m_instance.get(), &SingleInstance::ReopenRequested, m_main.get(),
                &CMainFrameDlg::Reopen);
    }
}

CQORSABaseDlg* CQORSAApp::BuildAutoUpdatePanel(ShellContext& context, CPopupButton* button) {
    // m_main is assigned only after the window's constructor has returned, so the panel must not
    // be built from inside that constructor.
    platform::Prompts& status = m_main->StatusPrompts();
    content::SelfUpdateSettings settings;
    settings.programFolder = applicationDirPath().toStdString();
    settings.serviceUrl = m_urls.service;
    settings.runningVersion = lobby::kClientVersion;
    settings.buildKey = content::BuildPublicKey();
    settings.forwardedArguments = m_lobby->Client().ForwardedArguments();
    auto update = std::make_unique<content::SelfUpdate>(
        std::move(settings), m_lobby->Client().Downloads(), *m_ports.processes, status, m_clock,
        [](int code) { std::exit(code); });
    return new CAutoUpdateDlg(context, button, std::move(update), status);
}

void CQORSAApp::CreateChatExtras() {
    ChatExtrasPorts ports;
    ports.settings = m_ports.settings;
    // Without a user data folder the history uses SQLite's name for a database in memory and is
    // lost when the program ends.
    ports.historyFile = m_ports.userDataFolder.empty()
                            ? std::filesystem::path(":memory:")
                            : m_ports.userDataFolder / chat::kHistoryFileName;
    // Both pointers lead into the client, so the extras must be destroyed before m_lobby.
    ports.session = &m_lobby->Client().Session();
    ports.windows = &m_lobby->Client().Windows();
    ports.windowActive = [this] { return m_main && m_main->isActiveWindow(); };
    ports.notify = [this](const QString& title, const QString& text) {
        if (!m_main) {
            return;
        }
        // Made on first use because it needs the main window's tray icon; later notifications
        // reuse it.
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
    m_startupFailures = m_lobby->Client().LoadCatalogue(m_ports.startupFetchBudgetMs);
}

void CQORSAApp::LoadGameProfiles() {
    app::Client& client = m_lobby->Client();
    // Without a path resolver the client is given an empty check.
    games::MarkerCheck markers = m_ports.paths
                                     ? games::MakeMarkerCheck(client.Catalogue(), *m_ports.paths,
                                                              [](std::string_view mod) {
                                                                  return games::ConfigFileName(mod);
                                                              })
                                     : games::MarkerCheck();
    client.LoadGameProfiles(std::move(markers));
}

void CQORSAApp::RestoreMenuScripts() {
    app::Client& client = m_lobby->Client();
    // Needs the profiles from LoadGameProfiles; without them, a resolver or a journal file,
    // nothing is restored.
    if (m_ports.paths == nullptr || m_ports.raceJournalFile.empty() || !client.GameProfiles()) {
        return;
    }
    games::RaceJournal journal(m_ports.raceJournalFile);
    // The layout is built on the lookup, so the lookup has to be declared first; both last only
    // for this call.
    const games::CatalogueRaceLookup lookup(client.Catalogue(), *client.GameProfiles());
    const games::InstallLayout layout(lookup, *m_ports.paths);
    app::RestoreGameFilesAtStartup(journal, client.Prompts(), client.GameProfiles()->Table(),
                                   layout);
}

void CQORSAApp::CloseLoadingWindow() {
    m_loading.reset();
}

void CQORSAApp::RunMainWindow() {
    app::RacePorts race;
    race.paths = m_ports.paths;
    race.journalFile = m_ports.raceJournalFile;
    race.physicsScratch = m_runTimeFolder / "physics-scratch";
    m_router = std::make_unique<platform::RouterPortMapper>();
    // The worker's calls are queued to this object's thread and run when its event loop gets to
    // them, so they may touch windows. The worker refers to the router, which is therefore made
    // first and, being declared first, destroyed last.
    m_portMapper =
        std::make_unique<platform::PortMapWorker>(*m_router, [this](std::function<void()> call) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        });
    race.portMapper = m_portMapper.get();
    m_lobby->Client().SetUpRacing(std::move(race));
    // The news has to be set before Create, which builds the controls.
    m_main->SetNewsText(m_lobby->Client().Catalogue().News());
    m_main->Create();
    m_factory->MainWindowCreated(*m_main);
    m_main->show();
    // Shown only now so that the box has a visible main window as its parent.
    if (!m_startupFailures.empty()) {
        ShowMessage(m_startupFailures);
    }
    // Blocks here for the whole session. Closed ends this loop, after which control goes back
    // through Startup to Run.
    QEventLoop loop;
    connect(m_main.get(), &CMainFrameDlg::Closed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace qorsa::desktop
