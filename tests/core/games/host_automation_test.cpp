/*
 * Checks the edit that makes a menu script open on the rules page with few controls left, and the
 * swap of a game's database for a downloaded one. The text edit runs on scripts joined from the
 * page constants below, and the expected results are joined from their edited twins. The file
 * tests use a temporary folder and a RaceJournal: they edit, compare, then call RestoreFromJournal
 * and expect the former files back, with the backup copies still there.
 */
#include "core/games/host_automation.h"

#include "journal_fixture.h"

#include <gtest/gtest.h>

using namespace qorsa::games;
using namespace qorsa::games::testing;
namespace fs = std::filesystem;

namespace {

const std::string kHeader = "// F12K2 front end\r\nDoPage=MAIN MENU\r\n";

const std::string kMainMenu =
    "Page\r\n{\r\n Page=\"MAIN MENU\"\r\n"
    " Gizmo=\"APP_BUTTON_SINGLE\"\r\n {\r\n  Do_Page=\"SINGLE\"\r\n }\r\n"
    " Gizmo=\"APP_BUTTON_EXIT\"\r\n {\r\n  Do_Page=\"EXIT GAME\"\r\n }\r\n"
    "\r\n}\r\n";

// The OK button stands between two rule controls, so the edit has to cut both before and after it.
// This page is labelled with Name=, the others with Page=.
const std::string kRules =
    "Page\r\n{\r\n Name=\"MPRULESSETTINGS\"\r\n"
    " Gizmo=\"RULE_WEATHER\"\r\n {\r\n  Value=1\r\n }\r\n"
    " Gizmo=\"APP_BUTTON_MULTIPLAYER_SETTINGSOKBUTTON\"\r\n {\r\n  Do_Page=\"MPHOSTGRID\"\r\n }\r\n"
    " Gizmo=\"RULE_FUEL\"\r\n {\r\n  Value=2\r\n }\r\n"
    "\r\n}\r\n";

const std::string kHostGrid =
    "Page\r\n{\r\n Page=\"MPHOSTGRID\"\r\n"
    " Gizmo=\"GRID_LIST\"\r\n {\r\n  Rows=16\r\n }\r\n"
    " Gizmo=\"GRID_TRACK\"\r\n {\r\n  Do_Page=\"HOST_CIRCUIT_SELECT\"\r\n }\r\n"
    " Gizmo=\"GRID_START\"\r\n {\r\n  Do_Page=\"RACE\"\r\n }\r\n"
    "\r\n}\r\n";

// Both buttons lead to MPHOSTGRID, so their Do_Page target cannot tell them apart; the one to keep
// has to be found by its Gizmo name.
const std::string kCircuits =
    "Page\r\n{\r\n Page=\"HOST_CIRCUIT_SELECT\"\r\n"
    " Gizmo=\"CIRCUIT_LIST\"\r\n {\r\n  Rows=17\r\n }\r\n"
    " Gizmo=\"APP_BUTTON_CIRCUITSELECT\"\r\n {\r\n  Do_Page=\"MPHOSTGRID\"\r\n }\r\n"
    " Gizmo=\"CIRCUIT_BACK\"\r\n {\r\n  Do_Page=\"MPHOSTGRID\"\r\n }\r\n"
    "\r\n}\r\n";

const std::string kScript = kHeader + kMainMenu + kRules + kHostGrid + kCircuits;

const std::string kEditedHeader = "// F12K2 front end\r\nDoPage=MPRULESSETTINGS\r\n";

const std::string kEditedMainMenu =
    "Page\r\n{\r\n Page=\"MAIN MENU\"\r\n"
    " Gizmo=\"APP_BUTTON_EXIT\"\r\n {\r\n  Do_Page=\"EXIT GAME\"\r\n }\r\n"
    "\r\n}\r\n";

const std::string kEditedRules =
    "Page\r\n{\r\n Name=\"MPRULESSETTINGS\"\r\n"
    " Gizmo=\"APP_BUTTON_MULTIPLAYER_SETTINGSOKBUTTON\"\r\n {\r\n  Do_Page=\"MPHOSTGRID\"\r\n }\r\n"
    "\r\n}\r\n";

// The cut runs from the word Gizmo of GRID_TRACK to the carriage return after its closing brace.
// The blank before it and the line feed after it remain, hence the odd " \n" ahead of GRID_START.
const std::string kEditedHostGrid = "Page\r\n{\r\n Page=\"MPHOSTGRID\"\r\n"
                                    " Gizmo=\"GRID_LIST\"\r\n {\r\n  Rows=16\r\n }\r\n"
                                    " \n Gizmo=\"GRID_START\"\r\n {\r\n  Do_Page=\"RACE\"\r\n }\r\n"
                                    "\r\n}\r\n";

// The cut after the kept button also takes the carriage return of the blank line that follows, so
// a lone line feed stands before the page's closing brace.
const std::string kEditedCircuits =
    "Page\r\n{\r\n Page=\"HOST_CIRCUIT_SELECT\"\r\n"
    " Gizmo=\"APP_BUTTON_CIRCUITSELECT\"\r\n {\r\n  Do_Page=\"MPHOSTGRID\"\r\n }\r\n"
    "\n}\r\n";

// Takes out the first occurrence only. The part must be in the text: otherwise find gives npos and
// erase throws std::out_of_range, so a mistyped part cannot go unnoticed.
std::string Without(std::string text, const std::string& part) {
    text.erase(text.find(part), part.size());
    return text;
}

} // namespace

