/*
 * Runs the profile code against real files in temporary folders: picking the newest player profile
 * by file time, finding a mod's marker file through Windows-style paths, and loading stored
 * profiles from a SQLite settings file. The marker test first calls the lookup directly and then
 * through the check that MakeMarkerCheck builds from a catalogue. The settings test passes one
 * file through several openings, so its blocks depend on their order.
 */
#include "core/content/catalogue.h"
#include "core/games/game_profile.h"
#include "core/platform/path_resolver.h"
#include "core/platform/settings_store.h"
#include "support/recording_prompts.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

using namespace qorsa::games;
namespace fs = std::filesystem;
using qorsa::test::TempFolder;

namespace {

// The time is set last because writing would replace it; the temporary stream is already closed by
// then, at the end of its own statement.
void Touch(const fs::path& file, fs::file_time_type when) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[PLAYER]\n";
    fs::last_write_time(file, when);
}

// 1 January 1970, 01:01:01 local time: a profile must be strictly later to count.
fs::file_time_type FirstHourOf1970() {
    std::tm start{};
    // tm_year counts from 1900, and tm_mon stays 0 from the initialisation, which means January.
    start.tm_year = 70;
    start.tm_mday = 1;
    start.tm_hour = 1;
    start.tm_min = 1;
    start.tm_sec = 1;
    // A negative value lets mktime work out whether daylight saving applied, so the result matches
    // local time wherever the test runs.
    start.tm_isdst = -1;
    // The file clock may have another epoch than the system clock, so the time point has to be
    // converted and not merely copied.
    return fs::file_time_type::clock::from_sys(
        std::chrono::system_clock::from_time_t(std::mktime(&start)));
}

} // namespace

