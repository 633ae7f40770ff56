/*
 * Checks how a mod's physics files are installed for a race and undone afterwards. The fixture
 * builds a small game folder, and InstallPhysics() puts the general physics and terrain in place,
 * points each car's vehicle files at the wanted HDV and installs the HDV files from the embedded
 * archive or, failing that, from the web. FakeWeb answers the downloads from a table and records
 * which paths were asked for. Changes go through a RaceJournal, whose restore brings the original
 * vehicle, general physics and terrain files back.
 */
#include "core/games/vehicle_files.h"

#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace qorsa::games;
using namespace qorsa::games::testing;
namespace fs = std::filesystem;

namespace {

// Just the HDVehicle line depends on the argument. Comparing a whole file with this text therefore
// also checks that the lines around it and their CRLF ends survive.
std::string Veh(const std::string& hdv) {
    return "DefaultLivery=\"car.dds\"\r\nHDVehicle=" + hdv + "\r\nGraphics=car.gmt\r\n";
}

// Expected contents are read from the physics sources instead of being repeated here, so the
// embedded archive has to match those sources.
std::string Source(const std::string& relative) {
    return ReadFile(fs::path(QORSA_SOURCE_DIR) / "res/physics" / relative);
}

// The service's web server as the tests see it: a table of paths and bodies.
struct FakeWeb {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;

    // The returned function keeps a pointer to this object, so the FakeWeb must outlive the
    // VehicleFiles that uses it. In these tests it is a fixture member and the VehicleFiles is
    // local to the test.
    DownloadFile Port() {
        return [this](const std::string& path, const fs::path& target) {
            asked.push_back(path);
            const auto it = files.find(path);
            if (it == files.end()) {
                WriteFile(target, "partial"); // a cut download leaves a part behind
                return false;
            }
            WriteFile(target, it->second);
            return true;
        };
    }
};

class VehicleFilesTest : public ::testing::Test {
protected:
    // TeamA has a normal and a PRO vehicle file, TeamB just a normal one, so both layouts are
    // covered. The PRO file is made read-only to check that the rewrite copes with it. The web has
    // WEBCAR.hdv but not its professional variant, which sets up the failed download.
    void SetUp() override {
        vehicles = dir / "game/Data/Vehicles";
        folders = {vehicles, dir / "game/Data/Tracks/terrain.ini"};
        WriteFile(vehicles / "common.gen", "user's own general physics");
        WriteFile(folders.terrainFile, "user's terrain");
        WriteFile(vehicles / "TeamA/CarA.VEH", Veh("stock_a.hdv"));
        WriteFile(vehicles / "TeamA/CarAPRO.VEH", Veh("stock_ap.hdv"));
        WriteFile(vehicles / "TeamB/CarB.VEH", Veh("stock_b.hdv"));
        fs::permissions(vehicles / "TeamA/CarAPRO.VEH",
                        fs::perms::owner_read | fs::perms::group_read);
        web.files["/games/12/hdv/WEBCAR.hdv"] = "web physics";
    }

    TempFolder dir;
    fs::path vehicles;
    PhysicsFolders folders;
    FakeWeb web;
    RecordingPrompts prompts;
    // Vehicle folder, car name and HDV name. F2002_FER is in the archive for mod 12, while WEBCAR
    // has to come from the web.
    const VehicleRef carA{"TeamA", "CarA", "F2002_FER"};
    const VehicleRef carB{"TeamB", "CarB", "WEBCAR"};
};

} // namespace

namespace {

// Mod 2 is asked for "alfa147_cup" as professional, and the answer is ALFA147_CUPP.hdv: letter
// case is ignored and a "P" is added. A name with a path in it gives nothing, and neither does mod
// 7, which has no folder in the archive.
void CheckEmbeddedArchive(const PhysicsArchive& archive) {
    EXPECT_EQ(archive.Terrain(12), Source("12/terrain.ini"));
    EXPECT_EQ(archive.Hdv(2, "alfa147_cup", true), Source("2/hdv/ALFA147_CUPP.hdv"));
    EXPECT_FALSE(archive.Hdv(2, "../1/terrain", false));
    EXPECT_FALSE(archive.Terrain(7));
    const auto root = archive.RootPhysicsFiles(1);
    // Stops this helper before the elements are read if the count is wrong.
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0].name, "common.gen");
    EXPECT_EQ(root[0].data, Source("1/root_physics/common.gen"));
    EXPECT_EQ(root[1].name, "tyres.tbc");
}

} // namespace

