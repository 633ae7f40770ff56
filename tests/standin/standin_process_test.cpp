// Runs the real qorsa-standin program the way the client starts a game: a link named after the
// game's executable in a game folder, a command line and a working folder.
#include "standin/probe_responder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kStandin = fs::path(QORSA_BINARY_DIR) / "src" / "standin" / "qorsa-standin";
// Upper bound for things that should happen at once; only reached when something is broken.
constexpr auto kPatience = 10s;

// The condition is called about every 5 ms and at least once, and may have side effects: WaitExit
// and WaitRecord store their results from inside it. False means the patience ran out.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A file that cannot be opened reads as empty text, which lets WaitRecord poll for a file the
// program has not written yet.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// "key=value" lines; "arg" may repeat and is collected in order.
struct Record {
    std::map<std::string, std::string> values;
    std::vector<std::string> args;
};

Record ParseRecord(const std::string& text) {
    Record record;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=' only, so "command_line= config=Config.ini" keeps "
        // config=Config.ini" as its value. Lines without '=' are skipped, and a repeated key other
        // than "arg" keeps its last value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        if (key == "arg") {
            record.args.push_back(line.substr(eq + 1));
        } else {
            record.values[key] = line.substr(eq + 1);
        }
    }
    return record;
}

// Builds a small game installation in a temporary folder and runs at most one child process at a
// time, tracked in m_pid. A test installs a link, starts it, watches the files it writes and
// collects its exit; TearDown kills whatever is still running.
class StandinProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so a missing program shows up
        // as one clear message.
        ASSERT_TRUE(fs::exists(kStandin)) << kStandin;
        std::random_device rd;
        m_root = fs::temp_directory_path() / ("qorsa_standin_" + std::to_string(rd()));
        m_game = m_root / "F1 2002";
        // The replay folder exists in another letter case than the configuration names it.
        WriteFile(m_game / "Config.ini", "[COMPONENTS]\r\n"
                                         "SEASONDIR=GameData\\\r\n"
                                         "REPLAYDIR=Replays\\\r\n");
        fs::create_directories(m_game / "REPLAYS");
        m_marker = m_game / "REPLAYS" / "__vcr.tmp";
    }

    void TearDown() override {
        // The guard matters: m_pid is -1 when there is no child, and kill with -1 would signal
        // every process this user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // The program sees the link's path as its argv[0], so the link decides both the executable
    // name and the game folder.
    fs::path Install(const fs::path& folder, const std::string& exeName) {
        fs::create_directories(folder);
        const fs::path link = folder / exeName;
        fs::create_symlink(kStandin, link);
        return link;
    }

    // Starts `program` with `args` in `cwd`; the QORSA_STANDIN_* variables are exactly `env`.
    void Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
               const std::map<std::string, std::string>& env) {
        // Variables of this prefix (14 characters) inherited from the developer's shell are
        // dropped, as they could change the timings a test relies on.
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "QORSA_STANDIN_", 14) != 0) {
                envText.emplace_back(*e);
            }
        }
        for (const auto& [key, value] : env) {
            envText.push_back(key + "=" + value);
        }
        std::vector<std::string> argText{program.string()};
        argText.insert(argText.end(), args.begin(), args.end());
        // These arrays point into the strings of argText and envText. Both lists must be complete
        // before the pointers are taken, because growing a vector can move its strings. execve
        // needs the null pointer at the end of each.
        std::vector<char*> argv, envp;
        for (auto& a : argText) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        for (auto& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // Converted before the fork, so the child has nothing left to allocate and makes only
        // plain system calls.
        const std::string cwdText = cwd.string();

        m_pid = ::fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            // When the folder change or the exec fails, the child leaves with 127, which WaitExit
            // reports. _exit skips the exit handlers and buffered output copied from the test
            // program.
            if (::chdir(cwdText.c_str()) == 0) {
                ::execve(argv[0], argv.data(), envp.data());
            }
            ::_exit(127);
        }
    }

    // The exit status once the program has ended by itself within the patience.
    std::optional<int> WaitExit() {
        // Stays empty if the program outlasts the patience; m_pid is then kept, so TearDown can
        // still kill it.
        std::optional<int> code;
        WaitUntil([&] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The process has been collected and its number may be reused, so it must not be
                // signalled any more.
                m_pid = -1;
                // Death by a signal is reported as 128 plus its number, for example 143 for
                // SIGTERM (15), and so cannot pass for a clean 0.
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            return false;
        });
        return code;
    }

    bool Running() {
        // With WNOHANG, 0 means that the child exists and has not ended yet.
        int status = 0;
        return ::waitpid(m_pid, &status, WNOHANG) == 0;
    }

    // Reads the whole file again on each try until `key` is in it. After a timeout the last
    // reading is returned without the key, so a test checks for it before relying on it.
    Record WaitRecord(const fs::path& folder, const std::string& key) {
        Record record;
        WaitUntil([&] {
            record = ParseRecord(ReadFile(folder / "standin-run.txt"));
            return record.values.count(key) > 0;
        });
        return record;
    }

    fs::path m_root, m_game, m_marker;
    // The child started last; -1 before a start and after WaitExit has collected it.
    pid_t m_pid = -1;
};

