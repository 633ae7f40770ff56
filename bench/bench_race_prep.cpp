// A host's file preparation for a class of 20 cars (physics set, vehicle files, HDV files, all
// protected in the race journal and written durably), beside a plain copy of the same files.
#include "core/games/physics_archive.h"
#include "core/games/race_journal.h"
#include "core/games/vehicle_files.h"
#include "core/platform/prompts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qorsa::games;

namespace {

constexpr int kCars = 20;

class SilentPrompts final : public qorsa::platform::Prompts {
public:
    void MessageBox(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
    void SetStatusText(const std::string&) override {}
};

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A game folder with 20 cars, each with a vehicle file and a professional vehicle file of the
// size the games ship (a few kilobytes).
struct Game {
    fs::path root;
    fs::path vehicles;
    PhysicsFolders folders;
    std::vector<VehicleRef> cars;

    Game() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("qorsa-bench-" + std::to_string(rd()));
        vehicles = root / "Data/Vehicles";
        folders = {vehicles, root / "Data/Tracks/terrain.ini"};
        Write(folders.terrainFile, "own terrain\r\n");
        const std::string filler(3000, 'x');
        for (int i = 0; i < kCars; ++i) {
            const std::string folder = "Team" + std::to_string(i);
            const std::string file = "Car" + std::to_string(i);
            const std::string veh = "DefaultLivery=\"car.dds\"\r\nHDVehicle=own.hdv\r\n// " +
                                    filler + "\r\nGraphics=car.gmt\r\n";
            Write(vehicles / folder / (file + ".VEH"), veh);
            Write(vehicles / folder / (file + "PRO.VEH"), veh);
            cars.push_back({folder, file, i % 2 == 0 ? "F2002_FER" : "F2002_WIL"});
        }
    }
    ~Game() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_HostPreparation20Cars(benchmark::State& state) {
    Game game;
    SilentPrompts prompts;
    RaceJournal journal(game.root / "user/race-journal");
    const DownloadFile noWeb = [](const std::string&, const fs::path&) { return false; };
    for (auto _ : state) {
        VehicleFiles files(journal, prompts, noWeb);
        // The archive is unpacked on every launch, as nothing is kept between launches.
        files.InstallPhysics(12, game.folders, game.cars, PhysicsArchive(game.root / "scratch"));
        state.PauseTiming();
        journal.RestoreFromJournal();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostPreparation20Cars)->Unit(benchmark::kMillisecond);

void BM_HostRestore20Cars(benchmark::State& state) {
    Game game;
    SilentPrompts prompts;
    RaceJournal journal(game.root / "user/race-journal");
    const DownloadFile noWeb = [](const std::string&, const fs::path&) { return false; };
    for (auto _ : state) {
        state.PauseTiming();
        VehicleFiles files(journal, prompts, noWeb);
        files.InstallPhysics(12, game.folders, game.cars, PhysicsArchive(game.root / "scratch"));
        state.ResumeTiming();
        journal.RestoreFromJournal();
    }
}
BENCHMARK(BM_HostRestore20Cars)->Unit(benchmark::kMillisecond);

// The same files moved by plain copies: a backup of each vehicle file, the vehicle files and
// HDV files written, general physics and terrain replaced; no journal, no flushing.
void BM_PlainCopy20Cars(benchmark::State& state) {
    Game game;
    const PhysicsArchive archive(game.root / "scratch");
    const auto root = archive.RootPhysicsFiles(12);
    const auto terrain = archive.Terrain(12).value_or("");
    for (auto _ : state) {
        for (const auto& file : root) {
            Write(game.vehicles / file.name, file.data);
        }
        Write(game.folders.terrainFile, terrain);
        for (const auto& car : game.cars) {
            const auto folder = game.vehicles / car.folder;
            for (const std::string suffix : {"", "PRO"}) {
                const auto veh = folder / (car.fileName + suffix + ".VEH");
                fs::copy_file(veh, fs::path(veh) += ".BAK", fs::copy_options::overwrite_existing);
                fs::copy_file(fs::path(veh) += ".BAK", veh, fs::copy_options::overwrite_existing);
            }
            Write(folder / (car.hdvName + ".HDV"), *archive.Hdv(12, car.hdvName, false));
            Write(folder / (car.hdvName + "P.HDV"), *archive.Hdv(12, car.hdvName, true));
        }
    }
}
BENCHMARK(BM_PlainCopy20Cars)->Unit(benchmark::kMillisecond);

// All three, alternately in one loop on one game folder, so that a busy machine slows them alike:
// the counters give each one's mean time and the preparation's and the restore's ratio to the
// plain copy.
void BM_PreparationAgainstPlainCopy(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Game game;
    SilentPrompts prompts;
    RaceJournal journal(game.root / "user/race-journal");
    const DownloadFile noWeb = [](const std::string&, const fs::path&) { return false; };
    const PhysicsArchive archive(game.root / "scratch");
    const auto root = archive.RootPhysicsFiles(12);
    const auto terrain = archive.Terrain(12).value_or("");
    Clock::duration prep{}, copy{}, restore{};
    for (auto _ : state) {
        auto start = Clock::now();
        for (const auto& file : root) {
            Write(game.vehicles / file.name, file.data);
        }
        Write(game.folders.terrainFile, terrain);
        for (const auto& car : game.cars) {
            const auto folder = game.vehicles / car.folder;
            for (const std::string suffix : {"", "PRO"}) {
                const auto veh = folder / (car.fileName + suffix + ".VEH");
                fs::copy_file(veh, fs::path(veh) += ".BAK", fs::copy_options::overwrite_existing);
                fs::copy_file(fs::path(veh) += ".BAK", veh, fs::copy_options::overwrite_existing);
            }
            Write(folder / (car.hdvName + ".HDV"), *archive.Hdv(12, car.hdvName, false));
            Write(folder / (car.hdvName + "P.HDV"), *archive.Hdv(12, car.hdvName, true));
        }
        copy += Clock::now() - start;

        start = Clock::now();
        VehicleFiles files(journal, prompts, noWeb);
        files.InstallPhysics(12, game.folders, game.cars, PhysicsArchive(game.root / "scratch"));
        prep += Clock::now() - start;

        start = Clock::now();
        journal.RestoreFromJournal();
        restore += Clock::now() - start;
    }
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() /
               static_cast<double>(state.iterations());
    };
    state.counters["prep_ms"] = ms(prep);
    state.counters["copy_ms"] = ms(copy);
    state.counters["restore_ms"] = ms(restore);
    state.counters["prep_per_copy"] = ms(prep) / ms(copy);
    state.counters["restore_per_copy"] = ms(restore) / ms(copy);
}
BENCHMARK(BM_PreparationAgainstPlainCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