TEST(HostMenu, RankedRoomRemovesTheGridControlThatOpensCircuitSelection) {
    const auto edit = AutomateHostMenuText(kScript, true);
    ASSERT_TRUE(edit.text) << edit.reason;
    // The circuit page stays as it was, since no control of the edited grid leads to it any more.
    EXPECT_EQ(*edit.text,
              kEditedHeader + kEditedMainMenu + kEditedRules + kEditedHostGrid + kCircuits);
}

TEST(HostMenu, UnrankedRoomKeepsOnlyTheCircuitSelectButton) {
    const auto edit = AutomateHostMenuText(kScript, false);
    ASSERT_TRUE(edit.text) << edit.reason;
    EXPECT_EQ(*edit.text,
              kEditedHeader + kEditedMainMenu + kEditedRules + kHostGrid + kEditedCircuits);
}

// The start page line is optional: without it the edit succeeds and adds none, whereas a missing
// page is an error in the next test.
TEST(HostMenu, WithoutStartPageLineOnlyThePagesChange) {
    const auto edit = AutomateHostMenuText(Without(kScript, "DoPage=MAIN MENU\r\n"), false);
    ASSERT_TRUE(edit.text);
    EXPECT_EQ(*edit.text, "// F12K2 front end\r\n" + kEditedMainMenu + kEditedRules + kHostGrid +
                              kEditedCircuits);
}

