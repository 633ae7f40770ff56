/*
 * Converts the two chat fonts between ChatFont and a fixed binary record, and loads and stores
 * those records in the settings. Numbers are put together byte by byte at fixed offsets, so the
 * result does not depend on the machine's byte order or on struct padding. Loading starts from the
 * defaults and replaces each font separately, so one bad record leaves the other font intact.
 */
#include "core/app/chat_fonts.h"

#include "core/platform/settings_store.h"

#include <algorithm>

namespace qorsa::app {
namespace {

// Byte offsets within the record (the extended character format, single-byte face name).
constexpr std::size_t kSizeAt = 0;
constexpr std::size_t kMaskAt = 4;
constexpr std::size_t kEffectsAt = 8;
constexpr std::size_t kHeightAt = 12;
constexpr std::size_t kColourAt = 20;
// The face field covers bytes 26 to 57.
constexpr std::size_t kFaceAt = 26;
constexpr std::size_t kFaceSize = 32;
constexpr std::size_t kWeightAt = 60;

// Lowest byte first: C8 00 00 00 gives 200. The cast to unsigned char keeps bytes from 0x80 up
// from being sign-extended over the higher bits. The caller ensures that four bytes exist at the
// offset.
std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

void WriteU32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

} // namespace

ChatFont DefaultChatFont() {
    ChatFont font;
    // Bold and italic are in the mask while the effects are 0, which in this format means
    // "switched off" rather than "left unchanged".
    font.mask = kFontBold | kFontItalic | kMaskSize | kMaskColour | kMaskFace;
    font.effects = 0;
    font.heightTwips = 200;
    font.colour = 0;
    font.face = "Arial";
    return font;
}

std::optional<ChatFont> DecodeChatFont(std::string_view bytes) {
    if (bytes.size() != kChatFontRecordSize) {
        return std::nullopt;
    }
    ChatFont font;
    font.mask = ReadU32(bytes, kMaskAt);
    font.effects = ReadU32(bytes, kEffectsAt);
    font.heightTwips = static_cast<std::int32_t>(ReadU32(bytes, kHeightAt));
    font.colour = ReadU32(bytes, kColourAt);
    const std::string_view face = bytes.substr(kFaceAt, kFaceSize);
    // Without a terminator find gives npos and the whole 32-byte field is taken; the check below
    // then cuts it to 31 characters, the most that EncodeChatFont writes.
    font.face = std::string(face.substr(0, face.find('\0')));
    if (font.face.size() >= kFaceSize) {
        font.face.resize(kFaceSize - 1);
    }
    return font;
}

std::string EncodeChatFont(const ChatFont& font) {
    // Starting from zeros leaves the fields not written below at 0 and the face name terminated.
    std::string bytes(kChatFontRecordSize, '\0');
    WriteU32(bytes, kSizeAt, static_cast<std::uint32_t>(kChatFontRecordSize));
    WriteU32(bytes, kMaskAt, font.mask);
    WriteU32(bytes, kEffectsAt, font.effects);
    WriteU32(bytes, kHeightAt, static_cast<std::uint32_t>(font.heightTwips));
    WriteU32(bytes, kColourAt, font.colour);
    bytes.replace(kFaceAt, std::min(font.face.size(), kFaceSize - 1), font.face, 0,
                  std::min(font.face.size(), kFaceSize - 1));
    // Weight mirrors the bold effect for readers that look at it.
    const std::uint16_t weight = (font.effects & kFontBold) ? 700 : 400;
    // Low byte first: 700 is 0x02BC, stored as BC 02, and 400 is 0x0190, stored as 90 01.
    bytes[kWeightAt] = static_cast<char>(weight & 0xFF);
    bytes[kWeightAt + 1] = static_cast<char>(weight >> 8);
    return bytes;
}

ChatFonts LoadChatFonts(const platform::Settings& settings) {
    ChatFonts fonts{DefaultChatFont(), DefaultChatFont()};
    if (auto raw = settings.GetBinary(kFontsKey, "Name")) {
        if (auto font = DecodeChatFont(*raw)) {
            fonts.name = *font;
        }
    }
    if (auto raw = settings.GetBinary(kFontsKey, "Text")) {
        if (auto font = DecodeChatFont(*raw)) {
            fonts.text = *font;
        }
    }
    return fonts;
}

bool StoreChatFonts(platform::Settings& settings, const ChatFonts& fonts) {
    // Both results are taken before they are combined, so a failure on the first font does not
    // keep the second from being written.
    const bool a = settings.SetBinary(kFontsKey, "Name", EncodeChatFont(fonts.name));
    const bool b = settings.SetBinary(kFontsKey, "Text", EncodeChatFont(fonts.text));
    return a && b;
}

} // namespace qorsa::app
