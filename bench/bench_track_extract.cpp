// Installing a downloaded track: the program's checked extraction (staging folder, caps, every
// entry moved into place) beside `unzip -q` of the same archive.
#include "core/platform/zip_extract.h"
#include "core/platform/zip_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A track of the usual make: scene and waypoint texts, a few meshes (half compressible) and
// textures (barely compressible), about 12 MB in 40 files below one folder.
struct TrackArchive {
    fs::path dir;
    fs::path archive;

    TrackArchive() {
        // mkdtemp writes the real name over the X characters, so the pattern has to be a mutable
        // string, and it holds the created path once the call succeeds.
        std::string pattern = (fs::temp_directory_path() / "qorsa-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
        archive = dir / "sepang02.zip";
        // The seed is fixed and mt19937 gives the same sequence everywhere, so every run packs the
        // same contents and results stay comparable.
        std::mt19937 random(2002);
        auto bytes = [&](std::size_t size, int alphabet) {
            std::string out(size, '\0');
            for (char& c : out) {
                // The alphabet size sets how well the data packs: 16 equally likely values carry 4
                // bits per byte, so a mesh shrinks to about half, while 250 values carry almost 8
                // bits and leave little to gain.
                c = static_cast<char>('A' + random() % alphabet);
            }
            return out;
        };
        std::vector<qorsa::platform::ZipEntry> entries{{"Sepang/", ""}};
        entries.push_back({"Sepang/Sepang.SCN", bytes(4000, 20)});
        entries.push_back({"Sepang/Sepang.AIW", bytes(200000, 12)});
        for (int i = 0; i < 18; ++i) {
            entries.push_back({"Sepang/Mesh" + std::to_string(i) + ".GMT", bytes(300000, 16)});
        }
        for (int i = 0; i < 20; ++i) {
            entries.push_back({"Sepang/Maps/Tex" + std::to_string(i) + ".TGA", bytes(320000, 250)});
        }
        // An empty dir is the failure signal that both benchmarks test before they use the
        // archive.
        if (!qorsa::platform::WriteZip(archive, entries)) {
            dir.clear();
        }
    }
    ~TrackArchive() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on the first call and shared, so both benchmarks unpack the same archive. Its destructor
// runs at program exit and also removes their output folders, which lie below dir.
const TrackArchive& Archive() {
    static const TrackArchive archive;
    return archive;
}

void BM_ExtractZip(benchmark::State& state) {
    const TrackArchive& track = Archive();
    if (track.dir.empty()) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    const fs::path out = track.dir / "extract";
    for (auto _ : state) {
        // Emptying the output folder is kept off the clock, and each pass then creates its files
        // afresh instead of replacing those of the pass before.
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        const auto result = qorsa::platform::ExtractZip(track.archive, out);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            return;
        }
    }
    // The rate counts bytes of the packed archive, not the roughly 12 MB that come out of it.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(track.archive)));
}
BENCHMARK(BM_ExtractZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipCommand(benchmark::State& state) {
    const TrackArchive& track = Archive();
    if (track.dir.empty() || std::system("unzip -v >/dev/null 2>&1") != 0) {
        state.SkipWithError("unzip is not installed");
        return;
    }
    const fs::path out = track.dir / "unzip";
    // The -o option keeps unzip from stopping to ask about existing files. The measured time
    // includes starting a shell and the unzip process.
    const std::string command =
        "unzip -q -o '" + track.archive.string() + "' -d '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(track.archive)));
}
// Wall time: the work happens in the child process.
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
