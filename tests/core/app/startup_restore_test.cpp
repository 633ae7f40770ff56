#include "core/app/startup_restore.h"

#include "core/games/game_launcher.h"
#include "core/games/host_automation.h"
#include "core/games/install_layout.h"
#include "core/games/race_journal.h"
#include "core/games/race_journal_files.h"
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace qorsa::app {
namespace {

namespace fs = std::filesystem;

class MapLookup : public games::ModLookup {
public:
    std::map<int, std::string> modNames;
    std::map<int, std::string> gameFolders;

    std::string ModNameOf(int mod) const override { return Get(modNames, mod); }
    int GameOf(int) const override { return 1; }
    std::optional<std::string> TrackFolder(int, int) const override { return std::nullopt; }
    std::string GameFolder(int mod) const override { return Get(gameFolders, mod); }
    std::string InGameProfileName(int) const override { return {}; }

private:
    static std::string Get(const std::map<int, std::string>& map, int key) {
        auto it = map.find(key);
        return it == map.end() ? std::string() : it->second;
    }
};

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample game's menu script, and what the host automation makes of it.
std::string SampleScript() {
    return ReadFile(fs::path(QORSA_SOURCE_DIR) /
                    "share/games/drive_c/Games/F1 2002/UIData/F12K2.OSC");
}

std::string Automated(bool ranked) {
    return games::AutomateHostMenuText(SampleScript(), ranked).text.value();
}

constexpr int kGtr = 1;
constexpr int kRs3 = 3;
constexpr int kBmw = 4;
constexpr int kF12002 = 12;

// Drive C with three F1 2002 family games (one sharing its folder with another mod) and an RS3.
// After a race the F1 2002 script is still as the automation left it; the BMW one was changed
// since (a mod update); GTR has no copy.
class StartupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_root = fs::temp_directory_path() / ("qorsa_restore_" + std::to_string(rd()));
        m_driveC = m_root / "drive_c";
        const std::string components = "[COMPONENTS]\r\nOPTIONSDIR=UIData\\\r\n";
        // Files on disk in other letter cases than the configuration names them.
        WriteFile(m_driveC / "Games" / "F1 2002" / "config.ini", components);
        WriteFile(m_driveC / "Games" / "GTR" / "GTR2002Config.ini", components);
        WriteFile(m_driveC / "Games" / "BMW" / "M3Config.ini", components);
        WriteFile(Script("F1 2002"), Automated(false));
        WriteFile(Backup("F1 2002"), SampleScript());
        WriteFile(Script("GTR"), "edited gtr");
        WriteFile(Script("BMW"), Automated(true) + "// updated by the mod\r\n");
        WriteFile(Backup("BMW"), SampleScript());
        fs::create_directories(m_driveC / "Games" / "RS3" / "uidata");
        WriteFile(m_driveC / "Games" / "RS3" / "F12K2.OSC", "rs3");
        WriteFile(m_driveC / "Games" / "RS3" / "F12K2.OSCQORSA2", "rs3 copy");

        m_lookup.modNames = {{kGtr, "GTR"}, {kRs3, "RS3"}, {kBmw, "BMW M3"}, {kF12002, "F1 2002"}};
        m_lookup.gameFolders = {{kGtr, "C:\\Games\\GTR"},
                                {kRs3, "C:\\Games\\RS3"},
                                {kBmw, "C:\\Games\\BMW"},
                                {kF12002, "C:\\Games\\F1 2002"}};
        for (int mod : {kF12002, kRs3, kGtr, kBmw}) {
            m_profiles[mod] = games::GameProfile{m_lookup.gameFolders[mod], "Ann", {}};
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path Script(const std::string& game) const {
        return m_driveC / "Games" / game / "uidata" / "F12K2.OSC";
    }
    fs::path Backup(const std::string& game) const {
        return m_driveC / "Games" / game / "uidata" / "F12K2.OSCQORSA2";
    }

    fs::path m_root;
    fs::path m_driveC;
    MapLookup m_lookup;
    games::GameProfileTable m_profiles;
};

TEST_F(StartupRestoreTest, FamilyProfilesInAscendingModOrder) {
    platform::PathResolver paths(m_driveC);
    games::InstallLayout layout(m_lookup, paths);
    const std::vector<MenuScriptCopy> copies = MenuScriptRestores(m_profiles, layout);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0], (MenuScriptCopy{kGtr, Script("GTR"), Backup("GTR")}));
    EXPECT_EQ(copies[1].mod, kBmw);
    EXPECT_EQ(copies[2], (MenuScriptCopy{kF12002, Script("F1 2002"), Backup("F1 2002")}));

    // A profile without a game folder has no script to restore.
    m_lookup.gameFolders.erase(kBmw);
    EXPECT_EQ(MenuScriptRestores(m_profiles, layout).size(), 2u);
}

