// A whole race's files on a copy of the sample installations in share/games: the host of an
// F1 2002 room and a Racing Simulation 3 driver, then the restore.
#include "core/games/data_rate.h"
#include "core/games/host_automation.h"
#include "core/games/install_layout.h"
#include "core/games/mnset.h"
#include "core/games/player_profile.h"
#include "core/games/ubi_ini.h"
#include "core/games/vehicle_files.h"
#include "core/lobby/room_settings.h"
#include "core/platform/path_resolver.h"

#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qorsa::games;
using namespace qorsa::games::testing;

namespace {

const fs::path kSource = fs::path(QORSA_SOURCE_DIR);

// Knows two mods: 12, which is game 1, and 3, which is game 4. Other numbers give an empty name or
// folder, or game -1. The tests pass these same numbers to the layout, so the two must agree.
class SampleLookup : public ModLookup {
public:
    std::string ModNameOf(int mod) const override {
        return mod == 12 ? "F1 2002" : mod == 3 ? "RS3" : "";
    }
    int GameOf(int mod) const override { return mod == 12 ? 1 : mod == 3 ? 4 : -1; }
    // Track 115 is the TrackID that SetUp gives the room; other tracks have no folder.
    std::optional<std::string> TrackFolder(int game, int track) const override {
        return game == 1 && track == 115 ? std::optional<std::string>("MONZA") : std::nullopt;
    }
    std::string GameFolder(int mod) const override {
        // The second folder is in lower case on purpose of the lookup: the launch test expects the
        // result under Games/RS3, so resolving has to match names without regard to case.
        return mod == 12 ? "C:\\Games\\F1 2002" : mod == 3 ? "c:\\games\\rs3" : "";
    }
    std::string InGameProfileName(int) const override { return "Player"; }
};

// Cars of a class from the sample vehicles table: folder, file name and HDV name.
std::vector<VehicleRef> ClassCars(const std::string& classId) {
    std::vector<VehicleRef> cars;
    std::istringstream table(ReadFile(kSource / "share/web/tables/vehicles2.txt"));
    std::string line;
    while (std::getline(table, line)) {
        std::vector<std::string> fields;
        // Cuts the row at the first semicolon. Without one, find returns npos and substr keeps the
        // whole line.
        std::istringstream row(line.substr(0, line.find(';')));
        for (std::string field; std::getline(row, field, ',');) {
            fields.push_back(field);
        }
        // Index 10 is the highest one read below, so a row needs at least 11 fields. Blank and
        // shorter rows are skipped here.
        if (fields.size() >= 11 && fields[2] == classId) {
            cars.push_back({fields[4], fields[6], fields[10]});
        }
    }
    return cars;
}

// Gives a test its own copy of the sample drive and a room with two drivers, Host and Ann, so that
// the writers never touch the files in the source tree.
class SampleRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(kSource / "share/games/drive_c", driveC, fs::copy_options::recursive);
        // Has to follow the copy and come before any writer runs, because the restore is compared
        // with this snapshot.
        before = Take(driveC);
        room.RoomGame = 12;
        room.TrackID = 115;
        room.ManualDatarates = false;
        room.QuallyLaps = 5;
        room.RaceLength = 100;
        room.Steering = false;
        room.RoomInfo = "192.0.2.10";
        for (const char* name : {"Host", "Ann"}) {
            room.Drivers[name] = {name, "", "0", ""};
        }
    }

    TempFolder dir;
    // The members depend on each other in declaration order: driveC is built from dir, paths from
    // driveC, and layout from lookup and paths. Reordering them would read members that are not
    // yet constructed. The folder itself appears only when SetUp copies the samples.
    fs::path driveC = dir / "drive_c";
    Snapshot before;
    SampleLookup lookup;
    qorsa::platform::PathResolver paths{driveC};
    InstallLayout layout{lookup, paths};
    RecordingPrompts prompts;
    qorsa::lobby::RoomSettings room{"Host"};
    // Stands in for the web service by copying from share/web. The leading slash is dropped
    // because joining a path with an absolute one would discard the share/web part. An empty body,
    // which is also what a missing file reads as, makes it return false.
    const DownloadFile web = [](const std::string& path, const fs::path& target) {
        const auto body = ReadFile(kSource / "share/web" / path.substr(1));
        WriteFile(target, body);
        return !body.empty();
    };
};

} // namespace

