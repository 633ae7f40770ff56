// The sample installations in share/games must be what the client's readers and writers expect.
#include "core/games/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace qorsa::games;
namespace fs = std::filesystem;

namespace {

// The tests read the sample tree in place, below the source directory that the build passes in as
// QORSA_SOURCE_DIR, so they must not write to it.
const fs::path kDriveC = fs::path(QORSA_SOURCE_DIR) / "share" / "games" / "drive_c";

// Binary mode lets \r\n reach the comparisons unchanged. A missing file gives an empty string, so
// it shows up as a failed search in the test that asked for it.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SampleLookup : public ModLookup {
public:
    std::string ModNameOf(int mod) const override {
        static const std::map<int, std::string> names = {
            {12, "F1 2002"}, {1, "GTR"}, {3, "RS3"}, {7, "F1RC"}};
        auto it = names.find(mod);
        return it == names.end() ? std::string() : it->second;
    }
    // Mods 12 and 1 share catalogue game 1 and so its track folders; the other mods get -1.
    int GameOf(int mod) const override { return mod == 12 || mod == 1 ? 1 : -1; }
    std::optional<std::string> TrackFolder(int game, int track) const override {
        static const std::map<int, std::string> folders = {
            {101, "MELBOURNE"}, {107, "MONACO"}, {115, "MONZA"}, {117, "SUZUKA"}, {106, "A1RING"}};
        auto it = folders.find(track);
        return game != 1 || it == folders.end() ? std::nullopt : std::optional(it->second);
    }
    // These are Windows paths, which the resolver maps into drive_c. The one for GTR is in lower
    // case, so c: has to work as well as C:.
    std::string GameFolder(int mod) const override {
        static const std::map<int, std::string> folders = {{12, "C:\\Games\\F1 2002"},
                                                           {1, "c:\\games\\gtr 2002"},
                                                           {3, "C:\\Games\\RS3"},
                                                           {7, "C:\\Games\\F1RC"}};
        auto it = folders.find(mod);
        return it == folders.end() ? std::string() : it->second;
    }
    std::string InGameProfileName(int) const override { return "Player"; }
};

class SampleInstallationTest : public ::testing::Test {
protected:
    // m_layout is built from the other two members, so it must stay declared after them.
    SampleLookup m_lookup;
    qorsa::platform::PathResolver m_paths{kDriveC};
    InstallLayout m_layout{m_lookup, m_paths};
};

