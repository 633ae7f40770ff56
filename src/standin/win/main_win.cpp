// qorsa-standin.exe: the stand-in as a Windows program, for games run under Wine (or on Windows).
// Install it in a game folder under the game's executable name; see scripts/install-standin.sh.
#include "standin/standin.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

BOOL WINAPI OnConsoleEvent(DWORD) {
    g_stop = 1;
    return TRUE;
}

// The command line after the program's name, as the system hands it over: a game reads its
// options from this one text (" config=Config.ini"), with the leading blank.
std::string_view CommandLineTail(std::string_view line) {
    std::size_t i = 0;
    if (!line.empty() && line.front() == '"') {
        const auto close = line.find('"', 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        i = line.find_first_of(" \t");
        if (i == std::string_view::npos) {
            i = line.size();
        }
    }
    return line.substr(i);
}

std::filesystem::path ModuleFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace qorsa::standin;

    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

    const std::string program = argc > 0 ? argv[0] : "";
    // The C runtime's split of the command line, as a program that reads argv sees it.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    std::error_code ec;
    RunContext context;
    context.workingFolder = fs::current_path(ec);
    context.gameFolder = ModuleFolder();
    if (context.gameFolder.empty()) {
        context.gameFolder = context.workingFolder;
    }
    context.stop = &g_stop;

    const auto settings = LoadSettings(context.gameFolder, [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    const std::string_view commandLine = CommandLineTail(::GetCommandLineA());
    return RunStandin(ParseLaunch(program, args, commandLine), settings, context);
}
