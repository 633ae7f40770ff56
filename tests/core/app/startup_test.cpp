/*
 * Tests the program's start from its command line to the main window, with processes, network and
 * user interface replaced by recorders. ParseCommandLine takes out the options it knows and leaves
 * the rest as text, from which ParseAutoUpdate reads the update mode. Startup::Run then works on a
 * StartupEnvironment and calls the host and the process runner, whose fakes note the calls for the
 * tests to compare. Run ends in one of three ways here: the launcher started its copy, another
 * instance holds the claim, or the main window ran.
 */
#include "core/app/startup.h"
#include "core/content/self_update.h"
#include "core/platform/posix_process_runner.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace qorsa::app {
namespace {

namespace fs = std::filesystem;

TEST(AutoUpdateTest, ModeAndNumberFromTheCommandLine) {
    struct Case {
        const char* line;
        AutoUpdateMode expected;
    };
    // The word is matched in its exact case anywhere in the line, and without it no number is
    // taken: "=4" gives 0. Text that is no number also gives 0, but with the mode on, and a blank
    // before the number is skipped, as in "= -5".
    const Case cases[] = {
        {"", {false, 0}},
        {"-AUTO_UPDATE =7", {true, 7}},
        {"x -AUTO_UPDATE =77 tail", {true, 77}},
        {"AUTO_UPDATE", {true, 0}},
        {"AUTO_UPDATE=abc", {true, 0}},
        {"AUTO_UPDATE= -5", {true, -5}},
        // The number follows the first "=" of the whole line, even one before the word.
        {"a=3 AUTO_UPDATE=9", {true, 3}},
        {"auto_update=4", {false, 0}},
        {"=4", {false, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseAutoUpdate(c.line), c.expected) << c.line;
    }
}

TEST(LauncherNameTest, ExactNameWithThePlatformSuffix) {
    // The suffix has to match in its case as well, and with an empty suffix a name ending in
    // ".exe" is refused.
    EXPECT_TRUE(IsLauncherFileName("QORSA2_Launcher", ""));
    EXPECT_TRUE(IsLauncherFileName("QORSA2_Launcher.exe", ".exe"));
    EXPECT_FALSE(IsLauncherFileName("QORSA2_Launcher.EXE", ".exe"));
    EXPECT_FALSE(IsLauncherFileName("qorsa2_launcher", ""));
    EXPECT_FALSE(IsLauncherFileName("QORSA2_Launcher.exe", ""));
    EXPECT_FALSE(IsLauncherFileName("qorsa", ""));
}

TEST(CommandLineTest, ServiceOverrideIsTakenOutOfTheText) {
    // The option and its value leave the text, and the remaining words are joined by one blank.
    // The slash at the end of the address goes too, so that a path such as /ring.wav can be
    // appended without doubling it.
    const CommandLine a =
        ParseCommandLine({"--service", "http://127.0.0.1:9/", "-AUTO_UPDATE", "=3"});
    EXPECT_EQ(a.serviceUrl, "http://127.0.0.1:9");
    EXPECT_EQ(a.text, "-AUTO_UPDATE =3");
    // With no value after it, --service does not count as an option and stays in the text.
    const CommandLine b = ParseCommandLine({"--service"});
    EXPECT_FALSE(b.serviceUrl.has_value());
    EXPECT_EQ(b.text, "--service");
}

// What the next start gets reads back as the same service, partner site and web limit, after
// the update copy's own words.
TEST(CommandLineTest, ForwardedArgumentsReadBackAsTheSameOptions) {
    struct Case {
        content::ServiceUrls urls;
        std::optional<int> timeout;
        std::optional<std::string> service;
        std::optional<std::string> partner;
    };
    // Blanks and a tab inside an address must survive quoting and splitting. An address with a
    // double quote is not forwarded at all, and neither is an empty one, so both read back as
    // absent.
    const Case cases[] = {
        {{"http://svc", "http://partner"}, 7, "http://svc", "http://partner"},
        {{"http://svc/a b", "http://p"}, std::nullopt, "http://svc/a b", "http://p"},
        {{"file:///tmp/my service\tx", "http://p"}, 3, "file:///tmp/my service\tx", "http://p"},
        {{"http://svc/\"q", "http://p"}, std::nullopt, std::nullopt, "http://p"},
        {{"", ""}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urls.service);
        // The forwarded text is appended straight after "=4", so it has to bring its own leading
        // blank; otherwise the first option would stick to the number.
        const std::string text = " -AUTO_UPDATE =4" + ForwardedArguments(c.urls, c.timeout);
        const CommandLine read = ParseCommandLine(platform::SplitCommandLine(text));
        EXPECT_EQ(read.serviceUrl, c.service) << text;
        EXPECT_EQ(read.partnerUrl, c.partner) << text;
        EXPECT_EQ(read.httpTimeoutSeconds, c.timeout) << text;
        EXPECT_EQ(ParseAutoUpdate(read.text), (AutoUpdateMode{true, 4})) << text;
    }
}

TEST(CommandLineTest, AnUpdatesFailureReasonReadsBackAsOneText) {
    // Double quotes in the reason become single ones, since a double quote inside a quoted
    // argument would end it early. The comma and the blanks stay, and an empty reason adds no
    // argument.
    const std::string text =
        " --update-failed" + content::UpdateFailureArgument("The \"package\" was refused: x, y");
    const CommandLine read = ParseCommandLine(platform::SplitCommandLine(text));
    EXPECT_TRUE(read.updateFailed);
    EXPECT_EQ(read.updateFailure, "The 'package' was refused: x, y");
    EXPECT_EQ(content::UpdateFailureArgument(""), "");
}

TEST(CommandLineTest, OptionsBesideTheModeWords) {
    // The two mode words stand between options. Once the options around them are taken out,
    // "-AUTO_UPDATE =3" is left in one piece, so the mode still reads 3.
    const CommandLine a =
        ParseCommandLine({"--partner", "http://partner.example/", "--http-timeout", "5",
                          "-AUTO_UPDATE", "=3", "--update-failed", "--version"});
    EXPECT_EQ(a.partnerUrl, "http://partner.example");
    EXPECT_TRUE(a.updateFailed);
    EXPECT_FALSE(ParseCommandLine({"-AUTO_UPDATE", "=3"}).updateFailed);
    EXPECT_EQ(a.httpTimeoutSeconds, 5);
    EXPECT_TRUE(a.version);
    EXPECT_FALSE(a.help);
    EXPECT_EQ(a.text, "-AUTO_UPDATE =3");
    EXPECT_EQ(ParseAutoUpdate(a.text), (AutoUpdateMode{true, 3}));
    // A timeout that is not a positive whole number is ignored.
    for (const char* bad : {"0", "-2", "5s", "", "99999999999"}) {
        // "5s" fails because the whole value has to be a number, and 99999999999 because it does
        // not fit in a 32-bit int, where a wrapped value could pass as a limit.
        EXPECT_FALSE(ParseCommandLine({"--http-timeout", bad}).httpTimeoutSeconds.has_value())
            << bad;
    }
    EXPECT_TRUE(ParseCommandLine({"-h"}).help);
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    const std::string usage = UsageText("qorsa");
    // rfind with position 0 tests the beginning of the text without searching any further in.
    EXPECT_EQ(usage.rfind("Usage: qorsa [options]\n", 0), 0u);
    for (const char* option : {"--service URL", "--partner URL", "--http-timeout", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(VersionText(), "QORSA 2 client 2.117\n");
}

// Stands in for the operating system: nothing is really started or ended. A test fills running and
// paths before the run, and reads started, terminated and asked after it.
class FakeProcesses : public platform::ProcessRunner {
public:
    std::optional<platform::ProcessId> Start(const platform::ProcessSpec& request) override {
        started.push_back(request);
        return 1;
    }
    bool IsRunning(platform::ProcessId) override { return false; }
    std::optional<int> ExitCode(platform::ProcessId) override { return 0; }
    void Terminate(platform::ProcessId id) override { terminated.push_back(id); }
    std::vector<platform::ProcessId>
    FindByExecutableName(const std::vector<std::string>& names) override {
        asked = names;
        return running;
    }
    // The index operator adds an empty list for an id without an entry, so such a process has no
    // path to be judged by.
    std::vector<std::string> ProgramPaths(platform::ProcessId id) override { return paths[id]; }
    std::vector<platform::ProcessSpec> started;
    std::map<platform::ProcessId, std::vector<std::string>> paths;
    std::vector<platform::ProcessId> terminated;
    std::vector<std::string> asked;
    std::vector<platform::ProcessId> running;
};

// Answers from bodies by the exact url. Requests that find nothing are noted as well, so an empty
// urls list proves that no text was fetched.
class FakeFetcher : public content::TextFetcher {
public:
    content::FetchResult FetchText(const std::string& url) override {
        urls.push_back(url);
        auto it = bodies.find(url);
        if (it == bodies.end()) {
            return {};
        }
        return {true, it->second};
    }
    std::map<std::string, std::string> bodies;
    std::vector<std::string> urls;
};

// Writes the steps of a start into one list, so comparing it checks the order and also that no
// step is extra or lacking. Downloads go into a list of their own and do not appear among the
// steps.
class RecordingHost : public StartupHost {
public:
    void ShowLoadingWindow() override { steps.push_back("loading"); }
    // The length becomes part of the step's name and no time passes, so a changed pause fails the
    // comparison without slowing the tests.
    void Pause(int ms) override { steps.push_back("pause" + std::to_string(ms)); }
    bool ClaimSingleInstance() override {
        steps.push_back("claim");
        return claimable;
    }
    void ShowMessage(const std::string& text) override { steps.push_back("message:" + text); }
    // Serves `files` by url; anything else fails, as an error page or a silent server would.
    bool DownloadFile(const std::string& url, const fs::path& destination) override {
        // Noted before the lookup, so a download that fails is listed too.
        downloads.push_back(url + " -> " + destination.string());
        const auto it = files.find(url);
        if (it == files.end()) {
            return false;
        }
        std::ofstream(destination, std::ios::binary) << it->second;
        return true;
    }
    void LoadChatFonts() override { steps.push_back("fonts"); }
    void CreateMainWindow(const AutoUpdateMode& m) override {
        steps.push_back("main");
        mode = m;
    }
    void LoadCatalogue() override { steps.push_back("catalogue"); }
    void LoadGameProfiles() override { steps.push_back("profiles"); }
    void RestoreMenuScripts() override { steps.push_back("menus"); }
    void CloseLoadingWindow() override { steps.push_back("close-loading"); }
    void RunMainWindow() override { steps.push_back("run"); }
    std::vector<std::string> steps;
    std::map<std::string, std::string> files;
    std::vector<std::string> downloads;
    bool claimable = true;
    AutoUpdateMode mode;
};

// Gives each test a fresh folder with prog for the program and drive_c for the Windows drive. The
// program is prog/qorsa, which is not a launcher's name, unless a test replaces programFile.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_folder.Path();
        fs::create_directories(m_root / "prog");
        fs::create_directories(m_root / "drive_c");
        m_env.programFile = m_root / "prog" / "qorsa";
        WriteFile(m_env.programFile, "program bytes");
        m_env.urls.service = "http://svc";
        m_env.resolvePath = [this](std::string_view p) {
            // Drops the three characters of the drive prefix, after which the separators are
            // turned round, so "C:\QORSA2\QORSA2" becomes drive_c/QORSA2/QORSA2. A path shorter
            // than three characters would make substr throw.
            std::string s(p.substr(3));
            for (char& c : s) {
                if (c == '\\') {
                    c = '/';
                }
            }
            return m_root / "drive_c" / s;
        };
    }

    static void WriteFile(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // The empty braces make the end-of-stream iterator, so the whole file is read, zero bytes
        // included.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ::qorsa::test::TempFolder m_folder;
    fs::path m_root;
    StartupEnvironment m_env;
    RecordingHost m_host;
    FakeProcesses m_processes;
    FakeFetcher m_fetcher;
};

TEST_F(StartupTest, NormalStartRunsEveryStepInOrder) {
    // The length is given because the sound holds a zero byte, at which a plain literal would end:
    // 4 + 1 + 1 + 4 = 10. The same ten bytes are expected on disk below, so a download handled as
    // text would show.
    m_host.files["http://svc/ring.wav"] = std::string("RIFF\0\x01wave", 10);
    WriteFile(m_root / "prog" / "QORSA2_update", "old update");
    // Only games on our own drive C are ours to end: 41 by its Windows path under Wine, 43 by
    // its native path; 42 runs from another prefix, 44 is a relative name that proves nothing.
    m_processes.running = {41, 42, 43, 44};
    m_processes.paths[41] = {"/usr/bin/wine64-preloader", "C:\\Games\\F1 2002\\F1_2002.exe"};
    m_processes.paths[42] = {"/usr/bin/wine64-preloader", "/home/other/.wine/drive_c/F1_2002.exe"};
    m_processes.paths[43] = {(m_root / "drive_c" / "Games" / "BPR" / "BPR_1996.exe").string()};
    m_processes.paths[44] = {"F1_2002.exe"};

    Startup startup(m_host, m_processes, m_fetcher);
    EXPECT_EQ(startup.Run(m_env), StartupOutcome::Ran);

    const std::vector<std::string> expected = {"loading", "pause500",      "claim",     "pause500",
                                               "fonts",   "main",          "catalogue", "profiles",
                                               "menus",   "close-loading", "run"};
    EXPECT_EQ(m_host.steps, expected);
    // The names are asked for in upper case, although the processes above are spelt with ".exe".
    EXPECT_EQ(m_processes.asked, (std::vector<std::string>{"BPR_1996.EXE", "F1_2002.EXE"}));
    // Process 41 counts through the second of its paths. The first is Wine's loader, so judging by
    // the first path alone would miss the game.
    EXPECT_EQ(m_processes.terminated, (std::vector<platform::ProcessId>{41, 43}));
    EXPECT_EQ(ReadFile(m_root / "prog" / "ring.wav"), std::string("RIFF\0\x01wave", 10));
    // A normal start deletes the update file left in the program folder; the update mode keeps it.
    EXPECT_FALSE(fs::exists(m_root / "prog" / "QORSA2_update"));
    EXPECT_FALSE(m_host.mode.active);
}

// The first copy's race game runs from our drive C: a second start leaves it running.
TEST_F(StartupTest, SecondInstanceShowsTheMessageAndLeavesTheFirstCopysGame) {
    m_host.claimable = false;
    m_processes.running = {41};
    m_processes.paths[41] = {"/usr/bin/wine64-preloader", "C:\\Games\\F1 2002\\F1_2002.exe"};
    Startup startup(m_host, m_processes, m_fetcher);
    EXPECT_EQ(startup.Run(m_env), StartupOutcome::AlreadyRunning);
    // The start ends at the refused claim. The message comes while the loading window is still
    // open, and that window is closed after it; the second pause, the fonts and the main window do
    // not follow.
    const std::vector<std::string> expected = {
        "loading", "pause500", "claim", "message:QORSA is already running !", "close-loading"};
    EXPECT_EQ(m_host.steps, expected);
    EXPECT_TRUE(m_processes.terminated.empty());
    EXPECT_TRUE(m_fetcher.urls.empty());
}

TEST_F(StartupTest, AutoUpdateSkipsTheInstanceCheckAndKeepsTheUpdateFile) {
    // A refused claim would end the start, so reaching Ran shows that none was asked for.
    // Restoring the menus is skipped as well.
    m_host.claimable = false;
    m_env.commandLine = ParseCommandLine({"-AUTO_UPDATE", "=7"});
    WriteFile(m_root / "prog" / "QORSA2_update", "new update");
    Startup startup(m_host, m_processes, m_fetcher);
    EXPECT_EQ(startup.Run(m_env), StartupOutcome::Ran);
    EXPECT_EQ(std::count(m_host.steps.begin(), m_host.steps.end(), "claim"), 0);
    EXPECT_EQ(std::count(m_host.steps.begin(), m_host.steps.end(), "menus"), 0);
    EXPECT_EQ(m_host.mode, (AutoUpdateMode{true, 7}));
    EXPECT_TRUE(fs::exists(m_root / "prog" / "QORSA2_update"));
}

TEST_F(StartupTest, PresentRingSoundIsKeptAndAMissingOneIsDownloadedAsAFile) {
    WriteFile(m_root / "prog" / "ring.wav", "mine");
    Startup startup(m_host, m_processes, m_fetcher);
    // Called directly and not through Run, so the folder and the addresses are passed by hand.
    startup.FetchRingSound(m_root / "prog", m_env.urls);
    EXPECT_TRUE(m_host.downloads.empty());
    EXPECT_EQ(ReadFile(m_root / "prog" / "ring.wav"), "mine");

    fs::remove(m_root / "prog" / "ring.wav");
    // The host has no file for this url, so the download fails. What is checked is the url and the
    // destination asked for.
    startup.FetchRingSound(m_root / "prog", m_env.urls);
    // A binary download, never a text fetch: an error page cannot become the sound.
    EXPECT_TRUE(m_fetcher.urls.empty());
    EXPECT_EQ(m_host.downloads, std::vector<std::string>{"http://svc/ring.wav -> " +
                                                         (m_root / "prog" / "ring.wav").string()});
}

TEST_F(StartupTest, RunTimeFilesGoToTheUserDataFolderWhenTheProgramFolderIsReadOnly) {
    const fs::path data = m_root / "data" / "qorsa";
    // A writable program folder wins, and the data folder is then not even created. Passing an
    // empty data folder gives the same answer.
    EXPECT_EQ(RunTimeFolder(m_root / "prog", data), m_root / "prog");
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(RunTimeFolder(m_root / "prog", {}), m_root / "prog");

    // A folder the program cannot write into (the superuser writes everywhere, so the test
    // takes one that cannot be written by anybody: it does not exist).
    EXPECT_EQ(RunTimeFolder(m_root / "usr" / "lib" / "qorsa", data), data);
    // Choosing the data folder also creates it, which the writes below rely on, since WriteFile
    // makes no folders.
    EXPECT_TRUE(fs::is_directory(data));

    // With this set, both the removal of the old update and the ring sound move to the data
    // folder. The program folder gets no sound, although it could be written here.
    m_env.runTimeFolder = data;
    WriteFile(data / "QORSA2_update", "old update");
    m_host.files["http://svc/ring.wav"] = "RIFF";
    Startup startup(m_host, m_processes, m_fetcher);
    EXPECT_EQ(startup.Run(m_env), StartupOutcome::Ran);
    EXPECT_EQ(ReadFile(data / "ring.wav"), "RIFF");
    EXPECT_EQ(RingSoundFile(RunTimeFolder(m_root / "usr" / "lib" / "qorsa", data)),
              data / "ring.wav")
        << "played from where it was downloaded";
    EXPECT_FALSE(fs::exists(data / "QORSA2_update"));
    EXPECT_FALSE(fs::exists(m_root / "prog" / "ring.wav"));
}

TEST_F(StartupTest, LauncherCopiesItselfOnceStartsTheCopyAndShowsNothing) {
    const fs::path launcher = m_root / "prog" / "QORSA2_Launcher";
    WriteFile(launcher, "launcher v1");
    // The program's file name is what makes Run act as the launcher; the rest of the environment
    // is as the fixture set it.
    m_env.programFile = launcher;
    Startup startup(m_host, m_processes, m_fetcher);
    EXPECT_EQ(startup.Run(m_env), StartupOutcome::LauncherStarted);
    // SetUp made drive_c without this folder in it, so the launcher has to create it before
    // copying itself there.
    const fs::path target = m_root / "drive_c" / "QORSA2" / "QORSA2";
    EXPECT_EQ(ReadFile(target), "launcher v1");
    ASSERT_EQ(m_processes.started.size(), 1u);
    EXPECT_EQ(m_processes.started[0].program, target);
    // The command line is a single blank and not an empty text, and the comparison is exact.
    EXPECT_EQ(m_processes.started[0].commandLine, " ");
    EXPECT_EQ(m_processes.started[0].workingFolder, m_root / "drive_c" / "QORSA2");
    // The launcher's run returns before the first step on the host, so not even the loading window
    // appears.
    EXPECT_TRUE(m_host.steps.empty());

    // An existing copy is not overwritten, and is started all the same.
    WriteFile(launcher, "launcher v2");
    EXPECT_EQ(startup.Run(m_env), StartupOutcome::LauncherStarted);
    // The copy still holds v1 although the launcher is now v2, while the list of started processes
    // grows to two.
    EXPECT_EQ(ReadFile(target), "launcher v1");
    EXPECT_EQ(m_processes.started.size(), 2u);
}

} // namespace
} // namespace qorsa::app
