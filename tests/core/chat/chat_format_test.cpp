/*
 * Checks how chat fonts, the background and the line-time switch are kept in settings, and how
 * colours and the face list are worked out. The settings tests fill an in-memory store and load a
 * ChatAppearance from it; a value that is absent or unusable leaves its default in place without
 * disturbing the others. The font record is checked at fixed byte offsets, because records already
 * stored stay readable only while that layout holds. The time, colour and face-list helpers are
 * called directly, without settings.
 */
#include "core/chat/chat_format.h"

#include "core/chat/chat_links.h"

#include "support/in_memory_settings.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qorsa::chat {
namespace {

TEST(ChatFormatTest, MissingKeyGivesTenPointBlackArialAndGreyBackground) {
    test_support::InMemorySettings settings;
    const ChatAppearance appearance = LoadChatAppearance(settings);
    for (const ChatFormat& f : {appearance.name, appearance.text}) {
        EXPECT_EQ(f.face, "Arial");
        // Heights are in twips, twenty to a point, so 200 is ten points.
        EXPECT_EQ(f.heightTwips, 200);
        EXPECT_EQ(f.colour, 0u);
        EXPECT_EQ(f.effects, 0u);
        EXPECT_EQ(f.mask, 0xE0000003u);
    }
    EXPECT_EQ(appearance.background, 0xC8C8C8u);
}

TEST(ChatFormatTest, StoredRecordsReplaceTheDefaultsEachOnItsOwn) {
    test_support::InMemorySettings settings;
    ChatFormat bold;
    bold.effects = kEffectBold | kEffectItalic;
    bold.heightTwips = 240;
    bold.colour = 0x00FF8000;
    bold.face = "Comic Sans MS";
    // Name gets a full 84-byte record, while the Text value below is one byte short. Loading has
    // to accept the first and fall back for the second.
    settings.SetBinary(kFontsKey, "Name", EncodeChatFormat(bold));
    // A text record of the wrong size is not a format; the stored background is not read back.
    settings.SetBinary(kFontsKey, "Text", std::string(83, 'x'));
    settings.SetBinary(kFontsKey, "Background", std::string("\x01\x02\x03\x00", 4));
    const ChatAppearance appearance = LoadChatAppearance(settings);
    EXPECT_EQ(appearance.name, bold);
    EXPECT_EQ(appearance.text, DefaultChatFormat());
    EXPECT_EQ(appearance.background, kDefaultBackground);
}

TEST(ChatFormatTest, TheTimeOfEachLineIsOffUntilTurnedOnAndKept) {
    test_support::InMemorySettings settings;
    EXPECT_FALSE(LoadChatAppearance(settings).showTimes);
    ChatAppearance on = LoadChatAppearance(settings);
    on.showTimes = true;
    ASSERT_TRUE(StoreChatAppearance(settings, on));
    EXPECT_TRUE(LoadChatAppearance(settings).showTimes);
    // Anything but "Y" reads as off.
    settings.SetString(kChatKey, kShowTimesValue, "yes");
    EXPECT_FALSE(LoadChatAppearance(settings).showTimes);

    // Single digits are padded to two, and the trailing space belongs to the text, so it can stand
    // directly before a line.
    const std::tuple<int, int, const char*> times[] = {
        {9, 5, "[09:05] "}, {0, 0, "[00:00] "}, {23, 59, "[23:59] "}};
    for (const auto& [hour, minute, text] : times) {
        EXPECT_EQ(LineTimeText(hour, minute), text);
    }
}

TEST(ChatFormatTest, RecordIsEightyFourBytesInTheStoredLayout) {
    ChatFormat f;
    f.effects = kEffectBold;
    f.colour = 0x00332211;
    const std::string bytes = EncodeChatFormat(f);
    ASSERT_EQ(bytes.size(), 84u);
    // Numbers are stored low byte first: 0x54 is 84, the record's own size, and 0xC8 further down
    // is the height of 200. The explicit lengths are needed because a literal with embedded zeros
    // would otherwise end at the first one.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x54\0\0\0", 4));
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x03\0\0\xE0", 4));
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(bytes.substr(12, 4), std::string("\xC8\0\0\0", 4));
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x11\x22\x33\0", 4));
    EXPECT_EQ(bytes.substr(26, 6), std::string("Arial\0", 6));
    EXPECT_EQ(bytes.substr(60, 2), std::string("\xBC\x02", 2)); // weight 700
    // A face that fills all 32 bytes without a terminator is cut to 31.
    std::string raw = bytes;
    // The face field takes up bytes 26 to 57, so this fills it completely and leaves the weight at
    // offset 60 alone.
    raw.replace(26, 32, std::string(32, 'F'));
    EXPECT_EQ(DecodeChatFormat(raw)->face, std::string(31, 'F'));
}

TEST(ChatFormatTest, StoreThenLoadRoundTripsEveryField) {
    test_support::InMemorySettings settings;
    ChatAppearance stored;
    stored.name = {0xE0000007u, kEffectBold | kEffectItalic, 360, 0x00123456, "Verdana"};
    stored.text.face = std::string(40, 'T'); // cut to 31 on the way
    ASSERT_TRUE(StoreChatAppearance(settings, stored));
    // Storing still writes the background, as four bytes, although loading ignores it.
    EXPECT_EQ(settings.GetBinary(kFontsKey, "Background"), std::string("\xC8\xC8\xC8\0", 4));
    const ChatAppearance loaded = LoadChatAppearance(settings);
    EXPECT_EQ(loaded.name, stored.name);
    EXPECT_EQ(loaded.text.face, std::string(31, 'T'));
    EXPECT_EQ(EncodeChatFormat(*DecodeChatFormat(EncodeChatFormat(stored.name))),
              EncodeChatFormat(stored.name));
}

TEST(ChatFormatTest, EditingOnlyTheFaceKeepsStoredBoldAndHeight) {
    test_support::InMemorySettings settings;
    ChatFormat earlier;
    earlier.effects = kEffectBold;
    earlier.heightTwips = 240;
    settings.SetBinary(kFontsKey, "Name", EncodeChatFormat(earlier));
    ChatAppearance appearance = LoadChatAppearance(settings);
    // Only the face changes on the loaded copy. Starting from a fresh ChatFormat would lose the
    // bold and send a height of 200.
    appearance.name.face = "Tahoma";
    const lobby::ChatFontFields sent = ToFields(appearance.name);
    EXPECT_EQ(sent.Effects, 1);
    EXPECT_EQ(sent.Height, 240);
    EXPECT_EQ(sent.Face, "Tahoma");
}

TEST(ChatFormatTest, ColourComponentsAndComplement) {
    // Red is the low byte and blue the third, so 16711680, which is 0xFF0000, is pure blue.
    EXPECT_EQ(RedOf(255), 255);
    EXPECT_EQ(BlueOf(16711680), 255);
    EXPECT_EQ(GreenOf(0x00FF00), 255);
    EXPECT_EQ(ColourOf(1, 2, 3), 0x00030201u);
    // Each colour byte is taken from 0xFF: 0xFF - 0xC8 = 0x37. The top byte must come out zero in
    // both cases; a bare ~ would give 0xFF373737 here, and an XOR with 0xFFFFFF would give
    // 0xFFFFFFFF for the next one.
    EXPECT_EQ(Complement(0xC8C8C8), 0x373737u);
    EXPECT_EQ(Complement(0xFF000000), 0x00FFFFFFu);
}

} // namespace
} // namespace qorsa::chat

namespace qorsa::chat {
namespace {

TEST(ChatFormatTest, FaceListShowsTheEnumerationReversedEachFaceOnce) {
    // The first Arial is the one that counts: dropping the repeat leaves Arial, Tahoma, Verdana,
    // which is then reversed. Reversing before dropping repeats would put Arial second.
    EXPECT_EQ(FaceListOrder({"Arial", "Tahoma", "Arial", "Verdana"}),
              (std::vector<std::string>{"Verdana", "Tahoma", "Arial"}));
    EXPECT_EQ(FaceListOrder({}), std::vector<std::string>{});
}

} // namespace
} // namespace qorsa::chat