TEST(HostMenu, ScriptThatDoesNotFitIsLeftAsItWas) {
    std::string okLast = kRules;
    // The OK button as the page's last control: the next control found is on another page.
    okLast = "Page\r\n{\r\n Name=\"MPRULESSETTINGS\"\r\n Gizmo=\"RULE_WEATHER\"\r\n {\r\n }\r\n"
             " Gizmo=\"APP_BUTTON_MULTIPLAYER_SETTINGSOKBUTTON\"\r\n {\r\n }\r\n\r\n}\r\n";
    // The reason is only a part of the expected message. The host grid is missed in a ranked room
    // and the circuit page in an unranked one, so the flag has to fit the page taken out.
    struct Case {
        const char* what;
        std::string script;
        bool ranked;
        // Taking out a page leaves the buttons that lead to it: without kHostGrid,
        // Do_Page="MPHOSTGRID" still stands in the rules page and must not pass for the page
        // itself. The unclosed case drops the last five characters, \r\n}\r\n, and with them the
        // closing brace of the circuit page.
        const char* reason;
    } cases[] = {
        {"no rules page", Without(kScript, kRules), true, "Name=\"MPRULESSETTINGS\""},
        {"no OK button",
         kHeader + kMainMenu +
             "Page\r\n{\r\n Name=\"MPRULESSETTINGS\"\r\n"
             " Gizmo=\"X\"\r\n {\r\n }\r\n}\r\n" +
             kHostGrid + kCircuits,
         false, "APP_BUTTON_MULTIPLAYER_SETTINGSOKBUTTON"},
        {"no host grid in a ranked room", Without(kScript, kHostGrid), true, "MPHOSTGRID"},
        {"no circuit page in an unranked room", Without(kScript, kCircuits), false,
         "HOST_CIRCUIT_SELECT"},
        {"no main menu", Without(kScript, kMainMenu), false, "MAIN MENU"},
        {"no exit control",
         kHeader + "Page\r\n{\r\n Page=\"MAIN MENU\"\r\n Gizmo=\"A\"\r\n {\r\n }\r\n}\r\n" +
             kRules + kHostGrid + kCircuits,
         false, "EXIT GAME"},
        {"OK button is the last control", kHeader + kMainMenu + okLast + kHostGrid + kCircuits,
         false, "not laid out"},
        {"unclosed block", kScript.substr(0, kScript.size() - 5), false, "braces"},
        {"page closed right after its last control: the cut would add a brace",
         Without(kScript, "\r\n\r\n}\r\nPage\r\n{\r\n Page=\"MPHOSTGRID\"")
             .insert(kScript.find("\r\n\r\n}\r\nPage\r\n{\r\n Page=\"MPHOSTGRID\""),
                     "\r\n}\r\nPage\r\n{\r\n Page=\"MPHOSTGRID\""),
         true, "unbalanced"},
    };
    // The last case takes the blank line from the end of the rules page. The position found in
    // kScript also fits the shortened text, because nothing before it was removed.
    for (const auto& c : cases) {
        const auto edit = AutomateHostMenuText(c.script, c.ranked);
        EXPECT_FALSE(edit.text) << c.what;
        EXPECT_NE(edit.reason.find(c.reason), std::string::npos) << c.what << ": " << edit.reason;
    }
}

TEST(HostMenu, FileIsBackedUpEditedOrLeftAloneWithAMessage) {
    TempFolder dir;
    const auto script = dir / "game/Data/Options/F12K2.OSC";
    WriteFile(script, kScript);
    RaceJournal journal(dir / "user/race-journal");
    RecordingPrompts prompts;
    ASSERT_TRUE(AutomateHostMenu(journal, script, true, prompts));
    EXPECT_EQ(ReadFile(script),
              kEditedHeader + kEditedMainMenu + kEditedRules + kEditedHostGrid + kCircuits);
    // The backup is named by adding QORSA2 to the script's name and holds the text from before the
    // edit.
    EXPECT_EQ(ReadFile(dir / "game/Data/Options/F12K2.OSCQORSA2"), kScript);
    EXPECT_TRUE(prompts.Messages().empty());

    // Restoring keeps the menu script's backup, as other tools expect it there.
    journal.RestoreFromJournal();
    EXPECT_EQ(ReadFile(script), kScript);
    EXPECT_EQ(ReadFile(dir / "game/Data/Options/F12K2.OSCQORSA2"), kScript);

    const auto broken = Without(kScript, kRules);
    WriteFile(script, broken);
    EXPECT_FALSE(AutomateHostMenu(journal, script, true, prompts));
    EXPECT_EQ(ReadFile(script), broken);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0],
              "The menu script was left unchanged because cannot find Name=\"MPRULESSETTINGS\": " +
                  script.string());

    EXPECT_FALSE(AutomateHostMenu(journal, dir / "none.OSC", true, prompts));
    EXPECT_EQ(prompts.Messages().back(), "Faild to open OSC File : " + (dir / "none.OSC").string());
    // The restore must have emptied the journal, and the two failed calls must not have added
    // entries.
    EXPECT_TRUE(journal.Entries().empty());
}

