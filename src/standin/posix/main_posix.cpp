// qorsa-standin: plays a racing game towards the client. Install it in a game folder under the
// game's executable name (F1_2002.exe, RS3.exe, F1RC.exe); see scripts/install-standin.sh.
#include "standin/standin.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace qorsa::standin;

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string program = argc > 0 ? argv[0] : "";
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    std::error_code ec;
    RunContext context;
    context.workingFolder = fs::current_path(ec);
    // The game folder is where the program file was started from, even through a symlink.
    const fs::path programPath(program);
    context.gameFolder = programPath.has_parent_path()
                             ? fs::absolute(programPath, ec).lexically_normal().parent_path()
                             : context.workingFolder;
    context.stop = &g_stop;

    const auto settings = LoadSettings(context.gameFolder, [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    return RunStandin(ParseLaunch(program, args), settings, context);
}
