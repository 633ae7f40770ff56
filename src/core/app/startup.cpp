#include "core/app/startup.h"

#include "core/common/text_fields.h"
#include "core/lobby/update_copy.h"

#include <fstream>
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
    const auto eq = commandLine.find('=');
    if (eq != std::string_view::npos) {
        mode.number = common::AtoI(commandLine.substr(eq + 1));
    }
    return mode;
}

bool IsLauncherFileName(std::string_view fileName, std::string_view executableSuffix) {
    return fileName == std::string(kLauncherStem) + std::string(executableSuffix);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--service" && i + 1 < args.size()) {
            result.serviceUrl = args[++i];
            while (!result.serviceUrl->empty() && result.serviceUrl->back() == '/') {
                result.serviceUrl->pop_back();
            }
            continue;
        }
        if (!result.text.empty()) {
            result.text += ' ';
        }
        result.text += args[i];
    }
    return result;
}

void Startup::RunLauncherCopy(const StartupEnvironment& env) {
    // Failures are not reported: the launcher ends all the same.
    const std::filesystem::path folder = env.resolvePath(kLauncherTargetFolder);
    const std::filesystem::path target =
        env.resolvePath(std::string(kLauncherTargetStem) + env.executableSuffix);
    std::error_code ec;
    if (!std::filesystem::exists(target, ec)) {
        std::filesystem::create_directories(folder, ec);
        std::filesystem::copy_file(env.programFile, target, std::filesystem::copy_options::none,
                                   ec);
    }
    m_processes.Start({target, " ", folder});
}

namespace {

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
                break;
            }
        }
    }
}

void Startup::FetchRingSound(const std::filesystem::path& programFolder,
                             const content::ServiceUrls& urls) {
    const std::filesystem::path file = programFolder / kRingFile;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        return;
    }
    const content::FetchResult sound = m_fetcher.FetchText(urls.service + "/ring.wav");
    if (!sound.ok || sound.text.empty()) {
        return;
    }
    // Written beside and renamed so that an interrupted write never leaves half a file.
    const std::filesystem::path part = programFolder / (std::string(kRingFile) + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(sound.text.data(), static_cast<std::streamsize>(sound.text.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(part, ec);
            return;
        }
    }
    std::filesystem::rename(part, file, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
    }
}

StartupOutcome Startup::Run(const StartupEnvironment& env) {
    if (IsLauncherFileName(env.programFile.filename().string(), env.executableSuffix)) {
        RunLauncherCopy(env);
        return StartupOutcome::LauncherStarted;
    }
    m_host.ShowLoadingWindow();
    m_host.Pause(500);
    EndStaleGames(env);
    m_host.Pause(500);
    const AutoUpdateMode mode = ParseAutoUpdate(env.commandLine.text);
    if (!mode.active && !m_host.ClaimSingleInstance()) {
        m_host.ShowMessage(kAlreadyRunningText);
        m_host.CloseLoadingWindow();
        return StartupOutcome::AlreadyRunning;
    }
    const std::filesystem::path programFolder = env.programFile.parent_path();
    FetchRingSound(programFolder, env.urls);
    m_host.LoadChatFonts();
    m_host.CreateMainWindow(mode);
    if (!mode.active) {
        std::error_code ec;
        std::filesystem::remove(programFolder / kUpdateFile, ec);
        // The copy is named after this program's own suffix (none on Linux).
        std::filesystem::remove(lobby::UpdateCopyPath(env.programFile), ec);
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
