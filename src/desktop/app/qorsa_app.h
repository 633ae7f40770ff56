#pragma once
// The application object: runs the start-up sequence, owns the shared state and the windows,
// and wires the windows to the ports and to the lobby.
#include "core/accounts/login.h"
#include "core/app/client.h"
#include "core/app/startup.h"
#include "core/chat/chat_format.h"
#include "core/content/catalogue.h"
#include "core/content/downloads.h"
#include "core/content/http_client.h"
#include "core/content/text_fetcher.h"
#include "core/games/game_profile.h"
#include "core/platform/clock.h"
#include "core/platform/path_resolver.h"
#include "core/platform/port_map_worker.h"
#include "core/platform/process.h"
#include "core/platform/settings_store.h"
#include "desktop/app/main_frame_dlg.h"
#include "desktop/app/shell_factory.h"
#include "desktop/platform/qt_event_pump.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace qorsa::desktop {

class CLoadingDlg;
class ChatExtras;
class NotificationBackend;
class CPopupButton;
class LobbyLink;
class SingleInstance;
class SkinLibrary;
struct ShellContext;

// Set (to anything) for unattended runs: message box texts go to the standard error stream, one
// line each, instead of a box, and questions are answered No.
inline constexpr const char* kEchoPromptsVariable = "QORSA_ECHO_PROMPTS";

// The adapters the program runs on; tests hand in their own.
struct AppPorts {
    platform::Settings* settings = nullptr;
    accounts::PasswordProtector* protector = nullptr;
    platform::ProcessRunner* processes = nullptr;
    content::TextFetcher* fetcher = nullptr;
    std::function<std::filesystem::path(std::string_view)> resolvePath;
    const platform::PathResolver* paths = nullptr;
    // The user's data folder of the program, for run-time files the program folder cannot take.
    std::filesystem::path userDataFolder;
    // The race journal, whose leftovers are put back at start-up.
    std::filesystem::path raceJournalFile;
    // The limits of every download's connect and stall.
    content::HttpLimits httpLimits;
    // How long the start-up fetches of the catalogue and the news may take together.
    std::int64_t startupFetchBudgetMs = 30000;
};

class CQORSAApp : public QApplication, private app::StartupHost {
    Q_OBJECT
public:
    CQORSAApp(int& argc, char** argv);
    ~CQORSAApp() override;

    // The whole program; the exit code of the process.
    int Run(AppPorts ports, const content::ServiceUrls& compiledUrls, const QString& instanceName);

    CMainFrameDlg* MainWindow() const { return m_main.get(); }
    // The client object of this run; valid from the start of Run.
    app::Client& Client() const;

private:
    // Start-up steps.
    void ShowLoadingWindow() override;
    void Pause(int milliseconds) override;
    bool ClaimSingleInstance() override;
    void ShowMessage(const std::string& text) override;
    bool DownloadFile(const std::string& url, const std::filesystem::path& destination) override;
    void LoadChatFonts() override;
    void CreateMainWindow(const app::AutoUpdateMode& mode) override;
    void LoadCatalogue() override;
    void LoadGameProfiles() override;
    void RestoreMenuScripts() override;
    void CloseLoadingWindow() override;
    void RunMainWindow() override;

    bool AskUser(const std::string& text);
    void CreateClient(const app::StartupEnvironment& env);
    ShellPorts MakeShellPorts();
    void CreateChatExtras();
    // The update copy's self-update panel, which runs the package update once it is shown.
    CQORSABaseDlg* BuildAutoUpdatePanel(ShellContext& context, CPopupButton* button);
    static void EchoPrompt(const std::string& text);

    // What the client says to the user until the main window takes over: message boxes, and the
    // main window's status line once it exists.
    class ShellPrompts final : public platform::Prompts {
    public:
        explicit ShellPrompts(CQORSAApp& app) : m_app(app) {}
        void MessageBox(const std::string& text) override { m_app.ShowMessage(text); }
        bool AskYesNo(const std::string& text) override { return m_app.AskUser(text); }
        void SetStatusText(const std::string& text) override;

    private:
        CQORSAApp& m_app;
    };

    AppPorts m_ports;
    // The router asked for the host's ports, and its worker: they outlive every window, so that
    // the last room's removal is carried out as the program ends.
    std::unique_ptr<platform::PortMapper> m_router;
    std::unique_ptr<platform::PortMapWorker> m_portMapper;
    content::ServiceUrls m_urls;
    QString m_instanceName;
    std::filesystem::path m_runTimeFolder;
    std::unique_ptr<SkinLibrary> m_skin;
    std::unique_ptr<ShellContext> m_context;
    std::unique_ptr<SingleInstance> m_instance;
    ShellPrompts m_shellPrompts{*this};
    QtEventPump m_pump;
    platform::SteadyClock m_clock;
    // Reports the failures of downloads that nobody waits for.
    QTimer m_downloadReports;
    std::unique_ptr<CLoadingDlg> m_loading;
    std::unique_ptr<LobbyLink> m_lobby;
    // The ignore list, notifications and chat history; the lobby's watch.
    std::unique_ptr<ChatExtras> m_chatExtras;
    std::unique_ptr<ShellFactory> m_factory;
    std::unique_ptr<CMainFrameDlg> m_main;
    // Made at the first notification, once the main window's tray icon exists.
    std::unique_ptr<NotificationBackend> m_notifications;
    // What the start-up could not load, told to the user once the main window is up.
    std::string m_startupFailures;
    bool m_echoPrompts = false;
};

} // namespace qorsa::desktop
