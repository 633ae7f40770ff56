/*
 * Installs the physics files for a race so that the originals can come back afterwards.
 * InstallPhysics protects the whole set in the journal, writes the general files and the terrain,
 * then calls PrepareVehicle for each car. PrepareVehicle handles the normal and the professional
 * variant in turn, pointing the vehicle file at its HDV and then installing that HDV from the
 * archive or by download. The order matters throughout: a file goes into the journal before its
 * attributes or its contents change.
 */
#include "core/games/vehicle_files.h"

#include "core/games/install_layout.h"
#include "core/games/text_edit.h"
#include "core/platform/prompts.h"

namespace qorsa::games {

namespace fs = std::filesystem;

namespace {

// HDV names come from the downloaded vehicles table and name a file beside the car.
bool ValidHdvName(const std::string& name) {
    // A separator or a dot name could lead out of the car folder, and an empty name would leave
    // just an extension, so all of these are refused.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
           name != "..";
}

} // namespace

VehicleFiles::VehicleFiles(RaceJournal& journal, platform::Prompts& prompts, DownloadFile download,
                           ResolveUnder resolve)
    : m_journal(journal), m_prompts(prompts), m_download(std::move(download)),
      m_resolve(std::move(resolve)) {}

PhysicsFolders PhysicsFoldersOf(const InstallLayout& layout, int mod) {
    const auto season = layout.GameFolder(mod) + layout.SeasonDir(mod);
    // The parts are joined as plain text before Resolve, so the directory strings must bring their
    // own separators; only the terrain name adds one here.
    return {layout.Resolve(season + layout.VehiclesDir(mod)),
            layout.Resolve(season + layout.TracksDir(mod) + "\\terrain.ini")};
}

fs::path VehicleFiles::BackupPath(const fs::path& file) {
    auto backup = file;
    // The += operator appends to the name without a separator and keeps the extension, so
    // "terrain.ini" becomes "terrain.ini.BAK".
    backup += ".BAK";
    return backup;
}

bool VehicleFiles::Replace(const fs::path& file, std::string_view bytes) {
    // Without a journal entry there would be no way back to the original, so a failed protection
    // leaves the file unwritten.
    if (!m_journal.Protect(file, BackupPath(file), AfterRestore::DeleteBackup)) {
        return false;
    }
    // An edit needs no flush of its own: whatever a crash leaves of it, the journal holds the
    // original and puts it back.
    return WriteFileAtomic(file, bytes, FolderSync::Deferred);
}

std::vector<JournalEntry> VehicleFiles::CarFiles(const fs::path& carFolder,
                                                 const VehicleRef& car) const {
    std::vector<JournalEntry> files;
    // PrepareVehicle skips a car by the same test, so no file is protected for a car that will not
    // be touched.
    if (!ValidHdvName(car.hdvName)) {
        return files;
    }
    // For fileName "Car" and hdvName "abc" these are Car.VEH, CarPRO.VEH, abc.HDV and abcP.HDV.
    // They must match the names PrepareVehicle and InstallHdv build, or a file would be missing
    // from the joint protection.
    for (const auto& name : {car.fileName + ".VEH", car.fileName + "PRO.VEH", car.hdvName + ".HDV",
                             car.hdvName + "P.HDV"}) {
        const auto file = m_resolve(carFolder, name);
        files.push_back({file, BackupPath(file), AfterRestore::DeleteBackup});
    }
    return files;
}

std::vector<JournalEntry> VehicleFiles::FilesToProtect(const PhysicsFolders& folders,
                                                       const std::vector<PhysicsFile>& rootFiles,
                                                       bool terrain,
                                                       const std::vector<VehicleRef>& cars) const {
    std::vector<JournalEntry> files;
    const auto add = [&](const fs::path& file) {
        files.push_back({file, BackupPath(file), AfterRestore::DeleteBackup});
    };
    for (const auto& file : rootFiles) {
        add(m_resolve(folders.vehiclesFolder, file.name));
    }
    // The terrain file is listed only when the archive brings one, as InstallPhysics leaves it
    // alone otherwise.
    if (terrain) {
        add(folders.terrainFile);
    }
    for (const auto& car : cars) {
        const auto carFiles = CarFiles(m_resolve(folders.vehiclesFolder, car.folder), car);
        files.insert(files.end(), carFiles.begin(), carFiles.end());
    }
    return files;
}

void VehicleFiles::InstallPhysics(int mod, const PhysicsFolders& folders,
                                  const std::vector<VehicleRef>& cars,
                                  const PhysicsArchive& archive) {
    // The list is fetched once and used both for the protection and for the writing below, so the
    // two cover the same files.
    const auto rootFiles = archive.RootPhysicsFiles(mod);
    const auto terrain = archive.Terrain(mod);
    // Protected before the read-only attributes are cleared, so the journal keeps each file's
    // own mode for the restore.
    m_journal.ProtectAll(FilesToProtect(folders, rootFiles, terrain.has_value(), cars));
    ClearReadOnlyInFolder(folders.vehiclesFolder);
    for (const auto& file : rootFiles) {
        Replace(m_resolve(folders.vehiclesFolder, file.name), file.data);
    }
    if (terrain) {
        ClearReadOnly(folders.terrainFile);
        Replace(folders.terrainFile, *terrain);
    }
    for (const auto& car : cars) {
        PrepareVehicle(mod, folders.vehiclesFolder, car, archive);
    }
}

void VehicleFiles::PointAtHdv(const fs::path& vehicleFile, const std::string& hdvFileName,
                              const char* errorText) {
    // A vehicle file that cannot be read is passed over without a message or a backup, so a car
    // may lack its PRO.VEH.
    auto text = ReadFileBytes(vehicleFile);
    if (!text) {
        return;
    }
    // The backup is made even when the file has no HDVehicle line, as the return step expects
    // one for every vehicle file it finds.
    const bool protectedOk =
        m_journal.Protect(vehicleFile, BackupPath(vehicleFile), AfterRestore::DeleteBackup);
    // SetValue changes the text in memory. When there is no line to set, the method ends here, so
    // a failed protection is reported only if the file had to change.
    if (!SetValue(*text, "HDVehicle=", hdvFileName, KeyAt::AnyLineStart)) {
        return;
    }
    if (!protectedOk || !WriteFileAtomic(vehicleFile, *text, FolderSync::Deferred)) {
        m_prompts.MessageBox(std::string(errorText) + vehicleFile.string());
    }
}

void VehicleFiles::InstallHdv(int mod, const fs::path& carFolder, const VehicleRef& car,
                              bool professional, const PhysicsArchive& archive) {
    // The suffix picks the variant for the installed name and for the download path alike: "abc"
    // gives abc.HDV or abcP.HDV.
    const std::string suffix = professional ? "P" : "";
    const auto installed = m_resolve(carFolder, car.hdvName + suffix + ".HDV");
    // The archive's copy wins, and the web server is asked only when the archive has none for this
    // variant.
    if (const auto local = archive.Hdv(mod, car.hdvName, professional)) {
        Replace(installed, *local);
        return;
    }
    // The download writes straight to the installed name without going through Replace, so the
    // file has to be protected here first.
    if (!m_journal.Protect(installed, BackupPath(installed), AfterRestore::DeleteBackup)) {
        return;
    }
    // A failed download leaves no HDV and is not reported here.
    DownloadAtomic(m_download,
                   "/games/" + std::to_string(mod) + "/hdv/" + car.hdvName + suffix + ".hdv",
                   installed);
}

void VehicleFiles::PrepareVehicle(int mod, const fs::path& vehiclesFolder, const VehicleRef& car,
                                  const PhysicsArchive& archive) {
    // The test comes before any path is built, because hdvName goes into file names and into the
    // download path.
    if (!ValidHdvName(car.hdvName)) {
        return;
    }
    const auto carFolder = m_resolve(vehiclesFolder, car.folder);
    // Each file's own mode is in the journal before the attributes are cleared.
    m_journal.ProtectAll(CarFiles(carFolder, car));
    ClearReadOnlyInFolder(carFolder);
    // The line says ".hdv" while InstallHdv writes ".HDV"; the two name the same file where file
    // names ignore case, as on Windows.
    PointAtHdv(m_resolve(carFolder, car.fileName + ".VEH"), car.hdvName + ".hdv",
               "ERROR CODE 1 Launching");
    InstallHdv(mod, carFolder, car, false, archive);
    PointAtHdv(m_resolve(carFolder, car.fileName + "PRO.VEH"), car.hdvName + "P.hdv",
               "ERROR CODE 2 Launching");
    InstallHdv(mod, carFolder, car, true, archive);
}

} // namespace qorsa::games