class UdpClient {
public:
    UdpClient() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the system picks a free one, and answers come back to it.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~UdpClient() { ::close(m_fd); }

    // The result of sending is not checked; a lost datagram shows up as a missing answer in
    // Receive.
    void Send(int port, std::string_view bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // One datagram, waiting up to `wait`.
    std::optional<std::string> Receive(std::chrono::milliseconds wait) {
        pollfd fds{m_fd, POLLIN, 0};
        // A wait of 0 ms only looks at what has already arrived.
        if (::poll(&fds, 1, static_cast<int>(wait.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[2048];
        // An empty datagram gives an empty string, which differs from no datagram at all.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            return std::nullopt;
        }
        return std::string(buffer, static_cast<size_t>(n));
    }

private:
    int m_fd = -1;
};

TEST_F(StandinProcessTest, HostAnswersProbesAndRecordsHowItWasStarted) {
    const auto exe = Install(m_game, "F1_2002.exe");
    // Port 0 lets the system choose, and the record tells the port in use. The race delay of ten
    // minutes keeps a race out of this test.
    Start(exe, {" config=Config.ini"}, m_game,
          {{"QORSA_STANDIN_PROBE_PORT", "0"}, {"QORSA_STANDIN_RACE_DELAY_MS", "600000"}});
    const auto record = WaitRecord(m_game, "probe_port");
    ASSERT_EQ(record.values.count("probe_port"), 1u) << "no record with the probe port";
    EXPECT_EQ(record.values.at("program"), "F1_2002.exe");
    EXPECT_EQ(record.values.at("mode"), "host");
    // The single argument already starts with a space, and the recorded line does not gain a
    // second one.
    EXPECT_EQ(record.values.at("command_line"), " config=Config.ini");
    // Compares the folders themselves, not their spelling, so a temporary folder reached through a
    // link still matches.
    EXPECT_TRUE(fs::equivalent(record.values.at("working_folder"), m_game));
    EXPECT_EQ(record.args, std::vector<std::string>{" config=Config.ini"});
    const int port = std::stoi(record.values.at("probe_port"));
    ASSERT_GT(port, 0);

    UdpClient client;
    // Anything but the request goes unanswered; loopback keeps the order, so an answer to the
    // first datagram would arrive before the answer to the request.
    client.Send(port, "<<HPWsock>> TCPReqF1 2002 1.00");
    client.Send(port, qorsa::standin::kProbeRequest);
    const auto reply = client.Receive(kPatience);
    ASSERT_TRUE(reply.has_value()) << "no answer to the probe";
    EXPECT_NE(reply->size(), 20u);
    EXPECT_FALSE(reply->empty());
    EXPECT_FALSE(client.Receive(0ms).has_value()) << "a non-probe datagram was answered";

    client.Send(port, qorsa::standin::kProbeRequest);
    EXPECT_TRUE(client.Receive(kPatience).has_value()) << "every probe is answered";

    ASSERT_TRUE(Running());
    ::kill(m_pid, SIGTERM);
    // Status 0 rather than 143 shows that the program handled SIGTERM and ended in order.
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(StandinProcessTest, ClientRacesWithTheMarkerAndQuitsWhenTold) {
    const auto exe = Install(m_game, "F1_2002.exe");
    WriteFile(m_game / "standin.quit", ""); // left over from an earlier run
    // Working folder and game folder differ here, so the record, the marker and the quit file must
    // all be found through the program's own location.
    const fs::path elsewhere = m_root / "cwd";
    fs::create_directories(elsewhere);
    // The marker should appear after 50 ms and stay for 1.5 s, long enough for the 5 ms polling to
    // see it. The run time of 0 must not close the game, as the check after the race shows.
    Start(exe, {"+connect", "127.0.0.1:3397", "config=Config.ini"}, elsewhere,
          {{"QORSA_STANDIN_RACE_DELAY_MS", "50"},
           {"QORSA_STANDIN_RACE_LENGTH_MS", "1500"},
           {"QORSA_STANDIN_RACES", "1"},
           {"QORSA_STANDIN_RUN_TIME_MS", "0"}});
    const auto record = WaitRecord(m_game, "mode");
    EXPECT_EQ(record.values.at("mode"), "client");
    // Here the arguments have no leading space; the recorded line puts one before each of them.
    EXPECT_EQ(record.values.at("command_line"), " +connect 127.0.0.1:3397 config=Config.ini");
    EXPECT_TRUE(fs::equivalent(record.values.at("working_folder"), elsewhere));
    EXPECT_EQ(record.values.count("probe_port"), 0u) << "only the host answers probes";

    // The marker has to be seen first: the wait for its absence would otherwise succeed before the
    // race had begun.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(m_marker); })) << "race never started";
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(m_marker); })) << "race never ended";
    EXPECT_FALSE(fs::exists(m_game / "Replays")) << "the existing folder is used";
    ASSERT_TRUE(Running()) << "the game stays open after the race";

    // The same file that was ignored as a leftover at the start must now end the program, which
    // removes it on the way out.
    WriteFile(m_game / "standin.quit", "");
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_FALSE(fs::exists(m_game / "standin.quit"));
}

TEST_F(StandinProcessTest, EndsWhenItsGameFolderIsRemoved) {
    const auto exe = Install(m_game, "F1_2002.exe");
    // With the race ten minutes away and no run time limit, the removed folder is the one thing
    // left that should end the program.
    Start(exe, {" config=Config.ini"}, m_game,
          {{"QORSA_STANDIN_PROBE_PORT", "0"},
           {"QORSA_STANDIN_RACE_DELAY_MS", "600000"},
           {"QORSA_STANDIN_RUN_TIME_MS", "0"}});
    // The record proves that the program is up. Removing the folder earlier could take the link
    // away before the exec, giving 127.
    ASSERT_EQ(WaitRecord(m_game, "mode").values.count("mode"), 1u);
    ASSERT_TRUE(Running());
    fs::remove_all(m_game);
    EXPECT_EQ(WaitExit(), 0) << "the game outlived its installation";
}

TEST_F(StandinProcessTest, TerminationDuringARaceRemovesTheMarker) {
    const auto exe = Install(m_game, "F1_2002.exe");
    // The race starts at once and would last ten minutes, so the marker can only vanish in time
    // because of the signal.
    Start(exe, {" config=Config.ini"}, m_game,
          {{"QORSA_STANDIN_PROBE_PORT", "0"},
           {"QORSA_STANDIN_RACE_DELAY_MS", "0"},
           {"QORSA_STANDIN_RACE_LENGTH_MS", "600000"}});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_marker); })) << "race never started";
    ::kill(m_pid, SIGTERM);
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_FALSE(fs::exists(m_marker));
}