TEST_F(SampleInstallationTest, F12002FamilyFoldersHoldEveryFileARaceNeeds) {
    for (int mod : {12, 1}) {
        SCOPED_TRACE(m_lookup.ModNameOf(mod));
        EXPECT_EQ(m_layout.SeasonDir(mod), "\\GameData");
        EXPECT_EQ(m_layout.TracksDir(mod), "\\Locations");
        EXPECT_EQ(m_layout.ReplayDir(mod), "\\ReplayData");

        const std::string folder = m_layout.GameFolder(mod);
        // Directory texts begin with a backslash and end without one, so they can be joined as
        // they are: C:\Games\F1 2002, \GameData and \Locations make the path of the tracks folder.
        const std::string profile = folder + m_layout.SaveDir(mod) + "\\Player\\Player.PLR";
        const std::string plr = Read(m_layout.Resolve(profile));
        for (const char* key : {"Net Connection Type", "Net Data Rate",
                                "Net Data Rate Max",   "Vehicle File",
                                "Driver Name",         "Record Replays",
                                "Record Hotlaps",      "GPRIX Allowed Vehicles",
                                "Settings Type",       "Announce Host",
                                "Scene File",          "Scene Description",
                                "AI Database File",    "Max MP Players",
                                "Run Practice4",       "Run Warmup",
                                "MULTI Weather",       "MULTI Race Length",
                                "Damage Multiplier",   "Multi Allowed Aids"}) {
            // The line feed ties the key to the start of a line and =" ends it, so "Net Data Rate
            // Max" cannot pass for "Net Data Rate". A key on the very first line would not be
            // found.
            EXPECT_NE(plr.find("\n" + std::string(key) + "=\""), std::string::npos) << key;
        }

        const std::string osc = Read(m_layout.Resolve(m_layout.OptionsDir(mod) + "\\F12K2.OSC"));
        // The blank before Page= keeps a button's target such as Do_Page="MPHOSTGRID" from passing
        // for the page itself.
        for (const char* text :
             {"Name=\"MPRULESSETTINGS\"", "Gizmo=\"APP_BUTTON_MULTIPLAYER_SETTINGSOKBUTTON\"",
              " Page=\"MPHOSTGRID\"", "Do_Page=\"HOST_CIRCUIT_SELECT\"",
              " Page=\"HOST_CIRCUIT_SELECT\"", "Gizmo=\"APP_BUTTON_CIRCUITSELECT\"",
              " Page=\"MAIN MENU\"", "Do_Page=\"EXIT GAME\"", "DoPage="}) {
            EXPECT_NE(osc.find(text), std::string::npos) << text;
        }
        EXPECT_NE(Read(m_layout.Resolve(m_layout.SeasonFolder(mod) + "\\game.gdb"))
                      .find("QualifyLaps = 12\r\n"),
                  std::string::npos);
        const std::string config =
            Read(m_layout.Resolve(folder + "\\" + m_layout.ConfigFileName(mod)));
        EXPECT_NE(config.find("GAME_DATABASE="), std::string::npos);

        const fs::path vehicles = m_layout.Resolve(
            m_layout.GameFolder(mod) + m_layout.SeasonDir(mod) + m_layout.VehiclesDir(mod));
        int vehFiles = 0;
        for (const auto& entry : fs::recursive_directory_iterator(vehicles)) {
            // The comparison is exact, so a file ending in .veh is neither checked nor counted.
            if (entry.path().extension() == ".VEH") {
                ++vehFiles;
                EXPECT_NE(Read(entry.path()).find("\nHDVehicle="), std::string::npos)
                    << entry.path();
            }
        }
        EXPECT_GE(vehFiles, 8);
        EXPECT_TRUE(fs::exists(m_layout.Resolve(m_layout.SeasonFolder(mod) +
                                                m_layout.TracksDir(mod) + "\\terrain.ini")));
    }
}

TEST_F(SampleInstallationTest, TracksAreFoundByTheirCatalogueFolders) {
    EXPECT_TRUE(m_layout.TrackInstalled(1, 12, 115));
    EXPECT_TRUE(m_layout.TrackInstalled(1, 12, 107));
    EXPECT_FALSE(m_layout.TrackInstalled(1, 12, 117)) << "left out for the track download";
    // Track 106 has the catalogue folder A1RING but is not in this installation, while the next
    // line finds it in that of mod 1. The answer depends on the mod's own folder, not on the
    // catalogue alone.
    EXPECT_FALSE(m_layout.TrackInstalled(1, 12, 106));
    EXPECT_TRUE(m_layout.TrackInstalled(1, 1, 106));
    EXPECT_TRUE(fs::exists(m_layout.Resolve(m_layout.SeasonFolder(12) + m_layout.TracksDir(12) +
                                            "\\MONZA\\MONZA.AIW")));
}

TEST_F(SampleInstallationTest, UbiGamesHaveTheirSettingsFiles) {
    const std::string ubi = Read(m_paths.WindowsFolder() / "UbiSoft" / "ubi.ini");
    for (const char* section : {"[Racing Simulation 3]\r\n", "[F1 Racing Championship]\r\n"}) {
        const auto at = ubi.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        // The search starts at the section header, so a key that stands only ahead of its section
        // does not count.
        for (const char* key : {"\nIP_Address=", "\nUploadRate=", "\nDownloadRate="}) {
            EXPECT_NE(ubi.find(key, at), std::string::npos) << section << key;
        }
    }
    const auto pds =
        m_layout.Resolve(m_layout.GameFolder(3) + "\\Save\\GM_2000\\Pseudos\\Net\\MNSET.PDS");
    // file_size throws for a missing file, so the test stops here first. Offsets count from 0, so
    // byte 206 needs a file of at least 207 bytes.
    ASSERT_TRUE(fs::exists(pds));
    EXPECT_GT(fs::file_size(pds), 206u) << "byte 206 is patched";
}

} // namespace
