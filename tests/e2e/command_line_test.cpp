// The client's informational options print and end at once, without a display or a service.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the client with `args`; its standard output and exit code.
std::pair<std::string, int> RunClient(const std::string& args) {
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY " QORSA_BINARY_DIR "/src/desktop/qorsa " + args;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(CommandLine, HelpAndVersionPrintAndEnd) {
    const auto [version, versionCode] = RunClient("--version");
    EXPECT_EQ(version, "QORSA 2 client 2.117\n");
    EXPECT_EQ(versionCode, 0);

    const auto [help, helpCode] = RunClient("--help");
    EXPECT_EQ(helpCode, 0);
    EXPECT_NE(help.find("--partner URL"), std::string::npos) << help;
    EXPECT_NE(help.find("--service URL"), std::string::npos) << help;
}

} // namespace
