/*
 * Starts programs as child processes, Windows ones through Wine, and follows, ends and finds
 * processes by waitpid, signals and /proc. Start checks the program, and the Wine set-up where it
 * is needed, before Spawn launches it and m_children records it. Poll collects a child's end into
 * that record, and IsRunning, ExitCode and Terminate go through Poll first. A child started
 * through Wine also keeps its program's path, by which its other processes are found in /proc.
 */
#include "core/platform/posix_process_runner.h"

#include "core/platform/user_folders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// Handed to the child as it is, so the WINEPREFIX that WinePrefixOfProcess reads is also the one
// Wine gets.
extern char** environ;

namespace qorsa::platform {
namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 names pass through untouched.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool IsExecutableFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

// The command as the system would find it: a path as it is, a bare name in `path`.
bool CommandExists(const std::string& command, std::string_view path) {
    if (command.find('/') != std::string::npos) {
        return IsExecutableFile(command);
    }
    std::size_t start = 0;
    // The bound is inclusive so that an empty last entry counts: for "/bin:" the second round has
    // start 5, equal to the size, and looks in the current folder, as an empty PATH entry means.
    while (start <= path.size()) {
        auto end = path.find(':', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view dir = path.substr(start, end - start);
        if (IsExecutableFile(fs::path(dir.empty() ? std::string(".") : std::string(dir)) /
                             command)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string AfterLastSeparator(const std::string& text) {
    const std::size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

std::string ReadSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text;
    char buffer[4096];
    // The last block is usually short, which makes read fail, so gcount decides whether it still
    // holds bytes. Reading to the end also suits /proc files, whose reported size is 0.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > 65536) {
            break;
        }
    }
    return text;
}

// Arguments in cmdline are separated by NUL bytes. Without one the whole text is returned, and an
// unreadable file gives an empty text.
std::string FirstArgument(const fs::path& procEntry) {
    const std::string cmdline = ReadSmallFile(procEntry / "cmdline");
    return cmdline.substr(0, cmdline.find('\0'));
}

// The names a process can be known by; see FindByExecutableName.
std::vector<std::string> ProcessNames(const fs::path& procEntry) {
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path exe = fs::read_symlink(procEntry / "exe", ec);
    if (!ec) {
        names.push_back(exe.filename().string());
    }
    const std::string argv0 = FirstArgument(procEntry);
    if (!argv0.empty()) {
        names.push_back(AfterLastSeparator(argv0));
    }
    std::string comm = ReadSmallFile(procEntry / "comm");
    if (!comm.empty() && comm.back() == '\n') {
        comm.pop_back();
    }
    // The kernel cuts the short name at 15 characters; a cut name proves nothing.
    if (!comm.empty() && comm.size() < 15) {
        names.push_back(comm);
    }
    return names;
}

bool IsZombie(const fs::path& procEntry) {
    const std::string stat = ReadSmallFile(procEntry / "stat");
    // The state letter follows the name in brackets, and the name may itself hold ")", so the last
    // one counts: in "42 (a) b) Z" it is at 8 and the state at 10. A stat that cannot be read, as
    // when the process has just gone, also counts as a zombie.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

int StatusToCode(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        // The shell's convention: a child killed by SIGKILL (9) gives 137.
        return 128 + WTERMSIG(status);
    }
    return -1;
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : text) {
        // Quotes only switch the mode and are dropped, so -a "b c"d "" gives three arguments: -a,
        // b cd and an empty one, which inArgument keeps from being lost. A backslash is an
        // ordinary character, and an unclosed quote takes the rest of the text.
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                args.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        args.push_back(std::move(current));
    }
    return args;
}

// The extension alone does not decide: a native binary or a script named .exe is started directly,
// without Wine. A file too short to tell, or unreadable, counts as a Windows program.
bool IsWindowsProgram(const fs::path& program) {
    if (Upper(program.extension().string()) != ".EXE") {
        return false;
    }
    char head[4] = {};
    std::ifstream in(program, std::ios::binary);
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    const bool elf = got == 4 && std::string_view(head, 4) == "\x7f"
                                                              "ELF";
    const bool script = got >= 2 && head[0] == '#' && head[1] == '!';
    return !elf && !script;
}

bool NamesProgram(std::string_view argv0, const fs::path& program) {
    if (argv0.empty()) {
        return false;
    }
    const std::string native = Lower(program.lexically_normal().string());
    const bool windowsForm = argv0.size() > 3 &&
                             std::isalpha(static_cast<unsigned char>(argv0[0])) &&
                             argv0[1] == ':' && (argv0[2] == '\\' || argv0[2] == '/');
    if (!windowsForm) {
        return Lower(std::string(argv0)) == native;
    }
    // "C:\Games\F1_2002.exe" is <prefix>/drive_c/Games/F1_2002.exe, "Z:\x" is /x: the native
    // path ends with the Windows path after its drive.
    std::string rest(argv0.substr(2));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    rest = Lower(rest);
    // The slash after the drive stays in `rest`, so a match starts at a folder boundary:
    // "C:\x.exe" becomes "/x.exe", which fits "/p/drive_c/x.exe" but not "/p/drive_c/ax.exe". The
    // drive letter takes no part.
    return native.size() >= rest.size() && native.ends_with(rest);
}

fs::path WinePrefixOfProcess() {
    const char* prefix = std::getenv("WINEPREFIX");
    // An empty WINEPREFIX counts as not set.
    if (prefix && *prefix) {
        return prefix;
    }
    return fs::path(UserEnvironment::FromProcess().home) / ".wine";
}

// An empty result means that nothing was found to stop the start; any other is a message for the
// user.
std::string WineProblem(std::string_view wineCommand, std::string_view path,
                        const fs::path& prefix) {
    const auto command = SplitCommandLine(wineCommand);
    if (command.empty() || !CommandExists(command.front(), path)) {
        return "Wine is not installed: the game is a Windows program and needs the command \"" +
               (command.empty() ? std::string("wine") : command.front()) +
               "\", which was not found.\nInstall Wine (Debian: apt-get install wine wine64) and "
               "try again.";
    }
    std::error_code ec;
    if (!fs::exists(prefix, ec)) {
        return {}; // Wine makes a new prefix itself.
    }
    std::string reason;
    struct stat st {};
    if (!fs::is_directory(prefix, ec)) {
        reason = "it is not a folder";
    } else if (::stat(prefix.c_str(), &st) != 0 || st.st_uid != ::getuid()) {
        reason = "it does not belong to you";
    } else if (!fs::exists(prefix / "system.reg", ec) &&
               fs::directory_iterator(prefix, ec) != fs::directory_iterator()) {
        // An empty folder becomes a prefix; one holding other files is no prefix at all.
        reason = "it holds files but no Wine registry (system.reg)";
    }
    if (reason.empty()) {
        return {};
    }
    return "The Wine prefix \"" + prefix.string() + "\" is broken: " + reason +
           ".\nRepair it with \"wineboot -u\" or set WINEPREFIX to a working prefix, then try "
           "again.";
}

namespace {

// Starts `args` in a process group of its own (so Terminate reaches what the program starts), with
// default signal dispositions and an empty mask whatever the shell has set for itself. The first
// argument is looked up on PATH when `searchPath`.
int Spawn(pid_t& pid, std::vector<std::string>& args, const fs::path& workingFolder,
          bool searchPath) {
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn
    // call is done.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETSIGMASK);
    // Group 0 makes the child's own pid its group id, which is what Terminate relies on when it
    // signals -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);

    // These calls return the error number itself instead of setting errno; 0 is success.
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

} // namespace

PosixProcessRunner::PosixProcessRunner(std::string wineCommand)
    : m_wineCommand(std::move(wineCommand)) {}

PosixProcessRunner::~PosixProcessRunner() {
    // Children that are still running are left to run.
    ReapEnded();
}

std::optional<ProcessId> PosixProcessRunner::Start(const ProcessSpec& request) {
    ReapEnded();
    // Stays empty when the program file is missing or the spawn fails; only a Wine problem fills
    // it.
    m_lastStartError.clear();
    std::error_code ec;
    // Absolute, as the child changes its folder before the program is looked up.
    const fs::path program = fs::absolute(request.program, ec);
    if (ec || !fs::is_regular_file(program, ec)) {
        return std::nullopt;
    }
    std::vector<std::string> args;
    const bool viaWine = IsWindowsProgram(program);
    if (viaWine) {
        const char* path = std::getenv("PATH");
        m_lastStartError = WineProblem(m_wineCommand, path ? path : "", WinePrefixOfProcess());
        if (!m_lastStartError.empty()) {
            return std::nullopt;
        }
        args = SplitCommandLine(m_wineCommand);
    }
    // The order is the Wine command's words, the program, then the caller's arguments: "wine",
    // "/g/a.exe" and "-x 1" run as wine /g/a.exe -x 1.
    args.push_back(program.string());
    for (auto& arg : SplitCommandLine(request.commandLine)) {
        args.push_back(std::move(arg));
    }
    pid_t pid = 0;
    const int rc = Spawn(pid, args, request.workingFolder, viaWine);
    if (rc != 0) {
        return std::nullopt;
    }
    Child child;
    if (viaWine) {
        child.windowsProgram = program.lexically_normal();
    }
    // The system may give out the pid of a child already reaped again, so this assignment replaces
    // any old record.
    m_children[pid] = std::move(child);
    return pid;
}

// Returns whether this runner started `id`, not whether it still runs; that is in the record's
// `ended`.
bool PosixProcessRunner::Poll(ProcessId id) {
    const auto it = m_children.find(id);
    if (it == m_children.end()) {
        return false;
    }
    Child& child = it->second;
    // A child is waited for once only: after that its pid is free and may belong to another
    // process. A result of 0 from waitpid means it still runs, and an interrupted call leaves the
    // record for the next poll.
    if (!child.ended) {
        int status = 0;
        const pid_t got = waitpid(static_cast<pid_t>(id), &status, WNOHANG);
        if (got == static_cast<pid_t>(id)) {
            child.ended = true;
            child.exitCode = StatusToCode(status);
        } else if (got < 0 && errno != EINTR) {
            // Reaped elsewhere: ended, with no known code.
            child.ended = true;
        }
    }
    return true;
}

void PosixProcessRunner::ReapEnded() {
    for (auto& [id, child] : m_children) {
        // Poll neither adds nor removes records, so the loop over the map stays valid.
        Poll(id);
    }
}

bool PosixProcessRunner::IsRunning(ProcessId id) {
    if (id <= 0) {
        return false;
    }
    if (Poll(id)) {
        const Child& child = m_children[id];
        // The process started through Wine can end while the program goes on in another one, so it
        // counts as running until no process of that path is left.
        return !child.ended || (!child.windowsProgram.empty() &&
                                !ProcessesRunning(child.windowsProgram, id).empty());
    }
    const fs::path entry = fs::path("/proc") / std::to_string(id);
    // Signal 0 only tests for existence, and EPERM means that the process exists but belongs to
    // someone else. A zombie passes this test too, hence the look at its state.
    const bool exists = kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
    return exists && !IsZombie(entry);
}

std::optional<int> PosixProcessRunner::ExitCode(ProcessId id) {
    if (id <= 0 || !Poll(id)) {
        return std::nullopt;
    }
    // Poll has found the record, so the index does not create one.
    return m_children[id].exitCode;
}

void PosixProcessRunner::Terminate(ProcessId id) {
    // 0 and negative ids would signal whole process groups, this one included.
    if (id <= 0) {
        return;
    }
    const pid_t pid = static_cast<pid_t>(id);
    if (Poll(id)) {
        const Child& child = m_children[id];
        if (!child.windowsProgram.empty()) {
            // Processes are matched by program path here, since they need not be in the child's
            // group.
            for (const ProcessId other : ProcessesRunning(child.windowsProgram, id)) {
                kill(static_cast<pid_t>(other), SIGKILL);
            }
        }
        // For an ended child no signal goes to its pid, which may have been reused. If the group
        // cannot be signalled, or the id is not a child of this runner, the single process is
        // signalled below.
        if (child.ended || kill(-pid, SIGKILL) == 0) {
            return;
        }
    }
    kill(pid, SIGKILL);
}

std::vector<ProcessId> PosixProcessRunner::ProcessesRunning(const fs::path& program,
                                                            ProcessId except) {
    std::vector<ProcessId> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only the all-digit entries of /proc are processes; the others would make stoll throw.
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const ProcessId pid = std::stoll(name);
        if (pid != except && !IsZombie(it->path()) &&
            NamesProgram(FirstArgument(it->path()), program)) {
            found.push_back(pid);
        }
    }
    return found;
}

// `upperNames` must already be in capitals, since only the process's side is converted: "game.exe"
// is compared as "GAME.EXE".
std::vector<ProcessId>
PosixProcessRunner::FindByExecutableName(const std::vector<std::string>& upperNames) {
    std::vector<ProcessId> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        if (IsZombie(it->path())) {
            continue;
        }
        for (const auto& known : ProcessNames(it->path())) {
            if (std::find(upperNames.begin(), upperNames.end(), Upper(known)) != upperNames.end()) {
                found.push_back(std::stoll(name));
                // One match is enough; going on could list the same pid twice.
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> PosixProcessRunner::ProgramPaths(ProcessId id) {
    std::vector<std::string> paths;
    if (id <= 0) {
        return paths;
    }
    const fs::path entry = fs::path("/proc") / std::to_string(id);
    std::error_code ec;
    const fs::path exe = fs::read_symlink(entry / "exe", ec);
    // The link of another user's process is often unreadable; the first argument may then be the
    // only path. It is given as the process holds it, so it can be a Windows path or a relative
    // one.
    if (!ec) {
        paths.push_back(exe.string());
    }
    const std::string cmdline = ReadSmallFile(entry / "cmdline");
    const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    if (!argv0.empty()) {
        paths.push_back(argv0);
    }
    return paths;
}

} // namespace qorsa::platform
