#pragma once
// The application object: runs the start-up sequence, owns the shared state and the windows,
// and wires the windows to the ports and to the lobby.
#include "core/accounts/game_profile.h"
#include "core/accounts/login.h"
#include "core/app/chat_fonts.h"
#include "core/app/startup.h"
#include "core/content/catalogue.h"
#include "core/content/text_fetcher.h"
#include "core/platform/path_resolver.h"
#include "core/platform/process.h"
#include "core/platform/settings_store.h"
#include "desktop/ui/main_frame_dlg.h"

#include <QApplication>

#include <memory>

namespace qorsa::desktop {

class CLoadingDlg;
class DriverWindows;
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
    // The race journal, whose leftovers are put back at start-up.
    std::filesystem::path raceJournalFile;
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
    const app::ChatFonts& ChatFonts() const { return m_fonts; }
    const std::string& NewsText() const { return m_newsText; }
    CMainFrameDlg* MainWindow() const { return m_main.get(); }
    LobbyLink* Lobby() const { return m_lobby.get(); }
    LobbyPanelBuilders panelBuilders;

    const content::Catalogue& Catalogue() const { return m_catalogue; }
    accounts::GameProfiles* GameProfiles() const { return m_profiles.get(); }
    const content::ServiceUrls& Urls() const { return m_urls; }
    content::TextFetcher* Fetcher() const { return m_ports.fetcher; }
    platform::Settings* Settings() const { return m_ports.settings; }

private:
    // Start-up steps.
    void ShowLoadingWindow() override;
    void Pause(int milliseconds) override;
    bool ClaimSingleInstance() override;
    void ShowMessage(const std::string& text) override;
    void LoadChatFonts() override;
    void CreateMainWindow(const app::AutoUpdateMode& mode) override;
    void LoadCatalogue() override;
    void LoadGameProfiles() override;
    void RestoreMenuScripts() override;
    void CloseLoadingWindow() override;
    void RunMainWindow() override;

    bool AskUser(const std::string& text);
    // The drivers, driver profile and teams panels, built with the menu.
    void InstallDriverWindows(LobbyPanelBuilders& builders);
    static void EchoPrompt(const std::string& text);

    AppPorts m_ports;
    content::ServiceUrls m_urls;
    QString m_instanceName;
    std::unique_ptr<SkinLibrary> m_skin;
    std::unique_ptr<ShellContext> m_context;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<CLoadingDlg> m_loading;
    std::unique_ptr<LobbyLink> m_lobby;
    std::unique_ptr<CMainFrameDlg> m_main;
    std::unique_ptr<DriverWindows> m_driverWindows;
    app::ChatFonts m_fonts;
    content::Catalogue m_catalogue;
    std::unique_ptr<accounts::GameProfiles> m_profiles;
    std::string m_userName;
    std::string m_newsText;
    bool m_echoPrompts = false;
};

} // namespace qorsa::desktop