TEST_F(StartupRestoreTest, ACopyReplacesAScriptAsTheAutomationLeftItButNeverANewerOne) {
    platform::PathResolver paths(m_driveC);
    games::InstallLayout layout(m_lookup, paths);
    // A ranked room's automation is recognised as well as an unranked one's.
    WriteFile(Script("GTR"), Automated(true));
    WriteFile(Backup("GTR"), SampleScript());
    const std::vector<fs::path> restored = RestoreMenuScripts(m_profiles, layout);
    EXPECT_EQ(restored, (std::vector<fs::path>{Script("GTR"), Script("F1 2002")}));
    EXPECT_EQ(ReadFile(Script("F1 2002")), SampleScript());
    EXPECT_EQ(ReadFile(Script("GTR")), SampleScript());
    // The copy stays for the next race.
    EXPECT_EQ(ReadFile(Backup("F1 2002")), SampleScript());
    EXPECT_EQ(ReadFile(Script("BMW")), Automated(true) + "// updated by the mod\r\n");
    EXPECT_EQ(ReadFile(m_driveC / "Games" / "RS3" / "F12K2.OSC"), "rs3");
    // Nothing of the copy's temporary file is left beside the script.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(Script("F1 2002").parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 2u);

    // A script without a copy, or with a copy and changed since, stays at every start.
    fs::remove(Backup("GTR"));
    WriteFile(Script("GTR"), "edited gtr");
    EXPECT_EQ(RestoreMenuScripts(m_profiles, layout), std::vector<fs::path>{});
    EXPECT_EQ(ReadFile(Script("GTR")), "edited gtr");
    EXPECT_EQ(ReadFile(Script("BMW")), Automated(true) + "// updated by the mod\r\n");
}

TEST_F(StartupRestoreTest, LeftoverRaceFilesArePutBackFirst) {
    platform::PathResolver paths(m_driveC);
    games::InstallLayout layout(m_lookup, paths);
    // A race that crashed: the player profile and the GTR script were protected, then edited.
    const fs::path player = m_driveC / "Games" / "GTR" / "Save" / "Ann" / "Ann.PLR";
    WriteFile(player, "player original");
    WriteFile(Script("GTR"), "gtr original");
    games::RaceJournal journal(m_root / "journal");
    ASSERT_TRUE(journal.Protect(player, fs::path(player) += ".QORSA_BAK",
                                games::AfterRestore::DeleteBackup));
    ASSERT_TRUE(journal.Protect(Script("GTR"), Backup("GTR"), games::AfterRestore::KeepBackup));
    // Replaced as the race writers replace a file, never written in place.
    ASSERT_TRUE(games::WriteFileAtomic(player, "player for the race"));
    ASSERT_TRUE(games::WriteFileAtomic(Script("GTR"), "gtr automated"));

    test_support::RecordingPrompts prompts;
    RestoreGameFilesAtStartup(journal, prompts, m_profiles, layout);
    EXPECT_EQ(ReadFile(player), "player original");
    EXPECT_FALSE(fs::exists(fs::path(player) += ".QORSA_BAK"));
    EXPECT_EQ(ReadFile(Script("GTR")), "gtr original");
    EXPECT_EQ(ReadFile(Script("F1 2002")), SampleScript());
    EXPECT_TRUE(journal.Entries().empty());
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(StartupRestoreTest, AJournalThatCannotBePutBackIsReportedAndTheScriptsStillRestored) {
    platform::PathResolver paths(m_driveC);
    games::InstallLayout layout(m_lookup, paths);
    const fs::path locked = m_root / "locked" / "Ann.PLR";
    WriteFile(locked, "player original");
    fs::create_directories(m_root / "kept");
    games::RaceJournal journal(m_root / "journal");
    ASSERT_TRUE(journal.Protect(locked, m_root / "kept" / "Ann.PLR.QORSA_BAK",
                                games::AfterRestore::DeleteBackup));
    // The folder became a file: the original cannot be written back.
    fs::remove_all(locked.parent_path());
    WriteFile(m_root / "locked.tmp", "");
    fs::rename(m_root / "locked.tmp", m_root / "locked");

    test_support::RecordingPrompts prompts;
    RestoreGameFilesAtStartup(journal, prompts, m_profiles, layout);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].rfind(games::kRestoreFailedMessage, 0), 0u);
    EXPECT_EQ(ReadFile(Script("F1 2002")), SampleScript());
}

} // namespace
} // namespace qorsa::app
