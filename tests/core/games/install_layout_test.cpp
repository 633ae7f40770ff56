/*
 * Checks how directory entries are read from a game's configuration text, and how InstallLayout
 * makes Windows paths of them and decides whether a track is installed. The reader tests work on
 * plain strings. The layout tests get a temporary drive C and a filled FakeLookup from SetUp, then
 * build their InstallLayout with Layout(). Many of them change the maps or the files after that
 * call and expect the same layout to give the new answer.
 */
#include "core/games/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

using namespace qorsa::games;
namespace fs = std::filesystem;

namespace {

TEST(ComponentReader, ReadsDirectoryTextsAsTheGamesDo) {
    struct Case {
        const char* name;
        std::string config;
        ComponentKey key;
        std::string expected;
    } cases[] = {
        {"CRLF line", "[COMPONENTS]\r\nSEASONDIR=GameData\\\r\nX=1\r\n", ComponentKey::Season,
         "\\GameData"},
        {"LF-only line loses one more character", "[COMPONENTS]\nSEASONDIR=GameData\\\nX=1\n",
         ComponentKey::Season, "\\GameDat"},
        {"value without trailing backslash loses its last letter",
         "[COMPONENTS]\r\nTRACKSDIR=Tracks\r\n", ComponentKey::Tracks, "\\Track"},
        {"last line without line end is cut at the end of the text",
         "[COMPONENTS]\r\nREPLAYDIR=Replays\\", ComponentKey::Replay, "\\Replay"},
        {"key only before the section is not found",
         "[GENERAL]\r\nSEASONDIR=Old\\\r\n[COMPONENTS]\r\nVEHICLESDIR=Cars\\\r\n",
         ComponentKey::Season, "\\"},
        {"key before and after the section: the one after counts",
         "SAVEDIR=Wrong\\\r\n[COMPONENTS]\r\nSAVEDIR=Save\\\r\n", ComponentKey::Save, "\\Save"},
        {"the search runs on into later sections",
         "[COMPONENTS]\r\nX=1\r\n[OTHER]\r\nOPTIONSDIR=UIData\\\r\n", ComponentKey::Options,
         "\\UIData"},
        {"first occurrence after the section wins",
         "[COMPONENTS]\r\nREPLAYDIR=One\\\r\nREPLAYDIR=Two\\\r\n", ComponentKey::Replay, "\\One"},
        {"no section", "SEASONDIR=GameData\\\r\n", ComponentKey::Season, "\\"},
        {"section name in another case is no section", "[components]\r\nSEASONDIR=Data\\\r\n",
         ComponentKey::Season, "\\"},
        {"key in another case is not found", "[COMPONENTS]\r\nseasondir=Data\\\r\n",
         ComponentKey::Season, "\\"},
        {"key must start a line", "[COMPONENTS]\r\nOLD_SEASONDIR=Data\\\r\n", ComponentKey::Season,
         "\\"},
        {"key right after the section name has no line feed before it",
         "[COMPONENTS]SEASONDIR=Data\\\r\n", ComponentKey::Season, "\\"},
        {"empty value", "[COMPONENTS]\r\nSAVEDIR=\r\n", ComponentKey::Save, "\\"},
        {"empty value on an LF-only line", "[COMPONENTS]\nSAVEDIR=\n", ComponentKey::Save, "\\"},
        {"single backslash", "[COMPONENTS]\r\nSAVEDIR=\\\r\n", ComponentKey::Save, "\\"},
        {"blanks are kept", "[COMPONENTS]\r\nVEHICLESDIR= My Cars \\\r\n", ComponentKey::Vehicles,
         "\\ My Cars "},
        {"nested folders keep their backslashes", "[COMPONENTS]\r\nVEHICLESDIR=Season\\Cars\\\r\n",
         ComponentKey::Vehicles, "\\Season\\Cars"},
        {"empty file", "", ComponentKey::Season, "\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryText(c.config, c.key), c.expected) << c.name;
    }
}

// The raw value loses just the character before the line feed: \r on a CRLF line, the trailing
// backslash on an LF-only one. An empty key gives an empty value.
TEST(ComponentReader, RawValueKeepsTheTrailingBackslash) {
    EXPECT_EQ(ReadComponentValue("[COMPONENTS]\r\nSEASONDIR=GameData\\\r\n", "SEASONDIR="),
              "GameData\\");
    EXPECT_EQ(ReadComponentValue("[COMPONENTS]\nSEASONDIR=GameData\\\n", "SEASONDIR="), "GameData");
    EXPECT_EQ(ReadComponentValue("[COMPONENTS]\r\nA=1\r\n", ""), "");
}

// Catalogue and game profiles as plain maps.
class FakeLookup : public ModLookup {
public:
    // The maps are public so that tests can change them after the layout is built. A missing entry
    // gives an empty string, -1 or nullopt, depending on the method.
    std::map<int, std::string> modNames;
    std::map<int, int> gameOfMod;
    std::map<std::pair<int, int>, std::string> trackFolders;
    std::map<int, std::string> gameFolders;
    std::map<int, std::string> profileNames;

    std::string ModNameOf(int mod) const override { return Get(modNames, mod); }
    int GameOf(int mod) const override {
        auto it = gameOfMod.find(mod);
        return it == gameOfMod.end() ? -1 : it->second;
    }
    std::optional<std::string> TrackFolder(int game, int track) const override {
        auto it = trackFolders.find({game, track});
        return it == trackFolders.end() ? std::nullopt : std::optional(it->second);
    }
    std::string GameFolder(int mod) const override { return Get(gameFolders, mod); }
    std::string InGameProfileName(int mod) const override { return Get(profileNames, mod); }

private:
    static std::string Get(const std::map<int, std::string>& map, int key) {
        auto it = map.find(key);
        return it == map.end() ? std::string() : it->second;
    }
};

// Replaces an existing file, which lets a test change the configuration midway. Binary mode keeps
// \r\n and a lone \n as given, and the temporary stream is closed before the function returns, so
// the layout finds the whole text.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Mods, games and tracks are numbered apart: the 1 of kF12002 is a mod and the 1 of kF1Game a
// game, and gameOfMod joins them.
constexpr int kF12002 = 1;
constexpr int kGtr = 2;
constexpr int kRs3 = 20;
constexpr int kF1rc = 21;
// Gets the name "f1 2002" in SetUp, to check that mod names are compared with their letter case.
constexpr int kLowerCase = 30;
constexpr int kUnknownMod = 99;
constexpr int kF1Game = 1;
constexpr int kMonza = 7;
constexpr int kImola = 8;
constexpr int kUnlisted = 9;

// A drive C with an F1 2002 installation whose files on disk use other letter cases than the
// configuration file and the catalogue, as a game copied from Windows often does.
class InstallLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random number makes it unlikely that two runs at the same time share a folder.
        m_root = fs::temp_directory_path() / ("qorsa_layout_" + std::to_string(rd()));
        m_driveC = m_root / "drive_c";
        m_game = m_driveC / "Games" / "F1 2002";
        // The SEASONDIR line under [GENERAL] is a decoy: a result of \Wrong would mean that the
        // section was ignored. The file is config.INI on disk, while ConfigFileName gives
        // Config.ini.
        WriteFile(m_game / "config.INI", "[GENERAL]\r\nSEASONDIR=Wrong\\\r\n"
                                         "[COMPONENTS]\r\n"
                                         "SEASONDIR=GameData\\\r\n"
                                         "VEHICLESDIR=Vehicles\\\r\n"
                                         "TRACKSDIR=TRACKS\\\r\n"
                                         "OPTIONSDIR=UIData\\\r\n"
                                         "SAVEDIR=Save\\\r\n"
                                         "REPLAYDIR=Replays\\\r\n"
                                         "GAME_DATABASE=GAME.GDB\r\n");
        WriteFile(m_game / "gamedata" / "Tracks" / "Monza" / "monza.scn", "scene");
        // Imola gets a folder but no scene file, so it does not count as installed until a test
        // adds one.
        fs::create_directories(m_game / "gamedata" / "Tracks" / "Imola");

        m_lookup.modNames = {{kF12002, "F1 2002"},
                             {kGtr, "GTR"},
                             {kRs3, "RS3"},
                             {kF1rc, "F1RC"},
                             {kLowerCase, "f1 2002"}};
        m_lookup.gameOfMod = {{kF12002, kF1Game}, {kGtr, kF1Game}, {kRs3, 3}, {kF1rc, 4}};
        m_lookup.trackFolders = {{{kF1Game, kMonza}, "MONZA"}, {{kF1Game, kImola}, "IMOLA"}};
        // GTR has no folder here, because two tests need a family mod without one.
        m_lookup.gameFolders = {{kF12002, "C:\\Games\\F1 2002"},
                                {kRs3, "C:\\Games\\RS3"},
                                {kF1rc, "C:\\Games\\F1RC"},
                                {kLowerCase, "C:\\Games\\F1 2002"}};
        m_lookup.profileNames = {{kF12002, "Driver"}};
    }
    void TearDown() override {
        // With an error code, remove_all does not throw over files it cannot delete.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path m_root, m_driveC, m_game;
    FakeLookup m_lookup;
    std::unique_ptr<qorsa::platform::PathResolver> m_paths;
    // The layout works with a resolver that the fixture owns. A second call would destroy the
    // resolver given to the first layout, so call this once per test.
    InstallLayout Layout() {
        m_paths = std::make_unique<qorsa::platform::PathResolver>(m_driveC);
        return InstallLayout(m_lookup, *m_paths);
    }
};

TEST_F(InstallLayoutTest, ReadsTheSixDirectoriesOfAnF12002Installation) {
    const auto layout = Layout();
    EXPECT_EQ(layout.SeasonDir(kF12002), "\\GameData");
    EXPECT_EQ(layout.VehiclesDir(kF12002), "\\Vehicles");
    EXPECT_EQ(layout.TracksDir(kF12002), "\\TRACKS");
    // Unlike the other five directory texts, this one comes as a full path with the game folder in
    // front.
    EXPECT_EQ(layout.OptionsDir(kF12002), "C:\\Games\\F1 2002\\UIData");
    EXPECT_EQ(layout.SaveDir(kF12002), "\\Save");
    EXPECT_EQ(layout.ReplayDir(kF12002), "\\Replays");
    EXPECT_EQ(layout.SeasonFolder(kF12002), "C:\\Games\\F1 2002\\GameData");
    EXPECT_EQ(layout.ExecutablePath(kF12002), "C:\\Games\\F1 2002\\F1_2002.exe");
    EXPECT_EQ(layout.ConfigFileName(kF12002), "Config.ini");
    EXPECT_TRUE(layout.IsF12002Family(kF12002));
    EXPECT_EQ(layout.InGameProfileName(kF12002), "Driver");
    EXPECT_EQ(layout.GameOf(kF12002), kF1Game);
}

TEST_F(InstallLayoutTest, ReadsTheConfigurationAfreshOnEveryCall) {
    const auto layout = Layout();
    ASSERT_EQ(layout.ReplayDir(kF12002), "\\Replays");
    WriteFile(m_game / "config.INI", "[COMPONENTS]\nREPLAYDIR=Other\\\n");
    EXPECT_EQ(layout.ReplayDir(kF12002), "\\Othe");
    fs::remove(m_game / "config.INI");
    EXPECT_EQ(layout.ReplayDir(kF12002), "\\");
    EXPECT_EQ(layout.SeasonFolder(kF12002), "C:\\Games\\F1 2002\\");
}

TEST_F(InstallLayoutTest, MissingProfileOrConfigurationGivesBareDirectoryTexts) {
    // GTR has no game folder; its configuration file is not in the F1 2002 folder either.
    const auto layout = Layout();
    EXPECT_EQ(layout.GameFolder(kGtr), "");
    EXPECT_EQ(layout.SeasonDir(kGtr), "\\");
    EXPECT_EQ(layout.TracksDir(kGtr), "\\");
    EXPECT_EQ(layout.OptionsDir(kGtr), "\\");
    EXPECT_EQ(layout.InGameProfileName(kGtr), "");
    m_lookup.gameFolders[kGtr] = "C:\\Games\\F1 2002";
    // GTR's own configuration file is not in that folder, so the season text stays bare, while
    // OptionsDir below takes up the new folder.
    EXPECT_EQ(layout.SeasonDir(kGtr), "\\");
    EXPECT_EQ(layout.OptionsDir(kGtr), "C:\\Games\\F1 2002\\");
}

TEST_F(InstallLayoutTest, SeasonReaderFallsBackToTheDefaultFolderWithoutProfile) {
    const auto layout = Layout();
    m_lookup.gameFolders.erase(kF12002);
    EXPECT_EQ(layout.SeasonDir(kF12002), "\\");
    EXPECT_EQ(layout.SeasonDir(kF12002, "C:\\Games\\F1 2002"), "\\GameData");
    // A folder in the profile wins even when it holds no configuration: the default folder would
    // give \GameData but is not used.
    m_lookup.gameFolders[kF12002] = "C:\\Games\\Elsewhere";
    EXPECT_EQ(layout.SeasonDir(kF12002, "C:\\Games\\F1 2002"), "\\");
}

TEST_F(InstallLayoutTest, UbiGamesAndUnknownNamesHaveNoSeasonAndEveryTrack) {
    // RS3's "configuration file" is its executable: no section in it.
    WriteFile(m_driveC / "Games" / "RS3" / "RS3.exe", "MZ\x90\0binary");
    const auto layout = Layout();
    struct Case {
        int mod;
        bool family;
        const char* config;
        const char* executable;
    } cases[] = {
        {kRs3, false, "RS3.exe", "C:\\Games\\RS3\\RS3.exe"},
        {kF1rc, false, "", "C:\\Games\\F1RC\\F1RC.exe"},
        {kLowerCase, false, "", ""},
        {kUnknownMod, false, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout.IsF12002Family(c.mod), c.family) << c.mod;
        EXPECT_EQ(layout.ConfigFileName(c.mod), c.config) << c.mod;
        EXPECT_EQ(layout.ExecutablePath(c.mod), c.executable) << c.mod;
        // Outside the family the season text is empty, not the bare backslash of a family mod
        // without configuration, so SeasonFolder below gives the game folder alone.
        EXPECT_EQ(layout.SeasonDir(c.mod), "") << c.mod;
        // Any track counts as installed for these mods, even kUnlisted, which has no catalogue
        // folder.
        EXPECT_TRUE(layout.TrackInstalled(kF1Game, c.mod, kUnlisted)) << c.mod;
    }
    // VehiclesDir does not follow SeasonDir here: for RS3 it gives the bare backslash of a value
    // that was not found.
    EXPECT_EQ(layout.VehiclesDir(kRs3), "\\");
    EXPECT_EQ(layout.SeasonFolder(kRs3), "C:\\Games\\RS3");
    // The lower-case name points at a real F1 2002 folder but is not that mod.
    EXPECT_EQ(layout.SeasonFolder(kLowerCase), "C:\\Games\\F1 2002");
}

TEST_F(InstallLayoutTest, TrackIsInstalledWhenItsSceneFileExistsInAnyLetterCase) {
    const auto layout = Layout();
    // The catalogue folder names both the track's folder and its scene file: MONZA is found on
    // disk as Tracks/Monza/monza.scn. A family mod needs the game folder, the catalogue entry and
    // the scene file; each false case lacks one of them.
    struct Case {
        const char* name;
        int mod;
        int track;
        bool installed;
    } cases[] = {
        {"scene found through other letter cases", kF12002, kMonza, true},
        {"track folder without scene file", kF12002, kImola, false},
        {"track not in the catalogue", kF12002, kUnlisted, false},
        {"family mod without a game folder", kGtr, kMonza, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout.TrackInstalled(kF1Game, c.mod, c.track), c.installed) << c.name;
    }
    // The same layout has just answered false for Imola, so this also shows that a negative answer
    // must not be cached.
    WriteFile(m_game / "gamedata" / "Tracks" / "Imola" / "IMOLA.SCN", "scene");
    EXPECT_TRUE(layout.TrackInstalled(kF1Game, kF12002, kImola));
    // Another game's catalogue has no such track.
    EXPECT_FALSE(layout.TrackInstalled(2, kF12002, kMonza));
}

} // namespace