TEST_F(StandinProcessTest, SettingsFileInTheGameFolderSetsTheDurations) {
    const auto exe = Install(m_game, "F1_2002.exe");
    // The environment passed to Start is empty, so these values can only come from the file. The
    // run time of 200 ms ends the game in the middle of a 100 s race, and the marker must still
    // go.
    WriteFile(m_game / "standin.ini", "ProbePort=0\r\nRaceDelayMs=0\r\nRaceLengthMs=100000\r\n"
                                      "RunTimeMs=200\r\n");
    Start(exe, {" config=Config.ini"}, m_game, {});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_marker); })) << "race never started";
    EXPECT_EQ(WaitExit(), 0) << "the game did not close after its run time";
    EXPECT_FALSE(fs::exists(m_marker));
}

TEST_F(StandinProcessTest, NoMarkerWhenThePlayerProfileRecordsNoReplays) {
    const auto exe = Install(m_game, "F1_2002.exe");
    // Replaces the configuration from SetUp, which names no save folder; SAVEDIR leads the program
    // to the profile below.
    WriteFile(m_game / "Config.ini", "[COMPONENTS]\r\nSAVEDIR=Save\\\r\nREPLAYDIR=Replays\\\r\n");
    WriteFile(m_game / "Save" / "Player" / "Player.PLR", "[DRIVER]\r\nRecord Replays=\"0\"\r\n");
    // With the existing folder gone, a marker written after all would leave a new "Replays" folder
    // behind as evidence.
    fs::remove_all(m_game / "REPLAYS");
    // The 200 ms race fits into the 300 ms run time, so the program has had its chance to write a
    // marker before it exits.
    Start(exe, {" config=Config.ini"}, m_game,
          {{"QORSA_STANDIN_PROBE_PORT", "0"},
           {"QORSA_STANDIN_RACE_DELAY_MS", "0"},
           {"QORSA_STANDIN_RACE_LENGTH_MS", "200"},
           {"QORSA_STANDIN_RUN_TIME_MS", "300"}});
    EXPECT_EQ(WaitExit(), 0);
    // operator[] yields an empty text for a missing key, so the check fails with a readable
    // message where at() would throw.
    EXPECT_EQ(ParseRecord(ReadFile(m_game / "standin-run.txt")).values["records_replays"], "no");
    // The marker would have created its folder.
    EXPECT_FALSE(fs::exists(m_game / "Replays"));
}