namespace {

// dir has to come first, because gdb and config are built from it and members are initialised in
// order of declaration.
struct GameDatabaseFixture {
    TempFolder dir;
    fs::path gdb = dir / "game/Data/game.gdb";
    fs::path config = dir / "game/Config.ini";
    const std::string gdbText = "[GAME]\r\nName = F1 2002\r\nQualifyLaps = 12\r\nRaceLaps = 50\r\n";
    const std::string configText =
        "[COMPONENTS]\r\nSEASONDIR=Data\\\r\nGAME_DATABASE=OLD.GDB\r\nSAVEDIR=Save\\\r\n";
    GameDatabaseFixture() {
        WriteFile(gdb, gdbText);
        WriteFile(config, configText);
    }
};

} // namespace

TEST(GameDatabase, ServiceDatabaseGetsTheRoomsQualifyingLaps) {
    GameDatabaseFixture f;
    RaceJournal journal(f.dir / "user/race-journal");
    std::vector<std::string> asked;
    // Plays the service: notes the requested path, writes the target and returns true for success.
    // The indented line shows that only the number may change: 12 becomes 3 and the two blanks
    // stay.
    const DownloadFile web = [&](const std::string& path, const fs::path& target) {
        asked.push_back(path);
        WriteFile(target, "Name = Service\r\n  QualifyLaps = 12\r\n");
        return true;
    };
    InstallGameDatabase(journal, f.gdb, f.config, 3, web);
    EXPECT_EQ(asked, std::vector<std::string>{"/game.gdb"});
    EXPECT_EQ(ReadFile(f.gdb), "Name = Service\r\n  QualifyLaps = 3\r\n");
    EXPECT_EQ(ReadFile(f.dir / "game/Data/game.gdb.qorsa2"), f.gdbText);
    EXPECT_EQ(ReadFile(f.config),
              "[COMPONENTS]\r\nSEASONDIR=Data\\\r\nGAME_DATABASE=GAME.GDB\r\nSAVEDIR=Save\\\r\n");

    journal.RestoreFromJournal();
    EXPECT_EQ(ReadFile(f.gdb), f.gdbText);
    EXPECT_EQ(ReadFile(f.config), f.configText);
    EXPECT_EQ(ReadFile(f.dir / "game/Data/game.gdb.qorsa2"), f.gdbText);
}

TEST(GameDatabase, FailedDownloadKeepsTheGamesOwnDatabase) {
    GameDatabaseFixture f;
    RaceJournal journal(f.dir / "user/race-journal");
    // Leaves a partial file and then reports failure. The database below must still be the game's
    // own text, with 12 laps changed to 7.
    const DownloadFile web = [](const std::string&, const fs::path& target) {
        WriteFile(target, "Name = Cut");
        return false;
    };
    InstallGameDatabase(journal, f.gdb, f.config, 7, web);
    EXPECT_EQ(ReadFile(f.gdb), "[GAME]\r\nName = F1 2002\r\nQualifyLaps = 7\r\nRaceLaps = 50\r\n");
    journal.RestoreFromJournal();
    EXPECT_EQ(ReadFile(f.gdb), f.gdbText);
}

TEST(HostMenu, DamagedScriptsNeverBreakTheEdit) {
    // Every truncation and every one-byte deletion of the script: the edit either succeeds or
    // names a reason, and never reads outside the text.
    for (std::size_t i = 0; i < kScript.size(); ++i) {
        std::string deleted = kScript;
        deleted.erase(i, 1);
        // At i = 0 the truncated text is empty. Each position gives four edits: two texts, each as
        // ranked and unranked.
        for (const auto& script : {kScript.substr(0, i), deleted}) {
            for (const bool ranked : {true, false}) {
                const auto edit = AutomateHostMenuText(script, ranked);
                // Text and reason exclude each other; a result with both or with neither fails.
                EXPECT_EQ(edit.text.has_value(), edit.reason.empty()) << i;
            }
        }
    }
}
