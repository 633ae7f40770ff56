/*
 * Takes the program from its arguments to the main window. Run first checks whether the file bears
 * the launcher's name, in which case it only copies itself into place if needed and starts that
 * copy. Otherwise it works through the windows, the instance claim, the stale games, the ring
 * sound and the content in a fixed order. Update mode, read from the leftover command-line text,
 * skips several of these steps.
 */
#include "core/app/startup.h"

#include "core/common/text_fields.h"
#include "core/content/self_update.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/update_copy.h"

#include <unistd.h>

#include <charconv>
#include <system_error>

namespace qorsa::app {

std::vector<std::string> StaleGameExecutables() {
    return {"BPR_1996.EXE", "F1_2002.EXE"};
}

AutoUpdateMode ParseAutoUpdate(std::string_view commandLine) {
    AutoUpdateMode mode;
    if (commandLine.find(kAutoUpdateWord) == std::string_view::npos) {
        return mode;
    }
    mode.active = true;
    // The first '=' anywhere in the text counts, so "-AUTO_UPDATE =12" hands "12" to AtoI; with no
    // '=' the mode is active and keeps its default number.
    const auto eq = commandLine.find('=');
    if (eq != std::string_view::npos) {
        mode.number = common::AtoI(commandLine.substr(eq + 1));
    }
    return mode;
}

bool IsLauncherFileName(std::string_view fileName, std::string_view executableSuffix) {
    return fileName == std::string(kLauncherStem) + std::string(executableSuffix);
}

namespace {

// Paths are appended with their own slash, as "/ring.wav" is in FetchRingSound, so a slash left at
// the end would be doubled.
std::string WithoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

} // namespace

// An option that needs a value takes the next argument, whatever it looks like. As the last
// argument it has no value and falls through to the text, as does anything unknown.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--service" && hasValue) {
            result.serviceUrl = WithoutTrailingSlashes(args[++i]);
            continue;
        }
        if (arg == "--lobby-ca" && hasValue) {
            result.lobbyCa = args[++i];
            continue;
        }
        if (arg == "--partner" && hasValue) {
            result.partnerUrl = WithoutTrailingSlashes(args[++i]);
            continue;
        }
        if (arg == "--http-timeout" && hasValue) {
            const std::string& value = args[++i];
            int seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The whole value must be a positive number that fits an int: "30" is taken, while
            // "30s", "0" and "-5" are ignored. The value is used up either way and does not reach
            // the text.
            if (error == std::errc() && end == value.data() + value.size() && seconds > 0) {
                result.httpTimeoutSeconds = seconds;
            }
            continue;
        }
        if (arg == "--update-failed") {
            result.updateFailed = true;
            continue;
        }
        if (arg == content::kUpdateFailureOption && hasValue) {
            result.updateFailure = args[++i];
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        if (arg == "--version") {
            result.version = true;
            continue;
        }
        // Joins the leftovers with single spaces, so the two arguments "-AUTO_UPDATE" and "=12"
        // reach ParseAutoUpdate as one text.
        if (!result.text.empty()) {
            result.text += ' ';
        }
        result.text += args[i];
    }
    return result;
}

std::string ForwardedArguments(const content::ServiceUrls& urls,
                               std::optional<int> httpTimeoutSeconds) {
    std::string out;
    const auto add = [&out](std::string_view option, const std::string& value) {
        // A quote inside a value is not escaped below, so such a value is left out, as is an empty
        // one.
        if (value.empty() || value.find('"') != std::string::npos) {
            return;
        }
        const bool blank = value.find_first_of(" \t") != std::string::npos;
        out.append(" ").append(option).append(" ");
        out.append(blank ? "\"" + value + "\"" : value);
    };
    add("--service", urls.service);
    add("--partner", urls.partner);
    if (httpTimeoutSeconds) {
        add("--http-timeout", std::to_string(*httpTimeoutSeconds));
    }
    return out;
}

std::string UsageText(std::string_view program) {
    std::string text = "Usage: ";
    text.append(program);
    text += " [options]\n"
            "The QORSA 2 lobby client for PC racing simulations.\n"
            "\n"
            "Options:\n"
            "  --service URL         the service's web server (server address, tables, news)\n"
            "  --partner URL         the partner community site (forum, tracks, downloads)\n"
            "  --http-timeout SECS   give up a web transfer that connects or sends nothing for\n"
            "                        this long\n"
            "  --lobby-ca FILE       trust the certificate authority in FILE (PEM) for a\n"
            "                        tls:// lobby, besides the system's\n"
            "  -AUTO_UPDATE =N       run the self-update for version number N\n"
            "  -h, --help            show this text and end\n"
            "  --version             show the version and end\n";
    return text;
}

std::string VersionText() {
    return std::string("QORSA 2 client ") + lobby::kClientVersion + "\n";
}

