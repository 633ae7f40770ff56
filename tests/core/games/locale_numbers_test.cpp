// The game-file writers on a desktop whose language writes decimals with a comma: the game reads
// a point, so what the writers put into the files must not change with the user's locale.
#include "core/games/player_profile.h"
#include "support/comma_locale.h"

#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qorsa::games;
using namespace qorsa::games::testing;

TEST(LocaleNumbers, GameFilesKeepThePointUnderACommaLocale) {
    qorsa::test::ScopedCommaLocale german;
    ASSERT_TRUE(german.Active()) << "the de_DE locale could not be made (package: locales)";
    // The C library's own formatting does follow the locale now, as it does in the program.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%0.5f", 0.1);
    ASSERT_STREQ(printed, "0,10000");

    struct Case {
        int raceLength;
        const char* text;
    };
    for (const Case& c : {Case{10, "0.10000"}, Case{1, "0.01000"}, Case{100, "1.00000"},
                          Case{250, "2.50000"}, Case{0, "0.00000"}}) {
        EXPECT_EQ(RaceLengthText(c.raceLength), c.text) << c.raceLength;
    }

    TempFolder dir;
    const auto plr = dir / "Save/Bob/Bob.PLR";
    WriteFile(plr, "[ PLAYER ]\r\nMULTI Race Length=\"0.50000\"\r\nMULTI Weather=\"5\"\r\n");
    RaceJournal journal(dir / "user/race-journal");
    MemberProfileSettings member;
    HostProfileRules host;
    host.raceLength = 10;
    host.weatherValue = 1234;
    ASSERT_TRUE(WriteRaceSettings(journal, plr, member, &host));
    EXPECT_EQ(ReadFile(plr), "[ PLAYER ]\r\nMULTI Race Length=\"0.10000\"\r\nMULTI Weather=\"1234\"\r\n");
}
