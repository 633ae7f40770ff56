/*
 * Checks the helpers for command lines, program names and Wine problems, then starts real child
 * processes and watches them end. Small shell scripts take the place of games and of the wine
 * command and write down what they were given, so no Wine is needed. The child runs alongside the
 * test, so a test takes the id from Start, waits for the exit code, and only then reads the files
 * the script wrote. The tests rely on /bin/sh, /bin/bash and /bin/sleep.
 */
#include "core/platform/posix_process_runner.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace qorsa::platform;
using qorsa::test::ReadFile;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;
using Args = std::vector<std::string>;

namespace {

// The execute permission is what sets this apart from WriteFile: without it the script could not
// be started.
void WriteScript(const fs::path& file, const std::string& body) {
    WriteFile(file, body);
    fs::permissions(file, fs::perms::owner_all);
}

// Polls until the process has ended; a generous bound only keeps a broken run from hanging.
std::optional<int> WaitForExit(PosixProcessRunner& runner, ProcessId id) {
    // 2000 rounds of 10 ms wait at least 20 seconds. On a timeout the empty result equals no
    // expected code, so the caller's check fails.
    for (int i = 0; i < 2000; ++i) {
        if (auto code = runner.ExitCode(id)) {
            return code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

template <typename T> bool Contains(const std::vector<T>& items, const T& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Gone from the process table: ended and reaped, not left as a zombie.
bool Reaped(ProcessId id) {
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists
    // for kill, so ESRCH shows that its parent has collected it. errno is read only after kill has
    // failed, as it means nothing otherwise.
    return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

TEST(SplitCommandLine, KeepsQuotedPartsAndBackslashes) {
    // Quotes group text and are dropped, even when they open in the middle of a word as in
    // config="My Car.ini". A backslash is an ordinary character, so Windows paths pass unchanged.
    // An empty pair of quotes makes an empty argument, blanks alone make none, and an unclosed
    // quote runs to the end.
    struct Case {
        const char* text;
        Args args;
    } cases[] = {
        {" +connect 1.2.3.4:3397 config=x", {"+connect", "1.2.3.4:3397", "config=x"}},
        {"  a\t b  ", {"a", "b"}},
        {"\"c:\\Program Files\\F1 2002\" -x", {"c:\\Program Files\\F1 2002", "-x"}},
        {"config=\"My Car.ini\" next", {"config=My Car.ini", "next"}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"unclosed part", {"unclosed part"}},
        {"", {}},
        {" ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
    }
}

TEST(NamesProgram, NativeAndWindowsFormsOfTheSameFile) {
    const fs::path exe = "/home/ann/.wine/drive_c/Games/F1 2002/F1_2002.exe";
    // C: stands for the drive_c folder and Z: for the root "/", Wine's usual mapping, and the
    // Windows forms match in any case. A bare file name is not enough, since another folder may
    // hold a program of the same name, as the GTR rows show.
    const struct {
        const char* argv0;
        bool names;
    } cases[] = {
        {"/home/ann/.wine/drive_c/Games/F1 2002/F1_2002.exe", true},
        {"C:\\Games\\F1 2002\\F1_2002.exe", true},
        {"c:\\games\\f1 2002\\f1_2002.EXE", true},
        {"Z:\\home\\ann\\.wine\\drive_c\\Games\\F1 2002\\F1_2002.exe", true},
        {"C:\\Games\\GTR\\F1_2002.exe", false},
        {"/home/ann/.wine/drive_c/Games/GTR/F1_2002.exe", false},
        {"F1_2002.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamesProgram(c.argv0, exe), c.names) << c.argv0;
    }
}

TEST(WineProblem, MissingWineAndBrokenPrefixesAreNamed) {
    TempFolder folder;
    WriteScript(folder / "bin" / "wine", "#!/bin/sh\n");
    // The search path is passed in, so the result does not depend on whether the machine running
    // the test has Wine.
    const std::string path = (folder / "bin").string();
    fs::create_directories(folder / "good");
    WriteFile(folder / "good" / "system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directories(folder / "empty");
    WriteFile(folder / "other" / "notes.txt", "mine");
    WriteFile(folder / "file", "not a folder");
    // A prefix that is missing or empty is no problem, because Wine fills it on first use. A
    // folder with files but without system.reg is reported, as it holds something other than a
    // prefix.
    const struct {
        const char* name;
        std::string command;
        fs::path prefix;
        std::string says; // empty: nothing to tell
    } cases[] = {
        {"working prefix", "wine", folder / "good", ""},
        {"prefix Wine will make", "wine", folder / "new", ""},
        {"empty folder Wine will fill", "wine", folder / "empty", ""},
        {"wine by its path", (folder / "bin" / "wine").string() + " --x", folder / "good", ""},
        {"no wine in PATH", "wine64-missing", folder / "good", "Wine is not installed"},
        {"empty command", " ", folder / "good", "Wine is not installed"},
        {"folder of other files", "wine", folder / "other",
         "is broken: it holds files but no Wine registry (system.reg)"},
        {"a file", "wine", folder / "file", "is broken: it is not a folder"},
    };
    for (const auto& c : cases) {
        const std::string problem = WineProblem(c.command, path, c.prefix);
        // Searching for an empty text succeeds in any string, so "nothing to tell" needs an exact
        // comparison.
        if (c.says.empty()) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
        }
    }
}

TEST(IsWindowsProgram, NeedsExeNameAndNoNativeHeader) {
    TempFolder folder;
    // The name must end in .exe in any case, and the content must not start like an ELF file or a
    // script; "MZ" is not required, as the empty file shows. The ELF literal is split because a
    // hex escape takes all hex digits that follow, so the E would be read as part of \x7f.
    struct Case {
        const char* name;
        std::string content;
        bool windows;
    } cases[] = {
        {"F1_2002.exe", "MZ\x90\x00", true},
        {"GAME.EXE", "MZ", true},
        {"empty.Exe", "", true},
        {"native.exe",
         "\x7f"
         "ELF\x02\x01",
         false},
        {"script.exe", "#!/bin/sh\n", false},
        {"tool", "MZ", false},
        {"tool.exe.txt", "MZ", false},
    };
    for (const auto& c : cases) {
        WriteFile(folder / c.name, c.content);
        EXPECT_EQ(IsWindowsProgram(folder / c.name), c.windows) << c.name;
    }
}

TEST(PosixProcessRunner, RunsANativeProgramWithItsArgumentsAndFolder) {
    TempFolder folder;
    fs::create_directories(folder / "work dir");
    // Both files are written by relative name, so finding them in "work dir" already proves the
    // working folder. Each argument gets its own line, which shows where one ends and the next
    // begins, and the unusual exit code 3 cannot be mistaken for a plain success.
    WriteScript(folder / "game.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\npwd > cwd.txt\n"
                                    "exit 3\n");
    PosixProcessRunner runner;
    const auto id =
        runner.Start({folder / "game.sh", " +connect 1.2.3.4:3397 \"config=My Car.ini\" c:\\x",
                      folder / "work dir"});
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(WaitForExit(runner, *id), 3);
    EXPECT_FALSE(runner.IsRunning(*id));
    // Asking for the exit code must also collect the child, or ended games would pile up as
    // zombies while the program runs.
    EXPECT_TRUE(Reaped(*id));
    EXPECT_EQ(ReadFile(folder / "work dir" / "args.txt"),
              "+connect\n1.2.3.4:3397\nconfig=My Car.ini\nc:\\x\n");
    EXPECT_EQ(ReadFile(folder / "work dir" / "cwd.txt"), (folder / "work dir").string() + "\n");
}

TEST(PosixProcessRunner, StartsWindowsProgramsThroughTheWineCommand) {
    TempFolder folder;
    const fs::path wine = folder / "bin" / "fake wine";
    // The script writes beside itself by way of $0, because its current folder is the game's and
    // not its own.
    WriteScript(wine, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/wine-args.txt\"\n"
                      "pwd >> \"$(dirname \"$0\")/wine-args.txt\"\n");
    const fs::path game = folder / "F1 2002" / "F1_2002.EXE";
    WriteFile(game, "MZ\x90");
    // The wine setting is split like a command line, so a path with a space has to be quoted, and
    // further words become options.
    PosixProcessRunner runner("\"" + wine.string() + "\" --debug");
    const auto id = runner.Start({game, " +connect 1.2.3.4:3397", game.parent_path()});
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(WaitForExit(runner, *id), 0);
    // Expected order: the options from the wine setting, the game's path in native form, the
    // game's own arguments, and last the folder it ran in.
    EXPECT_EQ(ReadFile(folder / "bin" / "wine-args.txt"), "--debug\n" + game.string() +
                                                              "\n+connect\n1.2.3.4:3397\n" +
                                                              game.parent_path().string() + "\n");
}

TEST(PosixProcessRunner, ReportsWhatCannotBeStarted) {
    TempFolder folder;
    WriteFile(folder / "not-executable.sh", "#!/bin/sh\n");
    WriteScript(folder / "ok.sh", "#!/bin/sh\n");
    WriteFile(folder / "game.exe", "MZ");
    // Each row must fail in Start itself with an empty result, not with an id whose process then
    // ends at once. Native programs do not use the wine command, so "wine" in the first four rows
    // plays no part.
    struct Case {
        const char* what;
        std::string wine;
        ProcessSpec request;
    } cases[] = {
        {"missing program", "wine", {folder / "missing.sh", "", {}}},
        {"a folder", "wine", {folder.Path(), "", {}}},
        {"not executable", "wine", {folder / "not-executable.sh", "", {}}},
        {"missing working folder", "wine", {folder / "ok.sh", "", folder / "nowhere"}},
        {"missing wine", (folder / "no-wine").string(), {folder / "game.exe", "", {}}},
        {"empty wine command", " ", {folder / "game.exe", "", {}}},
    };
    for (const auto& c : cases) {
        PosixProcessRunner runner(c.wine);
        EXPECT_EQ(runner.Start(c.request), std::nullopt) << c.what;
    }
}

TEST(PosixProcessRunner, FindsAndTerminatesByExecutableName) {
    TempFolder folder;
    // A native program under a game's name, and a Windows-style name shown in the first
    // argument as Wine shows it.
    const fs::path native = folder / "QfakeGame.exe";
    // A copy of sleep gives a real native process whose own file carries a game's name.
    fs::copy_file("/bin/sleep", native);
    const fs::path wine = folder / "wine";
    // "exec -a" sets the first argument a process shows and is a bash feature, hence bash and not
    // sh. Four backslashes here are two in the script and one after bash's quoting, giving
    // C:\Games\Qfake_2002.exe. Since exec replaces the shell, the id from Start stays that of the
    // sleeping process.
    WriteScript(wine, "#!/bin/bash\nexec -a \"C:\\\\Games\\\\$(basename \"$1\")\" sleep 30\n");
    const fs::path windowsGame = folder / "Qfake_2002.exe";
    WriteFile(windowsGame, "MZ");

    PosixProcessRunner runner(wine.string());
    const auto first = runner.Start({native, "30", {}});
    const auto second = runner.Start({windowsGame, "", {}});
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(runner.IsRunning(*first));

    // Names may show up only once exec has happened; poll for them.
    std::vector<ProcessId> found;
    // Stops as soon as two processes are found, or after 500 rounds of 10 ms, at least 5 seconds.
    for (int i = 0; i < 500 && found.size() < 2; ++i) {
        found = runner.FindByExecutableName({"QFAKEGAME.EXE", "QFAKE_2002.EXE"});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Contains(found, *first));
    EXPECT_TRUE(Contains(found, *second));
    // The name must match as a whole: without its extension it finds nothing, although case is
    // ignored.
    EXPECT_FALSE(Contains(runner.FindByExecutableName({"QFAKEGAME"}), *first));
    // What each is known by: the native program's own path, the Windows path Wine shows.
    EXPECT_TRUE(Contains(runner.ProgramPaths(*first), native.string()));
    EXPECT_TRUE(Contains(runner.ProgramPaths(*second), std::string("C:\\Games\\Qfake_2002.exe")));
    EXPECT_TRUE(runner.ProgramPaths(0).empty());

    runner.Terminate(*first);
    runner.Terminate(*second);
    // A process ended by a signal is reported the way shells do it, as 128 plus the signal number;
    // SIGKILL is 9, so this is 137.
    EXPECT_EQ(WaitForExit(runner, *first), 128 + SIGKILL);
    EXPECT_EQ(WaitForExit(runner, *second), 128 + SIGKILL);
    EXPECT_TRUE(Reaped(*first));
    EXPECT_TRUE(runner.FindByExecutableName({"QFAKEGAME.EXE", "QFAKE_2002.EXE"}).empty());
    // Ids that would signal whole process groups are refused.
    runner.Terminate(0);
    // For kill, 0 means the caller's own process group and -1 every process it may signal, so
    // passing these on would end the test run itself.
    runner.Terminate(-1);
    EXPECT_FALSE(runner.IsRunning(0));
}

} // namespace
