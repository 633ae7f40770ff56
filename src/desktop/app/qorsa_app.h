#pragma once
// The application object: runs the start-up sequence, owns the shared state and the windows,
// and wires the windows to the ports and to the lobby.
#include "core/accounts/login.h"
#include "core/app/startup.h"
#include "core/chat/chat_format.h"
#include "core/content/catalogue.h"
#include "core/content/downloads.h"
#include "core/content/http_client.h"
#include "core/content/text_fetcher.h"
#include "core/games/game_profile.h"
#include "core/platform/clock.h"
#include "core/platform/path_resolver.h"
#include "core/platform/process.h"
#include "core/platform/settings_store.h"
#include "desktop/app/main_frame_dlg.h"
#include "desktop/platform/qt_event_pump.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace qorsa::desktop {

class CLoadingDlg;
class ChatExtras;
class NotificationBackend;
class CreateRoomPanels;
class CPopupButton;
class DriverWindows;
class LobbyLink;
class RaceWiring;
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

    // Sends one lobby command; the line end is added by the connection.
    void SendCommand(const std::string& command);

    const std::string& UserName() const { return m_userName; }
    chat::ChatAppearance& ChatAppearance() { return m_appearance; }
    const std::string& NewsText() const { return m_newsText; }
    CMainFrameDlg* MainWindow() const { return m_main.get(); }
    LobbyLink* Lobby() const { return m_lobby.get(); }
    LobbyPanelBuilders panelBuilders;
    // The self-update panel of the auto-update mode.
    MainFrameDeps::UpdatePanelBuilder autoUpdatePanel;

    const content::Catalogue& Catalogue() const { return m_catalogue; }
    games::GameProfiles* GameProfiles() const { return m_profiles.get(); }
    const content::ServiceUrls& Urls() const { return m_urls; }
    content::TextFetcher* Fetcher() const { return m_ports.fetcher; }
    platform::Settings* Settings() const { return m_ports.settings; }
    // The download jobs of the program and the event pump of their waits; windows that download
    // take both in their constructors (see the panel builders). Valid from the start of Run.
    content::Downloads& Downloads() const { return *m_downloads; }
    platform::EventPump& EventPump() { return m_pump; }
    // The create-room, "Room Details" and join track download panels, made on first use (after
    // the catalogue and the game profiles); the rooms list takes its functions.
    CreateRoomPanels& RoomPanels();
    // Where "ring.wav" and the update copy live: the program folder, or the user's data folder
    // when the program folder cannot be written.
    const std::filesystem::path& RunTimeFolder() const { return m_runTimeFolder; }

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
    void CreateRaceWiring();
    CQORSABaseDlg* BuildChatWindow(ShellContext& context, CPopupButton* button);
    // The drivers, driver profile and teams panels, built with the menu.
    void InstallDriverWindows(LobbyPanelBuilders& builders);
    void CreateChatExtras();
    CQORSABaseDlg* BuildGameProfilesPanel(ShellContext& context, CPopupButton* button);
    // The update copy's self-update panel, which runs the package update once it is shown.
    CQORSABaseDlg* BuildAutoUpdatePanel(ShellContext& context, CPopupButton* button);
    static void EchoPrompt(const std::string& text);

    // What the download jobs say to the user: message boxes, and the main window's status line
    // once it exists.
    class DownloadPrompts final : public platform::Prompts {
    public:
        explicit DownloadPrompts(CQORSAApp& app) : m_app(app) {}
        void MessageBox(const std::string& text) override { m_app.ShowMessage(text); }
        bool AskYesNo(const std::string& text) override { return m_app.AskUser(text); }
        void SetStatusText(const std::string& text) override;

    private:
        CQORSAApp& m_app;
    };

    AppPorts m_ports;
    content::ServiceUrls m_urls;
    QString m_instanceName;
    std::filesystem::path m_runTimeFolder;
    std::unique_ptr<SkinLibrary> m_skin;
    std::unique_ptr<ShellContext> m_context;
    std::unique_ptr<SingleInstance> m_instance;
    DownloadPrompts m_downloadPrompts{*this};
    QtEventPump m_pump;
    platform::SteadyClock m_clock;
    std::unique_ptr<content::Downloads> m_downloads;
    // Reports the failures of downloads that nobody waits for.
    QTimer m_downloadReports;
    std::unique_ptr<CLoadingDlg> m_loading;
    std::unique_ptr<LobbyLink> m_lobby;
    std::unique_ptr<CMainFrameDlg> m_main;
    std::unique_ptr<DriverWindows> m_driverWindows;
    // The ignore list, notifications and chat history; the lobby's watch.
    std::unique_ptr<ChatExtras> m_chatExtras;
    // Made at the first notification, once the main window's tray icon exists.
    std::unique_ptr<NotificationBackend> m_notifications;
    std::unique_ptr<CreateRoomPanels> m_roomPanels;
    chat::ChatAppearance m_appearance;
    content::Catalogue m_catalogue;
    std::unique_ptr<games::GameProfiles> m_profiles;
    // Rooms list, room window and the race; built once the catalogue and profiles are loaded.
    std::unique_ptr<RaceWiring> m_race;
    std::string m_userName;
    std::string m_newsText;
    // What the start-up could not load, told to the user once the main window is up.
    std::string m_startupFailures;
    bool m_echoPrompts = false;
    bool m_lastUpdateFailed = false;
};

} // namespace qorsa::desktop
