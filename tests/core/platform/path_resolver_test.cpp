/*
 * Checks how Windows-style and native paths are turned into the names that really exist on disk.
 * The fixture builds a small drive_c tree in a temporary folder, and the tests compare the
 * resolver's answers with paths spelled in the tree's own case. That tree needs a case-sensitive
 * file system, because "Both" and "both" must exist side by side. The last test does without it
 * and checks how the drive_c folder is chosen from a user's environment.
 */
#include "core/platform/path_resolver.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using qorsa::platform::PathResolver;
using qorsa::platform::UserEnvironment;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;

namespace {

class PathResolverTest : public ::testing::Test {
protected:
    // The resolver is given its drive_c before the folder exists; the tree is created afterwards,
    // through the path it reports.
    PathResolverTest() : m_resolver(m_root / "prefix" / "drive_c") {
        const fs::path c = m_resolver.DriveC();
        fs::create_directories(c / "QORSA2" / "GameData" / "Tracks");
        fs::create_directories(c / "windows" / "system32");
        WriteFile(c / "QORSA2" / "Profile.PLR", "x");
        // Two folders that differ only in case: an exact name always wins.
        fs::create_directories(c / "Both");
        fs::create_directories(c / "both");
    }
    // Has to stay declared before m_resolver: members are initialized in this order, and the
    // resolver's path is built from it.
    TempFolder m_root;
    PathResolver m_resolver;
};

TEST_F(PathResolverTest, MapsDriveCAndFindsComponentsCaseInsensitively) {
    const fs::path c = m_resolver.DriveC();
    // "BOTH" equals neither folder exactly and must settle on "Both". Drives other than C go
    // through "dosdevices" beside drive_c, where Wine keeps its drive links.
    struct Case {
        const char* input;
        fs::path expected;
    } cases[] = {
        {"c:\\qorsa2\\gamedata\\TRACKS", c / "QORSA2" / "GameData" / "Tracks"},
        {"C:\\QORSA2\\profile.plr", c / "QORSA2" / "Profile.PLR"},
        {"c:/Qorsa2/GAMEDATA", c / "QORSA2" / "GameData"},
        // Missing parts are kept as given; nothing below them is looked up.
        {"c:\\qorsa2\\New Folder\\gamedata", c / "QORSA2" / "New Folder" / "gamedata"},
        {"c:\\QORSA2\\", c / "QORSA2"},
        {"c:", c},
        {"c:\\", c},
        {"c:\\both", c / "both"},
        {"c:\\Both", c / "Both"},
        {"c:\\BOTH", c / "Both"},
        {"c:\\WINDOWS\\System32", c / "windows" / "system32"},
        {"d:\\Games", c.parent_path() / "dosdevices" / "d:" / "Games"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(m_resolver.Resolve(tc.input), tc.expected) << tc.input;
    }
    EXPECT_EQ(m_resolver.WindowsFolder(), c / "windows");
}

TEST_F(PathResolverTest, DotDotNeverClimbsAboveTheRoot) {
    const fs::path c = m_resolver.DriveC();
    const fs::path base = c / "QORSA2";
    // A ".." with nothing left to drop is ignored. In the second row the first ".." removes
    // QORSA2, the next two do nothing, and "." is skipped, which leaves QORSA2/GameData.
    struct Case {
        const char* input;
        fs::path expected;
    } cases[] = {
        {"c:\\..\\..\\etc\\passwd", c / "etc" / "passwd"},
        {"c:\\QORSA2\\..\\..\\..\\QORSA2\\.\\GameData", c / "QORSA2" / "GameData"},
        {"c:\\qorsa2\\gamedata\\..\\profile.plr", c / "QORSA2" / "Profile.PLR"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(m_resolver.Resolve(tc.input), tc.expected) << tc.input;
    }
    // Here the base folder is the floor: "GameData\..\..\x" drops GameData, ignores the second
    // ".." and ends at base/x. A leading backslash does not leave the base either, and empty input
    // gives the base itself.
    struct UnderCase {
        const char* input;
        fs::path expected;
    } underCases[] = {
        {"gamedata\\tracks", base / "GameData" / "Tracks"},
        {"..\\..\\etc\\passwd", base / "etc" / "passwd"},
        {"\\gamedata", base / "GameData"},
        {"GameData\\..\\..\\x", base / "x"},
        {"", base},
    };
    for (const auto& tc : underCases) {
        EXPECT_EQ(m_resolver.ResolveUnder(base, tc.input), tc.expected) << tc.input;
    }
}

TEST_F(PathResolverTest, NativeAbsolutePathsStayButAreMatchedCaseInsensitively) {
    const fs::path c = m_resolver.DriveC();
    const std::string native = (c / "qorsa2" / "GAMEDATA").string();
    EXPECT_EQ(m_resolver.Resolve(native), c / "QORSA2" / "GameData");
    // For a native path the floor is "/" and not drive_c, so the two ".." may climb from QORSA2 to
    // the folder above drive_c and come back down by name.
    const std::string withBackslashes = c.string() + "\\QORSA2\\..\\..\\drive_c\\qorsa2";
    EXPECT_EQ(m_resolver.Resolve(withBackslashes), c / "QORSA2");
    EXPECT_EQ(m_resolver.Resolve("/../../etc/hostname"), fs::path("/etc/hostname"));
}

// The rows go from the strongest source to the weakest. The "pfx" folder is never created, so a
// given prefix is taken without looking at the disk, whereas ~/.wine counts only if it exists.
TEST(PathResolverDefault, ChoosesPrefixThenWineHomeThenPerUserFolder) {
    TempFolder root;
    const fs::path withWine = root / "withwine";
    fs::create_directories(withWine / ".wine" / "drive_c");
    const fs::path noWine = root / "nowine";
    fs::create_directories(noWine);
    // The second row sets a data folder too, which shows that an existing ~/.wine goes before it.
    struct Case {
        const char* what;
        UserEnvironment env;
        fs::path expected;
    } cases[] = {
        {"prefix wins",
         {withWine.string(), "", "", (root / "pfx").string()},
         root / "pfx" / "drive_c"},
        {"~/.wine exists",
         {withWine.string(), "", (root / "data").string(), ""},
         withWine / ".wine" / "drive_c"},
        {"XDG data folder",
         {noWine.string(), "", (root / "data").string(), ""},
         root / "data" / "qorsa" / "drive_c"},
        {"relative XDG folder ignored",
         {noWine.string(), "", "relative/data", ""},
         noWine / ".local" / "share" / "qorsa" / "drive_c"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(PathResolver::DefaultDriveC(tc.env), tc.expected) << tc.what;
    }
}

} // namespace
