/*
 * Feeds raw bytes to the command framer and checks the keyword and argument pairs it cuts out,
 * then checks dotted version comparison and the parsing of command lines into Options.
 * ParseCommands takes a whole input at once, while a CommandFramer keeps unfinished bytes between
 * Feed calls, so the order of calls is part of those tests. The last test reads a table under
 * QORSA_SOURCE_DIR and needs the source tree when it runs.
 */
#include "core/common/text_fields.h"
#include "core/games/mod_table.h"
#include "lobbyd/command.h"
#include "lobbyd/lobby.h"
#include "lobbyd/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace qorsa::lobbyd;

TEST(CommandFramer, CutsLinesIntoKeywordAndArgument) {
    struct Case {
        const char* bytes;
        std::vector<Command> commands;
    } cases[] = {
        {"VERSION:2.117\r\n", {{"VERSION", "2.117"}}},
        {"LOGIN:Ace,pw\r\nCHAT:1,2:3\r\n", {{"LOGIN", "Ace,pw"}, {"CHAT", "1,2:3"}}},
        {"NOCOLON\n", {{"NOCOLON", ""}}},
        {":lead\n", {{"", "lead"}}},
        {"\r\n\n", {}},
        {"partial:line", {}},
        {"GAME:Ace:F1 2002,Ace,12,3,40;12,5,41;\r\n",
         {{"GAME", "Ace:F1 2002,Ace,12,3,40;12,5,41;"}}},
        {"A:x\ry\r\n", {{"A", "x\ry"}}},
    };
    // Only the first colon splits a line, so the GAME row keeps its later colons in the argument.
    // A carriage return is dropped just before the line feed but kept inside a line, and an
    // unfinished line is neither a command nor an overflow.
    for (const auto& c : cases) {
        const auto result = ParseCommands(c.bytes);
        EXPECT_FALSE(result.overflow) << c.bytes;
        EXPECT_EQ(result.commands, c.commands) << c.bytes;
    }
}

TEST(CommandFramer, KeepsPartialLinesAcrossReadsAndDropsNulBytes) {
    CommandFramer framer;
    EXPECT_TRUE(framer.Feed("CHA").commands.empty());
    // The explicit length of 5 keeps the bytes after the NUL, where a plain literal would end at
    // "T:a".
    EXPECT_TRUE(framer.Feed(std::string("T:a\0b", 5)).commands.empty());
    const auto result = framer.Feed("c\r\nLOG");
    EXPECT_EQ(result.commands, (std::vector<Command>{{"CHAT", "abc"}}));
    EXPECT_EQ(framer.Pending(), 3u);
}

TEST(CommandFramer, OverflowsPastTheLimitWithoutALineEnd) {
    CommandFramer framer(16);
    EXPECT_FALSE(framer.Feed("0123456789").overflow);
    // The held 10 bytes plus "ok" make 12, within the limit of 16, so that command is still
    // delivered; the 17 letters after it overflow in the same call.
    const auto result = framer.Feed("ok\nabcdefghijklmnopq");
    EXPECT_EQ(result.commands, (std::vector<Command>{{"0123456789ok", ""}}));
    EXPECT_TRUE(result.overflow);
    // Once overflowed, nothing more is parsed.
    EXPECT_TRUE(framer.Feed("VERSION:1\n").overflow);
    EXPECT_TRUE(framer.Feed("VERSION:1\n").commands.empty());
    // A complete line longer than the limit overflows too.
    EXPECT_TRUE(ParseCommands(std::string(17, 'x') + "\n", 16).overflow);
    // The line feed does not count towards the limit: 16 characters pass and 17 do not.
    EXPECT_FALSE(ParseCommands(std::string(16, 'x') + "\n", 16).overflow);
}

TEST(VersionAtLeast, ComparesDottedNumbers) {
    struct Case {
        const char* version;
        const char* minimum;
        bool accepted;
    } cases[] = {
        {"2.117", "2.117", true}, {"2.118", "2.117", true}, {"2.116", "2.117", false},
        {"2.2", "2.117", false},  {"3", "2.117", true},     {"2.117.1", "2.117", true},
        {"", "2.117", false},     {"x", "2.117", false},    {"2.117", "", true},
    };
    // Parts compare as numbers, so "2.2" is below "2.117" because 2 < 117, though a text
    // comparison would put it above.
    for (const auto& c : cases) {
        EXPECT_EQ(VersionAtLeast(c.version, c.minimum), c.accepted)
            << c.version << " vs " << c.minimum;
    }
}

TEST(LobbydOptions, LimitsAreReadIntoTheirFieldsAndListedWithTheirDefaults) {
    const auto parsed = ParseOptions({"--db", "x.db", "--port", "4077", "--chat-burst", "3",
                                      "--failure-delay-ms", "250", "--idle-timeout", "0",
                                      "--output-limit", "65536", "--hash-threads", "4"});
    const auto* o = std::get_if<Options>(&parsed);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->lobby.chatBurst, 3);
    EXPECT_EQ(o->lobby.failureDelay, std::chrono::milliseconds(250));
    EXPECT_EQ(o->server.idleTimeout, std::chrono::seconds(0));
    EXPECT_EQ(o->server.outputLimit, 65536u);
    EXPECT_EQ(o->server.hashThreads, 4u);
    // An option that is not given keeps its default; comparing with a fresh LobbySettings lets the
    // default change without touching this test.
    EXPECT_EQ(o->lobby.chatPerSecond, LobbySettings{}.chatPerSecond);
    const auto usage = UsageText();
    EXPECT_NE(usage.find("--chat-burst N"), std::string::npos);
    EXPECT_NE(usage.find("[" + std::to_string(LobbySettings{}.lineLimit) + "]"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<OptionsError>(
        ParseOptions({"--db", "x.db", "--port", "1", "--hash-threads", "65"})));
}

TEST(LobbydOptions, TheProbedModsAreAListOfModNumbers) {
    const std::pair<std::string, std::set<int>> good[] = {
        {"12", {12}}, {"12,1,2", {1, 2, 12}}, {"", {}}};
    for (const auto& [text, mods] : good) {
        const auto parsed = ParseOptions({"--db", "x.db", "--port", "1", "--probe-mods", text});
        const auto* o = std::get_if<Options>(&parsed);
        ASSERT_NE(o, nullptr) << text;
        EXPECT_EQ(o->lobby.reach.probedMods, mods) << text;
    }
    for (const char* bad : {"12,", "x", "1,-2", "1;2"}) {
        EXPECT_TRUE(std::holds_alternative<OptionsError>(
            ParseOptions({"--db", "x.db", "--port", "1", "--probe-mods", bad})))
            << bad;
    }
}

// The lobby has no catalogue: its default must name the F1 2002 family of the service's own.
TEST(LobbydOptions, TheProbedModsByDefaultAreTheSampleCataloguesF12002Family) {
    std::ifstream table(std::string(QORSA_SOURCE_DIR) + "/share/web/tables/mods2.txt");
    std::set<int> family;
    for (std::string line; std::getline(table, line);) {
        // The id is the first field and the name the third, so the second is split off and
        // dropped.
        const auto id = qorsa::common::SplitField(line, ',');
        const auto name =
            qorsa::common::SplitField(qorsa::common::SplitField(id.rest, ',').rest, ',');
        if (qorsa::games::IsF12002Family(name.field)) {
            family.insert(qorsa::common::AtoI(id.field));
        }
    }
    // A table that cannot be opened leaves the set empty, which would match an empty default; this
    // check catches that.
    EXPECT_FALSE(family.empty());
    EXPECT_EQ(Options{}.lobby.reach.probedMods, family);
}
