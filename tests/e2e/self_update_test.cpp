// The whole self-update with real processes: a client that qorsa-lobbyd refuses as too old starts
// its update copy, which fetches the signed package from lobbyd's web service, unpacks it over a
// temporary program folder and starts the new client, which removes the copy and is accepted.
// A tampered package changes nothing in the program folder.
#include "core/content/package_verify.h"
#include "core/content/self_update.h"
#include "core/platform/posix_process_runner.h"
#include "core/platform/zip_writer.h"
#include "support/folder_snapshot.h"
#include "support/lobbyd_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace qorsa;
using Clock = std::chrono::steady_clock;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The processes whose program file lies in `folder` (the clients and the update copy).
std::vector<pid_t> ProcessesIn(const fs::path& folder) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.parent_path() == folder) {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// Ends every process of the program folder, including ones started while this runs.
// The arguments of a running process, its program name first.
std::vector<std::string> ArgumentsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) {
        args.push_back(arg);
    }
    return args;
}

// The arguments of the first process of `folder` that was given `option`, if any.
std::vector<std::string> RunningWith(const fs::path& folder, const std::string& option) {
    for (const pid_t pid : ProcessesIn(folder)) {
        const auto args = ArgumentsOf(pid);
        if (std::find(args.begin(), args.end(), option) != args.end()) {
            return args;
        }
    }
    return {};
}

// The value after `option`, empty when it is not there.
std::string ValueOf(const std::vector<std::string>& args, const std::string& option) {
    const auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
}

void EndAllIn(const fs::path& folder) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        const auto pids = ProcessesIn(folder);
        if (pids.empty()) {
            return;
        }
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "processes of " << folder << " kept running";
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The built client with its announced version raised: what a newer build would be.
std::string NewerClient(std::string binary) {
    const std::string from("\0"
                           "2.117"
                           "\0",
                           7);
    const std::string to("\0"
                         "2.118"
                         "\0",
                         7);
    int replaced = 0;
    for (auto at = binary.find(from); at != std::string::npos; at = binary.find(from, at + 1)) {
        binary.replace(at, from.size(), to);
        ++replaced;
    }
    EXPECT_GT(replaced, 0) << "the version text was not found in the client";
    return binary;
}

class SelfUpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path home = temp_.Path();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Message boxes go to the error stream and questions are answered No: nobody clicks.
        ::setenv("QORSA_ECHO_PROMPTS", "1", 1);

        // The service's files, in a temporary folder that lobbyd serves.
        web_ = home / "web";
        fs::copy(QORSA_SOURCE_DIR "/share/web", web_, fs::copy_options::recursive);
        // The program folder: a copy of the built client, never the build tree.
        program_ = home / "program";
        fs::create_directories(program_);
        fs::copy_file(QORSA_BINARY_DIR "/src/desktop/qorsa", program_ / "qorsa");
        fs::copy_file(web_ / "ring.wav", program_ / "ring.wav");

        lobbyd_ = std::make_unique<test::LobbydProcess>(
            test::LobbydBinary(),
            std::vector<std::string>{"--port", "0", "--db", (home / "lobby.db").string(),
                                     "--web-root", web_.string(), "--web-port", "0",
                                     "--min-version", "2.118", "--fast-hash"},
            true);
        ASSERT_TRUE(lobbyd_->Running());
        WriteAll(web_ / "server_ip.txt",
                 "127.0.0.1:" + std::to_string(lobbyd_->LobbyPort()) + "\r\n");
    }

    void TearDown() override { EndAllIn(program_); }

    // Publishes `client` as the update package, signed with the sample key unless `signer`.
    void Publish(const std::string& client, const content::SecretKey* signer = nullptr) {
        ASSERT_TRUE(platform::WriteZip(web_ / "qorsa2.zip", {{"qorsa", client}}));
        std::ifstream keyFile(QORSA_SOURCE_DIR "/share/keys/sample-signing-key.txt");
        std::string line;
        std::optional<content::SecretKey> sample;
        while (std::getline(keyFile, line) && !sample) {
            if (!line.empty() && line[0] != '#') {
                sample = content::SecretKeyFromHex(line);
            }
        }
        ASSERT_TRUE(sample);
        const auto manifest =
            content::ManifestOf(web_ / "qorsa2.zip", content::PackageKind::Update, "2.118");
        ASSERT_TRUE(manifest);
        WriteAll(web_ / "qorsa2.zip.sig",
                 content::SignatureFileText(*manifest, signer ? *signer : *sample));
    }

    void StartOldClient() {
        platform::ProcessSpec client;
        client.program = program_ / "qorsa";
        client.commandLine = "--service " + ServiceUrl() + " --partner " + ServiceUrl() +
                             "/partner --http-timeout 9";
        client.workingFolder = temp_.Path();
        ASSERT_TRUE(runner_.Start(client));
    }

    fs::path UpdateCopy() const { return program_ / "QORSA2_update"; }
    std::string ServiceUrl() const {
        return "http://127.0.0.1:" + std::to_string(lobbyd_->WebPort());
    }
    // The options the old client was started with reach the client the update starts.
    void ExpectTheStartOptions(const std::vector<std::string>& args) const {
        EXPECT_EQ(ValueOf(args, "--service"), ServiceUrl());
        EXPECT_EQ(ValueOf(args, "--partner"), ServiceUrl() + "/partner");
        EXPECT_EQ(ValueOf(args, "--http-timeout"), "9");
    }

    test::TempDir temp_;
    fs::path web_;
    fs::path program_;
    std::unique_ptr<test::LobbydProcess> lobbyd_;
    platform::PosixProcessRunner runner_;
};

