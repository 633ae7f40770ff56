#include "standin/standin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace qorsa::standin;
namespace fs = std::filesystem;

namespace {

class GameFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random number keeps test programs running at the same time out of each other's
        // folders.
        m_game = fs::temp_directory_path() / ("qorsa_standin_files_" + std::to_string(rd()));
        fs::create_directories(m_game);
    }
    void TearDown() override {
        // With an error code, a failed clean-up does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(m_game, ec);
    }
    void Write(const fs::path& rel, const std::string& text) {
        fs::create_directories((m_game / rel).parent_path());
        std::ofstream(m_game / rel, std::ios::binary) << text;
    }
    fs::path m_game;
};

TEST_F(GameFilesTest, FoldersComeFromTheNamedConfigurationInAnyLetterCase) {
    // File and folders differ in letter case from the names asked for; the results must carry the
    // spelling found on disk.
    Write("gtr2002config.ini", "[COMPONENTS]\r\nSAVEDIR=Save\\\r\nREPLAYDIR=Replays\\\r\n");
    Write("Config.ini", "[COMPONENTS]\r\nSAVEDIR=Other\\\r\nREPLAYDIR=Other\\\r\n");
    fs::create_directories(m_game / "SAVE");
    fs::create_directories(m_game / "replays");

    const auto gtr = ReadGameFolders(m_game, "GTR2002Config.ini");
    EXPECT_EQ(gtr.saveFolder, m_game / "SAVE");
    EXPECT_EQ(gtr.replayMarker, m_game / "replays" / "__vcr.tmp");

    // Without "config=", or with a name that is not a plain file name, the game's default.
    for (const char* name : {"", "../Config.ini", "sub\\GTR2002Config.ini", ".."}) {
        // No folder "Other" exists, so its name is taken from Config.ini as written.
        EXPECT_EQ(ReadGameFolders(m_game, name).replayMarker, m_game / "Other" / "__vcr.tmp")
            << name;
    }
    // No readable configuration: everything lands in the game folder itself.
    fs::remove(m_game / "Config.ini");
    EXPECT_EQ(ReadGameFolders(m_game, "Config.ini").replayMarker, m_game / "__vcr.tmp");
}

TEST_F(GameFilesTest, ReplaysAreRecordedWhenAProfileAsksForThem) {
    const fs::path save = m_game / "Save";
    EXPECT_TRUE(RecordsReplays(save)) << "no save folder: no profile to say otherwise";
    fs::create_directories(save);
    EXPECT_TRUE(RecordsReplays(save)) << "no profile";

    Write("Save/Player/Player.PLR", "[DRIVER]\r\nRecord Replays=\"0\"\r\n");
    EXPECT_FALSE(RecordsReplays(save));
    Write("Save/Other/Other.plr", "Record Replays=\"1\"\r\n");
    EXPECT_FALSE(RecordsReplays(save)) << "a key on the first line is no key line";
    Write("Save/Other/Other.plr", "[DRIVER]\r\nRecord Replays=\"1\"\r\n");
    EXPECT_TRUE(RecordsReplays(save)) << "any profile that records counts";
    // "10" begins with "1", so a comparison of the first character alone would wrongly accept it.
    Write("Save/Other/Other.plr", "[DRIVER]\r\nRecord Replays=\"10\"\r\n");
    EXPECT_FALSE(RecordsReplays(save));
    Write("Save/Other/notes.txt", "[DRIVER]\r\nRecord Replays=\"1\"\r\n");
    EXPECT_FALSE(RecordsReplays(save)) << "only player profiles count";
}

} // namespace
