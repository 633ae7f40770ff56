/*
 * Checks the text helpers for separated records: cutting at a separator, reading numbers, writing
 * and reading comma-separated fields, splitting at semicolons and changing the case of ASCII
 * letters. Bad or missing input gives zero or empty text in these tests, not an error.
 */
#include "core/common/text_fields.h"

#include <gtest/gtest.h>

using namespace qorsa::common;

TEST(SplitField, CutsAtFirstSeparatorOnly) {
    struct Case {
        const char* text;
        const char* field;
        const char* rest;
    } cases[] = {
        {"USER:Bob,Y", "USER", "Bob,Y"}, {"a:b:c", "a", "b:c"},   {"nosep", "nosep", ""},
        {":lead", "", "lead"},           {"trail:", "trail", ""}, {"", "", ""},
    };
    // Both versions must give the same cut. Without a separator the whole text is the field, so
    // "trail:" and "trail" cannot be told apart by the result.
    for (const auto& c : cases) {
        const auto split = SplitField(c.text, ':');
        EXPECT_EQ(split.field, c.field) << c.text;
        EXPECT_EQ(split.rest, c.rest) << c.text;
        const auto view = SplitFieldView(c.text, ':');
        EXPECT_EQ(view.field, c.field) << c.text;
        EXPECT_EQ(view.rest, c.rest) << c.text;
    }
}

TEST(AtoI, ReadsLikeTheCLibraryWithoutOverflow) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"4000", 4000},
        {"  12abc", 12},
        {"-7", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"4000\r\n", 4000},
        {"- 5", 0},
        {"99999999999999", 2147483647},
        {"-99999999999999", -2147483648},
    };
    // Leading spaces and one sign are accepted and reading stops at the first other character, so
    // "- 5" gives 0. Values beyond the range of int are held at its nearest limit.
    for (const auto& c : cases) {
        EXPECT_EQ(AtoI(c.text), c.value) << c.text;
    }
}

TEST(SeparatorTest, RejectsCommaSemicolonAndColon) {
    EXPECT_TRUE(PassesSeparatorTest("Bob Smith"));
    EXPECT_TRUE(PassesSeparatorTest(""));
    EXPECT_FALSE(PassesSeparatorTest("a,b"));
    EXPECT_FALSE(PassesSeparatorTest("a;b"));
    EXPECT_FALSE(PassesSeparatorTest("a:b"));
}

TEST(Record, WriterAndReaderRoundTripWithLastFieldTakingTheRest) {
    RecordWriter w;
    // Text is written without escaping, so a comma is allowed only in the last field, which the
    // reader must then fetch with Rest; Text would stop at "x".
    w.Text("Room 1").Flag(true).Int(-129).Flag(false).Text("x,y");
    EXPECT_EQ(w.Str(), "Room 1,Y,-129,N,x,y");

    RecordReader r(w.Str());
    EXPECT_EQ(r.Text(), "Room 1");
    EXPECT_TRUE(r.Flag());
    EXPECT_EQ(r.Int(), -129);
    EXPECT_FALSE(r.Flag());
    EXPECT_EQ(r.Rest(), "x,y");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Text(), "");
}

// A semicolon ends a record, so a final one adds nothing, but ";" alone ends one empty record. A
// trailing line break counts as a record of its own, which callers have to expect.
TEST(SplitRecords, TextAfterTheLastSeparatorIsOneMoreRecord) {
    struct Case {
        const char* text;
        std::vector<std::string_view> records;
    } cases[] = {
        {"", {}},
        {"1,a;2,b;", {"1,a", "2,b"}},
        {"1,a;2,b;\r\n", {"1,a", "2,b", "\r\n"}},
        {"1,a;2,b", {"1,a", "2,b"}},
        {"1,a;;2,b;", {"1,a", "", "2,b"}},
        {";", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitRecords(c.text), c.records) << c.text;
    }
}

TEST(ToUpperAscii, ChangesOnlyLowerCaseLetters) {
    EXPECT_EQ(ToUpperAscii("Monza_02 {x}"), "MONZA_02 {X}");
    // Bytes above 127 stay as they are, whatever letter they stand for in some code page.
    EXPECT_EQ(ToUpperAscii("\xe9t\xe9"), "\xe9T\xe9");
    // Every byte: only A-Z and a-z trade places, and only in one direction each.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const bool upper = b >= 'A' && b <= 'Z';
        const bool lower = b >= 'a' && b <= 'z';
        // Capital and small ASCII letters lie 32 apart: 'A' is 65 and 'a' is 97.
        EXPECT_EQ(ToLowerAscii(one)[0], static_cast<char>(upper ? b + 32 : b)) << b;
        EXPECT_EQ(ToUpperAscii(one)[0], static_cast<char>(lower ? b - 32 : b)) << b;
    }
}
