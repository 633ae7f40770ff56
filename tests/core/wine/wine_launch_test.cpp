// The Windows stand-in started through real Wine by the client's process runner: what the
// program receives, where it runs, and how long the runner sees it running.
#include "wine_fixture.h"

#include <gtest/gtest.h>

namespace qorsa::wine_test {
namespace {

std::string Record(const fs::path& game) {
    return test::ReadFile(game / "standin-run.txt");
}

TEST_F(WineTest, WindowsProgramGetsItsArgumentsAndFolderThroughWine) {
    const fs::path game = Install("args", "ProbePort=0\nRunTimeMs=1\n") / "Games" / "F1 2002";
    struct Case {
        std::string commandLine;
        std::vector<std::string> args;
    } cases[] = {
        {" config=Config.ini", {"config=Config.ini"}},
        {" +connect 10.0.0.5:3397 config=\"My Config.ini\"",
         {"+connect", "10.0.0.5:3397", "config=My Config.ini"}},
        {" name=\"Ann O'Neil\"  path=\"C:\\My Games\\\" empty=\"\" \"\" tab\tx",
         {"name=Ann O'Neil", "path=C:\\My Games\\", "empty=", "", "tab", "x"}},
    };
    platform::PosixProcessRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        fs::remove(game / "standin-run.txt");
        const auto id = runner.Start({game / "F1_2002.exe", c.commandLine, game});
        ASSERT_TRUE(id) << runner.LastStartError();
        ASSERT_TRUE(TickUntil([&] { return !runner.IsRunning(*id); }));
        EXPECT_EQ(runner.ExitCode(*id), 0);
        const std::string record = Record(game);
        // The client splits the text as the games' C runtime does; Wine hands the pieces to the
        // Windows program, which splits its command line back into the same pieces.
        EXPECT_EQ(RecordValues(record, "arg"), c.args) << record;
        EXPECT_EQ(platform::SplitCommandLine(c.commandLine), c.args);
        // A Windows program, in the game folder as Windows names it.
        const auto folder = RecordValues(record, "working_folder");
        ASSERT_EQ(folder.size(), 1u) << record;
        EXPECT_TRUE(folder[0].starts_with("C:\\qorsa-tests\\")) << folder[0];
        EXPECT_TRUE(folder[0].ends_with("\\args\\Games\\F1 2002")) << folder[0];
        EXPECT_EQ(RecordValues(record, "game_folder"), folder);
    }
    // The plain command line arrives as the text the games read, leading blank included.
    fs::remove(game / "standin-run.txt");
    const auto id = runner.Start({game / "F1_2002.exe", " config=Config.ini", game});
    ASSERT_TRUE(id);
    ASSERT_TRUE(TickUntil([&] { return !runner.IsRunning(*id); }));
    EXPECT_EQ(RecordValues(Record(game), "command_line"),
              std::vector<std::string>{" config=Config.ini"});
}

// A launcher (here Wine's own "start", which returns at once) is not the game: the runner
// follows the Windows program it started until that program ends.
TEST_F(WineTest, RunnerFollowsTheWindowsProgramAfterItsLauncherEnded) {
    const fs::path game = Install("launcher", "ProbePort=0\nRunTimeMs=0\n") / "Games" / "F1 2002";
    platform::PosixProcessRunner runner("wine start /unix");
    const auto id = runner.Start({game / "F1_2002.exe", " config=Config.ini", game});
    ASSERT_TRUE(id) << runner.LastStartError();
    ASSERT_TRUE(TickUntil([&] { return !Record(game).empty(); }));
    // "start" has ended by now (it returns once the program runs); the game has not.
    ASSERT_TRUE(TickUntil([&] { return runner.ExitCode(*id).has_value(); }));
    EXPECT_TRUE(runner.IsRunning(*id));
    test::WriteFile(game / "standin.quit", "");
    EXPECT_TRUE(TickUntil([&] { return !runner.IsRunning(*id); }));
}

TEST_F(WineTest, MissingWineOrABrokenPrefixIsToldAndNothingStarts) {
    const fs::path game = Install("broken", "ProbePort=0\nRunTimeMs=1\n") / "Games" / "F1 2002";
    {
        platform::PosixProcessRunner runner("qorsa-no-such-wine");
        EXPECT_FALSE(runner.Start({game / "F1_2002.exe", " config=Config.ini", game}));
        EXPECT_NE(runner.LastStartError().find("Wine is not installed"), std::string::npos)
            << runner.LastStartError();
    }
    const fs::path notAPrefix = m_root / "not-a-prefix";
    test::WriteFile(notAPrefix / "notes.txt", "mine");
    ::setenv("WINEPREFIX", notAPrefix.c_str(), 1);
    platform::PosixProcessRunner runner;
    EXPECT_FALSE(runner.Start({game / "F1_2002.exe", " config=Config.ini", game}));
    ::setenv("WINEPREFIX", m_prefix.c_str(), 1);
    EXPECT_EQ(runner.LastStartError(),
              "The Wine prefix \"" + notAPrefix.string() +
                  "\" is broken: it holds files but no Wine registry (system.reg).\n"
                  "Repair it with \"wineboot -u\" or set WINEPREFIX to a working prefix, then "
                  "try again.");
    EXPECT_FALSE(fs::exists(notAPrefix / "drive_c")) << "Wine was started in it";
    // The next start, with the prefix in order, has nothing to tell.
    const auto id = runner.Start({game / "F1_2002.exe", " config=Config.ini", game});
    ASSERT_TRUE(id);
    EXPECT_EQ(runner.LastStartError(), "");
    EXPECT_TRUE(TickUntil([&] { return !runner.IsRunning(*id); }));
}

} // namespace
} // namespace qorsa::wine_test
