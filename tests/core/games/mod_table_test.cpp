/*
 * Checks the mod table's lookups by mod name: config file, executable, F1 2002 family and Ubi
 * game. The cases are run through all four functions, so a name that hits in one lookup and misses
 * in another shows up. The nine family mods share one executable but have different config files.
 * A name that differs in letter case or has a trailing space counts as unknown.
 */
#include "core/games/mod_table.h"

#include <gtest/gtest.h>

using namespace qorsa::games;

TEST(ModTable, NamesAreMatchedExactly) {
    struct Case {
        const char* name;
        const char* configFile;
        bool family;
        bool ubi;
        // The leading backslash is part of the expected value, and an empty string is the answer
        // for an unknown name.
        const char* executable;
    } cases[] = {
        {"F1 2002", "Config.ini", true, false, "\\F1_2002.exe"},
        {"GTR", "GTR2002Config.ini", true, false, "\\F1_2002.exe"},
        {"Alfa 147", "Alfa147.ini", true, false, "\\F1_2002.exe"},
        {"BMW M3", "M3Config.ini", true, false, "\\F1_2002.exe"},
        {"F1 Turbo", "TURBOConfig.ini", true, false, "\\F1_2002.exe"},
        {"F1 95", "Config95.ini", true, false, "\\F1_2002.exe"},
        {"M3League", "M3OLConfig.ini", true, false, "\\F1_2002.exe"},
        {"XRL", "XRL.ini", true, false, "\\F1_2002.exe"},
        {"BPR", "BPR1996.ini", true, false, "\\F1_2002.exe"},
        {"RS3", "RS3.exe", false, true, "\\RS3.exe"},
        {"F1RC", "", false, true, "\\F1RC.exe"},
        // Another letter case is another mod: neither family nor Ubi game.
        {"f1 2002", "", false, false, ""},
        {"Gtr", "", false, false, ""},
        {"rs3", "", false, false, ""},
        {"F1rc", "", false, false, ""},
        {"F1 2002 ", "", false, false, ""},
        {"", "", false, false, ""},
        {"NASCAR", "", false, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigFileName(c.name), c.configFile) << c.name;
        EXPECT_EQ(IsF12002Family(c.name), c.family) << c.name;
        EXPECT_EQ(IsUbiGame(c.name), c.ubi) << c.name;
        EXPECT_EQ(ExecutableName(c.name), c.executable) << c.name;
    }
}