TEST_F(VehicleFilesTest, EmbeddedArchiveHoldsThePhysicsSources) {
    {
        // The inner block limits the life of the archive, since its destructor removes the
        // unpacked files that the checks after the block look for.
        const PhysicsArchive archive(dir / "scratch");
        ASSERT_TRUE(archive.Valid());
        CheckEmbeddedArchive(archive);
        EXPECT_TRUE(Exists(dir / "scratch/physics.zip"));
    }
    // The unpacked set is gone once the launch is done with it.
    EXPECT_FALSE(Exists(dir / "scratch/physics.zip"));
    EXPECT_FALSE(Exists(dir / "scratch/physics"));
    EXPECT_FALSE(Exists(dir / "scratch/root_physics"));
    // Data that is not a zip makes an invalid archive, and asking it for a file gives nothing
    // instead of failing.
    EXPECT_FALSE(PhysicsArchive(dir / "scratch2", "not a zip").Valid());
    EXPECT_FALSE(PhysicsArchive(dir / "scratch3", "not a zip").Terrain(1));
}

TEST_F(VehicleFilesTest, HostPreparesEveryCarOfTheClassAndRestoreGivesBackTheOriginals) {
    RaceJournal journal(dir / "user/race-journal");
    VehicleFiles files(journal, prompts, web.Port());
    // The temporary archive lives until the end of this statement, so its unpacked files are
    // available during the whole install.
    files.InstallPhysics(12, folders, {carA, carB}, PhysicsArchive(dir / "scratch"));

    EXPECT_EQ(ReadFile(vehicles / "common.gen"), Source("12/root_physics/common.gen"));
    EXPECT_EQ(ReadFile(vehicles / "tyres.tbc"), Source("12/root_physics/tyres.tbc"));
    EXPECT_EQ(ReadFile(folders.terrainFile), Source("12/terrain.ini"));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/CarA.VEH"), Veh("F2002_FER.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/CarAPRO.VEH"), Veh("F2002_FERP.hdv")); // was read-only
    EXPECT_EQ(ReadFile(vehicles / "TeamA/F2002_FER.HDV"), Source("12/hdv/F2002_FER.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/F2002_FERP.HDV"), Source("12/hdv/F2002_FERP.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamB/CarB.VEH"), Veh("WEBCAR.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamB/WEBCAR.HDV"), "web physics");
    // The professional HDV is not on the server: nothing, not even a partial file, is left.
    EXPECT_FALSE(Exists(vehicles / "TeamB/WEBCARP.HDV"));
    EXPECT_FALSE(Exists(vehicles / "TeamB/WEBCARP.HDV.qorsa-part"));
    // Exactly these two requests, normal first and professional second, show that carA was served
    // from the archive without asking the web.
    EXPECT_EQ(web.asked,
              (std::vector<std::string>{"/games/12/hdv/WEBCAR.hdv", "/games/12/hdv/WEBCARP.hdv"}));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/CarA.VEH.BAK"), Veh("stock_a.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/CarAPRO.VEH.BAK"), Veh("stock_ap.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamB/CarB.VEH.BAK"), Veh("stock_b.hdv"));
    // TeamB has no PRO vehicle file and one download failed, yet neither is reported to the
    // driver.
    EXPECT_TRUE(prompts.Messages().empty());

    // The restore puts the originals back and removes the .BAK copies of the vehicle files.
    const auto report = journal.RestoreFromJournal();
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(ReadFile(vehicles / "TeamA/CarA.VEH"), Veh("stock_a.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/CarAPRO.VEH"), Veh("stock_ap.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamB/CarB.VEH"), Veh("stock_b.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "common.gen"), "user's own general physics");
    EXPECT_EQ(ReadFile(folders.terrainFile), "user's terrain");
    EXPECT_FALSE(Exists(vehicles / "TeamA/CarA.VEH.BAK"));
    EXPECT_FALSE(Exists(vehicles / "TeamB/CarB.VEH.BAK"));
    // Installed HDV files stay beside the cars.
    EXPECT_TRUE(Exists(vehicles / "TeamA/F2002_FER.HDV"));
    EXPECT_TRUE(Exists(vehicles / "TeamB/WEBCAR.HDV"));
}

TEST_F(VehicleFilesTest, ClientPreparesOnlyHisCar) {
    RaceJournal journal(dir / "user/race-journal");
    VehicleFiles files(journal, prompts, web.Port());
    // A client passes a list with just his own car. The other car must be neither rewritten nor
    // backed up.
    files.InstallPhysics(12, folders, {carB}, PhysicsArchive(dir / "scratch"));
    EXPECT_EQ(ReadFile(vehicles / "TeamB/CarB.VEH"), Veh("WEBCAR.hdv"));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/CarA.VEH"), Veh("stock_a.hdv"));
    EXPECT_FALSE(Exists(vehicles / "TeamA/CarA.VEH.BAK"));
}

TEST_F(VehicleFilesTest, ModWithoutArchiveFolderTakesEveryHdvFromTheWeb) {
    // Mod 7 has no archive folder, so even F2002_FER, which the archive holds for mod 12, must
    // come from the mod's own web path.
    web.files["/games/7/hdv/F2002_FER.hdv"] = "seven";
    web.files["/games/7/hdv/F2002_FERP.hdv"] = "seven pro";
    RaceJournal journal(dir / "user/race-journal");
    VehicleFiles files(journal, prompts, web.Port());
    files.InstallPhysics(7, folders, {carA}, PhysicsArchive(dir / "scratch"));
    EXPECT_EQ(ReadFile(vehicles / "common.gen"), "user's own general physics");
    EXPECT_EQ(ReadFile(folders.terrainFile), "user's terrain");
    // Nothing replaced the terrain file, so there must be no backup of it either.
    EXPECT_FALSE(Exists(VehicleFiles::BackupPath(folders.terrainFile)));
    EXPECT_EQ(ReadFile(vehicles / "TeamA/F2002_FER.HDV"), "seven");
    EXPECT_EQ(ReadFile(vehicles / "TeamA/F2002_FERP.HDV"), "seven pro");
}

TEST_F(VehicleFilesTest, VehicleFileThatCannotBeWrittenIsReportedAndLeftWhole) {
    // A folder where the new file would be written makes the rewrite fail.
    fs::create_directories(vehicles / "TeamA/CarA.VEH.qorsa-new");
    fs::create_directories(vehicles / "TeamA/CarAPRO.VEH.qorsa-new");
    RaceJournal journal(dir / "user/race-journal");
    VehicleFiles files(journal, prompts, web.Port());
    files.PrepareVehicle(12, vehicles, carA, PhysicsArchive(dir / "scratch"));
    const auto veh = (vehicles / "TeamA/CarA.VEH").string();
    const auto pro = (vehicles / "TeamA/CarAPRO.VEH").string();
    // Code 1 belongs to the normal vehicle file and code 2 to the PRO file. Both messages appear,
    // so the first failure does not stop the second attempt.
    EXPECT_EQ(prompts.Messages(), (std::vector<std::string>{"ERROR CODE 1 Launching" + veh,
                                                            "ERROR CODE 2 Launching" + pro}));
    EXPECT_EQ(ReadFile(veh), Veh("stock_a.hdv"));
    // The launch goes on: the HDV files are still installed.
    EXPECT_TRUE(Exists(vehicles / "TeamA/F2002_FER.HDV"));
}

TEST_F(VehicleFilesTest, VehicleFileWithoutHdvLineIsBackedUpButUnchanged) {
    // The HDVehicle line is left out. The edit never adds a missing line, so the text stays the
    // same, but the backup is made before that is known and exists all the same.
    const std::string noHdv = "DefaultLivery=\"car.dds\"\r\nGraphics=car.gmt\r\n";
    WriteFile(vehicles / "TeamB/CarB.VEH", noHdv);
    RaceJournal journal(dir / "user/race-journal");
    VehicleFiles files(journal, prompts, web.Port());
    files.PrepareVehicle(12, vehicles, carB, PhysicsArchive(dir / "scratch"));
    EXPECT_EQ(ReadFile(vehicles / "TeamB/CarB.VEH"), noHdv);
    EXPECT_EQ(ReadFile(vehicles / "TeamB/CarB.VEH.BAK"), noHdv);
}
