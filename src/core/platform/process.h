#pragma once
// Starting and watching other programs (the games, the update copy, the launcher copy).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::platform {

struct ProcessSpec {
    std::filesystem::path program;
    // The command line as the games expect it (one text, e.g. " +connect 1.2.3.4:3397 config=x").
    std::string commandLine;
    std::filesystem::path workingFolder;
};

using ProcessId = long long;

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Starts the program; nullopt when it could not be started.
    virtual std::optional<ProcessId> Start(const ProcessSpec& request) = 0;
    virtual bool IsRunning(ProcessId id) = 0;
    // The exit code once the process has ended; nullopt while it runs or when unknown.
    virtual std::optional<int> ExitCode(ProcessId id) = 0;
    virtual void Terminate(ProcessId id) = 0;
    // Running processes whose executable name, upper-cased, is one of `upperNames`.
    virtual std::vector<ProcessId>
    FindByExecutableName(const std::vector<std::string>& upperNames) = 0;
    // The paths a running process is known by: its executable and its first argument as given
    // (a Windows path for a game under Wine). Empty when unknown.
    virtual std::vector<std::string> ProgramPaths(ProcessId id) { return {}; }
    // Why the last Start failed, as a text for the user, when the reason is one the user can
    // mend (Wine missing, a broken Wine prefix); empty otherwise.
    virtual std::string LastStartError() const { return {}; }
};

} // namespace qorsa::platform