// Runs the writers in one journal, first for the host of mod 12 and then for the driver of mod 3,
// checks the bytes they left, and finally restores through the journal file.
TEST_F(SampleRaceTest, HostOfAnF12002RoomAndAnRs3DriverThenTheRestore) {
    RaceJournal journal(dir / "user/race-journal");
    const auto rate = qorsa::games::DataRateOf(room, "Host", [](const std::string& name) {
        return std::optional<qorsa::games::DriverSpeeds>(
            name == "Host" ? qorsa::games::DriverSpeeds{256000, 1024000}
                           : qorsa::games::DriverSpeeds{64000, 512000});
    });
    // The count guards the per-car loop further down, which would pass without checking anything
    // if the table gave no cars.
    const auto cars = ClassCars("121");
    ASSERT_EQ(cars.size(), 22u);

    const ProfileVehicle car{
        VehicleFileValue(layout.SeasonDir(12), layout.VehiclesDir(12), "Ferrari", "fer_1"),
        "M. Schumacher"};
    const auto member = MemberSettingsOf(room, rate.VisibleCarsForGame(), car, "F1 2002");
    const auto host = HostRulesOf(room, FindSceneLines(layout, 12, "MONZA", ResolveWith(paths)));
    const auto profile = ProfilePath(layout, 12);
    ASSERT_TRUE(WriteRaceSettings(journal, profile, member, &host));
    ASSERT_TRUE(AutomateHostMenu(journal, MenuScriptPath(layout, 12), room.Ranked, prompts));
    InstallGameDatabase(journal, GameDatabasePath(layout, 12), ConfigFilePath(layout, 12),
                        room.QuallyLaps, web);
    VehicleFiles(journal, prompts, web, ResolveWith(paths))
        .InstallPhysics(12, PhysicsFoldersOf(layout, 12), cars, PhysicsArchive(dir / "scratch"));

    const auto mnset = MnsetPath(layout, 3);
    ASSERT_TRUE(PatchMultiplayerSettings(
        journal, mnset, MnsetSettingsOf(room, std::string("7"), "Ann", std::optional<int>(2))));
    // Asked before PrepareUbiLaunch runs: the text expected here ends in 400000, while the section
    // checked after the launch has a DownloadRate of 256000.
    EXPECT_EQ(UbiOwnNetworkRate(paths.WindowsFolder(), "RS3", ResolveWith(paths)), "12320-400000");
    // The Windows folder's names are matched in any letter case.
    EXPECT_EQ(PrepareUbiLaunch(journal, paths.Resolve("C:\\WINDOWS"),
                               layout.Resolve("c:\\games\\rs3"), "RS3",
                               UbiConnectionOf(room, rate, "Ann"), prompts, ResolveWith(paths)),
              driveC / "Games/RS3/RS3.exe");
    EXPECT_TRUE(prompts.Messages().empty()) << prompts.LastMessage();

    const auto plr = ReadFile(profile);
    // The line breaks on both sides make each search match a whole line, so a longer key or value
    // cannot satisfy it. The race length shows the scaling: RaceLength 100 in the room becomes
    // 1.00000 in the profile.
    for (const char* line : {
             "\r\nVehicle File=\"GAMEDATA\\Vehicles\\FERRARI\\FER_1.VEH\"\r\n",
             "\r\nNet Data Rate=\"32\"\r\n",
             "\r\nScene File=\"GAMEDATA\\Locations\\Monza\\Monza.SCN\"\r\n",
             "\r\nScene Description=\"Monza\"\r\n",
             "\r\nAI Database File=\"GAMEDATA\\Locations\\Monza\\Monza.AIW\"\r\n",
             "\r\nMULTI Race Length=\"1.00000\"\r\n",
             "\r\nMulti Allowed Aids=\"-129\"\r\n",
             "\r\nRecord Replays=\"1\"\r\n",
         }) {
        EXPECT_NE(plr.find(line), std::string::npos) << line;
    }
    const auto f1 = driveC / "Games/F1 2002";
    EXPECT_NE(ReadFile(f1 / "UIData/F12K2.OSC").find("DoPage=MPRULESSETTINGS\r\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(f1 / "GameData/game.gdb").find("QualifyLaps = 5\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(f1 / "Config.ini").find("\r\nGAME_DATABASE=GAME.GDB\r\n"),
              std::string::npos);
    for (const auto& c : cars) {
        const auto folder = f1 / "GameData/Vehicles" / c.folder;
        EXPECT_NE(ReadFile(folder / (c.fileName + ".VEH"))
                      .find("\r\nHDVehicle=" + c.hdvName + ".hdv\r\n"),
                  std::string::npos)
            << c.fileName;
        // The physics file must arrive byte for byte. Its extension is expected in capitals in the
        // game folder, while the source file has it in small letters.
        EXPECT_EQ(ReadFile(folder / (c.hdvName + "P.HDV")),
                  ReadFile(kSource / "res/physics/12/hdv" / (c.hdvName + "P.hdv")));
    }
    EXPECT_NE(ReadFile(driveC / "windows/UbiSoft/ubi.ini")
                  .find("[Racing Simulation 3]\r\nDirectory=C:\\Games\\RS3\r\nLanguage=English\r\n"
                        "IP_Address=192.0.2.10\r\nUploadRate=12320\r\nDownloadRate=256000\r\n"),
              std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(ReadFile(mnset).at(137)), 54);

    // A new RaceJournal on the same path has only the file to go by, so this also shows that the
    // entries were stored on disk and not just held by the first object.
    const auto report = RaceJournal(dir / "user/race-journal").RestoreFromJournal();
    EXPECT_TRUE(report.failed.empty());
    ExpectOriginals(before, driveC, "after the race");
}

// For mod 3 the configuration path is empty, and InstallGameDatabase has to accept that: it still
// writes the database but edits no other file in its place.
TEST_F(SampleRaceTest, UbiGamesHaveNoConfigurationToEdit) {
    EXPECT_EQ(ConfigFilePath(layout, 3), fs::path());
    EXPECT_EQ(ConfigFilePath(layout, 12), driveC / "Games/F1 2002/Config.ini");
    RaceJournal journal(dir / "user/race-journal");
    // The game's executable, which names RS3's "configuration file", holds the key's bytes.
    const auto exe = driveC / "Games/RS3/RS3.exe";
    // The explicit length is needed because the third byte is a NUL, at which the string would
    // otherwise end after MZ. It counts 4 leading bytes, 13 for the key, 1 for the equals sign, 7
    // for RS3.GDB and 2 for the line break, 27 in all. Change it together with the text.
    const std::string exeBytes = std::string("MZ\0\x90GAME_DATABASE=RS3.GDB\r\n", 27);
    WriteFile(exe, exeBytes);
    InstallGameDatabase(journal, GameDatabasePath(layout, 3), ConfigFilePath(layout, 3), 4, web);
    EXPECT_EQ(ReadFile(exe), exeBytes);
    EXPECT_NE(ReadFile(driveC / "Games/RS3/game.gdb").find("QualifyLaps = 4"), std::string::npos);
}