TEST_F(StandinProcessTest, UbiGamesOnlyStayOpenForTheirRunTime) {
    for (const std::string exeName : {"RS3.exe", "F1RC.exe"}) {
        // Cuts the four characters of ".exe", so "RS3.exe" is installed in a folder "RS3" without
        // any Config.ini.
        const fs::path folder = m_root / exeName.substr(0, exeName.size() - 4);
        const auto exe = Install(folder, exeName);
        Start(exe, {}, folder, {{"QORSA_STANDIN_RUN_TIME_MS", "100"}});
        EXPECT_EQ(WaitExit(), 0) << exeName;
        const auto record = ParseRecord(ReadFile(folder / "standin-run.txt"));
        EXPECT_EQ(record.values.at("program"), exeName);
        EXPECT_EQ(record.values.at("mode"), "ubi");
        // Without arguments the line is empty, with no leading space.
        EXPECT_EQ(record.values.at("command_line"), "");
        EXPECT_TRUE(fs::equivalent(record.values.at("working_folder"), folder));
        EXPECT_FALSE(fs::exists(folder / "__vcr.tmp"));
    }
}

TEST_F(StandinProcessTest, RefusesToRunUnderAnotherName) {
    // Starts the binary under its own name instead of through a link. Status 2 is the program's
    // own refusal; a failed start would give 127.
    Start(kStandin, {" config=Config.ini"}, m_game, {});
    EXPECT_EQ(WaitExit(), 2);
}

} // namespace
