#pragma once
// Starts and watches programs with posix_spawn; Windows programs go through the Wine command.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/process.h"

namespace qorsa::platform {

// Splits a command line into arguments. Blanks (space, tab) separate arguments; a double quote
// opens or closes a quoted part in which blanks are kept; the quotes are removed, so
// config="My Car.ini" gives config=My Car.ini and "" gives an empty argument. Backslashes are
// ordinary characters, as the texts carry Windows paths.
std::vector<std::string> SplitCommandLine(std::string_view text);

// A Windows program: its name ends in ".exe" (any case) and the file does not start as a native
// program does (ELF image or "#!" script).
bool IsWindowsProgram(const std::filesystem::path& program);

// Whether a process's first argument names `program` (a native absolute path): Wine shows a
// Windows program either by that path or by its Windows form ("C:\Games\F1_2002.exe" for a
// program below drive_c, "Z:\..." for one elsewhere), matched without regard to letter case.
bool NamesProgram(std::string_view argv0, const std::filesystem::path& program);

// What keeps Wine from starting a Windows program, as a text for the user: the Wine command not
// found in `path`, or a prefix (WINEPREFIX, else ~/.wine) that exists but is no usable prefix.
// Empty when Wine can be tried.
std::string WineProblem(std::string_view wineCommand, std::string_view path,
                        const std::filesystem::path& prefix);
// The prefix Wine uses for this process: WINEPREFIX, else ~/.wine.
std::filesystem::path WinePrefixOfProcess();

class PosixProcessRunner final : public ProcessRunner {
public:
    // `wineCommand` is split like a command line; a Windows program runs as
    // <wine command...> <program> <arguments...>. The command is looked up in PATH.
    explicit PosixProcessRunner(std::string wineCommand = "wine");
    ~PosixProcessRunner() override;
    PosixProcessRunner(const PosixProcessRunner&) = delete;
    PosixProcessRunner& operator=(const PosixProcessRunner&) = delete;

    // The program gets the arguments of request.commandLine (the text after the program's name)
    // and runs in request.workingFolder (the current folder when empty), in its own process group.
    // A Windows program is refused, with LastStartError() saying why, when WineProblem finds one.
    std::optional<ProcessId> Start(const ProcessSpec& request) override;
    // A Windows program counts as running until it has ended, not only the process started: a
    // launcher (Wine's own "start", a game's launcher) may end while the program it started goes
    // on, so after the child has ended any live process that NamesProgram the program keeps it
    // running.
    bool IsRunning(ProcessId id) override;
    // The exit status; 128 + the signal number for a process ended by a signal. Children are
    // reaped here, in IsRunning, at every Start and by the destructor, so none stays a zombie
    // for long.
    std::optional<int> ExitCode(ProcessId id) override;
    // Kills the process at once (as Windows' TerminateProcess does); for a child of this runner
    // its whole process group, and for a Windows program the processes running it.
    void Terminate(ProcessId id) override;
    // Matches the executable's file name, the file name in the first argument (after "/" or
    // "\\", which is where Wine shows the Windows program) and the kernel's short name.
    std::vector<ProcessId>
    FindByExecutableName(const std::vector<std::string>& upperNames) override;
    std::vector<std::string> ProgramPaths(ProcessId id) override;
    std::string LastStartError() const override { return m_lastStartError; }

private:
    struct Child {
        bool ended = false;
        std::optional<int> exitCode;
        // The Windows program started through Wine; empty for a native program.
        std::filesystem::path windowsProgram;
    };
    // Live processes (other than `except`) that run `program` under Wine.
    std::vector<ProcessId> ProcessesRunning(const std::filesystem::path& program, ProcessId except);
    // Reaps the child when it has ended; false when `id` is not a child of this runner.
    bool Poll(ProcessId id);
    void ReapEnded();

    std::string m_wineCommand;
    std::map<ProcessId, Child> m_children;
    std::string m_lastStartError;
};

} // namespace qorsa::platform
