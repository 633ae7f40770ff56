/*
 * Checks the functions that change one value in a game's text file and leave all other bytes
 * alone. SetValue edits the string in place and returns whether it found the key, GetValue reads
 * with the same search rules, and SetQuotedLine handles the quoted lines of player profiles. The
 * texts mix line endings on purpose, because these must survive an edit.
 */
#include "core/games/text_edit.h"

#include <gtest/gtest.h>

using namespace qorsa::games;

// LineStart wants a line end before the key, so a key at the very start of the text is missed;
// AnyLineStart accepts that place too, and Anywhere also finds indented keys. A new value is cut
// at its first CR or LF, so "new\n[Other]" writes just "new" and cannot add lines to the file.
TEST(TextEdit, SetValueFollowsTheLineConvention) {
    struct Case {
        const char* what;
        const char* text;
        const char* key;
        KeyAt where;
        const char* value;
        bool found;
        const char* expected;
    } cases[] = {
        {"value replaced up to the carriage return", "a=1\r\nKey=old\r\nb=2\r\n",
         "Key=", KeyAt::LineStart, "new", true, "a=1\r\nKey=new\r\nb=2\r\n"},
        {"only the first occurrence", "\nKey=1\r\nKey=2\r\n", "Key=", KeyAt::LineStart, "9", true,
         "\nKey=9\r\nKey=2\r\n"},
        {"absent key is never added", "a=1\r\nb=2\r\n", "Key=", KeyAt::LineStart, "x", false,
         "a=1\r\nb=2\r\n"},
        {"key on the first line is not found", "Key=1\r\nb=2\r\n", "Key=", KeyAt::LineStart, "x",
         false, "Key=1\r\nb=2\r\n"},
        {"key on the first line found where any line start counts", "Key=1\r\nb=2\r\n",
         "Key=", KeyAt::AnyLineStart, "x", true, "Key=x\r\nb=2\r\n"},
        {"any line start still wants a line start", "aKey=1\r\nKey=2\r\n",
         "Key=", KeyAt::AnyLineStart, "x", true, "aKey=1\r\nKey=x\r\n"},
        {"longer key with the same start is not this key", "\nKey Max=1\r\n",
         "Key=", KeyAt::LineStart, "x", false, "\nKey Max=1\r\n"},
        {"LF-only line ends at its line feed", "\nKey=old\nnext=1\r\n", "Key=", KeyAt::LineStart,
         "new", true, "\nKey=new\nnext=1\r\n"},
        {"value at the end of the text", "\nKey=old", "Key=", KeyAt::LineStart, "new", true,
         "\nKey=new"},
        {"indented key anywhere", "{\r\n  QualifyLaps = 12\r\n}", "QualifyLaps = ", KeyAt::Anywhere,
         "3", true, "{\r\n  QualifyLaps = 3\r\n}"},
        {"empty value", "\nKey=\r\n", "Key=", KeyAt::LineStart, "v", true, "\nKey=v\r\n"},
        {"a value's line ends and what follows them are not written", "\nKey=old\r\nb=2\r\n",
         "Key=", KeyAt::LineStart, "1.2.3.4\r\nKey=6.6.6.6\r\n[Other]", true,
         "\nKey=1.2.3.4\r\nb=2\r\n"},
        {"a bare line feed ends a value too", "\nKey=old\r\n", "Key=", KeyAt::LineStart,
         "new\n[Other]", true, "\nKey=new\r\n"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, since SetValue changes its argument. Where the key is not
        // found, the text must come back unchanged.
        std::string text = c.text;
        EXPECT_EQ(SetValue(text, c.key, c.value, c.where), c.found) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST(TextEdit, SearchStartsAtTheGivenPosition) {
    std::string text = "[A]\r\nIP=1\r\n[B]\r\nIP=2\r\n";
    const auto section = text.find("[B]");
    // The section starts at offset 11, behind the first IP line, so only the second one is
    // changed.
    ASSERT_TRUE(SetValue(text, "IP=", "9", KeyAt::Anywhere, section));
    EXPECT_EQ(text, "[A]\r\nIP=1\r\n[B]\r\nIP=9\r\n");
    EXPECT_EQ(GetValue(text, "IP=", KeyAt::Anywhere, section), "9");
    EXPECT_EQ(GetValue(text, "IP=", KeyAt::Anywhere), "1");
    // A start beyond the end of the text is allowed and finds nothing.
    EXPECT_FALSE(GetValue(text, "IP=", KeyAt::Anywhere, text.size() + 5));
}

// One key is the beginning of the other, so each call must match the whole name up to the equals
// sign.
TEST(TextEdit, QuotedProfileLine) {
    std::string text = "x\r\nNet Data Rate=\"16\"\r\nNet Data Rate Max=\"16\"\r\n";
    EXPECT_TRUE(SetQuotedLine(text, "Net Data Rate Max", "7"));
    EXPECT_TRUE(SetQuotedLine(text, "Net Data Rate", "7"));
    EXPECT_EQ(text, "x\r\nNet Data Rate=\"7\"\r\nNet Data Rate Max=\"7\"\r\n");
}