void Startup::RunLauncherCopy(const StartupEnvironment& env) {
    // Failures are not reported: the launcher ends all the same.
    const std::filesystem::path folder = env.resolvePath(kLauncherTargetFolder);
    const std::filesystem::path target =
        env.resolvePath(std::string(kLauncherTargetStem) + env.executableSuffix);
    std::error_code ec;
    // A copy already in place is kept, not replaced. The calls take ec so that a full or read-only
    // disk raises no exception, and the start is tried even when the copy failed.
    if (!std::filesystem::exists(target, ec)) {
        std::filesystem::create_directories(folder, ec);
        std::filesystem::copy_file(env.programFile, target, std::filesystem::copy_options::none,
                                   ec);
    }
    m_processes.Start({target, " ", folder});
}

namespace {

// Compares whole path components after resolving ".." in the text alone, so "/a/drive_c2" is not
// below "/a/drive_c" while "/a/drive_c/x" is. The folder itself counts as below, and links are not
// followed.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto normal = path.lexically_normal();
    const auto root = folder.lexically_normal();
    auto p = normal.begin();
    for (auto r = root.begin(); r != root.end(); ++r) {
        if (r->empty()) {
            continue; // the trailing separator of "drive_c/"
        }
        if (p == normal.end() || *p != *r) {
            return false;
        }
        ++p;
    }
    return true;
}

bool IsWindowsDrivePath(std::string_view path) {
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

} // namespace

// A matching name is not enough to end a process, since a program of that name may run from
// elsewhere: one of its program paths must also lie on the drive that "c:\" resolves to. Without a
// resolver that cannot be told, so nothing is ended.
void Startup::EndStaleGames(const StartupEnvironment& env) {
    if (!env.resolvePath) {
        return;
    }
    const std::filesystem::path driveC = env.resolvePath("c:\\");
    for (platform::ProcessId id : m_processes.FindByExecutableName(StaleGameExecutables())) {
        for (const std::string& known : m_processes.ProgramPaths(id)) {
            const std::filesystem::path path =
                IsWindowsDrivePath(known) ? env.resolvePath(known) : std::filesystem::path(known);
            if (path.is_absolute() && IsBelow(path, driveC)) {
                m_processes.Terminate(id);
                // One matching path is enough; going on could end the same process twice.
                break;
            }
        }
    }
}

void Startup::FetchRingSound(const std::filesystem::path& folder,
                             const content::ServiceUrls& urls) {
    std::error_code ec;
    if (std::filesystem::exists(RingSoundFile(folder), ec)) {
        return;
    }
    m_host.DownloadFile(urls.service + "/ring.wav", RingSoundFile(folder));
}

std::filesystem::path RingSoundFile(const std::filesystem::path& runTimeFolder) {
    return runTimeFolder / kRingFile;
}

// An empty user folder leaves the program folder as the only choice, writable or not. If the user
// folder cannot be created, its path is returned all the same, so the trouble shows only when
// something is written there.
std::filesystem::path RunTimeFolder(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& userDataFolder) {
    if (userDataFolder.empty() || ::access(programFolder.c_str(), W_OK) == 0) {
        return programFolder;
    }
    std::error_code ec;
    std::filesystem::create_directories(userDataFolder, ec);
    return userDataFolder;
}

StartupOutcome Startup::Run(const StartupEnvironment& env) {
    // Comes before any window or instance claim, so the launcher shows nothing and does not hold
    // the claim against the program it starts.
    if (IsLauncherFileName(env.programFile.filename().string(), env.executableSuffix)) {
        RunLauncherCopy(env);
        return StartupOutcome::LauncherStarted;
    }
    m_host.ShowLoadingWindow();
    m_host.Pause(500);
    // Before the stale-game check: the game a first copy runs is its race, not a stale one.
    const AutoUpdateMode mode = ParseAutoUpdate(env.commandLine.text);
    // An update run does not even try the claim, so it can start while another run holds it.
    if (!mode.active && !m_host.ClaimSingleInstance()) {
        m_host.ShowMessage(kAlreadyRunningText);
        m_host.CloseLoadingWindow();
        return StartupOutcome::AlreadyRunning;
    }
    EndStaleGames(env);
    m_host.Pause(500);
    const std::filesystem::path folder =
        env.runTimeFolder.empty() ? env.programFile.parent_path() : env.runTimeFolder;
    FetchRingSound(folder, env.urls);
    m_host.LoadChatFonts();
    m_host.CreateMainWindow(mode);
    // Only an ordinary run removes the update copy. A missing file is no error, and a failed
    // removal is ignored and tried again at the next ordinary start.
    if (!mode.active) {
        std::error_code ec;
        std::filesystem::remove(lobby::UpdateCopyPath(env.programFile, folder), ec);
    }
    m_host.LoadCatalogue();
    m_host.LoadGameProfiles();
    if (!mode.active) {
        m_host.RestoreMenuScripts();
    }
    m_host.CloseLoadingWindow();
    m_host.RunMainWindow();
    return StartupOutcome::Ran;
}

} // namespace qorsa::app
