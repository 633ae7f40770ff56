/*
 * Exercises loading, encoding and decoding of the two chat fonts, one for names and one for text,
 * against an in-memory settings store. Loading reads one binary record per font and keeps the
 * default where a record is absent or does not decode. Encoding and decoding share one 84-byte
 * layout, so the offsets pinned here decide whether fonts already stored can still be read.
 */
#include "core/app/chat_fonts.h"

#include "support/in_memory_settings.h"

#include <gtest/gtest.h>

namespace qorsa::app {
namespace {

TEST(ChatFontsTest, AbsentValuesGiveTenPointBlackArialNotBold) {
    test_support::InMemorySettings settings;
    const ChatFonts fonts = LoadChatFonts(settings);
    for (const ChatFont& f : {fonts.name, fonts.text}) {
        EXPECT_EQ(f.face, "Arial");
        EXPECT_EQ(f.heightTwips, 200);
        EXPECT_EQ(f.colour, 0u);
        EXPECT_EQ(f.effects & kFontBold, 0u);
        EXPECT_EQ(f.mask, kFontBold | kFontItalic | kMaskSize | kMaskColour | kMaskFace);
    }
}

TEST(ChatFontsTest, StoredRecordsReplaceTheDefaultsEachOnItsOwn) {
    test_support::InMemorySettings settings;
    ChatFont bold = DefaultChatFont();
    bold.effects = kFontBold | kFontItalic;
    bold.heightTwips = 240;
    bold.colour = 0x00FF8000;
    bold.face = "Comic Sans MS";
    settings.SetBinary(kFontsKey, "Name", EncodeChatFont(bold));
    // A text record of the wrong size is not a font.
    settings.SetBinary(kFontsKey, "Text", std::string(83, 'x'));
    const ChatFonts fonts = LoadChatFonts(settings);
    EXPECT_EQ(fonts.name, bold);
    // 83 bytes is one short of a record, so the text font stays at its default while the name font
    // is still taken.
    EXPECT_EQ(fonts.text, DefaultChatFont());
}

TEST(ChatFontsTest, RecordLayoutMatchesTheStoredFormat) {
    ChatFont f = DefaultChatFont();
    f.colour = 0x00332211;
    const std::string bytes = EncodeChatFont(f);
    ASSERT_EQ(bytes.size(), 84u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 84);
    // Height 200 is 0xC8, lowest byte first. The length 4 keeps the zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(bytes.substr(12, 4), std::string("\xC8\0\0\0", 4));
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x11\x22\x33\0", 4));
    EXPECT_EQ(bytes.substr(26, 6), std::string("Arial\0", 6));
    // A face that fills all 32 bytes without a terminator is cut to 31.
    std::string raw = bytes;
    raw.replace(26, 32, std::string(32, 'F'));
    EXPECT_EQ(DecodeChatFont(raw)->face, std::string(31, 'F'));
}

} // namespace
} // namespace qorsa::app
