#pragma once
// Platform ports that do nothing, for programs that drive the lobby core alone: benchmarks and
// fuzz targets (so no GoogleTest here).
#include "core/content/text_fetcher.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/platform/process.h"
#include "core/platform/prompts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::test {

struct SilentPrompts final : platform::Prompts {
    void MessageBox(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
    void SetStatusText(const std::string&) override {}
};

// Starts nothing and finds nothing running.
struct NoProcesses final : platform::ProcessRunner {
    std::optional<platform::ProcessId> Start(const platform::ProcessSpec&) override {
        return std::nullopt;
    }
    bool IsRunning(platform::ProcessId) override { return false; }
    std::optional<int> ExitCode(platform::ProcessId) override { return std::nullopt; }
    void Terminate(platform::ProcessId) override {}
    std::vector<platform::ProcessId>
    FindByExecutableName(const std::vector<std::string>&) override {
        return {};
    }
};

// Every fetch fails.
struct NoFetcher final : content::TextFetcher {
    content::FetchResult FetchText(const std::string&) override { return {}; }
};

// Reports `programFile` as the running program and never ends the process.
struct IdleHost final : lobby::LobbyHost {
    std::filesystem::path programFile;
    std::filesystem::path ProgramFile() const override { return programFile; }
    void EndProcess(int) override {}
};

} // namespace qorsa::test
