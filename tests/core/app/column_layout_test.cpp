/*
 * Tables how stored column text is parsed into pairs of name and width, split at semicolons.
 */
#include "core/app/column_layout.h"

#include <gtest/gtest.h>

namespace qorsa::app {
namespace {

TEST(ColumnLayoutTest, EntriesUntilTheEndOrTheFirstWithoutAComma) {
    struct Case {
        const char* text;
        std::vector<ColumnLayout> expected;
    };
    // An entry without a comma ends the parse, so in "A,10;broken;B,20;" B is not reached. A width
    // that is no number reads as 0, and the last entry needs no semicolon.
    const Case cases[] = {
        {"Room,75;Game,75;Track,75;Status,75;Ping,75;",
         {{"Room", 75}, {"Game", 75}, {"Track", 75}, {"Status", 75}, {"Ping", 75}}},
        {"Drivers,75;G,20", {{"Drivers", 75}, {"G", 20}}},
        {" ,20; ,20;", {{" ", 20}, {" ", 20}}},
        {"A,10;broken;B,20;", {{"A", 10}}},
        {"", {}},
        {"A,x;", {{"A", 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseColumnLayout(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace qorsa::app
