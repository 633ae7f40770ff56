#pragma once
// Puts the lobby's physics set in place before an F1 2002 family race: the general physics files
// in the vehicles folder, the terrain file in the tracks folder, and for each car its HDV file
// beside its vehicle files with the vehicle files pointed at it. Every file that is replaced is
// protected in the race journal first, so the return from the game puts it back.
#include "core/games/physics_archive.h"
#include "core/games/race_journal.h"
#include "core/games/race_journal_files.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::games {

class InstallLayout;

// A car as the catalogue describes it.
struct VehicleRef {
    std::string folder;   // the car folder below the vehicles folder
    std::string fileName; // the vehicle file's name without ".VEH"
    std::string hdvName;  // the HDV file's name without ".hdv"
};

struct PhysicsFolders {
    // game folder + season + vehicles directory
    std::filesystem::path vehiclesFolder;
    // game folder + season + tracks directory + "\terrain.ini"
    std::filesystem::path terrainFile;
};

// The vehicles folder and terrain file of the mod's installation.
PhysicsFolders PhysicsFoldersOf(const InstallLayout& layout, int mod);

class VehicleFiles {
public:
    VehicleFiles(RaceJournal& journal, platform::Prompts& prompts, DownloadFile download,
                 ResolveUnder resolve = JoinWindowsPath);

    // The general physics, the terrain and every car in `cars` (the host passes every car of the
    // class in the class's order, a client his own car).
    void InstallPhysics(int mod, const PhysicsFolders& folders, const std::vector<VehicleRef>& cars,
                        const PhysicsArchive& archive);

    // One car: the vehicle file and the professional vehicle file get the HDV name, and the two
    // HDV files come from the archive or, when it has none, from the service's web server.
    void PrepareVehicle(int mod, const std::filesystem::path& vehiclesFolder, const VehicleRef& car,
                        const PhysicsArchive& archive);

    static std::filesystem::path BackupPath(const std::filesystem::path& file);

    // Every file InstallPhysics may replace, with its backup, for one protection of them all.
    std::vector<JournalEntry> FilesToProtect(const PhysicsFolders& folders,
                                             const std::vector<PhysicsFile>& rootFiles,
                                             bool terrain,
                                             const std::vector<VehicleRef>& cars) const;

private:
    // A car's vehicle files and HDV files, with their backups; none for an invalid HDV name.
    std::vector<JournalEntry> CarFiles(const std::filesystem::path& carFolder,
                                       const VehicleRef& car) const;
    // Writes `bytes` over `file`, protecting an existing file first. False when nothing was
    // written.
    bool Replace(const std::filesystem::path& file, std::string_view bytes);
    void PointAtHdv(const std::filesystem::path& vehicleFile, const std::string& hdvFileName,
                    const char* errorText);
    void InstallHdv(int mod, const std::filesystem::path& carFolder, const VehicleRef& car,
                    bool professional, const PhysicsArchive& archive);

    RaceJournal& m_journal;
    platform::Prompts& m_prompts;
    DownloadFile m_download;
    ResolveUnder m_resolve;
};

} // namespace qorsa::games