TEST_F(SelfUpdateEndToEnd, ARefusedClientUpdatesItselfAndTheNewOneIsAccepted) {
    const std::string newer = NewerClient(ReadAll(program_ / "qorsa"));
    Publish(newer);
    StartOldClient();

    ASSERT_TRUE(WaitFor([&] { return fs::exists(UpdateCopy()); }, std::chrono::seconds(60)))
        << "the refused client made no update copy";
    ASSERT_TRUE(
        WaitFor([&] { return ReadAll(program_ / "qorsa") == newer; }, std::chrono::seconds(120)))
        << "the package was not installed";
    // The new client's normal start removes the copy.
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(UpdateCopy()); }, std::chrono::seconds(60)));
    EXPECT_TRUE(fs::exists(program_ / "qorsa2.zip"));
    EXPECT_FALSE(fs::exists(program_ / "QORSA2_update.staging"));
    // Accepted: a refused client would make the copy again within moments of its start.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    EXPECT_FALSE(fs::exists(UpdateCopy())) << "the new client was refused too";
    EXPECT_FALSE(ProcessesIn(program_).empty()) << "the new client is not running";
    const auto args = RunningWith(program_, "--service");
    ASSERT_FALSE(args.empty());
    ExpectTheStartOptions(args);
}

TEST_F(SelfUpdateEndToEnd, ATamperedPackageLeavesTheProgramFolderByteIdentical) {
    std::string tampered = NewerClient(ReadAll(program_ / "qorsa"));
    Publish(tampered);
    // One byte of the published package changed after signing.
    std::string package = ReadAll(web_ / "qorsa2.zip");
    package[package.size() / 2] = static_cast<char>(package[package.size() / 2] ^ 0x20);
    WriteAll(web_ / "qorsa2.zip", package);
    const auto before = test::FolderSnapshot(program_);
    StartOldClient();

    ASSERT_TRUE(WaitFor([&] { return fs::exists(UpdateCopy()); }, std::chrono::seconds(60)));
    // The unchanged client that the copy starts is told why the package was refused.
    std::vector<std::string> told;
    ASSERT_TRUE(WaitFor(
        [&] {
            told = RunningWith(program_, content::kUpdateFailureOption);
            return !told.empty();
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(ValueOf(told, content::kUpdateFailureOption).rfind(content::kUpdateRefusedPrefix, 0),
              0u)
        << ValueOf(told, content::kUpdateFailureOption);
    ExpectTheStartOptions(told);
    // The copy refuses the package and starts the unchanged client, whose normal start removes
    // the copy; it is refused again and the cycle repeats.
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(UpdateCopy()); }, std::chrono::seconds(120)))
        << "the update copy never started the client again";
    EndAllIn(program_);
    auto after = test::FolderSnapshot(program_);
    // The copy the old client makes of itself is the update's own tool, not an update; the
    // cycle may have been ended while a new copy was being written beside it.
    after.erase("QORSA2_update");
    after.erase("QORSA2_update.part");
    std::vector<std::string> namesBefore, namesAfter;
    for (const auto& [name, bytes] : before)
        namesBefore.push_back(name);
    for (const auto& [name, bytes] : after)
        namesAfter.push_back(name);
    EXPECT_EQ(namesAfter, namesBefore);
    EXPECT_TRUE(after == before) << "a file of the program folder changed";
}

} // namespace
