#pragma once
// The start-up sequence of the client: which mode it runs in and the order of its steps.
// The shell supplies the windows and the waits through StartupHost; every decision is made here.
#include "core/content/text_fetcher.h"
#include "core/platform/process.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::app {

inline constexpr const char* kAlreadyRunningText = "QORSA is already running !";
inline constexpr const char* kAutoUpdateWord = "AUTO_UPDATE";
inline constexpr const char* kRingFile = "ring.wav";
inline constexpr const char* kLauncherStem = "QORSA2_Launcher";
// The installed copy's folder and file stem on drive C, in the games' own path form.
inline constexpr const char* kLauncherTargetFolder = "c:\\QORSA2";
inline constexpr const char* kLauncherTargetStem = "c:\\QORSA2\\QORSA2";

// Upper-case executable names of a game left running by an earlier session.
std::vector<std::string> StaleGameExecutables();

struct AutoUpdateMode {
    bool active = false;
    // The number after the first "=" of the command line, read like atoi; 0 when absent.
    int number = 0;
    bool operator==(const AutoUpdateMode&) const = default;
};
AutoUpdateMode ParseAutoUpdate(std::string_view commandLine);

// The launcher is the program stored as "QORSA2_Launcher" plus the platform's executable suffix;
// the comparison is case-sensitive.
bool IsLauncherFileName(std::string_view fileName, std::string_view executableSuffix);

struct CommandLine {
    // The arguments joined by single blanks, searched for the mode words.
    std::string text;
    // "--service URL" and "--partner URL" replace the compiled-in addresses of the service's web
    // server and of the partner community site (without a trailing slash).
    std::optional<std::string> serviceUrl;
    std::optional<std::string> partnerUrl;
    // "--http-timeout SECONDS": the connect and stall limit of every web transfer.
    std::optional<int> httpTimeoutSeconds;
    // "--lobby-ca FILE": a certificate authority (PEM) trusted for a tls:// lobby besides the
    // system's, for a self-hosted lobby.
    std::optional<std::string> lobbyCa;
    // "--update-failed": given by the update copy when it installed nothing, so that a refusal
    // of this (unchanged) client is reported instead of starting another update round.
    bool updateFailed = false;
    // "--update-failure TEXT": why that update installed nothing.
    std::string updateFailure;
    // "--help" / "-h" and "--version": print and end.
    bool help = false;
    bool version = false;
};
// `args` excludes the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The options the program's next start (the update copy, then the updated client) needs to
// talk to the same service, partner site and web limit, each led by a blank. A value holding a
// blank travels quoted; one holding a quote cannot travel and is left out.
std::string ForwardedArguments(const content::ServiceUrls& urls,
                               std::optional<int> httpTimeoutSeconds);

// What "--help" prints; `program` is the name it was started as.
std::string UsageText(std::string_view program);
// What "--version" prints.
std::string VersionText();

// What the shell provides to the sequence. Every call happens on the user-interface thread.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    virtual void ShowLoadingWindow() = 0;
    // Waits while the loading window stays painted and events keep flowing.
    virtual void Pause(int milliseconds) = 0;
    // Claims the per-user single-instance name; false when another instance holds it.
    virtual bool ClaimSingleInstance() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void LoadChatFonts() = 0;
    virtual void CreateMainWindow(const AutoUpdateMode& mode) = 0;
    // Downloads `url` to `destination` (binary, replaced only by a complete file) and waits for
    // it while the interface stays alive; a failure is told to the user. True on success.
    virtual bool DownloadFile(const std::string& url, const std::filesystem::path& destination) = 0;
    // Catalogue and news, game profiles and menu-script restores, in that order.
    virtual void LoadCatalogue() = 0;
    virtual void LoadGameProfiles() = 0;
    virtual void RestoreMenuScripts() = 0;
    virtual void CloseLoadingWindow() = 0;
    // Runs the main window until it closes.
    virtual void RunMainWindow() = 0;
};

enum class StartupOutcome { LauncherStarted, AlreadyRunning, Ran };

// The folder for the files the program writes beside itself while it runs ("ring.wav", the
// update copy): the program folder when it can be written there, else `userDataFolder` (created
// when missing), as for a program installed system-wide.
std::filesystem::path RunTimeFolder(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& userDataFolder);

// Where the ring is downloaded to and played from.
std::filesystem::path RingSoundFile(const std::filesystem::path& runTimeFolder);

struct StartupEnvironment {
    std::filesystem::path programFile;
    std::string executableSuffix;
    CommandLine commandLine;
    content::ServiceUrls urls;
    // Where the files the program writes while it runs are kept (RunTimeFolder); empty for the
    // program folder.
    std::filesystem::path runTimeFolder;
    // Maps the games' "c:\\..." paths to native ones (the path resolver in the program).
    std::function<std::filesystem::path(std::string_view)> resolvePath;
};

class Startup {
public:
    Startup(StartupHost& host, platform::ProcessRunner& processes, content::TextFetcher& fetcher)
        : m_host(host), m_processes(processes), m_fetcher(fetcher) {}

    StartupOutcome Run(const StartupEnvironment& env);

    // The separate steps, exposed for the shell's tests and for reuse.
    void RunLauncherCopy(const StartupEnvironment& env);
    // Ends a game of ours left running: one of the stale names whose program lies on drive C.
    // A game of the same name elsewhere (another Wine prefix, another user's copy) is left alone.
    void EndStaleGames(const StartupEnvironment& env);
    // Downloads "/ring.wav" into `folder` when it is missing; a failed download (an error page
    // included) leaves no file behind, so the next start tries again.
    void FetchRingSound(const std::filesystem::path& folder, const content::ServiceUrls& urls);

private:
    StartupHost& m_host;
    platform::ProcessRunner& m_processes;
    content::TextFetcher& m_fetcher;
};

} // namespace qorsa::app