TEST(NewestPlayerProfile, LatestProfileFileWins) {
    TempFolder temp;
    const qorsa::platform::PathResolver paths(temp.Path() / "drive_c");
    // Read once, so that two entries written as one hour ago carry exactly the same time and
    // really tie.
    const auto now = fs::file_time_type::clock::now();
    using std::chrono::hours;
    struct Case {
        const char* label;
        // The tie lists Zed before Amy, so creation order cannot produce the expected answer.
        std::vector<std::pair<std::string, fs::file_time_type>> profiles; // folder/file, time
        std::vector<std::string> foldersWithoutFile;
        std::string newest;
    } cases[] = {
        {"latest of three",
         {{"Ace/Ace.PLR", now - hours(5)},
          {"Bob/Bob.PLR", now - hours(1)},
          {"Cid/Cid.PLR", now - hours(3)}},
         {},
         "Bob"},
        {"a tie goes to the first in name order",
         {{"Zed/Zed.PLR", now - hours(1)}, {"Amy/Amy.PLR", now - hours(1)}},
         {},
         "Amy"},
        {"file named in another case", {{"Ace/ace.plr", now - hours(2)}}, {}, "Ace"},
        {"file of another name does not count", {{"Ace/Other.PLR", now}}, {"Empty"}, ""},
        {"written at the first hour of 1970 (local) does not count",
         {{"Old/Old.PLR", FirstHourOf1970()}},
         {},
         ""},
        {"nothing there", {}, {}, ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        // A new folder for each case keeps files of earlier rounds out of the comparison.
        const auto folder = temp.Path() / ("players" + std::to_string(round++));
        fs::create_directories(folder);
        for (const auto& [file, when] : c.profiles) {
            Touch(folder / file, when);
        }
        for (const auto& name : c.foldersWithoutFile) {
            fs::create_directories(folder / name);
        }
        EXPECT_EQ(NewestPlayerProfile(paths, folder), c.newest) << c.label;
    }
    // A folder that does not exist gives the same empty answer as one without profiles.
    EXPECT_EQ(NewestPlayerProfile(paths, temp.Path() / "missing"), "");
}

TEST(MarkerFile, FoundInTheGameFolderWhateverItsLetterCase) {
    TempFolder temp;
    const auto driveC = temp.Path() / "drive_c";
    fs::create_directories(driveC / "Games" / "F1 2002");
    // The stored spelling differs from the one asked for below, so a plain lookup on a
    // case-sensitive file system would miss it.
    std::ofstream(driveC / "Games" / "F1 2002" / "config.INI") << "[COMPONENTS]\r\n";
    const qorsa::platform::PathResolver paths(driveC);

    EXPECT_TRUE(MarkerFileExists(paths, "c:\\Games\\F1 2002", "Config.ini"));
    EXPECT_TRUE(MarkerFileExists(paths, "C:\\GAMES\\f1 2002", "Config.ini"));
    EXPECT_FALSE(MarkerFileExists(paths, "c:\\Games\\F1 2002", "RS3.exe"));
    // A mod without a marker file only needs the folder.
    EXPECT_TRUE(MarkerFileExists(paths, "c:\\Games\\F1 2002", ""));
    EXPECT_FALSE(MarkerFileExists(paths, "c:\\Games\\Nowhere", ""));

    qorsa::content::CatalogueTexts texts;
    texts.games = "1,F1 2002;";
    texts.mods = "12,1,F1 2002,,,,;\n3,1,RS3,,,,;";
    qorsa::test_support::RecordingPrompts prompts;
    const auto catalogue = qorsa::content::Catalogue::FromTexts(texts, prompts);
    // The check receives a mod id, finds the name in the catalogue and asks this function for the
    // marker. Mod 3 leads to RS3.exe, which is not in the folder, so it fails where mod 12 passes.
    const auto check = MakeMarkerCheck(catalogue, paths, [](std::string_view modName) {
        return std::string(modName == "F1 2002" ? "Config.ini" : modName == "RS3" ? "RS3.exe" : "");
    });
    EXPECT_TRUE(check(12, "c:\\Games\\F1 2002"));
    EXPECT_FALSE(check(3, "c:\\Games\\F1 2002"));
    EXPECT_TRUE(check(44, "c:\\Games\\F1 2002")) << "unknown mod: the folder is enough";
}

// The same rules against the SQLite settings file the program really uses, reopened between
// starts.
TEST(GameProfilesOnTheSettingsFile, SurviveAStartWithoutCatalogueAndRewriteWithOne) {
    TempFolder temp;
    const auto file = temp.Path() / "settings.sqlite";
    const std::string root = "QORSA\\GameProfiles4";
    {
        // The block's end closes the settings, so the next opening has to read what reached the
        // file.
        auto settings = qorsa::platform::OpenSettingsFile(file);
        ASSERT_NE(settings, nullptr);
        settings->SetString(root + "\\12", "Path", "c:\\F1");
        settings->SetString(root + "\\12", "Profile", "Ace");
        settings->SetString(root + "\\12\\3", "VehicleId", "40");
        settings->SetString(root + "\\3", "Path", "c:\\Gone");
        settings->SetString(root + "\\3", "Profile", "Ace");
    }
    // Accepts one path, so mod 3 under c:\Gone fails the marker check and should disappear once a
    // real catalogue is loaded.
    const auto installed = [](std::int32_t, const std::string& path) { return path == "c:\\F1"; };
    qorsa::test_support::RecordingPrompts prompts;
    {
        auto settings = qorsa::platform::OpenSettingsFile(file);
        qorsa::test_support::RecordingPrompts quiet;
        // Building from empty texts gets its own prompts, which keeps any message about that out
        // of the final check on prompts.
        const auto empty = qorsa::content::Catalogue::FromTexts({}, quiet);
        GameProfiles profiles(empty, *settings, prompts, installed);
        profiles.LoadGameProfiles();
        EXPECT_TRUE(profiles.Table().empty());
    }
    qorsa::content::CatalogueTexts texts;
    texts.games = "1,F1 2002;\n4,RS3 game;";
    texts.mods = "12,1,F1 2002,,,,;\n3,4,RS3,,,,;";
    texts.classes = "3,12,Front;";
    texts.vehicles = "40,12,3,A,F,t,f,,,,h;";
    const auto catalogue = qorsa::content::Catalogue::FromTexts(texts, prompts);
    {
        auto settings = qorsa::platform::OpenSettingsFile(file);
        // The extra parentheses are needed because the macro would otherwise split its arguments
        // at the comma inside the braces.
        EXPECT_EQ(settings->SubKeys(root), (std::vector<std::string>{"12", "3"}))
            << "kept through the start without catalogue";
        GameProfiles profiles(catalogue, *settings, prompts, installed);
        profiles.LoadGameProfiles();
        EXPECT_EQ(profiles.Table().size(), 1u);
    }
    // Opened once more to prove that loading rewrote the file itself: mod 3 is gone, and mod 12
    // kept its name and car.
    auto settings = qorsa::platform::OpenSettingsFile(file);
    EXPECT_EQ(settings->SubKeys(root), std::vector<std::string>{"12"});
    EXPECT_EQ(settings->GetString(root + "\\12", "Profile"), "Ace");
    EXPECT_EQ(settings->GetString(root + "\\12\\3", "VehicleId"), "40");
    EXPECT_TRUE(prompts.Messages().empty());
}
