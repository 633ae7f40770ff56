// A waited DownloadFile of a large file on loopback, beside the curl command-line tool fetching
// the same file from the same in-process server.
#include "core/content/downloads.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t kFileSize = 50 * 1024 * 1024;

// The server listens on its own thread, so the benchmark's thread is free to wait for a download.
class Server {
public:
    Server() : m_body(kFileSize, '\0') {
        for (std::size_t i = 0; i < m_body.size(); ++i) {
            // Bits 13 to 20 of the product become the byte, so the body varies but is the same in
            // every run: i = 0, 1, 2 give 0, 187, 119.
            m_body[i] = static_cast<char>((i * 2654435761u) >> 13);
        }
        m_server.Get("/big.bin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_body, "application/octet-stream");
        });
        // Binding comes before the thread starts, so the port the system picked is already known
        // when Url() is called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Without this wait a first request, or stop(), could come before the server is listening.
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~Server() {
        // stop() makes listen_after_bind() return; only then can the join finish, and a thread
        // still joinable at destruction would end the program.
        m_server.stop();
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/big.bin"; }

private:
    std::string m_body;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Built on the first call and shared by all the benchmarks; they call it before their timed loops,
// so filling the body is not measured.
Server& TheServer() {
    static Server server;
    return server;
}

class FailurePrompts final : public qorsa::platform::Prompts {
public:
    // Keeps the last message, which becomes the benchmark's error text when a download fails.
    void MessageBox(const std::string& text) override { failure = text; }
    bool AskYesNo(const std::string&) override { return false; }
    void SetStatusText(const std::string&) override {}
    std::string failure;
};

std::filesystem::path Destination() {
    return std::filesystem::temp_directory_path() /
           ("qorsa-bench-download-" + std::to_string(::getpid()) + ".bin");
}

void BM_DownloadFile(benchmark::State& state) {
    const std::string url = TheServer().Url();
    const auto dest = Destination();
    FailurePrompts prompts;
    qorsa::platform::NoEventPump pump;
    qorsa::platform::SteadyClock clock;
    qorsa::content::Downloads downloads(prompts, pump, clock);
    for (auto _ : state) {
        if (!downloads.DownloadFile({.url = url, .destination = dest, .wait = true}).Done()) {
            state.SkipWithError(prompts.failure.c_str());
            break;
        }
    }
    std::filesystem::remove(dest);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
// Wall time, because the transfer is mostly waiting and the server's thread does part of the work.
BENCHMARK(BM_DownloadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunCurlTool(benchmark::State& state, const std::string& output) {
    // Each iteration starts a shell and a new curl process, so their start-up is part of the time.
    const std::string command = "/usr/bin/curl -s -o " + output + " " + TheServer().Url();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_CurlToolToDevNull(benchmark::State& state) {
    RunCurlTool(state, "/dev/null");
}
BENCHMARK(BM_CurlToolToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work as DownloadFile: the body goes to a file.
void BM_CurlToolToFile(benchmark::State& state) {
    const auto dest = Destination();
    RunCurlTool(state, dest.string());
    std::filesystem::remove(dest);
}
BENCHMARK(BM_CurlToolToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
